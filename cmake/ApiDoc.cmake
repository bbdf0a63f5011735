# SPDX-License-Identifier: Apache-2.0
# The API reference (Debian's doxygen) over the installed headers: target
# "apidoc", built by the package step, where any undocumented public name
# fails it (cmake/Doxyfile.in). The dev component installs the pages it
# made (share/doc/sensorcontroller/api/), if it was built.
find_package(Doxygen QUIET)
set(SENSOR_APIDOC_DIR ${PROJECT_BINARY_DIR}/apidoc)
if(DOXYGEN_FOUND)
  set(SENSOR_APIDOC_INPUT "\"${PROJECT_SOURCE_DIR}/docs/api.md\"")
  # Every installed library's headers: the controller's (dev), the POSIX
  # services', the simulator's and the ONVIF mapping's.
  foreach(header ${SENSOR_DEV_HEADERS} ${SENSOR_POSIX_HEADERS} ${SENSOR_SIM_HEADERS} ${SENSOR_ONVIF_HEADERS})
    if(header MATCHES "\\.h$")
      string(APPEND SENSOR_APIDOC_INPUT " \"${PROJECT_SOURCE_DIR}/${header}\"")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_target(apidoc
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SENSOR_APIDOC_DIR}
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "API reference of the installed headers (every public name documented)"
    VERBATIM)
endif()
install(DIRECTORY ${SENSOR_APIDOC_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api COMPONENT dev OPTIONAL)
