# Checks that a built program starts on the oldest Windows the DLL loads on:
# every function it imports is one that system's DLLs export, and its headers
# ask for no later system.
#
#   cmake -DOBJDUMP=... -DPROGRAM=... -DFORMAT=pei-i386|pei-x86-64 -P CheckToolImports.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/WindowsXpExports.cmake")

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT headers MATCHES "file format ${FORMAT}")
  message(FATAL_ERROR "${PROGRAM}: not ${FORMAT}")
endif()

set(errors "")
set(count 0)
string(REGEX MATCHALL "DLL Name: [^\n]+\n[^\n]*\n(\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[^\n]+\n)*" import_blocks "${headers}")
foreach(block IN LISTS import_blocks)
  string(REGEX MATCH "DLL Name: ([^\n]+)" _ "${block}")
  string(TOUPPER "${CMAKE_MATCH_1}" dll)
  string(REGEX REPLACE "\\.DLL$" "" dll "${dll}")
  string(REGEX MATCHALL "\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[^\n]+" functions "${block}")
  foreach(function IN LISTS functions)
    string(REGEX REPLACE "^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+" "" function "${function}")
    math(EXPR count "${count} + 1")
    if(NOT DEFINED xp_${dll} OR NOT function IN_LIST xp_${dll})
      string(APPEND errors "  ${dll}!${function}\n")
    endif()
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: no imports found")
endif()
if(errors)
  message(FATAL_ERROR "${PROGRAM} imports what Windows XP SP3 / Server 2003 SP2 does not have, so it would not "
                      "start there:\n${errors}")
endif()

set(oldest_minor ${xp_oldest_minor_${FORMAT}})
foreach(field OSystem Subsystem)
  string(REGEX MATCH "Major${field}Version[ \t]+([0-9]+)\nMinor${field}Version[ \t]+([0-9]+)" _ "${headers}")
  if(CMAKE_MATCH_1 STREQUAL "" OR CMAKE_MATCH_1 GREATER 5 OR (CMAKE_MATCH_1 EQUAL 5 AND CMAKE_MATCH_2 GREATER oldest_minor))
    message(FATAL_ERROR "${PROGRAM}: ${field} version ${CMAKE_MATCH_1}.${CMAKE_MATCH_2} is later than "
                        "5.${oldest_minor}: XP's loader refuses it")
  endif()
endforeach()
message(STATUS "${PROGRAM}: ${count} imports, each of them on Windows XP SP3 / Server 2003 SP2")
