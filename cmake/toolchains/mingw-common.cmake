# Shared by the per-architecture mingw-w64 toolchain files, which set PLUVENOR_MINGW_ARCH.
# The posix thread model, for std::thread and std::mutex (GoogleTest needs them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PLUVENOR_MINGW_ARCH})
set(CMAKE_C_COMPILER ${PLUVENOR_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLUVENOR_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${PLUVENOR_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_OBJCOPY ${PLUVENOR_MINGW_ARCH}-w64-mingw32-objcopy CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/${PLUVENOR_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests and tools built here run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh")
