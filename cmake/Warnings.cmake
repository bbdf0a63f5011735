# SPDX-License-Identifier: Apache-2.0
# Warnings on everywhere; the tree builds clean.
add_compile_options(-Wall -Wextra)
# GCC on ARM notes an ABI change of GCC 7.1 for std::vector internals; the
# whole program is built with one compiler, so the note says nothing here.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-psabi)
endif()

# Shared libraries must resolve every symbol at their own link, not at the
# host's load. Sanitizer runtimes of clang are linked into executables only,
# so the check is left out of sanitizer builds.
function(sensor_no_undefined p_target)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT SENSOR_SANITIZE)
    target_link_options(${p_target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()
# The key traits' text block is built at compile time; clang's default
# evaluation budget (about a million steps) is far below GCC's.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fconstexpr-steps=100000000>)
endif()
