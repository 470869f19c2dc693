# The "Config" property page with the module's dialog and string resources: Windows only.
# An object library, so the resource object reaches every binary that links it; from a
# static archive the linker would drop it, since no code refers to it.
if(NOT NALO_WINDOWS)
  return()
endif()

enable_language(RC)

# The page's class identifier, for the filter that names the page and for the module.
add_library(nalo_page_guid STATIC ${CMAKE_CURRENT_LIST_DIR}/PageGuid.cpp)
target_include_directories(nalo_page_guid PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nalo_page_guid PUBLIC uuid)

add_library(nalo_page OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/NaloSoundDecoderProp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nalocodec.rc)
target_include_directories(nalo_page PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nalo_page PUBLIC nalo_dshowbase nalo_settings nalo_page_guid)
# The .rc file is UTF-8: the dialog's face name is Japanese.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/nalocodec.rc PROPERTIES
  COMPILE_OPTIONS "-c;65001"
  OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/resource.h)
