# SPDX-License-Identifier: Apache-2.0
# The library sees its platform through platform/api alone:
#   - none of its include folders is the simulator's or the POSIX layer's;
#   - none of its sources or headers includes a header that only those
#     folders hold.
# cmake -DSOURCE_DIR=<repository> -DINCLUDE_DIRS_FILE=<file> -P CheckSeamIncludes.cmake
# INCLUDE_DIRS_FILE holds the library target's include folders, one a line.
cmake_minimum_required(VERSION 3.19)
foreach(var SOURCE_DIR INCLUDE_DIRS_FILE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckSeamIncludes: ${var} not given")
  endif()
endforeach()
set(forbidden_dirs ${SOURCE_DIR}/platform/sim ${SOURCE_DIR}/platform/posix)
set(failures)

file(STRINGS ${INCLUDE_DIRS_FILE} include_dirs)
foreach(dir ${include_dirs})
  get_filename_component(dir "${dir}" ABSOLUTE)
  foreach(bad ${forbidden_dirs})
    if(dir STREQUAL bad OR dir MATCHES "^${bad}/")
      list(APPEND failures "the library's include folders hold ${dir}")
    endif()
  endforeach()
endforeach()

# Header names only the simulator or the POSIX layer define.
set(private_names)
foreach(bad ${forbidden_dirs})
  file(GLOB headers RELATIVE ${bad} ${bad}/*.h)
  list(APPEND private_names ${headers})
endforeach()
file(GLOB seam_headers RELATIVE ${SOURCE_DIR}/platform/api ${SOURCE_DIR}/platform/api/*.h)
if(seam_headers)
  list(REMOVE_ITEM private_names ${seam_headers})
endif()

file(GLOB library_files ${SOURCE_DIR}/sensor/*.cpp ${SOURCE_DIR}/sensor/*.h ${SOURCE_DIR}/common/*.h
  ${SOURCE_DIR}/platform/api/*.h)
foreach(file ${library_files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      set(included "${CMAKE_MATCH_1}")
      get_filename_component(name "${included}" NAME)
      if(name IN_LIST private_names OR included MATCHES "(^|/)platform/(sim|posix)/")
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
        list(APPEND failures "${rel} includes ${included}")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "The library reaches past platform/api:\n  ${text}")
endif()
list(LENGTH library_files count)
message(STATUS "seam includes: ${count} files of the library see platform/api only")
