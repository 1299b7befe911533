#pragma once

#include <jni.h>

#include <cstddef>

// A Java string holding the characters that the system's ANSI code page gives
// these bytes. Returns null with an exception pending on failure.
jstring newJavaString(JNIEnv* env, const char* text, std::size_t length);
