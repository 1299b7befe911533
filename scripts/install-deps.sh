#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# the machine lacks. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake make g++ git ca-certificates file locales
  # Signing the DLLs, and its test.
  osslsigncode openssl
  openjdk-17-jdk-headless junit5
  googletest valgrind
  # The fuzz targets.
  clang libclang-rt-14-dev
  # The Windows DLLs, and Wine to run them and their tests.
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes its ANSI code page from the locale, which must exist on the host:
# the tests run Wine in these to get code pages 932, 949, 950 and 936.
for locale in ja_JP ko_KR zh_TW zh_CN; do
  if ! locale -a 2>/dev/null | grep -qix "$locale.utf-\?8"; then
    "${as_root[@]}" localedef -i "$locale" -c -f UTF-8 "$locale.UTF-8"
  fi
done
