# Sanitizer and fuzzing builds (clang): ZYNKEY_SANITIZE lists -fsanitize= values applied to
# every target ("address,undefined" or "thread"); ZYNKEY_FUZZ adds the libFuzzer executables
# of tests/fuzz and instruments everything for them, with address and undefined-behaviour
# checks unless ZYNKEY_SANITIZE says otherwise.
#
# The library is linked with --no-undefined, and a shared library does not carry the
# sanitizer runtime itself: -shared-libsan links everything against the runtime's shared
# form, so the library's references to it resolve at link time.
set(ZYNKEY_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread (clang)")
option(ZYNKEY_FUZZ "Build the libFuzzer targets of tests/fuzz (clang)" OFF)

if(ZYNKEY_FUZZ AND ZYNKEY_SANITIZE STREQUAL "")
  set(ZYNKEY_SANITIZE "address,undefined")
endif()
if(NOT ZYNKEY_SANITIZE STREQUAL "" OR ZYNKEY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZYNKEY_SANITIZE and ZYNKEY_FUZZ need clang (e.g. -DCMAKE_CXX_COMPILER=clang++-16)")
  endif()
endif()
# ZYN_SANITIZER_CXX_FLAGS and ZYN_SANITIZER_LINK_FLAGS hold the same flags as command-line
# strings, for the clients that the install tests build outside the tree.
set(ZYN_SANITIZER_CXX_FLAGS "")
set(ZYN_SANITIZER_LINK_FLAGS "")
if(NOT ZYNKEY_SANITIZE STREQUAL "")
  add_compile_options(-fsanitize=${ZYNKEY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # The runtime's folder goes into each binary's run path, so the programs start without
  # LD_LIBRARY_PATH.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE zyn_sanitizer_runtime_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_link_options(-fsanitize=${ZYNKEY_SANITIZE} -shared-libsan "LINKER:-rpath,${zyn_sanitizer_runtime_dir}")
  set(ZYN_SANITIZER_CXX_FLAGS "-fsanitize=${ZYNKEY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all")
  set(ZYN_SANITIZER_LINK_FLAGS "-fsanitize=${ZYNKEY_SANITIZE} -shared-libsan -Wl,-rpath,${zyn_sanitizer_runtime_dir}")
endif()
if(ZYNKEY_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
