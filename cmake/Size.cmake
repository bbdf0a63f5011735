# SPDX-License-Identifier: Apache-2.0
# Size of what ships: source names in __FILE__ (reports, lock traces) are
# relative to the source tree, so neither the build path nor its length gets
# into the binaries; the libraries drop the code and data no exported
# function reaches; and camera builds optimise the library for size.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# The library's own work is small beside the ISP calls and file moves it
# makes (docs/performance.md), and a camera's flash is short: cross builds
# take -Os for it (about 16 % smaller than -O3 on ARMv7).
option(SENSOR_OPTIMIZE_SIZE "Optimise the controller library for size (-Os)" ${CMAKE_CROSSCOMPILING})

function(sensor_drop_unused p_target)
  target_compile_options(${p_target} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${p_target} PRIVATE "LINKER:--gc-sections")
endfunction()

function(sensor_size_optimised p_target)
  if(SENSOR_OPTIMIZE_SIZE)
    target_compile_options(${p_target} PRIVATE -Os)
  endif()
endfunction()
