# The ICU common data package as a file, for the demo and the tests that load ICU data at run
# time as the phone does. It is taken at build time from the data the system's ICU already
# carries (its data library exports the whole package as one symbol), never downloaded.
#
# Defines the target zyn-icu-data and sets ZYN_ICU_DATA_FILE (the .dat path) and
# ZYN_ICU_DATA_SYMBOL (e.g. icudt72_dat); ZYN_ICU_DATA_FILE is empty when the system's data
# library cannot be found. A cross build takes the target's data library (the package is the
# same little-endian data on every architecture the library is built for) with the cross
# binutils.
set(ZYN_ICU_DATA_SYMBOL "icudt${ZYN_ICU_MAJOR}_dat")
set(ZYN_ICU_DATA_FILE "")

find_library(ZYN_ICU_DATA_LIBRARY NAMES icudata HINTS ${ICU_ROOT} PATH_SUFFIXES lib)
find_program(ZYN_ICUPKG icupkg)
if(ZYN_ICU_DATA_LIBRARY AND CMAKE_NM AND CMAKE_READELF)
  set(ZYN_ICU_DATA_FILE "${PROJECT_BINARY_DIR}/icu-data/icudt${ZYN_ICU_MAJOR}l.dat")
endif()
# Included by every folder that needs the file; the rule is made once.
if(ZYN_ICU_DATA_FILE AND NOT TARGET zyn-icu-data)
  get_filename_component(_zyn_icudata_lib "${ZYN_ICU_DATA_LIBRARY}" REALPATH)
  add_custom_command(
    OUTPUT "${ZYN_ICU_DATA_FILE}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/icu-data"
    COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/extract-icu-data.sh" "${_zyn_icudata_lib}" "${ZYN_ICU_DATA_SYMBOL}"
            "${ZYN_ICU_DATA_FILE}" "${CMAKE_NM}" "${CMAKE_READELF}" "${ZYN_ICUPKG}"
    DEPENDS "${_zyn_icudata_lib}" "${PROJECT_SOURCE_DIR}/cmake/extract-icu-data.sh"
    COMMENT "Extracting ICU's common data package from ${_zyn_icudata_lib}"
    VERBATIM)
  add_custom_target(zyn-icu-data ALL DEPENDS "${ZYN_ICU_DATA_FILE}")
elseif(NOT ZYN_ICU_DATA_FILE)
  message(STATUS "zynkey: no ICU data library to extract a .dat file from; run-time data tests are skipped")
endif()

# The same package trimmed to what the library uses for English, German and French
# (cmake/trim-icu-data.sh), as an app may ship it: target zyn-icu-data-trimmed, file
# ZYN_ICU_DATA_TRIMMED_FILE (empty without icupkg).
set(ZYN_ICU_DATA_TRIMMED_FILE "")
if(ZYN_ICU_DATA_FILE AND ZYN_ICUPKG)
  set(ZYN_ICU_DATA_TRIMMED_FILE "${PROJECT_BINARY_DIR}/icu-data/trimmed/icudt${ZYN_ICU_MAJOR}l.dat")
endif()
if(ZYN_ICU_DATA_TRIMMED_FILE AND NOT TARGET zyn-icu-data-trimmed)
  add_custom_command(
    OUTPUT "${ZYN_ICU_DATA_TRIMMED_FILE}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/icu-data/trimmed"
    COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/trim-icu-data.sh" "${ZYN_ICUPKG}" "${ZYN_ICU_DATA_FILE}"
            "${ZYN_ICU_DATA_TRIMMED_FILE}" en de fr
    DEPENDS "${ZYN_ICU_DATA_FILE}" "${PROJECT_SOURCE_DIR}/cmake/trim-icu-data.sh"
    COMMENT "Trimming ICU's data package to the break iterators of en, de and fr"
    VERBATIM)
  add_custom_target(zyn-icu-data-trimmed ALL DEPENDS "${ZYN_ICU_DATA_TRIMMED_FILE}")
  add_dependencies(zyn-icu-data-trimmed zyn-icu-data)
endif()
