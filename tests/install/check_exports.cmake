# cmake -DLIBRARY=<libzynkey-native.so> -DNM=<nm> -DCXXFILT=<c++filt> -DJNI_SYMBOL=<name>
#       -DJAVA_API_SYMBOLS=<names> -P check_exports.cmake
# The library exports the JNI entry, the native methods of the Java API (org.zynkey.nlp) and its
# own zyn:: names only: nothing of ICU, {fmt}, nlohmann/json or the C++ runtime, except the type
# information of the exception types it lets out (the JSON library's errors, which it must
# export, and std::bad_function_call, defined here when the C++ runtime defines it inline),
# so that a client catches them by type (see cmake/zynkey-native.map).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} COMMAND ${CXXFILT}
  RESULT_VARIABLE result OUTPUT_VARIABLE symbols)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(has_jni FALSE)
set(zyn_count 0)
set(foreign "")
set(java_api_found "")
set(json_errors "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <type> <name>"
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  if(name STREQUAL JNI_SYMBOL)
    set(has_jni TRUE)
  # The version script's own patterns: a zyn:: name (or its type data), or a template of the
  # library's whose demangled form is its return type followed by a zyn:: name.
  elseif(name MATCHES "^((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?zyn::" OR name MATCHES "^(void|bool|int|double) zyn::")
    math(EXPR zyn_count "${zyn_count} + 1")
  elseif(name IN_LIST JAVA_API_SYMBOLS)
    list(APPEND java_api_found "${name}")
  elseif(name MATCHES "^typeinfo (name )?for nlohmann::(.*::)?detail::(exception|parse_error|invalid_iterator|type_error|out_of_range|other_error)$")
    list(APPEND json_errors "${CMAKE_MATCH_3}")
  elseif(name MATCHES "^typeinfo (name )?for std::(__1::)?bad_function_call$")
    # exported when defined here
  else()
    list(APPEND foreign "${name}")
  endif()
endforeach()
if(NOT has_jni)
  message(FATAL_ERROR "${JNI_SYMBOL} is not exported")
endif()
foreach(name IN LISTS JAVA_API_SYMBOLS)
  if(NOT name IN_LIST java_api_found)
    message(FATAL_ERROR "${name} (Java API) is not exported")
  endif()
endforeach()
if(zyn_count EQUAL 0)
  message(FATAL_ERROR "no zyn:: symbol is exported")
endif()
foreach(error exception parse_error type_error out_of_range)
  if(NOT error IN_LIST json_errors)
    message(FATAL_ERROR "the type information of nlohmann::json's ${error} is not exported")
  endif()
endforeach()
if(foreign)
  list(JOIN foreign "\n  " text)
  message(FATAL_ERROR "exported symbols outside zyn:: and the JNI entry:\n  ${text}")
endif()
list(LENGTH java_api_found java_count)
message(STATUS "${JNI_SYMBOL}, ${java_count} Java API methods and ${zyn_count} zyn:: symbols exported, nothing else")
