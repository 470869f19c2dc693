# One way to add a test program, so that every program is built, named and registered alike.
#
#   nalo_add_test(NAME source...
#                 [WINE]            cross build only: the program runs under Wine
#                 [NATIVE]          native builds only
#                 [REGISTRY]        writes the Wine prefix's registry: never beside another such test
#                 [MODULE]          loads the built module, whose path NALO_MODULE_PATH names
#                 [OWN_MAIN]        brings its own main(); otherwise GoogleTest's is linked
#                 [TIMEOUT seconds] for each case
#                 [LABELS label...]
#                 [LIBS library...])
#
# NAME is the folder's name, then optionally a part, then "_tests": sound_tests,
# settings_registry_tests. A library of ours (nalo_*) or an imported one (A::B) that does not
# exist is a configure error, so a renamed folder never drops a program without a word.
function(nalo_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINE;NATIVE;REGISTRY;MODULE;OWN_MAIN" "TIMEOUT" "LABELS;LIBS")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT name MATCHES "^${folder}(_[a-z0-9]+)*_tests$")
    message(FATAL_ERROR "test program ${name} in tests/${folder}: name it ${folder}[_part]_tests")
  endif()
  if((arg_WINE AND NOT NALO_WINDOWS) OR (arg_NATIVE AND NALO_WINDOWS))
    return()
  endif()
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "test program ${name}: no sources")
  endif()

  set(libs ${arg_LIBS})
  if(arg_OWN_MAIN)
    list(APPEND libs GTest::gtest)
  else()
    list(APPEND libs GTest::gtest_main)
  endif()
  if(arg_MODULE)
    list(APPEND libs nalocodec)
  endif()
  foreach(lib IN LISTS libs)
    if((lib MATCHES "^nalo" OR lib MATCHES "::") AND NOT TARGET ${lib})
      message(FATAL_ERROR "test program ${name} needs ${lib}, which this build does not define")
    endif()
  endforeach()
  list(REMOVE_ITEM libs nalocodec)

  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${libs})
  if(arg_MODULE)
    target_compile_definitions(${name} PRIVATE NALO_MODULE_PATH="$<TARGET_FILE:nalocodec>")
    add_dependencies(${name} nalocodec)
  endif()

  set(properties)
  if(arg_REGISTRY)
    list(APPEND properties RESOURCE_LOCK wine_registry)
  endif()
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_LABELS)
    list(APPEND properties LABELS ${arg_LABELS})
  endif()
  # Discovery runs at test time and, in the cross build, under Wine, whose first start in a
  # busy machine can take seconds.
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
