# SPDX-License-Identifier: Apache-2.0
# The operations layer (server/ops/*) is what a camera application
# links: it sees the controller and platform/api alone, and prints nothing.
#   - none of its files includes a header of the simulator, the POSIX layer,
#     the simulated camera's part (host/sim) or a front end (host/cli,
#     server/console, server/http);
#   - none writes to a stream (printf, puts, std::cout, ...).
# Every other door (server/**) runs on the camera too: none includes a
# header of the simulator, the POSIX layer or the host's part (host/sim,
# host/cli); the host extends them (server/console/Extension.h).
# cmake -DSOURCE_DIR=<repository> -P CheckOpsLayer.cmake
cmake_minimum_required(VERSION 3.19)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckOpsLayer: SOURCE_DIR not given")
endif()
set(foreign_dirs ${SOURCE_DIR}/platform/sim ${SOURCE_DIR}/platform/posix)
# The doors' and the host's headers are included by their folder.
set(foreign_folders sim cli console http)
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
file(GLOB layer_files ${SOURCE_DIR}/server/ops/*.cpp ${SOURCE_DIR}/server/ops/*.h)
foreach(file ${layer_files})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      set(included "${CMAKE_MATCH_1}")
      get_filename_component(name "${included}" NAME)
      string(REGEX REPLACE "/.*" "" folder "${included}")
      if(name IN_LIST foreign_names OR (included MATCHES "/" AND folder IN_LIST foreign_folders))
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

set(host_folders sim cli)
file(GLOB_RECURSE door_files ${SOURCE_DIR}/server/*.cpp ${SOURCE_DIR}/server/*.h)
foreach(file ${door_files})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      set(included "${CMAKE_MATCH_1}")
      get_filename_component(name "${included}" NAME)
      string(REGEX REPLACE "/.*" "" folder "${included}")
      if(name IN_LIST foreign_names OR (included MATCHES "/" AND folder IN_LIST host_folders))
        list(APPEND failures "${rel} includes ${included} (a camera part knows no simulator)")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "A camera part reaches past its layer:\n  ${text}")
endif()
list(LENGTH layer_files count)
message(STATUS "operations layer: ${count} files see the controller alone and print nothing")
list(LENGTH door_files count)
message(STATUS "doors: ${count} files include nothing of the simulator or the host")
