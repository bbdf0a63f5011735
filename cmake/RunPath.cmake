# SPDX-License-Identifier: Apache-2.0
# Run paths without the current folder. A target that is installed with
# another run path than its build-tree one gets CMake's build run path
# padded with a trailing separator (room for the rewrite at install), and
# the loader reads that empty entry as the current folder: a library
# planted where a program runs would be loaded instead of ours. Such a
# target is built with its installed run path instead, and the build tree
# gets links to the libraries it needs where that run path points.
#
#   sensor_installed_runpath(TARGET RUNPATH LINK_DIR LIB...)
#
# RUNPATH is the installed run path ("$ORIGIN", "$ORIGIN/../lib"), LINK_DIR
# the build-tree folder it names for TARGET, LIB... the shared library
# targets TARGET needs (links to their SONAME files land in LINK_DIR).
function(sensor_installed_runpath p_target p_runpath p_dir)
  set_target_properties(${p_target} PROPERTIES INSTALL_RPATH "${p_runpath}" BUILD_WITH_INSTALL_RPATH ON)
  foreach(lib ${ARGN})
    add_custom_command(TARGET ${p_target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${p_dir}
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_SONAME_FILE:${lib}> ${p_dir}/$<TARGET_SONAME_FILE_NAME:${lib}>
      VERBATIM)
  endforeach()
endfunction()
