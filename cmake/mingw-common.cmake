# What both mingw-w64 toolchains share; each sets NALO_MINGW_TRIPLET and the processor first.
# The posix thread model gives GoogleTest its std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${NALO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NALO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NALO_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NALO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Executables and the module must run under Wine without MinGW's runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
add_compile_definitions(STRSAFE_NO_DEPRECATE)
