#pragma once

// The code-page conversion the library decodes values that are not text
// with: kernel32 on Windows (all of <windows.h>, lean), the stand-in elsewhere.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "platform/standin/winnls_standin.h"
#endif
