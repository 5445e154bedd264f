# Installation: the library, its public headers under include/zynkey/, and a CMake package.
install(TARGETS zynkey-native zynkey-utils EXPORT zynkeyTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(header IN LISTS ZYNKEY_HEADERS)
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zynkey/${dir})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/include/zynkey/zynkey.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zynkey)
