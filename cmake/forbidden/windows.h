// Found first by the layers that may not use the platform (home, records):
// the Windows API belongs to src/platform.
#error "this layer may not include <windows.h>: the platform belongs to src/platform"
