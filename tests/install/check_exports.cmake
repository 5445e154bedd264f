# cmake -DLIBRARY=<libzynkey-native.so> -DNM=<nm> -DCXXFILT=<c++filt> -DJNI_SYMBOL=<name> -P check_exports.cmake
# The library exports the JNI entry and its own zyn:: names only: nothing of ICU, {fmt},
# nlohmann/json or the C++ runtime.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} COMMAND ${CXXFILT}
  RESULT_VARIABLE result OUTPUT_VARIABLE symbols)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(has_jni FALSE)
set(zyn_count 0)
set(foreign "")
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
  elseif(NOT name MATCHES "^Java_")
    list(APPEND foreign "${name}")
  endif()
endforeach()
if(NOT has_jni)
  message(FATAL_ERROR "${JNI_SYMBOL} is not exported")
endif()
if(zyn_count EQUAL 0)
  message(FATAL_ERROR "no zyn:: symbol is exported")
endif()
if(foreign)
  list(JOIN foreign "\n  " text)
  message(FATAL_ERROR "exported symbols outside zyn:: and the JNI entry:\n  ${text}")
endif()
message(STATUS "${JNI_SYMBOL} and ${zyn_count} zyn:: symbols exported, nothing else")
