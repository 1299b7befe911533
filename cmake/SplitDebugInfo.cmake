# Moves the debug information of DLL (a DLL or an EXE) into DLL.debug beside
# it and leaves DLL stripped, with a .gnu_debuglink naming the debug file.
# Both are dated to the time in EPOCH_FILE (cmake/SourceDateEpoch.cmake
# writes it when the build runs), so that a commit gives the same bytes
# wherever and whenever it is built.
file(READ "${EPOCH_FILE}" epoch)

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
# LLVM's objcopy leaves the PE timestamp as the linker wrote it: both files
# get the build's date here (the COFF header's TimeDateStamp).
if(DATE_WITH_PYTHON)
  foreach(file "${DLL}" "${DLL}.debug")
    execute_process(COMMAND python3 -c [=[
import struct, sys
with open(sys.argv[1], "r+b") as pe:
    pe.seek(60)
    (offset,) = struct.unpack("<I", pe.read(4))
    pe.seek(offset)
    if pe.read(4) != b"PE\0\0":
        sys.exit(sys.argv[1] + ": not a PE file")
    pe.seek(offset + 8)
    pe.write(struct.pack("<I", int(sys.argv[2])))
]=] "${file}" "${epoch}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not date ${file}")
    endif()
  endforeach()
endif()
