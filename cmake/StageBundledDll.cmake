# As a script (cmake -DDLL=FILE -DDESTINATION=DIR -P): copies the DLL into
# DIR as pluvenor.dll and writes its SHA-256 beside it, for the loader jar.
file(MAKE_DIRECTORY "${DESTINATION}")
file(COPY_FILE "${DLL}" "${DESTINATION}/pluvenor.dll" ONLY_IF_DIFFERENT)
file(SHA256 "${DLL}" sha256)
set(line "${sha256}  pluvenor.dll\n")
if(EXISTS "${DESTINATION}/pluvenor.dll.sha256")
  file(READ "${DESTINATION}/pluvenor.dll.sha256" old)
endif()
if(NOT old STREQUAL line)
  file(WRITE "${DESTINATION}/pluvenor.dll.sha256" "${line}")
endif()
