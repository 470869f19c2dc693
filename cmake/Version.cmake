# The project's version for C++ code: nalo_version gives "NaloVersion.h" to whoever links it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/NaloVersion.h.in ${CMAKE_BINARY_DIR}/generated/NaloVersion.h @ONLY)
add_library(nalo_version INTERFACE)
target_include_directories(nalo_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
