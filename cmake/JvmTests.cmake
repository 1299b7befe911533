# The JVMs a tree's JVM tests run in, and how a test is registered in each.
#
#   add_jvm(FEATURE JAVA [RUN_UNDER WRAPPER...] [ENVIRONMENT VAR=VALUE...]
#           [RESOURCE_LOCK NAME] [LABELS LABEL...])
#     A JVM of feature version FEATURE (17, 21, 25...): its java program, run
#     by WRAPPER when given (wine-run.sh for a java.exe), and what each of its
#     tests also gets. Its tests are named <prefix>jvm<FEATURE>.<name>.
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
  cmake_parse_arguments(PARSE_ARGV 2 jvm "" "RESOURCE_LOCK" "RUN_UNDER;ENVIRONMENT;LABELS")
  set_property(GLOBAL APPEND PROPERTY PLUVENOR_JVMS "${feature}")
  set_property(GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_JAVA" "${java}")
  set_property(GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_LAUNCHER" ${jvm_RUN_UNDER} "${java}")
  set_property(GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_ENVIRONMENT" ${jvm_ENVIRONMENT})
  set_property(GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_RESOURCE_LOCK" ${jvm_RESOURCE_LOCK})
  set_property(GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_LABELS" ${jvm_LABELS})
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
    get_property(labels GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_LABELS")
    get_property(environment GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_ENVIRONMENT")
    get_property(lock GLOBAL PROPERTY "PLUVENOR_JVM_${feature}_RESOURCE_LOCK")
    list(APPEND environment ${test_ENVIRONMENT})
    list(PREPEND labels jvm)
    set_tests_properties("${test_name}" PROPERTIES LABELS "${labels}" SKIP_REGULAR_EXPRESSION "no JVM at ")
    if(environment)
      set_tests_properties("${test_name}" PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(lock)
      set_tests_properties("${test_name}" PROPERTIES RESOURCE_LOCK "${lock}")
    endif()
  endforeach()
endfunction()
