# The commit a build comes from: its short hash, with "-dirty" when the
# tree has changes; "unknown" outside a git checkout.
function(pluvenor_source_commit out source_dir)
  execute_process(COMMAND git rev-parse --short HEAD WORKING_DIRECTORY "${source_dir}"
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR commit STREQUAL "")
    set(${out} "unknown" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND git status --porcelain --untracked-files=no WORKING_DIRECTORY "${source_dir}"
                  OUTPUT_VARIABLE changes ERROR_QUIET)
  if(NOT changes STREQUAL "")
    string(APPEND commit "-dirty")
  endif()
  set(${out} "${commit}" PARENT_SCOPE)
endfunction()

# As a script (cmake -DSOURCE_DIR=... -P): prints the commit.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED SOURCE_DIR)
  pluvenor_source_commit(commit "${SOURCE_DIR}")
  message("${commit}")
endif()
