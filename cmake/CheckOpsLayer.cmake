# SPDX-License-Identifier: Apache-2.0
# The operations layer's core (tools/ops/*) is what a camera application
# links: it sees the controller and platform/api alone, and prints nothing.
#   - none of its files includes a header of the simulator, the POSIX layer,
#     its own simulated part (tools/ops/sim) or a front end (tools/cli,
#     tools/console);
#   - none writes to a stream (printf, puts, std::cout, ...).
# cmake -DSOURCE_DIR=<repository> -P CheckOpsLayer.cmake
cmake_minimum_required(VERSION 3.19)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckOpsLayer: SOURCE_DIR not given")
endif()
set(foreign_dirs ${SOURCE_DIR}/platform/sim ${SOURCE_DIR}/platform/posix ${SOURCE_DIR}/tools/ops/sim
  ${SOURCE_DIR}/tools/cli ${SOURCE_DIR}/tools/console)
set(foreign_names)
foreach(dir ${foreign_dirs})
  file(GLOB headers RELATIVE ${dir} ${dir}/*.h)
  list(APPEND foreign_names ${headers})
endforeach()
file(GLOB seam_headers RELATIVE ${SOURCE_DIR}/platform/api ${SOURCE_DIR}/platform/api/*.h)
if(seam_headers)
  list(REMOVE_ITEM foreign_names ${seam_headers})
endif()

set(failures)
file(GLOB layer_files ${SOURCE_DIR}/tools/ops/*.cpp ${SOURCE_DIR}/tools/ops/*.h)
foreach(file ${layer_files})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      get_filename_component(name "${CMAKE_MATCH_1}" NAME)
      if(name IN_LIST foreign_names)
        list(APPEND failures "${rel} includes ${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  file(STRINGS ${file} writes REGEX "(^|[^sn])printf[ \t]*\\(|puts[ \t]*\\(|std::c(out|err)|fwrite[ \t]*\\(")
  foreach(line ${writes})
    string(STRIP "${line}" line)
    string(REPLACE ";" "," line "${line}")
    list(APPEND failures "${rel} prints: ${line}")
  endforeach()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "The operations layer reaches past the controller:\n  ${text}")
endif()
list(LENGTH layer_files count)
message(STATUS "operations layer: ${count} files see the controller alone and print nothing")
