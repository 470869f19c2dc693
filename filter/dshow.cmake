# The decoder filter's DirectShow classes: the filter, its pull input pin and seeking output pin.
if(NOT NALO_WINDOWS)
  return()
endif()
add_library(nalo_filter STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PullTransformFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NaloAudioCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PullReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecoderInputPin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecoderOutputPin.cpp)
target_include_directories(nalo_filter PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(nalo_filter PUBLIC nalo_dshowbase nalo_engine nalo_settings nalo_guids)
