# How the test trees for Windows run their GoogleTest cases under Wine.

# The tests that change the registry of a tree's prefix take turns on this
# lock: one prefix serves the x86 and x64 trees, and the ARM64 tree has its own.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(wine_registry_lock wine-arm64-registry)
else()
  set(wine_registry_lock wine-registry)
endif()

# The code-page cases run in their own Wine processes, each in its locale
# (add_code_page_tests); the run of everything else leaves them out.
if(WIN32)
  set(discovery_filter TEST_FILTER "-CodePage.*:TwoByteCodePages/*")
else()
  set(discovery_filter "")
endif()

# Wine takes the ANSI code page from the locale it starts in: one test per
# two-byte code page, running the cases named for it, which must not skip.
function(add_code_page_tests target name_prefix)
  foreach(locale_code_page IN ITEMS ja_JP:932 ko_KR:949 zh_TW:950 zh_CN:936)
    string(REPLACE ":" ";" pair "${locale_code_page}")
    list(GET pair 0 locale)
    list(GET pair 1 code_page)
    set(test_name "${name_prefix}CodePage${code_page}")
    add_test(NAME "${test_name}" COMMAND ${target} "--gtest_filter=CodePage.*:*/Cp${code_page}*")
    set_tests_properties("${test_name}" PROPERTIES
      ENVIRONMENT "PLUVENOR_WINE_LANG=${locale}.UTF-8;PLUVENOR_EXPECT_ACP=${code_page}"
      LABELS "${ARGN}" RESOURCE_LOCK ${wine_registry_lock}
      FAIL_REGULAR_EXPRESSION "SKIPPED")
  endforeach()
endfunction()
