# SPDX-License-Identifier: Apache-2.0
# Host-mode check of the platform seam, run after the library is linked:
#   - no platform library is among its NEEDED entries;
#   - the symbols it leaves undefined for its platform (all but the C and C++
#     runtimes', which carry symbol versions, and TinyXML's) are exactly those
#     of platform/api/symbols.txt, less its optional ones (the doors' own).
# cmake -DLIB=<library> -DLIST=<symbols.txt> -DNM=<nm> -DREADELF=<readelf>
#       -DTINYXML=<TinyXML library> -P CheckPlatformSymbols.cmake
cmake_minimum_required(VERSION 3.19)
foreach(var LIB LIST NM READELF TINYXML)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckPlatformSymbols: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${READELF} -d ${LIB} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckPlatformSymbols: ${READELF} -d ${LIB} failed")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dyn}")
foreach(entry ${needed})
  if(entry MATCHES "sensorplatform")
    message(FATAL_ERROR "CheckPlatformSymbols: ${LIB} needs a platform library: ${entry}")
  endif()
endforeach()

# "<nm -D> lines": "<spaces>U name" for undefined, "<addr> T name" for defined.
function(dynamic_symbols p_file p_flag p_out)
  execute_process(COMMAND ${NM} -D ${p_flag} ${p_file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "CheckPlatformSymbols: ${NM} -D ${p_flag} ${p_file} failed")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-fA-F ]* ([A-Za-z]) ([^ ]+)$")
      set(type ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      # Weak undefined references (gmon, TM clones) need no definition.
      if(NOT type STREQUAL "w" AND NOT name MATCHES "@")
        list(APPEND names ${name})
      endif()
    endif()
  endforeach()
  set(${p_out} ${names} PARENT_SCOPE)
endfunction()

dynamic_symbols(${LIB} --undefined-only undefined)
dynamic_symbols(${TINYXML} --defined-only tinyxml)
list(REMOVE_ITEM undefined ${tinyxml})
list(REMOVE_DUPLICATES undefined)
list(SORT undefined)

file(STRINGS ${LIST} lines REGEX "^[^#]")
set(listed)
foreach(line ${lines})
  if(line MATCHES "^[a-z-]+ +([^ ]+)$")
    list(APPEND listed ${CMAKE_MATCH_1})
  elseif(line MATCHES "^[a-z-]+ +[^ ]+ +optional$")
    # Taken by the doors, never by the library.
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "CheckPlatformSymbols: ${LIST}: not '<service> <symbol> [optional]': ${line}")
  endif()
endforeach()
list(SORT listed)

set(extra ${undefined})
if(listed)
  list(REMOVE_ITEM extra ${listed})
endif()
set(missing ${listed})
if(undefined)
  list(REMOVE_ITEM missing ${undefined})
endif()
if(extra OR missing)
  string(REPLACE ";" "\n  " extra_text "${extra}")
  string(REPLACE ";" "\n  " missing_text "${missing}")
  message(FATAL_ERROR "CheckPlatformSymbols: the library's platform symbols differ from ${LIST}\n"
    "taken by the library but not listed:\n  ${extra_text}\n"
    "listed but no longer taken:\n  ${missing_text}\n"
    "Update the list and docs/porting.md together.")
endif()
list(LENGTH listed count)
message(STATUS "platform seam: ${count} symbols, as listed in ${LIST}")
