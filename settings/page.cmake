# The "Config" property page with the module's dialog and string resources: Windows only.
# An object library, so the resource object reaches every binary that links it; from a
# static archive the linker would drop it, since no code refers to it.
if(NOT NALO_WINDOWS)
  return()
endif()

enable_language(RC)

add_library(nalo_page OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/NaloSoundDecoderProp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nalocodec.rc)
target_include_directories(nalo_page PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nalo_page PUBLIC nalo_dshowbase nalo_settings)
# The .rc file is UTF-8: the dialog's face name is Japanese.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/nalocodec.rc PROPERTIES
  COMPILE_OPTIONS "-c;65001"
  OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/resource.h)
