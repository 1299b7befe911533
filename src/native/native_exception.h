#pragma once

#include <jni.h>

inline constexpr char nativeExceptionClass[] = "velmor/drevis/xub/xubl/XublNativeException";
inline constexpr char getAllServicesMessageKey[] = "PluvenorGetAllServicesException";
inline constexpr char unexpectedImagePathMessageKey[] = "PluvenorUnexpectedImagePathException";

// Raises XublNativeException with messageKey as its message. If any step fails,
// the VM's own error is left pending instead.
void raiseNativeException(JNIEnv* env, const char* messageKey);
