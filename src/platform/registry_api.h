#pragma once

// The single-byte registry functions the scan uses, and the event it waits
// on: advapi32 and kernel32 on Windows, the in-process stand-in elsewhere.
#include "platform/nls_api.h"

#if !defined(_WIN32)
#include "platform/standin/synchapi_standin.h"
#include "platform/standin/winreg_standin.h"
#endif
