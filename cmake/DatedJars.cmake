# Installs nothing itself: after the jars named have been installed into
# DESTINATION, dates every entry of each to the commit's time, so that a
# rebuild gives the same bytes (a jar records when each entry was packed).
#
#   pluvenor_date_installed_jars(DESTINATION JAR...)
function(pluvenor_date_installed_jars destination)
  find_program(STRIP_NONDETERMINISM strip-nondeterminism REQUIRED)
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/SourceDateEpoch.cmake\")
    pluvenor_source_date_epoch(epoch \"${PROJECT_SOURCE_DIR}\")
    if(epoch LESS 315532800)
      # A zip entry cannot be dated before 1980.
      set(epoch 315532800)
    endif()
    foreach(jar ${ARGN})
      execute_process(COMMAND \"${STRIP_NONDETERMINISM}\" --type jar --timestamp \${epoch}
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/\${jar}\"
                      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
endfunction()
