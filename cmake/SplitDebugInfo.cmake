# Moves the debug information of DLL (a DLL or an EXE) into DLL.debug beside
# it and leaves DLL stripped, with a .gnu_debuglink naming the debug file.
# Both are dated to the time in EPOCH_FILE (cmake/SourceDateEpoch.cmake
# writes it when the build runs), so that a commit gives the same bytes
# wherever and whenever it is built.
file(READ "${EPOCH_FILE}" epoch)

get_filename_component(directory "${DLL}" DIRECTORY)
get_filename_component(name "${DLL}" NAME)
# LLVM's objcopy leaves the PE timestamp as the linker wrote it: the file is
# dated here, before it is split, so that the debug link's checksum is the
# debug file's own.
if(DATE_WITH_PYTHON)
  execute_process(COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/date_pe_file.py" "${DLL}" "${epoch}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not date ${DLL}")
  endif()
endif()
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
if(DATE_WITH_PYTHON)
  execute_process(COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/date_pe_file.py" --checksum "${DLL}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write the checksum of ${DLL}")
  endif()
endif()
