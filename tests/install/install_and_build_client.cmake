# cmake -DBUILD_DIR=... -DPREFIX=... -DCLIENT_SOURCE_DIR=... -DCLIENT_BINARY_DIR=...
#       -DGENERATOR=... -DCXX_COMPILER=... -P install_and_build_client.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}" "${CLIENT_BINARY_DIR}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
foreach(file include/zynkey/zynkey.hpp include/zynkey/str/str.hpp include/zynkey/icuext/text.hpp)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Only the temporary prefix may provide the package: no user package registry, no build tree.
run(${CMAKE_COMMAND} -S "${CLIENT_SOURCE_DIR}" -B "${CLIENT_BINARY_DIR}" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DEXPECTED_ZYNKEY_DIR=${PREFIX})
run(${CMAKE_COMMAND} --build "${CLIENT_BINARY_DIR}")
run("${CLIENT_BINARY_DIR}/zynkey-client")
message(STATUS "client says: ${last_output}")
