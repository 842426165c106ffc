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

# A header-only library from a Debian package, by the package's CMake
# configuration, which gives the imported `target`. Such configurations lie in
# /usr/share/cmake and suit every architecture, so they are looked for on the
# build machine even by a cross build, outside its root.
function(orndal_header_only_package package target version folder)
  find_package(${package} ${version} CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  # The packages' headers are in /usr/include, beside the host's C library:
  # the MinGW compiler would find its stdio.h or sys/single_threaded.h there.
  # It gets a folder that links to the package's own `folder` and nothing else.
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    get_target_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    list(GET include_dirs 0 include_dir)
    set(links ${PROJECT_BINARY_DIR}/cross_build_headers/${package})
    file(REMOVE_RECURSE ${links})
    file(MAKE_DIRECTORY ${links})
    file(CREATE_LINK ${include_dir}/${folder} ${links}/${folder} SYMBOLIC)
    set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${links})
  endif()
endfunction()
