# Runs a JVM command line (COMMAND, a ;-list) and fails when it fails or when
# checked JNI printed any warning or fatal error.
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "JVM exited with ${rc}")
endif()
string(REGEX MATCH "(^|\n)[^\n]*(WARNING|FATAL ERROR)[^\n]*" complaint "${out}\n${err}")
if(complaint)
  message(FATAL_ERROR "checked JNI complained:${complaint}")
endif()
