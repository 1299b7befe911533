#pragma once

// The wide registry functions the scan uses, the event it waits on and the
// code-page conversion for values that are not text: advapi32 and kernel32 on
// Windows, the in-process stand-in elsewhere.
#include "platform/nls_api.h"

#if !defined(_WIN32)
#include "platform/standin/synchapi_standin.h"
#include "platform/standin/winreg_standin.h"
#endif

static_assert(sizeof(WCHAR) == 2, "registry text is UTF-16");
