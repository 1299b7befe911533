# Compiler settings for this project's own targets (the library, its tests,
# tools and fuzz targets), which link pluvenor_build_settings; GoogleTest and
# other third-party code keep their own.
add_library(pluvenor_build_settings INTERFACE)
if(MSVC)
  target_compile_options(pluvenor_build_settings INTERFACE /W4 /permissive-)
else()
  target_compile_options(pluvenor_build_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
endif()

if(PLUVENOR_SANITIZE OR PLUVENOR_FUZZ)
  target_compile_options(pluvenor_build_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(pluvenor_build_settings INTERFACE -fsanitize=address,undefined)
endif()
if(PLUVENOR_FUZZ)
  target_compile_options(pluvenor_build_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Warnings are errors where CMAKE_COMPILE_WARNING_AS_ERROR says so (the ci-
# presets, which test.sh picks under CI); tests/CMakeLists.txt exempts
# GoogleTest, which keeps its own warnings.
