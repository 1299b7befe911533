# The library's layers, each a target that sees only what it may use.
#
#   pluvenor_layer(NAME [OBJECT|INTERFACE] [PLATFORM] HEADERS h... SOURCES s... USES layer...)
#
# A layer exports copies of its own HEADERS (paths relative to src/), and no
# more of src/; it sees the headers of the layers it USES and nothing else,
# so an include across a forbidden edge finds no file. Without PLATFORM,
# <windows.h> is refused too, which a mingw compiler would otherwise find on
# its own path. A relative include ("../services/x.h") would still reach the
# source tree from the real file, so each source is also compiled once from a
# copy beside the copied headers (target NAME_include_check), where such a
# path finds nothing.
function(pluvenor_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "OBJECT;INTERFACE;PLATFORM" "" "HEADERS;SOURCES;USES")
  set(root "${CMAKE_BINARY_DIR}/layers/${name}")
  foreach(header IN LISTS layer_HEADERS)
    configure_file("${PROJECT_SOURCE_DIR}/src/${header}" "${root}/include/${header}" COPYONLY)
  endforeach()
  if(layer_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}/include")
    target_link_libraries(${name} INTERFACE ${layer_USES})
    return()
  endif()
  if(layer_OBJECT)
    add_library(${name} OBJECT ${layer_SOURCES})
  else()
    add_library(${name} STATIC ${layer_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${root}/include")
  target_link_libraries(${name} PUBLIC ${layer_USES})
  if(NOT layer_PLATFORM)
    target_include_directories(${name} BEFORE PRIVATE "${PROJECT_SOURCE_DIR}/cmake/forbidden")
  endif()

  set(copies "")
  foreach(source IN LISTS layer_SOURCES)
    set(copy "${root}/include/${source}")
    add_custom_command(OUTPUT "${copy}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/src/${source}" "${copy}"
      DEPENDS "${PROJECT_SOURCE_DIR}/src/${source}" VERBATIM)
    list(APPEND copies "${copy}")
  endforeach()
  add_library(${name}_include_check OBJECT ${copies})
  target_include_directories(${name}_include_check PRIVATE
    $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name}_include_check PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_link_libraries(${name}_include_check PRIVATE ${layer_USES} pluvenor_build_settings)
  if(NOT MSVC)
    target_compile_options(${name}_include_check PRIVATE -fno-exceptions)
  endif()
endfunction()
