# cmake -DCXX=<compiler> "-DFLAGS=<flags>" "-DINCLUDES=<folders>" -DOBJDUMP=<objdump> [-DNM=<nm>] -DWORK=<folder>
#       -P check_no_dynamic_init.cmake
# Compiles a file that includes only the umbrella header and checks that its object holds no
# initialisation to run at load time (no .init_array or .ctors entries): a public header that
# defines an object needing construction (an inline std::string, say) gives every client its
# own copy, which the library may use before the client's start-up code has constructed it.
# Unoptimised, so that no constant folding hides one.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/umbrella.cpp" "#include <zynkey/zynkey.hpp>\n")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(include_flags "")
foreach(folder IN LISTS INCLUDES)
  list(APPEND include_flags "-I${folder}")
endforeach()
execute_process(COMMAND ${CXX} ${flags} -std=c++20 -O0 ${include_flags} -c "${WORK}/umbrella.cpp" -o "${WORK}/umbrella.o"
  RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CXX} could not compile the umbrella header:\n${err}")
endif()
execute_process(COMMAND ${OBJDUMP} -h "${WORK}/umbrella.o" OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${WORK}/umbrella.o")
endif()
if(sections MATCHES "\\.(init_array|ctors)")
  # The objects: those with a guard variable (inline variables and static members).
  set(text "")
  if(NM)
    execute_process(COMMAND ${NM} -C "${WORK}/umbrella.o" OUTPUT_VARIABLE symbols)
    string(REGEX MATCHALL "guard variable for [^\n]*" names "${symbols}")
    list(JOIN names "\n  " text)
  endif()
  message(FATAL_ERROR "the public headers define objects constructed at load time:\n  ${text}")
endif()
message(STATUS "no initialisation at load time in the public headers (${CXX})")
