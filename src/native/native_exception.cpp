/*
 * Fixes the exception class, so callers choose only the message key.
 */
#include "native/native_exception.h"

#include "native/java_exception.h"

void raiseNativeException(JNIEnv* env, const char* messageKey)
{
    raiseJavaException(env, nativeExceptionClass, messageKey);
}
