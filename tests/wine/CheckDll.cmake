# Checks the built pluvenor.dll as a JVM and a customer's Windows will see it:
# its format, its single export under a name the JVM looks up, a 32-bit
# export that pops its own arguments, and no imports but system DLLs.
set(export_name "Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome")

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -p failed on ${DLL}")
endif()

if(NOT headers MATCHES "file format ${FORMAT}")
  message(FATAL_ERROR "${DLL} is not ${FORMAT}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exports "${CMAKE_MATCH_1}")
list(LENGTH exports export_count)
if(NOT export_count EQUAL 1)
  message(FATAL_ERROR "expected exactly one export, found ${export_count}: ${exports}")
endif()
string(REGEX REPLACE "\\[ *[0-9]+\\] " "" exported "${exports}")
string(STRIP "${exported}" exported)
if(NOT exported STREQUAL export_name)
  message(FATAL_ERROR "the export is named '${exported}', which a JVM does not look up")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOUPPER "${dll}" dll)
  if(NOT dll MATCHES "^(KERNEL32|ADVAPI32|MSVCRT)\\.DLL$" AND NOT dll MATCHES "^API-MS-WIN-")
    message(FATAL_ERROR "imports a non-system DLL: ${dll}")
  endif()
endforeach()

if(FORMAT STREQUAL "pei-i386")
  # __stdcall: the callee pops the JNIEnv pointer and the class reference.
  execute_process(COMMAND "${OBJDUMP}" -d "--disassemble=${export_name}@8" "${DLL}" OUTPUT_VARIABLE code)
  if(NOT code MATCHES "<${export_name}@8>:")
    execute_process(COMMAND "${OBJDUMP}" -d "--disassemble=_${export_name}@8" "${DLL}" OUTPUT_VARIABLE code)
  endif()
  string(REGEX MATCHALL "\tret[^\n]*" returns "${code}")
  if(NOT returns)
    message(FATAL_ERROR "could not find the export's code to check its return:\n${code}")
  endif()
  foreach(return IN LISTS returns)
    if(NOT return MATCHES "ret +\\$0x8")
      message(FATAL_ERROR "the export returns with '${return}', not 'ret $0x8'")
    endif()
  endforeach()
endif()

message(STATUS "${DLL}: ${FORMAT}, one export '${exported}', imports ${imports}")
