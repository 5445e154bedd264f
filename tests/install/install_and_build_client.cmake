# cmake -DBUILD_DIR=... -DPREFIX=... -DCLIENT_BINARY_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#       [-DCXX_FLAGS=<compile flags>] [-DLINK_FLAGS=<link flags>]
#       (-DCLIENT_SOURCE_DIR=<client folder> | -DREADME=<README.md> -DDATA_DIR=<data/en>)
#       -P install_and_build_client.cmake
# Installs the build into a fresh prefix, checks what was installed, then configures, builds and
# runs a client outside the tree against that copy only. The client is either a folder of its
# own (CLIENT_SOURCE_DIR) or the README's main.cpp and CMakeLists.txt, taken from the fenced
# blocks after the "<!-- snippet: NAME -->" markers exactly as they stand; the README's
# program runs on a copy of the bundled English data, whose user dictionary does not exist yet.
cmake_minimum_required(VERSION 3.25)

function(run)
  if(NOT run_in)
    set(run_in "${CLIENT_BINARY_DIR}")
  endif()
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  WORKING_DIRECTORY "${run_in}")
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
  set(last_errors "${err}" PARENT_SCOPE)
endfunction()

# The fenced block after the marker of `name` in `text`, without its fence lines.
function(readme_snippet text name out_var)
  set(marker "<!-- snippet: ${name} -->")
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README has no marker ${marker}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "```" fence)
  string(SUBSTRING "${rest}" ${fence} -1 rest)
  string(FIND "${rest}" "\n" eol)
  math(EXPR body "${eol} + 1")
  string(SUBSTRING "${rest}" ${body} -1 rest)
  string(FIND "${rest}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "README: the block after ${marker} is not closed")
  endif()
  math(EXPR close "${close} + 1")
  string(SUBSTRING "${rest}" 0 ${close} snippet)
  set(${out_var} "${snippet}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}" "${CLIENT_BINARY_DIR}")
file(MAKE_DIRECTORY "${CLIENT_BINARY_DIR}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")

# What is installed: the umbrella header and the headers it includes, nothing else; the
# stand-in helper library under its own name, never as the generic libutils.so.
file(STRINGS "${PREFIX}/include/zynkey/zynkey.hpp" umbrella REGEX "^#include \"")
set(public zynkey.hpp)
foreach(line IN LISTS umbrella)
  string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
  list(APPEND public "${header}")
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}/include/zynkey" "${PREFIX}/include/zynkey/*")
foreach(header IN LISTS installed)
  if(NOT header IN_LIST public)
    message(FATAL_ERROR "installed but not part of the interface: include/zynkey/${header}")
  endif()
endforeach()
foreach(header IN LISTS public)
  if(NOT header IN_LIST installed)
    message(FATAL_ERROR "not installed: include/zynkey/${header}")
  endif()
endforeach()
file(GLOB_RECURSE generic "${PREFIX}/*/libutils.so*")
if(generic)
  message(FATAL_ERROR "installed under a generic name: ${generic}")
endif()
file(GLOB_RECURSE standin "${PREFIX}/*/libzynkey-utils-standin.so")
if(NOT standin)
  message(FATAL_ERROR "the stand-in libzynkey-utils-standin.so is not installed")
endif()

set(program_args "")
set(program_dir "")
if(README)
  set(CLIENT_SOURCE_DIR "${CLIENT_BINARY_DIR}/source")
  file(READ "${README}" text)
  foreach(name main.cpp CMakeLists.txt)
    readme_snippet("${text}" ${name} snippet)
    file(WRITE "${CLIENT_SOURCE_DIR}/${name}" "${snippet}")
  endforeach()
  # A copy of the bundled data in a folder of its own, without a user dictionary.
  set(data "${CLIENT_BINARY_DIR}/data/en")
  file(MAKE_DIRECTORY "${data}")
  file(REAL_PATH "${DATA_DIR}/config.json" config)  # the build folder links the source's
  file(COPY "${config}" DESTINATION "${data}")
  # The dictionaries beside it (the text and the image the build makes), whichever it lists.
  file(GLOB dictionaries "${DATA_DIR}/*.zyndic" "${DATA_DIR}/*.zynimg")
  foreach(dictionary IN LISTS dictionaries)
    get_filename_component(name "${dictionary}" NAME)
    file(REAL_PATH "${dictionary}" original)
    file(CREATE_LINK "${original}" "${data}/${name}" COPY_ON_ERROR)
  endforeach()
  # The program runs in another folder: the configuration's relative paths are read against
  # its own folder, as on the phone, whose current folder is /.
  set(program_dir "${CLIENT_BINARY_DIR}/build")
  set(program_args "${data}/config.json")
  set(program "${CLIENT_BINARY_DIR}/build/app")
else()
  set(program "${CLIENT_BINARY_DIR}/build/zynkey-client")
endif()

# Only the temporary prefix may provide the package: no user package registry, no build tree.
run(${CMAKE_COMMAND} -S "${CLIENT_SOURCE_DIR}" -B "${CLIENT_BINARY_DIR}/build" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DEXPECTED_ZYNKEY_DIR=${PREFIX})
file(STRINGS "${CLIENT_BINARY_DIR}/build/CMakeCache.txt" found REGEX "^zynkey_DIR:")
string(REGEX REPLACE "^[^=]*=" "" found "${found}")
cmake_path(IS_PREFIX PREFIX "${found}" NORMALIZE from_prefix)
if(NOT from_prefix)
  message(FATAL_ERROR "the client found zynkey at ${found}, not below ${PREFIX}")
endif()
run(${CMAKE_COMMAND} --build "${CLIENT_BINARY_DIR}/build")
set(run_in "${program_dir}")
run("${program}" ${program_args})
message(STATUS "client says:\n${last_output}")
if(README AND NOT EXISTS "${data}/en-user.zyndic")
  message(FATAL_ERROR "the README's program did not save the user dictionary ${data}/en-user.zyndic")
endif()
if(README)
  # A user dictionary that cannot be read: the program reports it and goes on with the session,
  # which keeps the file aside and saves a new one.
  set(unreadable "[words]\nflorbix\tlots\n")
  file(WRITE "${data}/en-user.zyndic" "${unreadable}")
  run("${program}" ${program_args})
  if(NOT last_errors MATCHES "en-user\\.zyndic\\.unreadable")
    message(FATAL_ERROR "the README's program did not report the unreadable user dictionary:\n${last_errors}")
  endif()
  if(NOT EXISTS "${data}/en-user.zyndic.unreadable")
    message(FATAL_ERROR "the unreadable user dictionary was not kept aside as ${data}/en-user.zyndic.unreadable")
  endif()
  file(READ "${data}/en-user.zyndic.unreadable" kept)
  file(READ "${data}/en-user.zyndic" saved)
  if(NOT kept STREQUAL unreadable OR NOT saved MATCHES "\nhello\t")
    message(FATAL_ERROR "after an unreadable user dictionary: kept aside '${kept}', saved '${saved}'")
  endif()
  message(STATUS "with an unreadable user dictionary the client says:\n${last_output}${last_errors}")
endif()
