# What `mvn deploy` writes beside an artifact's files, written at install
# time so that dist/maven resolves as a repository: the artifact's
# maven-metadata.xml, and the .md5, .sha1, .sha256 and .sha512 of every file
# of it, the metadata included. The metadata's lastUpdated is the commit's
# time, so that every clone installs the same bytes.
#
#   pluvenor_install_maven_metadata(ARTIFACT_DIRECTORY GROUP ARTIFACT VERSION FILE...)
#
# ARTIFACT_DIRECTORY is relative to the install prefix (maven/GROUP/ARTIFACT),
# and each FILE a name in its VERSION folder, installed before this runs.

set(PLUVENOR_MAVEN_CHECKSUMS MD5 SHA1 SHA256 SHA512)

function(pluvenor_install_maven_metadata artifact_directory group artifact version)
  install(CODE "
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_FILE}\")
    pluvenor_write_maven_metadata(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${artifact_directory}\"
                                  \"${group}\" \"${artifact}\" \"${version}\" \"${PROJECT_SOURCE_DIR}\" ${ARGN})")
endfunction()

# Each algorithm's file beside FILE, as Maven writes them: the digest alone,
# lower-case hex, no newline.
function(pluvenor_write_maven_checksums file)
  foreach(algorithm IN LISTS PLUVENOR_MAVEN_CHECKSUMS)
    file(${algorithm} "${file}" digest)
    string(TOLOWER "${algorithm}" extension)
    file(WRITE "${file}.${extension}" "${digest}")
  endforeach()
endfunction()

function(pluvenor_write_maven_metadata directory group artifact version source_dir)
  foreach(name IN LISTS ARGN)
    pluvenor_write_maven_checksums("${directory}/${version}/${name}")
  endforeach()
  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SourceDateEpoch.cmake")
  pluvenor_source_date_epoch(epoch "${source_dir}")
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP updated "%Y%m%d%H%M%S" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  file(WRITE "${directory}/maven-metadata.xml" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<metadata>
  <groupId>${group}</groupId>
  <artifactId>${artifact}</artifactId>
  <versioning>
    <latest>${version}</latest>
    <release>${version}</release>
    <versions>
      <version>${version}</version>
    </versions>
    <lastUpdated>${updated}</lastUpdated>
  </versioning>
</metadata>
")
  pluvenor_write_maven_checksums("${directory}/maven-metadata.xml")
endfunction()
