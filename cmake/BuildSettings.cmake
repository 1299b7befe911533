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

# CI builds treat warnings as errors, in our targets only: third-party code
# (GoogleTest) keeps its own warnings and needs no opt-out.
if(DEFINED ENV{CI})
  if(MSVC)
    target_compile_options(pluvenor_build_settings INTERFACE /WX)
  else()
    target_compile_options(pluvenor_build_settings INTERFACE -Werror)
  endif()
endif()
