#pragma once

#include <jni.h>

// The exported native method, however this test program reaches it: linked
// in, or looked up in the built library file the way a JVM looks it up.
using LocateSidHomeFunction = jobjectArray(JNICALL*)(JNIEnv* env, jobject classOrObject);

LocateSidHomeFunction locateSidHomeEntry();
