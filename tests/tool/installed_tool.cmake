# cmake -DBUILD_DIR=... -DPREFIX=... -DTEST_PROGRAMS=first,second -P installed_tool.cmake
# Installs the project into a temporary prefix and runs the tool's end-to-end cases against the
# installed zynkey: its bundled data and syllable rules must come from the prefix.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${err}")
endif()
foreach(file bin/zynkey share/zynkey/en/config.json share/zynkey/en/en-base.zyndic share/zynkey/en/en-base.zynimg
             share/zynkey/syllables/en.json)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
set(ENV{ZYNKEY_TOOL_UNDER_TEST} "${PREFIX}/bin/zynkey")
string(REPLACE "," ";" programs "${TEST_PROGRAMS}")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${program}" --gtest_brief=1 RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program}: cases failed against ${PREFIX}/bin/zynkey (${result})")
  endif()
endforeach()
