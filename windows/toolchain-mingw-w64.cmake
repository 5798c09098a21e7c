# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix-thread g++, whose libstdc++ has
# std::thread and std::mutex). Every program is linked statically: kavora.exe needs no mingw DLL beside it.
#
# KAVORA_WINDOWS_DEPS: the prefix that windows/build-deps filled with the cross-built libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triplet x86_64-w64-mingw32)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAVORA_WINDOWS_DEPS)

set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries and headers come from the mingw sysroot and the deps prefix, never from the build machine; programs
# (pkg-config, the host tools) from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_triplet})
if(KAVORA_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KAVORA_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${KAVORA_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${KAVORA_WINDOWS_DEPS}/lib/pkgconfig)
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)  # static libraries need their private dependencies on the link line
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
