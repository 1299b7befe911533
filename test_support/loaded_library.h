#pragma once

// Windows only: pluvenor.dll as a JVM finds and calls it.

#include "native_entry.h"

#include <windows.h>

#include <string>

// The export, looked up in a loaded library by the names a JVM tries in its
// order; null when none is there.
LocateSidHomeFunction findLocateSidHome(HMODULE library);

// The full path of a file in this program's own folder.
std::wstring besideThisProgram(const wchar_t* fileName);
