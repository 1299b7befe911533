# Runs a JVM command line (COMMAND, a ;-list, whose java is JAVA) and fails
# when it fails or when checked JNI printed any warning or fatal error. With
# EXPECTED_WARNING, the JVM must print that text, and the JVM's own lines of
# "WARNING: " are then allowed; checked JNI's "WARNING in native method" never.
# A tree run by its presets alone may lack a fetched JVM: its tests skip
# (SKIP_REGULAR_EXPRESSION); ./test.sh always fetches them first.
# FRESH_DIRECTORY, if given, is emptied first.
if(NOT EXISTS "${JAVA}")
  message("RunCheckedJvm.cmake: Skipped\nno JVM at ${JAVA}: scripts/install-deps.sh windows-jvm linux-jvm unpacks it")
  return()
endif()
if(DEFINED FRESH_DIRECTORY)
  file(REMOVE_RECURSE "${FRESH_DIRECTORY}")
  file(MAKE_DIRECTORY "${FRESH_DIRECTORY}")
endif()
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "JVM exited with ${rc}")
endif()
set(printed "${out}\n${err}")
if(EXPECTED_WARNING)
  string(FIND "${printed}" "${EXPECTED_WARNING}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the JVM did not warn: ${EXPECTED_WARNING}")
  endif()
  string(REGEX REPLACE "(^|\n)WARNING: [^\n]*" "" printed "${printed}")
endif()
string(REGEX MATCH "(^|\n)[^\n]*(WARNING|FATAL ERROR)[^\n]*" complaint "${printed}")
if(complaint)
  message(FATAL_ERROR "the JVM complained:${complaint}")
endif()
