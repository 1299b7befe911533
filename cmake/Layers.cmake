# The library's layers, each a target of its own.
#
#   pluvenor_layer(NAME [OBJECT|INTERFACE] SOURCES s... USES layer...)
#
# Every layer names its headers from src/ ("services/service_scan.h"), and
# what it may include is checked over the sources themselves
# (cmake/IncludeRules.cmake, by cmake/CheckIncludes.cmake) before any of them
# is compiled, so that an include across a forbidden edge stops the build
# with the real file and line. USES links the layers a layer builds on.

# One check of all of src/ and tools/ per tree, again whenever a source or a rule changes.
file(GLOB_RECURSE pluvenor_checked_sources CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.cpp"
  "${PROJECT_SOURCE_DIR}/tools/*.h" "${PROJECT_SOURCE_DIR}/tools/*.cpp")
set(pluvenor_include_stamp "${CMAKE_BINARY_DIR}/include-rules.checked")
add_custom_command(OUTPUT "${pluvenor_include_stamp}"
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DSTAMP=${pluvenor_include_stamp}"
          -P "${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake"
  DEPENDS ${pluvenor_checked_sources} "${PROJECT_SOURCE_DIR}/cmake/IncludeRules.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake"
  COMMENT "Checking the include rules of src/ and tools/" VERBATIM)
add_custom_target(pluvenor_include_rules DEPENDS "${pluvenor_include_stamp}")

function(pluvenor_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "OBJECT;INTERFACE" "" "SOURCES;USES")
  if(layer_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${layer_USES})
    return()
  endif()
  if(layer_OBJECT)
    add_library(${name} OBJECT ${layer_SOURCES})
  else()
    add_library(${name} STATIC ${layer_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${layer_USES})
  add_dependencies(${name} pluvenor_include_rules)
endfunction()
