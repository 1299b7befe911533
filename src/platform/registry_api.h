#pragma once

// The single-byte registry functions the scan uses, and the event it waits
// on: advapi32 and kernel32 on Windows, the in-process stand-in elsewhere.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "platform/standin/synchapi_standin.h"
#include "platform/standin/winreg_standin.h"
#endif
