# SPDX-License-Identifier: Apache-2.0
# Installation, in components:
#   runtime         libsensorcontroller.so (all a camera build installs)
#   dev             the public headers (include/sensorcontroller/), the CMake
#                   package (find_package(sensorcontroller)), the .pc file and
#                   the list of platform symbols
#   platform-posix  libsensorplatform-posix.so and PosixPlatform.h
#   sim             libsensorplatform-sim.so and Simulator.h
#   onvif           libsensoronvif.so and OnvifMap.h (the ONVIF mapping)
#   server          libsensorserver.so, the doors (SensorServer.h: console,
#                   users, ONVIF, discovery) over a camera application's
#                   controllers; needs the onvif component's library
#   tool            sensorctl, its man page and completion (host/)
#   sample          the sample flash tree (share/sensorcontroller/sample):
#                   what the tool seeds a work folder from, and what tests
#                   on a camera start from; built in every mode
# e.g. cmake --install build --component runtime --strip --prefix /camera/usr
# Consumers include <sensorcontroller/ISensorController.h>; the headers
# include each other by bare name from their own folder.
include(CMakePackageConfigHelpers)

set(SENSOR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/sensorcontroller)
set(SENSOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/sensorcontroller)
set(SENSOR_LICENSE "Apache-2.0")

# Public headers of the library: the exported class and free functions, the
# types they take, and the platform's seam headers they include. Headers
# not listed (diagnostic macros, record helpers, test probes) stay inside.
set(SENSOR_DEV_HEADERS
  sensor/ISensorController.h
  sensor/SensorControls.h
  sensor/SensorDiagnostics.h
  sensor/SensorEvents.h
  sensor/SensorFile.h
  sensor/SensorKeyTable.h
  sensor/SensorKeyVal.h
  sensor/SensorKeys.def
  sensor/SensorKeys.h
  sensor/SensorTypes.h
  sensor/sensor.h
  common/QVRuntimeError.h
  common/SafePointer.h
  common/function.h
  platform/api/GThread.h
  platform/api/IspCommands.h
  platform/api/MachineInfo.h
  platform/api/ModuleConfigure.h
  platform/api/QVFile.h
  platform/api/QVLogger.h
  platform/api/QVMutex.h
  platform/api/QVTime.h
  platform/api/RefCountManager.h
  platform/api/SensorZoomFocusParam.h
  platform/api/StringHandler.h
  platform/api/VideoStreamModule.h
  platform/api/ia_ioctrl.h
  platform/api/ia_snapshot.h
  platform/api/qvtypes.h
  platform/api/sy_system.h)
# The doors' component, where it is built (cpp-httplib found).
if(TARGET sensorserver)
  list(APPEND SENSOR_DEV_HEADERS server/SensorServer.h)
endif()
set(SENSOR_POSIX_HEADERS platform/posix/PosixPlatform.h platform/posix/PosixHooks.h)
set(SENSOR_SIM_HEADERS platform/sim/Simulator.h)
set(SENSOR_ONVIF_HEADERS server/onvif/map/OnvifMap.h)

function(sensor_install_headers p_component)
  set(files)
  foreach(header ${ARGN})
    list(APPEND files ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
  install(FILES ${files} DESTINATION ${SENSOR_INSTALL_INCLUDEDIR} COMPONENT ${p_component})
endfunction()
sensor_install_headers(dev ${SENSOR_DEV_HEADERS})
sensor_install_headers(platform-posix ${SENSOR_POSIX_HEADERS})
sensor_install_headers(sim ${SENSOR_SIM_HEADERS})
sensor_install_headers(onvif ${SENSOR_ONVIF_HEADERS})
install(FILES ${PROJECT_SOURCE_DIR}/platform/api/symbols.txt
  DESTINATION ${CMAKE_INSTALL_DATADIR}/sensorcontroller RENAME platform-symbols.txt COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/ DESTINATION ${CMAKE_INSTALL_DATADIR}/sensorcontroller/sample
  COMPONENT sample)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sensorcontroller COMPONENT runtime)

# One export set per component, so a package without the simulator or the
# POSIX services still loads. The config file includes them in this order.
install(TARGETS sensorplatform-api EXPORT sensorcontrollerApiTargets)
install(TARGETS sensorplatform-posix EXPORT sensorcontrollerPosixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT platform-posix NAMELINK_COMPONENT platform-posix)
install(TARGETS sensorplatform-sim EXPORT sensorcontrollerSimTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sim NAMELINK_COMPONENT sim)
install(TARGETS sensorcontroller EXPORT sensorcontrollerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS sensoronvif EXPORT sensorcontrollerOnvifTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT onvif NAMELINK_COMPONENT onvif)
if(TARGET sensorserver)
  install(TARGETS sensorserver EXPORT sensorcontrollerServerTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT server NAMELINK_COMPONENT dev)
  # With the library's own component, as the platform libraries': a package
  # without the doors still loads.
  install(EXPORT sensorcontrollerServerTargets NAMESPACE sensorcontroller::
    DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT server)
endif()
foreach(set ApiTargets Targets)
  install(EXPORT sensorcontroller${set} NAMESPACE sensorcontroller::
    DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT dev)
endforeach()
install(EXPORT sensorcontrollerPosixTargets NAMESPACE sensorcontroller::
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT platform-posix)
install(EXPORT sensorcontrollerSimTargets NAMESPACE sensorcontroller::
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT sim)
install(EXPORT sensorcontrollerOnvifTargets NAMESPACE sensorcontroller::
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT onvif)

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
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT dev)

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
  set(SENSOR_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(SENSOR_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# The platform libraries the library was linked with (none in host mode).
set(SENSOR_PC_PLATFORM_LIBS "")
foreach(lib ${SENSOR_PLATFORM_LIBS})
  string(APPEND SENSOR_PC_PLATFORM_LIBS " -l${lib}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/sensorcontroller.pc.in
  ${PROJECT_BINARY_DIR}/sensorcontroller.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sensorcontroller.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
# One .pc file for each of the other installed libraries, in its component:
# sensorplatform-posix, sensorplatform-sim (the POSIX services under the
# simulator) and sensoronvif (the controller under the mapping).
function(sensor_library_pc p_name p_component p_requires p_description)
  set(SENSOR_PC_NAME ${p_name})
  set(SENSOR_PC_REQUIRES "${p_requires}")
  set(SENSOR_PC_DESCRIPTION "${p_description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${PROJECT_BINARY_DIR}/${p_name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${p_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${p_component})
endfunction()
sensor_library_pc(sensorplatform-posix platform-posix "" "POSIX platform services of the sensor controller")
sensor_library_pc(sensorplatform-sim sim "sensorplatform-posix" "Simulated ISP, video module, clock and flash root of the sensor controller")
sensor_library_pc(sensoronvif onvif "sensorcontroller" "ONVIF imaging mapping over the sensor controller")
if(TARGET sensorserver)
  sensor_library_pc(sensorserver server "sensorcontroller" "The doors of a camera: web console, users, ONVIF and discovery over its controllers")
endif()
include(${PROJECT_SOURCE_DIR}/cmake/ApiDoc.cmake)
