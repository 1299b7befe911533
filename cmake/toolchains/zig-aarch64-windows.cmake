# Windows on ARM64 with zig's clang and its mingw-w64 runtime (the ziglang
# wheel that scripts/install-deps.sh windows-arm64 unpacks): Debian has no
# aarch64 mingw-w64. Tests and tools built here run under the emulated arm64
# Wine (cmake/arm64-wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
if(NOT PLUVENOR_ZIG)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(cache "$ENV{HOME}/.cache")
  endif()
  set(PLUVENOR_ZIG "${cache}/pluvenor/zig-0.17.1/ziglang/zig" CACHE FILEPATH "zig, from the pinned ziglang wheel")
endif()
if(NOT EXISTS "${PLUVENOR_ZIG}")
  message(FATAL_ERROR "No zig at ${PLUVENOR_ZIG}: scripts/install-deps.sh windows-arm64 installs it")
endif()
get_filename_component(zig_directory "${PLUVENOR_ZIG}" DIRECTORY)
set(CMAKE_C_COMPILER "${PLUVENOR_ZIG}" cc -target aarch64-windows-gnu)
set(CMAKE_CXX_COMPILER "${PLUVENOR_ZIG}" c++ -target aarch64-windows-gnu)
# The version resource: LLVM's windres, preprocessing with clang over zig's
# mingw-w64 headers.
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_RC_FLAGS_INIT "--target=aarch64-w64-mingw32 -I${zig_directory}/lib/libc/include/any-windows-any")
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_OBJCOPY llvm-objcopy-14 CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../arm64-wine-run.sh")
# CMake's usual system libraries but uuid: zig builds its uuid from mingw's
# sources, and it brings mingw's start-up code into a link that wants none.
foreach(language C CXX)
  set(CMAKE_${language}_STANDARD_LIBRARIES
      "-lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -lcomdlg32 -ladvapi32" CACHE STRING "")
endforeach()
