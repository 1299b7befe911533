# The ARM64 DLL's tests, under Debian's arm64 Wine emulated by qemu
# (cmake/arm64-wine-run.sh). Each program runs whole in one emulated Wine
# process, not one process per GoogleTest case: a process costs a quarter of
# a second to seconds here. The arm64 prefix is this tree's alone, so its
# tests take turns on wine-arm64-registry and run beside the x86 and x64
# trees' tests.
#
# Where the emulated Wine is not Windows on ARM: its system DLLs are Linux
# libraries, so a va_list passed into them crashes (the test programs use
# mingw's own printf family, -D__USE_MINGW_ANSI_STDIO=1); and its ABI details
# (va_list, unwinding through Windows frames) are not checked against a
# real Windows on ARM. The DLL itself passes no va_list anywhere.

# The JNI cases through the built DLL, with the checking JNIEnv: the
# registry and read-failure tables, and the code-page rows each in its
# locale.
add_executable(pluvenor_dll_tests
  ../native/jni_boundary_test.cpp
  ../native/own_text_test.cpp
  ../native/code_page_call_test.cpp
  ../native/registry_failure_test.cpp
  version_resource_test.cpp
  thread_attach_test.cpp)
target_compile_definitions(pluvenor_dll_tests PRIVATE "PLUVENOR_VERSION=\"${PROJECT_VERSION}\"")
target_link_libraries(pluvenor_dll_tests PRIVATE pluvenor_test_support pluvenor_build_settings GTest::gtest_main
  version)
add_dependencies(pluvenor_dll_tests pluvenor)
add_custom_target(pluvenor_expected_commit
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/write_expected_commit.sh" "${PROJECT_SOURCE_DIR}"
          "${CMAKE_CURRENT_BINARY_DIR}/expected_commit.h"
  BYPRODUCTS "${CMAKE_CURRENT_BINARY_DIR}/expected_commit.h" VERBATIM)
add_dependencies(pluvenor_dll_tests pluvenor_expected_commit)
target_include_directories(pluvenor_dll_tests PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.JniCasesThroughTheBuiltDll"
  COMMAND pluvenor_dll_tests "--gtest_filter=-CodePage.*:TwoByteCodePages/*")
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.JniCasesThroughTheBuiltDll" PROPERTIES
  LABELS dll RESOURCE_LOCK ${wine_registry_lock} FAIL_REGULAR_EXPRESSION "SKIPPED")
add_code_page_tests(pluvenor_dll_tests "${PLUVENOR_TEST_PREFIX}dll." dll)

# The same random registries answered as the baseline DLL answered them on
# x86: the same table on every architecture.
add_executable(pluvenor_baseline_answers baseline_answers.cpp)
target_link_libraries(pluvenor_baseline_answers PRIVATE pluvenor_test_support pluvenor_build_settings)
target_link_options(pluvenor_baseline_answers PRIVATE -municode)
add_dependencies(pluvenor_baseline_answers pluvenor)
foreach(locale_code_page IN ITEMS en_US:1252 ja_JP:932)
  string(REPLACE ":" ";" pair "${locale_code_page}")
  list(GET pair 0 locale)
  list(GET pair 1 code_page)
  set(test_name "${PLUVENOR_TEST_PREFIX}dll.AnswersAsTheBaselineDllDidCp${code_page}")
  add_test(NAME "${test_name}" COMMAND pluvenor_baseline_answers --check
           "${CMAKE_CURRENT_SOURCE_DIR}/baseline_answers.tsv")
  set_tests_properties("${test_name}" PROPERTIES LABELS dll RESOURCE_LOCK ${wine_registry_lock}
    ENVIRONMENT "PLUVENOR_WINE_LANG=${locale}.UTF-8")
endforeach()

# Load, call and unload cycles: nothing may be lost. Fewer cycles than on
# x86 and x64, which emulation makes slow; the same limit of memory lost.
add_executable(pluvenor_reload_cycles reload_cycles.cpp process_resources.cpp)
target_link_libraries(pluvenor_reload_cycles PRIVATE pluvenor_test_support pluvenor_build_settings)
add_dependencies(pluvenor_reload_cycles pluvenor)
add_library(pluvenor_trivial SHARED trivial_dll.cpp)
target_link_libraries(pluvenor_trivial PRIVATE jni_headers)
set_target_properties(pluvenor_trivial PROPERTIES PREFIX "")
add_dependencies(pluvenor_reload_cycles pluvenor_trivial)
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.ReloadCyclesLoseNoMemoryAndNoTlsIndex"
  COMMAND pluvenor_reload_cycles 500 256)
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.ReloadCyclesLoseNoMemoryAndNoTlsIndex" PROPERTIES
  LABELS dll RESOURCE_LOCK ${wine_registry_lock})

