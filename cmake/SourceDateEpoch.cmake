# The time that every shipped file is dated to: SOURCE_DATE_EPOCH if the
# build's environment sets it, else the time of the commit checked out in
# source_dir (0 outside a git checkout). Read when the build runs, never
# when it is configured, so that a new commit or a new SOURCE_DATE_EPOCH
# dates a rebuild anew.
function(pluvenor_source_date_epoch out source_dir)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${source_dir}"
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR epoch STREQUAL "")
      set(epoch 0)
    endif()
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

# As a script (cmake -DSOURCE_DIR=... -DOUTPUT=FILE -P): writes the time
# into FILE, touching it only when it changed, so that only a new time
# relinks what depends on it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED OUTPUT)
  pluvenor_source_date_epoch(epoch "${SOURCE_DIR}")
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL "${epoch}")
    file(WRITE "${OUTPUT}" "${epoch}")
  endif()
endif()
