# What makes pluvenor.dll fit to ship: hardening, a version resource,
# reproducible bytes, and the debug information split off beside it.

# Compile settings for the library's own code (linked by its targets).
add_library(pluvenor_hardening INTERFACE)
if(MSVC)
  # /GS is on by default; /guard:cf and /CETCOMPAT need the link flags below.
  target_compile_options(pluvenor_hardening INTERFACE /GS /guard:cf /Brepro /Zi)
elseif(MINGW)
  target_compile_options(pluvenor_hardening INTERFACE
    -fstack-protector-strong -D_FORTIFY_SOURCE=2
    # No build path reaches the objects, so any clone builds the same bytes.
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=pluvenor"
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=pluvenor-build")
  # No -fstack-protector at link, so no libssp: its canary is seeded through
  # CryptAcquireContext under the loader lock. pluvenor_stack_guard
  # (src/CMakeLists.txt) supplies the canary instead.
endif()

# Links, versions and splits the shipped DLL target.
function(pluvenor_release_dll target)
  configure_file("${PROJECT_SOURCE_DIR}/src/native/pluvenor.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/pluvenor.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/pluvenor.rc")
  if(MSVC)
    target_link_options(${target} PRIVATE /GUARD:CF /CETCOMPAT /Brepro /DEBUG /OPT:REF /OPT:ICF)
    return()
  endif()
  if(NOT MINGW)
    return()
  endif()
  # Nothing of libstdc++ is needed: linking as C keeps it out altogether, and
  # with it the runtime's threads library and exception machinery.
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  # Runtimes inside the DLL; the export keeps its plain JNI name (a 32-bit JVM
  # looks for it undecorated once "_name@8" is not found); no timestamp.
  target_link_options(${target} PRIVATE -static -static-libgcc -Wl,--kill-at -Wl,--dynamicbase -Wl,--nxcompat
                      -Wl,--no-insert-timestamp)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE -Wl,--high-entropy-va)
  else()
    # 32-bit mingw code unwinds by DWARF tables and registers no SEH handler.
    target_link_options(${target} PRIVATE -Wl,--no-seh)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DOBJCOPY=${CMAKE_OBJCOPY}" "-DDLL=$<TARGET_FILE:${target}>"
            "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" -P "${PROJECT_SOURCE_DIR}/cmake/SplitDebugInfo.cmake"
    VERBATIM)
endfunction()
