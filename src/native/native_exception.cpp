#include "native/native_exception.h"

#include "native/local_ref.h"

namespace {
constexpr char nativeExceptionClass[] = "velmor/drevis/xub/xubl/XublNativeException";
}

void raiseNativeException(JNIEnv* env, const char* messageKey)
{
    // Each failed step leaves its own exception pending; stop at the first.
    LocalRef<jstring> message(env, env->NewStringUTF(messageKey));
    if (!message) {
        return;
    }
    LocalRef<jclass> exceptionClass(env, env->FindClass(nativeExceptionClass));
    if (!exceptionClass) {
        return;
    }
    jmethodID constructor = env->GetMethodID(exceptionClass.get(), "<init>", "(Ljava/lang/String;)V");
    if (!constructor) {
        return;
    }
    LocalRef<jobject> exception(env, env->NewObject(exceptionClass.get(), constructor, message.get()));
    if (!exception) {
        return;
    }
    env->Throw(static_cast<jthrowable>(exception.get()));
}
