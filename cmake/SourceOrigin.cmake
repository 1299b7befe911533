# Where a source tree comes from, as the tree itself tells it: its own git
# checkout (never a repository it merely sits inside), or else, in a
# `git archive` of a commit, cmake/archived-commit.txt, which git fills in as
# it writes the archive (export-subst in .gitattributes).
#
# pluvenor_source_origin(DIR COMMIT_VAR TIME_VAR) sets COMMIT_VAR to the
# first 7 digits of the commit's hash, with "-dirty" when tracked files of
# the checkout differ from it, and TIME_VAR to the commit's committer time
# (the time it became part of the history, which a rebase or an amend moves),
# or to "unknown" and 0 when the tree tells neither.

function(pluvenor_source_origin source_dir commit_var time_var)
  get_filename_component(own_top "${source_dir}" REALPATH)
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY "${source_dir}"
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    get_filename_component(top "${top}" REALPATH)
  endif()
  if(rc EQUAL 0 AND top STREQUAL own_top)
    execute_process(COMMAND git log -1 --format=%H%n%ct WORKING_DIRECTORY "${source_dir}"
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND head MATCHES "^([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]+)\n([0-9]+)$")
      string(SUBSTRING "${CMAKE_MATCH_1}" 0 7 commit)
      set(time "${CMAKE_MATCH_2}")
      # Untracked files are left out: a build tree inside the checkout is one.
      execute_process(COMMAND git status --porcelain --untracked-files=no WORKING_DIRECTORY "${source_dir}"
                      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT changes STREQUAL "")
        string(APPEND commit -dirty)
      endif()
      set(${commit_var} "${commit}" PARENT_SCOPE)
      set(${time_var} "${time}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(archived "${source_dir}/cmake/archived-commit.txt")
  if(EXISTS "${archived}")
    file(READ "${archived}" stamp)
    # Unfilled in a checkout: git writes the hash and time only into archives.
    if(stamp MATCHES "^([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]+) ([0-9]+)\n?$")
      string(SUBSTRING "${CMAKE_MATCH_1}" 0 7 commit)
      set(${commit_var} "${commit}" PARENT_SCOPE)
      set(${time_var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${commit_var} unknown PARENT_SCOPE)
  set(${time_var} 0 PARENT_SCOPE)
endfunction()
