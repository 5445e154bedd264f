# The bundled data in the build folder: <build>/data mirrors the source tree's data/ and adds
# what the build makes from it, the dictionary image data/en/en-base.zynimg. The tool run from
# its build folder, the tests and the benchmarks read the bundled data there; installed, the
# same files lie in <prefix>/share/zynkey (see tools/zynkey/CMakeLists.txt).
#
# The source files are linked, not copied, so that an edit of data/en/config.json counts
# without a rebuild. The image is made by zyn-compile-image (tools/compile-image), a program of
# the library alone, so it is there whatever ZYNKEY_BUILD_TOOLS says. An image is the same on
# every machine: a cross build runs the program it builds under its emulator
# (CMAKE_CROSSCOMPILING_EMULATOR, which cmake/aarch64-linux-gnu.cmake sets to qemu), or
# ZYNKEY_IMAGE_COMPILER names one built for the build machine.
set(ZYN_BUILD_DATA_DIR "${PROJECT_BINARY_DIR}/data")
file(MAKE_DIRECTORY "${ZYN_BUILD_DATA_DIR}/en")
foreach(item en/config.json en/en-base.zyndic syllables README.md)
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/data/${item}" "${ZYN_BUILD_DATA_DIR}/${item}" SYMBOLIC COPY_ON_ERROR)
endforeach()

set(ZYNKEY_IMAGE_COMPILER "" CACHE FILEPATH
    "zyn-compile-image built for the build machine, for a cross build without an emulator (empty: the one built here)")
add_executable(zyn-compile-image "${PROJECT_SOURCE_DIR}/tools/compile-image/main.cpp")
target_link_libraries(zyn-compile-image PRIVATE zynkey::native)

set(ZYN_BUNDLED_IMAGE "${ZYN_BUILD_DATA_DIR}/en/en-base.zynimg")
if(ZYNKEY_IMAGE_COMPILER)
  set(_zyn_image_compiler "${ZYNKEY_IMAGE_COMPILER}")
elseif(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(WARNING "Cross build without an emulator: the bundled image ${ZYN_BUNDLED_IMAGE} is not made "
                  "(set ZYNKEY_IMAGE_COMPILER to a zyn-compile-image of the build machine)")
  set(_zyn_image_compiler "")
else()
  set(_zyn_image_compiler zyn-compile-image)
endif()
if(_zyn_image_compiler)
  add_custom_command(OUTPUT "${ZYN_BUNDLED_IMAGE}"
    COMMAND ${_zyn_image_compiler} "${PROJECT_SOURCE_DIR}/data/en/en-base.zyndic" "${ZYN_BUNDLED_IMAGE}"
    DEPENDS "${PROJECT_SOURCE_DIR}/data/en/en-base.zyndic" zyn-compile-image
    COMMENT "Compiling the bundled dictionary image data/en/en-base.zynimg"
    VERBATIM)
  add_custom_target(zyn-bundled-data ALL DEPENDS "${ZYN_BUNDLED_IMAGE}")
endif()
