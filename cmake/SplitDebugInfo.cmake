# Moves the debug information of DLL (a DLL or an EXE) into DLL.debug beside
# it and leaves DLL stripped, with a .gnu_debuglink naming the debug file. The PE timestamp is
# the commit's time (SOURCE_DATE_EPOCH, if set, wins), so that a commit gives
# the same bytes wherever it is built.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR epoch STREQUAL "")
    set(epoch 0)
  endif()
endif()

get_filename_component(directory "${DLL}" DIRECTORY)
get_filename_component(name "${DLL}" NAME)
# The debug link holds the file's bare name, so work beside it.
foreach(step
    "--only-keep-debug;${name};${name}.debug"
    "--strip-all;--add-gnu-debuglink=${name}.debug;${name};${name}.stripped")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}" "${OBJCOPY}" ${step}
                  WORKING_DIRECTORY "${directory}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objcopy ${step} failed on ${DLL}")
  endif()
endforeach()
file(RENAME "${directory}/${name}.stripped" "${DLL}")
