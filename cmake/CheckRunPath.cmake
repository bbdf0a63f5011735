# SPDX-License-Identifier: Apache-2.0
# No binary of the build tree searches the current folder for a library:
#   - every run path entry of BINARIES is absolute or $ORIGIN-relative,
#     none empty (an empty entry, a leading, trailing or doubled colon, is
#     the current folder to the loader);
#   - each of PROGRAMS, run from a sandbox folder holding a planted library
#     under the name of every library the program needs, loads none of
#     them (the planted library says so and exits 97 when it is loaded).
# cmake -DREADELF=... -DPLANTED=<lib> -DSANDBOX=<dir> -DBINARIES=a;b -DPROGRAMS=x;y
#       [-DNO_RUN=ON] -P CheckRunPath.cmake
# A program is given with its arguments joined by "|" (sensorctl|--version).
cmake_minimum_required(VERSION 3.19)
foreach(var READELF PLANTED SANDBOX BINARIES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckRunPath: ${var} not given")
  endif()
endforeach()
set(failures)

function(dynamic_of p_file p_out)
  execute_process(COMMAND ${READELF} -d ${p_file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "CheckRunPath: ${READELF} -d ${p_file} failed")
  endif()
  set(${p_out} "${text}" PARENT_SCOPE)
endfunction()

foreach(bin ${BINARIES})
  dynamic_of(${bin} text)
  get_filename_component(name ${bin} NAME)
  string(REGEX MATCH "\\((RUNPATH|RPATH)\\)[^[]*\\[([^]]*)\\]" found "${text}")
  if(NOT found)
    continue()
  endif()
  set(runpath "${CMAKE_MATCH_2}")
  if(":${runpath}:" MATCHES "::")
    list(APPEND failures "${name}: an empty run path entry (the current folder): [${runpath}]")
    continue()
  endif()
  string(REPLACE ":" ";" entries "${runpath}")
  foreach(entry ${entries})
    if(NOT entry MATCHES "^(/|\\$ORIGIN$|\\$ORIGIN/)")
      list(APPEND failures "${name}: a relative run path entry: ${entry}")
    endif()
  endforeach()
endforeach()

if(NOT NO_RUN)
  foreach(program ${PROGRAMS})
    string(REPLACE "|" ";" command "${program}")
    list(GET command 0 exe)
    get_filename_component(name ${exe} NAME)
    set(dir ${SANDBOX}/${name})
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    dynamic_of(${exe} text)
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${text}")
    set(planted 0)
    foreach(entry ${needed})
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" lib "${entry}")
      # The C library and the loader stay: everything else is planted.
      if(lib MATCHES "^(libc\\.so|ld-linux)")
        continue()
      endif()
      configure_file(${PLANTED} ${dir}/${lib} COPYONLY)
      math(EXPR planted "${planted} + 1")
    endforeach()
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${dir}
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(rc EQUAL 97 OR "${out}${err}" MATCHES "planted library loaded")
      list(APPEND failures "${name}: run from a folder with ${planted} planted libraries, it loaded one: ${err}")
    elseif(NOT rc EQUAL 0)
      list(APPEND failures "${name}: failed (${rc}) run from a folder with planted libraries: ${err}")
    else()
      message(STATUS "${name}: none of the ${planted} libraries planted in its working folder was loaded")
    endif()
    file(REMOVE_RECURSE ${dir})
  endforeach()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "run paths:\n  ${text}")
endif()
list(LENGTH BINARIES count)
message(STATUS "run paths: ${count} binaries, no empty or relative entry")
