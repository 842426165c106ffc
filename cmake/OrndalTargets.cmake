# Helpers shared by the project's CMakeLists files.

# A shared library that a host loads: nothing is exported but what its export list names.
function(orndal_exported_library target export_list)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES
      BUILD_RPATH "$ORIGIN"
      LINK_DEPENDS ${export_list})
    target_link_options(${target} PRIVATE "-Wl,--version-script=${export_list}")
    # clang leaves the sanitizer runtime to the program, so a sanitized library has undefined symbols.
    if(NOT (ORNDAL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
      target_link_options(${target} PRIVATE "-Wl,--no-undefined")
    endif()
  else()
    orndal_def_file(${target} ${export_list})
  endif()
endfunction()

# The DLL's export table from the same list: the names of the version script's
# "global:" section become a module-definition file, which the linker takes as
# the whole export table, each name exported as it is written (no decoration).
function(orndal_def_file target export_list)
  file(READ ${export_list} script)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" script "${script}")
  if(NOT script MATCHES "global:([^}]*)local:")
    message(FATAL_ERROR "${export_list}: no global: section")
  endif()
  string(REGEX REPLACE "[ \t\r\n;]+" ";" names "${CMAKE_MATCH_1}")
  list(REMOVE_ITEM names "")
  list(JOIN names "\n  " exports)
  set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(CONFIGURE OUTPUT ${def_file} CONTENT "EXPORTS\n  ${exports}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${export_list})
  target_sources(${target} PRIVATE ${def_file})
endfunction()

# Link-time optimisation for the release build of targets that a request runs
# through from one end to the other, so that the compiler inlines across their
# files. Linux only: MinGW's linker reports the C++ library's inline functions
# as defined twice when an optimised static library meets other objects.
function(orndal_link_time_optimised)
  if(NOT WIN32)
    set_target_properties(${ARGN} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  endif()
endfunction()

# A program of bin/ that finds the libraries of lib/ next door.
function(orndal_program target)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN/../lib")
  endif()
endfunction()

# A header-only library from a Debian package (its headers in /usr/include/
# `folder`, found by `header`). The folder is copied into the build tree and
# used from there, so that a cross build sees these headers and none of the
# host's others.
function(orndal_header_only_library target header folder package)
  find_path(${target}_INCLUDE_DIR ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT ${target}_INCLUDE_DIR)
    message(FATAL_ERROR "${header} not found: install the Debian package ${package} (./run installs it)")
  endif()
  set(copy ${PROJECT_BINARY_DIR}/third_party/${target})
  file(COPY ${${target}_INCLUDE_DIR}/${folder} DESTINATION ${copy})
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${copy})
endfunction()