add_executable(pluvenor_load_modules load_modules.cpp)
target_link_libraries(pluvenor_load_modules PRIVATE pluvenor_test_support pluvenor_build_settings)
add_dependencies(pluvenor_load_modules pluvenor)
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.LoadingAndCallingBringNoOtherModule" COMMAND pluvenor_load_modules)
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.LoadingAndCallingBringNoOtherModule" PROPERTIES
  LABELS dll RESOURCE_LOCK ${wine_registry_lock})

# The ARM64 fast-fail (brk #0xf003, the code in x0) ends the process with the
# status /GS failures give.
add_executable(pluvenor_fortify_check fortify_check.cpp)
target_link_libraries(pluvenor_fortify_check PRIVATE pluvenor_stack_guard pluvenor_build_settings)
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.FortifiedCopyPastItsDestinationEndsTheProcessAtOnce"
  COMMAND pluvenor_fortify_check)
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.FortifiedCopyPastItsDestinationEndsTheProcessAtOnce" PROPERTIES
  LABELS dll)

# The built file, read by LLVM's tools (GNU binutils here know no ARM64 PE):
# its format, size, one export, allowed imports, hardening flags, no TLS
# directory, DllMain as the entry point, its debug file.
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.BuiltFileIsLeanHardenedAndHasOneExportAndOnlySystemImports"
  COMMAND "${CMAKE_COMMAND}" -DREADOBJ=llvm-readobj-14 -DDWARFDUMP=llvm-dwarfdump-14 "-DDLL=$<TARGET_FILE:pluvenor>"
          -DFORMAT=coff-arm64 -P "${CMAKE_CURRENT_SOURCE_DIR}/CheckDll.cmake")
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.BuiltFileIsLeanHardenedAndHasOneExportAndOnlySystemImports"
  PROPERTIES LABELS dll)

# Two clones at different paths build the same DLL and debug file.
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.TwoClonesAtDifferentPathsBuildIdenticalDistFiles"
  COMMAND bash "${PROJECT_SOURCE_DIR}/tests/check_reproducible.sh" "${PROJECT_SOURCE_DIR}"
          zig-aarch64-windows.cmake "${CMAKE_BUILD_TYPE}" "-DPLUVENOR_JAVA=OFF -DPLUVENOR_TOOLS=OFF" pluvenor)
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.TwoClonesAtDifferentPathsBuildIdenticalDistFiles" PROPERTIES
  LABELS "dll;release" SKIP_RETURN_CODE 77)

# The release engineer's signing step on the ARM64 DLL.
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.SignedDllVerifiesAndAChangedOneDoesNot"
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/check_signing.sh" "${PROJECT_SOURCE_DIR}" "$<TARGET_FILE:pluvenor>")
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.SignedDllVerifiesAndAChangedOneDoesNot" PROPERTIES LABELS dll)

# Loading runs nothing of the DLL's but the canary's seed, threads that
# start and end and unloading nothing at all, and the canary differs between
# processes: Wine's relay trace of the DLL's calls, as on x86 and x64. The
# trace's folder is in the build tree, which the arm64 root shows.
add_executable(pluvenor_load_trace load_trace.cpp)
target_link_options(pluvenor_load_trace PRIVATE -municode)
add_dependencies(pluvenor_load_trace pluvenor)
add_test(NAME "${PLUVENOR_TEST_PREFIX}dll.LoadingAndUnloadingRunNothingButTheCanarySeed"
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/check_load_trace.sh" "$<TARGET_FILE:pluvenor_load_trace>"
          "$<TARGET_FILE:pluvenor>" llvm)
set_tests_properties("${PLUVENOR_TEST_PREFIX}dll.LoadingAndUnloadingRunNothingButTheCanarySeed" PROPERTIES
  LABELS dll RESOURCE_LOCK ${wine_registry_lock} ENVIRONMENT "PLUVENOR_SCRATCH_DIR=${CMAKE_CURRENT_BINARY_DIR}")
