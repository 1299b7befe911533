# The commit a tree is built from, taken at build time: a rebuild after a new
# commit, or after a change, carries the new one (cmake/SourceOrigin.cmake
# says where it is read from).
#
# pluvenor_configure_with_commit(TARGET TEMPLATE OUTPUT) configures TEMPLATE
# into OUTPUT at every build of TARGET, with @PLUVENOR_COMMIT@ and the project
# version, and makes OUTPUT a source of TARGET; OUTPUT is rewritten only when
# it changes, so an unchanged commit rebuilds nothing.

include("${CMAKE_CURRENT_LIST_DIR}/SourceOrigin.cmake")

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND NOT DEFINED TEMPLATE)
  # cmake -DSOURCE_DIR=... -P SourceCommit.cmake prints the commit.
  pluvenor_source_origin("${SOURCE_DIR}" commit time)
  message("${commit}")
  return()
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  # cmake -DSOURCE_DIR=... -DTEMPLATE=... -DOUTPUT=... -DPROJECT_VERSION=... -P SourceCommit.cmake
  pluvenor_source_origin("${SOURCE_DIR}" PLUVENOR_COMMIT time)
  string(REPLACE "." ";" parts "${PROJECT_VERSION}")
  list(GET parts 0 PROJECT_VERSION_MAJOR)
  list(GET parts 1 PROJECT_VERSION_MINOR)
  list(GET parts 2 PROJECT_VERSION_PATCH)
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
  return()
endif()

set(pluvenor_source_commit_script "${CMAKE_CURRENT_LIST_FILE}")

# Said once, as the build starts: such a build ships nothing a commit rebuilds.
pluvenor_source_origin("${PROJECT_SOURCE_DIR}" pluvenor_configure_commit pluvenor_configure_time)
if(pluvenor_configure_commit STREQUAL "unknown")
  message(WARNING "${PROJECT_SOURCE_DIR} is neither a git checkout of its own nor a git archive of a commit: "
                  "its files will name commit 'unknown' and be dated 0 (or SOURCE_DATE_EPOCH), "
                  "and scripts/check-dist.sh refuses them")
endif()

function(pluvenor_configure_with_commit target template output)
  add_custom_target(${target}_source_commit
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DTEMPLATE=${template}" "-DOUTPUT=${output}"
            "-DPROJECT_VERSION=${PROJECT_VERSION}" -P "${pluvenor_source_commit_script}"
    BYPRODUCTS "${output}"
    VERBATIM)
  add_dependencies(${target} ${target}_source_commit)
  target_sources(${target} PRIVATE "${output}")
endfunction()
