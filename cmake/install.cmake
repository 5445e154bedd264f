# Installation: the library (and the stand-in libutils.so it needs at run time), its public
# headers under include/zynkey/, and a CMake package, so that a client builds with
#   find_package(zynkey CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE zynkey::native)
#   #include <zynkey/zynkey.hpp>
# The headers include each other relative to include/zynkey ("nlp/core/trie_node.hpp"), so
# both include/ and include/zynkey/ are on the installed target's include path.
include(CMakePackageConfigHelpers)

set(ZYNKEY_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/zynkey" CACHE STRING
    "Where the CMake package files of zynkey are installed, relative to the prefix")

set_target_properties(zynkey-utils PROPERTIES EXPORT_NAME utils)
if(NOT ANDROID AND NOT APPLE)
  # The installed library finds the libutils.so installed beside it.
  set_target_properties(zynkey-native PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS zynkey-native zynkey-utils EXPORT zynkeyTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(header IN LISTS ZYNKEY_HEADERS)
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
