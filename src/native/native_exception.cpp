#include "native/native_exception.h"

#include "native/java_exception.h"

namespace {
constexpr char nativeExceptionClass[] = "velmor/drevis/xub/xubl/XublNativeException";
}

void raiseNativeException(JNIEnv* env, const char* messageKey)
{
    raiseJavaException(env, nativeExceptionClass, messageKey);
}
