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
    target_link_options(${target} PRIVATE "-Wl,--version-script=${export_list}" "-Wl,--no-undefined")
  endif()
endfunction()

# A program of bin/ that finds the libraries of lib/ next door.
function(orndal_program target)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN/../lib")
  endif()
endfunction()
