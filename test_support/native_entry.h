#pragma once

#include "locate_sid_home_function.h"

// The exported native method, however this test program reaches it: linked
// in, or looked up in the built library file the way a JVM looks it up.
LocateSidHomeFunction locateSidHomeEntry();
