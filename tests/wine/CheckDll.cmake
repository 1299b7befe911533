# Checks the built pluvenor.dll as a JVM, a customer's Windows, a security
# scanner and a release engineer will see it: its format and size, its single
# export under a name the JVM looks up, a 32-bit export that pops its own
# arguments, imports from an allow-list of system functions only, each of
# them one that Windows XP SP3 already has, and headers XP's loader takes, the
# hardening flags, no writable code, and its debug information split off.
cmake_minimum_required(VERSION 3.25)
set(export_name "Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome")
set(max_size 28672)

# Every function the DLL may import, by DLL: the wide registry calls, the
# code-page decoding of values that are not text, the change watch and its
# clock, the stack guard's seed (time, ids, counter: nothing that loads a
# module or takes a lock), and the C heap and memory functions. DllMain is
# the entry point, so nothing of mingw's start-up code is there to import more.
set(allowed_ADVAPI32 RegOpenKeyExW RegEnumKeyExW RegQueryValueExW RegCloseKey RegNotifyChangeKeyValue)
set(allowed_KERNEL32 MultiByteToWideChar CreateEventW WaitForSingleObject CloseHandle GetTickCount
    GetSystemTimeAsFileTime GetCurrentProcessId GetCurrentThreadId QueryPerformanceCounter)
set(allowed_MSVCRT malloc free memchr memcmp memcpy memmove memset strlen)

# The oldest Windows the DLLs load on is the oldest whose system DLLs export
# every import (WindowsXpExports.cmake): a function of Vista or later, such as
# GetTickCount64, CreateEventExW, RegGetValueW or the SRW locks, is not among
# them, so the allow-list alone cannot let one in.
include("${CMAKE_CURRENT_LIST_DIR}/WindowsXpExports.cmake")

function(fail message)
  message(FATAL_ERROR "${DLL}: ${message}")
endfunction()

if(FORMAT STREQUAL "coff-arm64")
  include("${CMAKE_CURRENT_LIST_DIR}/CheckArm64Dll.cmake")
  return()
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("objdump -p failed")
endif()
if(NOT headers MATCHES "file format ${FORMAT}")
  fail("not ${FORMAT}")
endif()

file(SIZE "${DLL}" size)
if(size GREATER max_size)
  fail("${size} bytes, more than ${max_size}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exports "${CMAKE_MATCH_1}")
list(LENGTH exports export_count)
if(NOT export_count EQUAL 1)
  fail("expected exactly one export, found ${export_count}: ${exports}")
endif()
string(REGEX REPLACE "\\[ *[0-9]+\\] " "" exported "${exports}")
string(STRIP "${exported}" exported)
if(NOT exported STREQUAL export_name)
  fail("the export is named '${exported}', which a JVM does not look up")
endif()

# objdump -p lists each imported DLL, then its functions as "hint name" lines.
string(REGEX MATCHALL "DLL Name: [^\n]+\n[^\n]*\n(\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[^\n]+\n)*" import_blocks "${headers}")
if(NOT import_blocks)
  fail("no imports found")
endif()
set(imported "")
foreach(block IN LISTS import_blocks)
  string(REGEX MATCH "DLL Name: ([^\n]+)" _ "${block}")
  string(TOUPPER "${CMAKE_MATCH_1}" dll)
  string(REGEX REPLACE "\\.DLL$" "" dll "${dll}")
  if(NOT DEFINED allowed_${dll})
    fail("imports from ${dll}, which is not an allowed system DLL")
  endif()
  string(REGEX MATCHALL "\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[^\n]+" functions "${block}")
  foreach(function IN LISTS functions)
    string(REGEX REPLACE "^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+" "" function "${function}")
    if(NOT function IN_LIST allowed_${dll})
      fail("imports ${dll}!${function}, which the allow-list does not name")
    endif()
    if(NOT function IN_LIST xp_${dll})
      fail("imports ${dll}!${function}, which Windows XP SP3 does not have: the DLL would not load there")
    endif()
    list(APPEND imported "${dll}!${function}")
  endforeach()
endforeach()

# XP's loader refuses an image that asks for a later system: 5.1 is XP,
# 5.2 XP x64 and Server 2003.
if(FORMAT STREQUAL "pei-i386")
  set(oldest_minor 1)
else()
  set(oldest_minor 2)
endif()
foreach(field OSystem Subsystem)
  string(REGEX MATCH "Major${field}Version[ \t]+([0-9]+)\nMinor${field}Version[ \t]+([0-9]+)" _ "${headers}")
  if(CMAKE_MATCH_1 STREQUAL "" OR CMAKE_MATCH_1 GREATER 5 OR (CMAKE_MATCH_1 EQUAL 5 AND CMAKE_MATCH_2 GREATER oldest_minor))
    fail("${field} version ${CMAKE_MATCH_1}.${CMAKE_MATCH_2} is later than 5.${oldest_minor}: XP's loader refuses it")
  endif()
endforeach()

# DllCharacteristics: DYNAMIC_BASE 0x40 and NX_COMPAT 0x100 on both,
# HIGH_ENTROPY_VA 0x20 on x64, NO_SEH 0x400 on x86.
string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _ "${headers}")
set(characteristics_hex "${CMAKE_MATCH_1}")
math(EXPR characteristics "0x${characteristics_hex}")
if(FORMAT STREQUAL "pei-i386")
  set(required 0x540)
