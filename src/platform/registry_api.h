#pragma once

// The single-byte registry functions the scan uses: advapi32 on Windows, the
// in-process stand-in elsewhere.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "platform/standin/winreg_standin.h"
#endif
