# Toolchain file for 64-bit Arm Linux (aarch64) with Debian's cross compiler
# (g++-aarch64-linux-gnu). The compiler brings the C and C++ runtimes for linking
# (/usr/aarch64-linux-gnu); the target's other libraries (ICU, {fmt}, GoogleTest, nlohmann/json)
# come from a sysroot folder made of the arm64 packages, unpacked as scripts/test-aarch64.sh
# does:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DZYN_AARCH64_SYSROOT=<folder>
# Executables run under qemu-aarch64 with the sysroot as the root of the guest's dynamic loader,
# so ctest runs the tests as on the build machine. The sysroot holds the target's C and C++
# runtimes too (the arm64 libc6, libstdc++6 and libgcc-s1), which qemu needs to start a program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(ZYN_AARCH64_SYSROOT "" CACHE PATH "Folder holding the unpacked arm64 packages of the target's libraries")
# The compiler checks run in projects of their own, which see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZYN_AARCH64_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
if(ZYN_AARCH64_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZYN_AARCH64_SYSROOT}")
  # The libraries found there need each other (libicuuc.so needs libicudata.so.72): the linker
  # looks for those in the sysroot too.
  set(_zyn_libdirs "${ZYN_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu" "${ZYN_AARCH64_SYSROOT}/lib/aarch64-linux-gnu")
  foreach(kind EXE SHARED MODULE)
    foreach(dir IN LISTS _zyn_libdirs)
      string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,-rpath-link,${dir}")
    endforeach()
  endforeach()
endif()
# Programs run on the build machine; libraries, headers and packages come from the target only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZYN_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(ZYN_QEMU_AARCH64)
  if(ZYN_AARCH64_SYSROOT)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZYN_QEMU_AARCH64};-L;${ZYN_AARCH64_SYSROOT}")
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZYN_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu")
  endif()
endif()