else()
  set(required 0x160)
endif()
math(EXPR missing "${required} & ~${characteristics}" OUTPUT_FORMAT HEXADECIMAL)
if(NOT missing EQUAL 0)
  fail("DllCharacteristics 0x${characteristics_hex} lacks ${missing}")
endif()

execute_process(COMMAND "${OBJDUMP}" -h "${DLL}" OUTPUT_VARIABLE sections)
string(REGEX MATCHALL "\n +[0-9]+ ([^ \n]+)[^\n]*\n[ \t]+([^\n]+)" section_entries "${sections}")
foreach(entry IN LISTS section_entries)
  string(REGEX MATCH "\n +[0-9]+ ([^ \n]+)[^\n]*\n[ \t]+([^\n]+)" _ "${entry}")
  set(section "${CMAKE_MATCH_1}")
  set(flags "${CMAKE_MATCH_2}")
  if(section MATCHES "^\\.debug")
    fail("still holds ${section}: debug information belongs in ${DLL}.debug")
  endif()
  if(flags MATCHES "CODE" AND NOT flags MATCHES "READONLY")
    fail("section ${section} is both writable and executable")
  endif()
endforeach()
if(NOT sections MATCHES "\\.gnu_debuglink")
  fail("no .gnu_debuglink to its debug file")
endif()
if(NOT EXISTS "${DLL}.debug")
  fail("no ${DLL}.debug beside it")
endif()

if(FORMAT STREQUAL "pei-i386")
  # __stdcall: the callee pops the JNIEnv pointer and the class reference.
  # The DLL is stripped; its debug file tells where the export's code ends.
  execute_process(COMMAND "${NM}" "${DLL}.debug" OUTPUT_VARIABLE symbols)
  string(REGEX MATCHALL "[0-9a-f]+ [Tt] [^\n]+" code_symbols "${symbols}")
  list(SORT code_symbols)
  set(start "")
  set(stop "")
  foreach(symbol IN LISTS code_symbols)
    string(REGEX MATCH "^([0-9a-f]+) [Tt] (.+)$" _ "${symbol}")
    set(address "${CMAKE_MATCH_1}")
    set(symbol_name "${CMAKE_MATCH_2}")
    if(NOT start STREQUAL "" AND stop STREQUAL "" AND NOT address STREQUAL start)
      set(stop "${address}")
    endif()
    if(symbol_name MATCHES "^_?${export_name}@8$")
      set(start "${address}")
    endif()
  endforeach()
  if(start STREQUAL "" OR stop STREQUAL "")
    fail("could not find the export's code in ${DLL}.debug")
  endif()
  execute_process(COMMAND "${OBJDUMP}" -d "--start-address=0x${start}" "--stop-address=0x${stop}" "${DLL}"
                  OUTPUT_VARIABLE code)
  string(REGEX MATCHALL "\tret[^\n]*" returns "${code}")
  if(NOT returns)
    fail("the export's code has no return:\n${code}")
  endif()
  foreach(return IN LISTS returns)
    if(NOT return MATCHES "ret +\\$0x8")
      fail("the export returns with '${return}', not 'ret $0x8'")
    endif()
  endforeach()
endif()

message(STATUS "${DLL}: ${FORMAT}, ${size} bytes, one export '${exported}', "
               "DllCharacteristics 0x${characteristics_hex}, imports ${imported}")
