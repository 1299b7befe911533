# The JVMs a tree's JVM tests run in, and how a test is registered in each.
#
#   add_jvm(FEATURE JAVA [WRAPPER...])
#     A JVM of feature version FEATURE (17, 21, 25...): its java program, run
#     by WRAPPER when given (wine-run.sh for a java.exe). Its tests are named
#     <prefix>jvm<FEATURE>.<name>.
#
#   add_jvm_test(NAME [SINCE FEATURE] [BEFORE FEATURE] [OWN_NATIVE_ACCESS]
#                [WARNING TEXT] [ENVIRONMENT VAR=VALUE...] COMMAND ARGS...)
#     NAME in every JVM (of those feature versions) as LAUNCHER -Xcheck:jni ARGS,
#     failing on any warning. JVMs that warn of restricted methods (24 on)
#     get native access for the class path, as an application there needs;
#     with OWN_NATIVE_ACCESS, ARGS alone decide it. With WARNING, the run
#     must print TEXT, and only then lines of "WARNING: " are allowed. A JVM
#     not unpacked skips its tests.
set_property(GLOBAL PROPERTY PLUVENOR_JVMS "")

function(add_jvm feature java)
  set_property(GLOBAL APPEND PROPERTY PLUVENOR_JVMS "${feature}")
  set_property(GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_JAVA" "${java}")
  set_property(GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_LAUNCHER" ${ARGN} "${java}")
endfunction()

# The first feature version whose System.load warns without native access.
set(PLUVENOR_RESTRICTED_LOAD_SINCE 24)

function(add_jvm_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "OWN_NATIVE_ACCESS" "SINCE;BEFORE;WARNING" "ENVIRONMENT;COMMAND")
  get_property(features GLOBAL PROPERTY PLUVENOR_JVMS)
  foreach(feature IN LISTS features)
    if((test_SINCE AND feature LESS test_SINCE) OR (test_BEFORE AND NOT feature LESS test_BEFORE))
      continue()
    endif()
    get_property(java GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_JAVA")
    get_property(launcher GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_LAUNCHER")
    set(command ${launcher} -Xcheck:jni)
    if(NOT test_OWN_NATIVE_ACCESS AND NOT feature LESS PLUVENOR_RESTRICTED_LOAD_SINCE)
      list(APPEND command --enable-native-access=ALL-UNNAMED)
    endif()
    list(APPEND command ${test_COMMAND})
    set(test_name "${PLUVENOR_TEST_PREFIX}jvm${feature}.${name}")
    add_test(NAME "${test_name}"
             COMMAND "${CMAKE_COMMAND}" "-DJAVA=${java}" "-DCOMMAND=${command}" "-DEXPECTED_WARNING=${test_WARNING}"
                     -P "${PROJECT_SOURCE_DIR}/cmake/RunCheckedJvm.cmake")
    set_tests_properties("${test_name}" PROPERTIES LABELS jvm SKIP_REGULAR_EXPRESSION "no JVM at ")
    if(WIN32)
      # The tests' services are keys of the one registry of the Wine prefix.
      set_tests_properties("${test_name}" PROPERTIES RESOURCE_LOCK wine-registry)
    endif()
    if(test_ENVIRONMENT)
      set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "${test_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
