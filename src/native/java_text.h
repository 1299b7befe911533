#pragma once

#include <jni.h>

#include <cstddef>

// A Java string of these UTF-16 units. Returns null with an exception pending
// on failure.
jstring newJavaString(JNIEnv* env, const jchar* units, std::size_t length);

// Raises IllegalStateException for registry text that the ANSI code page
// cannot decode, so that no failure returns null without an exception.
void raiseUndecodableText(JNIEnv* env);
