# What makes pluvenor.dll fit to ship: hardening, a version resource,
# reproducible bytes, and the debug information split off beside it.

# What every shipped file is compiled with: DWARF, so that a crash report's
# address names its function, file and line through the .debug files; and no
# path of the checkout or the build tree, so that any clone builds the same
# bytes.
add_library(pluvenor_reproducible INTERFACE)
if(NOT MSVC)
  # Absolute stand-ins, so that a debugger shows a source as /pluvenor/src/...
  # and not joined to the build folder.
  target_compile_options(pluvenor_reproducible INTERFACE -g2
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/pluvenor"
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=/pluvenor-build")
endif()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  # zig's clang: DWARF in place of its CodeView, and its own headers named
  # alike on every machine.
  get_filename_component(zig_directory "${PLUVENOR_ZIG}" DIRECTORY)
  target_compile_options(pluvenor_reproducible INTERFACE -gdwarf32 "-ffile-prefix-map=${zig_directory}=/zig")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/SourceCommit.cmake")

# Compile settings for the library's own code (linked by its targets).
add_library(pluvenor_hardening INTERFACE)
target_link_libraries(pluvenor_hardening INTERFACE pluvenor_reproducible)
if(MSVC)
  # /GS is on by default; /guard:cf and /CETCOMPAT need the link flags below.
  target_compile_options(pluvenor_hardening INTERFACE /GS /guard:cf /Brepro /Zi)
elseif(MINGW)
  target_compile_options(pluvenor_hardening INTERFACE -fstack-protector-strong -D_FORTIFY_SOURCE=2)
  # No -fstack-protector at link, so no libssp: its canary is seeded through
  # CryptAcquireContext under the loader lock. pluvenor_stack_guard
  # (src/CMakeLists.txt) supplies the canary instead.
endif()

# Links, versions and splits the shipped DLL target.
function(pluvenor_release_dll target)
  pluvenor_configure_with_commit(${target} "${PROJECT_SOURCE_DIR}/src/native/pluvenor.rc.in"
                                 "${CMAKE_CURRENT_BINARY_DIR}/pluvenor.rc")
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
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    # zig's lld ignores -nostartfiles, so nothing of its runtime is linked at
    # all: the DLL's own code and the system DLLs' import libraries, with
    # DllMain as the entry (no start-up code, no TLS callback). zig ships no
    # msvcrt import library; ucrtbase is on every Windows on ARM.
    target_link_options(${target} PRIVATE -nostdlib -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
    target_link_options(${target} PRIVATE "-Wl,--entry,DllMain")
    target_link_libraries(${target} PRIVATE advapi32 kernel32 ucrtbase)
    pluvenor_split_debug_info(${target})
    return()
  endif()
  # Runtimes inside the DLL; the export keeps its plain JNI name (a 32-bit JVM
  # looks for it undecorated once "_name@8" is not found); no timestamp.
  target_link_options(${target} PRIVATE -static -static-libgcc -Wl,--kill-at -Wl,--dynamicbase -Wl,--nxcompat
                      -Wl,--no-insert-timestamp)
  # DllMain is the entry point itself: mingw's start-up code would take a
  # lock and the heap at load (for atexit and static constructors, of which
  # the library has none), and on x86 look for libgcc_s_dw2-1.dll to register
  # unwind tables that nothing uses, all under the loader lock.
  target_link_options(${target} PRIVATE -nostartfiles)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE -Wl,--high-entropy-va -Wl,--entry,DllMain)
  else()
    # 32-bit mingw code unwinds by DWARF tables and registers no SEH handler.
    target_link_options(${target} PRIVATE -Wl,--no-seh -Wl,--entry,_DllMain@12)
  endif()
  pluvenor_split_debug_info(${target})
endfunction()

# The PE timestamp of the shipped files, as each build finds it: a file that
# changes only with the commit's time or SOURCE_DATE_EPOCH, and relinks what
# it dates when it does.
set(pluvenor_source_date_file "${CMAKE_BINARY_DIR}/source-date-epoch")
if(NOT TARGET pluvenor_source_date)
  add_custom_target(pluvenor_source_date
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DOUTPUT=${pluvenor_source_date_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/SourceDateEpoch.cmake"
    BYPRODUCTS "${pluvenor_source_date_file}" VERBATIM)
endif()

# GNU objcopy dates a PE file by SOURCE_DATE_EPOCH; LLVM's does not.
if(CMAKE_OBJCOPY MATCHES "llvm-objcopy")
  set(pluvenor_date_with_python ON)
else()
  set(pluvenor_date_with_python OFF)
endif()

# Leaves the target's file stripped, its DWARF in FILE.debug beside it, both
# dated to the build's source date.
function(pluvenor_split_debug_info target)
  add_dependencies(${target} pluvenor_source_date)
  # Relinked, and so split again, when the date or the splitting changes.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${pluvenor_source_date_file}"
               "${PROJECT_SOURCE_DIR}/cmake/SplitDebugInfo.cmake" "${PROJECT_SOURCE_DIR}/cmake/date_pe_file.py")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DOBJCOPY=${CMAKE_OBJCOPY}" "-DDLL=$<TARGET_FILE:${target}>"
            "-DEPOCH_FILE=${pluvenor_source_date_file}" "-DDATE_WITH_PYTHON=${pluvenor_date_with_python}" -P "${PROJECT_SOURCE_DIR}/cmake/SplitDebugInfo.cmake"
    VERBATIM)
endfunction()
