# The portable playback engine: timed, looped PCM buffers and positioning.
add_library(nalo_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/PlaybackEngine.cpp)
target_include_directories(nalo_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nalo_engine PUBLIC nalo_sound nalo_settings)
