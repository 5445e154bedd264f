# Installation: the library (and the stand-in libzynkey-utils-standin.so it needs at run time),
# its public headers under include/zynkey/, and a CMake package, so that a client builds with
#   find_package(zynkey CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE zynkey::native)
#   #include <zynkey/zynkey.hpp>
# The headers include each other relative to include/zynkey ("nlp/core/trie_node.hpp"), so
# both include/ and include/zynkey/ are on the installed target's include path.
#
# The public headers are the ones the umbrella header includes; every other header below src/
# (case forms, file replacement, section names, score arithmetic, JSON numbers) is internal to
# the library's sources and is not installed. A public header that includes an internal one
# would leave the installed headers unusable, so configuring stops then.
include(CMakePackageConfigHelpers)

file(STRINGS ${PROJECT_SOURCE_DIR}/include/zynkey/zynkey.hpp _zyn_umbrella_lines REGEX "^#include \"")
set(ZYNKEY_PUBLIC_HEADERS "")
foreach(line IN LISTS _zyn_umbrella_lines)
  string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
  list(APPEND ZYNKEY_PUBLIC_HEADERS "${header}")
endforeach()
foreach(header IN LISTS ZYNKEY_PUBLIC_HEADERS)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${header})
    message(FATAL_ERROR "include/zynkey/zynkey.hpp includes ${header}, which is not below src/")
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} _zyn_includes REGEX "^#include \"")
  foreach(line IN LISTS _zyn_includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT included IN_LIST ZYNKEY_PUBLIC_HEADERS)
      message(FATAL_ERROR "public header ${header} includes ${included}, which the umbrella header "
                          "include/zynkey/zynkey.hpp does not list: make it public there or keep it out of ${header}")
    endif()
  endforeach()
endforeach()

set(ZYNKEY_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zynkey" CACHE STRING
    "Where the CMake package files of zynkey are installed, relative to the prefix")

set(_zyn_installed_targets zynkey-native)
if(NOT ZYNKEY_HOST_UTILS_LIBRARY)
  # The stand-in is installed beside the library, which finds it there.
  set_target_properties(zynkey-utils PROPERTIES EXPORT_NAME utils-standin)
  list(APPEND _zyn_installed_targets zynkey-utils)
  if(NOT ANDROID AND NOT APPLE)
    set_target_properties(zynkey-native PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endif()

install(TARGETS ${_zyn_installed_targets} EXPORT zynkeyTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(header IN LISTS ZYNKEY_PUBLIC_HEADERS)
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zynkey/${dir})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/include/zynkey/zynkey.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zynkey)

install(EXPORT zynkeyTargets NAMESPACE zynkey:: DESTINATION ${ZYNKEY_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zynkeyConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zynkeyConfig.cmake
  INSTALL_DESTINATION ${ZYNKEY_INSTALL_CMAKEDIR})
# 0.x: a newer minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zynkeyConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zynkeyConfig.cmake ${PROJECT_BINARY_DIR}/zynkeyConfigVersion.cmake
  DESTINATION ${ZYNKEY_INSTALL_CMAKEDIR})

# Everything that `cmake --install` installs, built by one target: scripts/run.sh builds it
# beside the demo (instead of the whole build with its tests and benchmarks), so that its build
# can be installed. tests/tool/run_script_check.cmake checks that it covers every install rule.
add_custom_target(zynkey-installable)
add_dependencies(zynkey-installable ${_zyn_installed_targets})
foreach(target zynkey zynkey-nlp-java)
  if(TARGET ${target})
    add_dependencies(zynkey-installable ${target})
  endif()
endforeach()
