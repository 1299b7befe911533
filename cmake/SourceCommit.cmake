# The commit a tree is built from, taken at build time: a rebuild after a new
# commit, or after a change, carries the new one.
#
# pluvenor_source_commit(DIR VAR) sets VAR to the short hash of DIR's HEAD,
# with "-dirty" when tracked files differ from it ("unknown" outside git).
# pluvenor_configure_with_commit(TARGET TEMPLATE OUTPUT) configures TEMPLATE
# into OUTPUT at every build of TARGET, with @PLUVENOR_COMMIT@ and the project
# version, and makes OUTPUT a source of TARGET; OUTPUT is rewritten only when
# it changes, so an unchanged commit rebuilds nothing.

function(pluvenor_source_commit source_dir out_var)
  execute_process(COMMAND git rev-parse --short=7 HEAD WORKING_DIRECTORY "${source_dir}"
                  OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR hash STREQUAL "")
    set(${out_var} unknown PARENT_SCOPE)
    return()
  endif()
  # Untracked files are left out: a build tree inside the checkout is one.
  execute_process(COMMAND git status --porcelain --untracked-files=no WORKING_DIRECTORY "${source_dir}"
                  OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT changes STREQUAL "")
    string(APPEND hash -dirty)
  endif()
  set(${out_var} "${hash}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND NOT DEFINED TEMPLATE)
  # cmake -DSOURCE_DIR=... -P SourceCommit.cmake prints the commit.
  pluvenor_source_commit("${SOURCE_DIR}" commit)
  message("${commit}")
  return()
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  # cmake -DSOURCE_DIR=... -DTEMPLATE=... -DOUTPUT=... -DPROJECT_VERSION=... -P SourceCommit.cmake
  pluvenor_source_commit("${SOURCE_DIR}" PLUVENOR_COMMIT)
  string(REPLACE "." ";" parts "${PROJECT_VERSION}")
  list(GET parts 0 PROJECT_VERSION_MAJOR)
  list(GET parts 1 PROJECT_VERSION_MINOR)
  list(GET parts 2 PROJECT_VERSION_PATCH)
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
  return()
endif()

set(pluvenor_source_commit_script "${CMAKE_CURRENT_LIST_FILE}")

function(pluvenor_configure_with_commit target template output)
  add_custom_target(${target}_source_commit
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DTEMPLATE=${template}" "-DOUTPUT=${output}"
            "-DPROJECT_VERSION=${PROJECT_VERSION}" -P "${pluvenor_source_commit_script}"
    BYPRODUCTS "${output}"
    VERBATIM)
  add_dependencies(${target} ${target}_source_commit)
  target_sources(${target} PRIVATE "${output}")
endfunction()
