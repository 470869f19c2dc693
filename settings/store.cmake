# The loop settings store: portable logic, the registry on Windows, memory elsewhere.
add_library(nalo_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SettingText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemorySettingsBackend.cpp)
if(NALO_WINDOWS)
  target_sources(nalo_settings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RegistrySettingsBackend.cpp)
  target_link_libraries(nalo_settings PUBLIC advapi32)
else()
  target_sources(nalo_settings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DefaultMemoryBackend.cpp)
endif()
target_include_directories(nalo_settings PUBLIC ${PROJECT_SOURCE_DIR})
