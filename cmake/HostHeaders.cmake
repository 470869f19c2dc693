# A header-only library from the host's /usr/include for the cross builds: its folder is
# copied into the build tree alone, so that no other host header enters their include path.
function(nalo_host_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/host-headers/${target})
  file(COPY /usr/include/${folder} DESTINATION ${root})
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()
