# SPDX-License-Identifier: Apache-2.0
# TinyXML 2.6 from the system (Debian: libtinyxml-dev), as an imported target.
# Also installed with the package: its config file includes this to recreate
# the target for consumers (then a missing TinyXML marks the package not found
# instead of stopping the consumer's configure).
if(NOT TARGET TinyXML::TinyXML)
  find_path(TINYXML_INCLUDE_DIR tinyxml.h)
  find_library(TINYXML_LIBRARY NAMES tinyxml)
  if(NOT TINYXML_INCLUDE_DIR OR NOT TINYXML_LIBRARY)
    if(CMAKE_FIND_PACKAGE_NAME)
      set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
      set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE "TinyXML not found: install libtinyxml-dev")
      return()
    endif()
    message(FATAL_ERROR "TinyXML not found: install libtinyxml-dev")
  endif()
  add_library(TinyXML::TinyXML UNKNOWN IMPORTED)
  # The library is built with STL support: its classes' layout depends on it,
  # so every user must see the same definition.
  set_target_properties(TinyXML::TinyXML PROPERTIES
    IMPORTED_LOCATION ${TINYXML_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${TINYXML_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)
endif()
