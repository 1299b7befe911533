#pragma once

#include <jni.h>

// The library's exported native method, as a host calls it.
using LocateSidHomeFunction = jobjectArray(JNICALL*)(JNIEnv* env, jobject classOrObject);
