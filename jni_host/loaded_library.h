#pragma once

// Windows only: a library file's export, found as a JVM finds it.

#include "locate_sid_home_function.h"

#include <windows.h>

#include <string>

// The export, looked up in a loaded library by the names a JVM tries in its
// order; null when none is there.
LocateSidHomeFunction findLocateSidHome(HMODULE library);

// The full path of a file in this program's own folder.
std::wstring besideThisProgram(const wchar_t* fileName);
