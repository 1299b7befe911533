#pragma once

#include "locate_sid_home_function.h"

// The exported native method, however this test program reaches it: linked
// in, or looked up in the built library file the way a JVM looks it up.
LocateSidHomeFunction locateSidHomeEntry();

#if defined(_WIN32)
#include <windows.h>

// The module whose imports are the library's registry calls: the DLL, or
// this program when the library is linked in.
HMODULE libraryModule();
#endif
