#pragma once

#include <jni.h>

// Builds an exception of the class with a one-String constructor and raises
// it: NewStringUTF, FindClass, GetMethodID, NewObject, Throw, in that order.
// If any step fails, the VM's own error is left pending instead.
void raiseJavaException(JNIEnv* env, const char* className, const char* message);
