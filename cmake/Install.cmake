# SPDX-License-Identifier: Apache-2.0
# Installation: the two shared libraries, the public headers, a CMake package
# (find_package(sensorcontroller) -> sensorcontroller::sensorcontroller) and a
# pkg-config file. The host tool installs itself from tools/.
include(CMakePackageConfigHelpers)

set(SENSOR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/sensorcontroller)
set(SENSOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/sensorcontroller)

install(TARGETS sensorplatform-api sensorplatform-posix sensorplatform-sim sensorcontroller
  EXPORT sensorcontrollerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Headers of one flat folder: the library's own headers include each other by
# bare name. Headers named *Internal.h belong to the implementation.
file(GLOB SENSOR_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/sensor/*.h
  ${PROJECT_SOURCE_DIR}/sensor/*.def
  ${PROJECT_SOURCE_DIR}/platform/api/*.h
  ${PROJECT_SOURCE_DIR}/platform/posix/Posix*.h
  ${PROJECT_SOURCE_DIR}/platform/sim/*.h
  ${PROJECT_SOURCE_DIR}/common/*.h)
list(FILTER SENSOR_PUBLIC_HEADERS EXCLUDE REGEX "(Internal|HookCalls)\\.h$")
install(FILES ${SENSOR_PUBLIC_HEADERS} DESTINATION ${SENSOR_INSTALL_INCLUDEDIR})

install(EXPORT sensorcontrollerTargets
  NAMESPACE sensorcontroller::
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/sensorcontrollerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/sensorcontrollerConfig.cmake
  INSTALL_DESTINATION ${SENSOR_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/sensorcontrollerConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/sensorcontrollerConfig.cmake
  ${PROJECT_BINARY_DIR}/sensorcontrollerConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/TinyXML.cmake
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own place, so the
# package can be installed under any prefix (cmake --install --prefix).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(SENSOR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(SENSOR_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH SENSOR_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" SENSOR_PC_UP "${SENSOR_PC_UP}")
  set(SENSOR_PC_PREFIX "\${pcfiledir}/${SENSOR_PC_UP}")
  set(SENSOR_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(SENSOR_PC_INCLUDEDIR "${SENSOR_INSTALL_INCLUDEDIR}")
else()
  set(SENSOR_PC_INCLUDEDIR "\${prefix}/${SENSOR_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/sensorcontroller.pc.in
  ${PROJECT_BINARY_DIR}/sensorcontroller.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sensorcontroller.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
