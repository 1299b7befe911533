# The time that every shipped file is dated to: SOURCE_DATE_EPOCH if the
# build's environment sets it, else the time of the commit the tree comes
# from (cmake/SourceOrigin.cmake; 0 when the tree tells none). Read when the
# build runs, never when it is configured, so that a new commit or a new
# SOURCE_DATE_EPOCH dates a rebuild anew.
#
# As reproducible-builds.org defines the variable, an empty value counts as
# unset; any other value must be a decimal count of seconds, and a PE
# timestamp holds 32 bits of it, so anything else stops the build rather
# than wrap or fall back to another time.

include("${CMAKE_CURRENT_LIST_DIR}/SourceOrigin.cmake")

function(pluvenor_source_date_epoch out source_dir)
  set(given "$ENV{SOURCE_DATE_EPOCH}")
  if(given STREQUAL "")
    pluvenor_source_origin("${source_dir}" commit epoch)
    set(${out} "${epoch}" PARENT_SCOPE)
    return()
  endif()
  if(NOT given MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH='${given}' is not a decimal count of seconds since 1970-01-01 UTC "
                        "(as `date +%s` prints it); unset it to date the build to its commit")
  endif()
  string(REGEX REPLACE "^0+([0-9])" "\\1" epoch "${given}")
  string(LENGTH "${epoch}" digits)
  if(digits GREATER 10 OR (digits EQUAL 10 AND epoch STRGREATER "4294967295"))
    message(FATAL_ERROR "SOURCE_DATE_EPOCH='${given}' is later than 4294967295 (2106-02-07), "
                        "the last second a PE timestamp holds")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

# As a script (cmake -DSOURCE_DIR=... -DOUTPUT=FILE -P): writes the time
# into FILE, touching it only when it changed, so that only a new time
# relinks what depends on it; a missing FILE is always written, as the link
# depends on it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED OUTPUT)
  pluvenor_source_date_epoch(epoch "${SOURCE_DIR}")
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT EXISTS "${OUTPUT}" OR NOT old STREQUAL "${epoch}")
    file(WRITE "${OUTPUT}" "${epoch}")
  endif()
endif()
