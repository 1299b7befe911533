/*
 * Turns a class name and message into a pending Java exception, with each local reference held in
 * a LocalRef that deletes it on every return.
 */
#include "native/java_exception.h"

#include "native/local_ref.h"

void raiseJavaException(JNIEnv* env, const char* className, const char* message)
{
    // Each failed step leaves its own exception pending; stop at the first.
    LocalRef<jstring> text(env, env->NewStringUTF(message));
    if (!text) {
        return;
    }
    LocalRef<jclass> exceptionClass(env, env->FindClass(className));
    if (!exceptionClass) {
        return;
    }
    jmethodID constructor = env->GetMethodID(exceptionClass.get(), "<init>", "(Ljava/lang/String;)V");
    if (!constructor) {
        return;
    }
    LocalRef<jobject> exception(env, env->NewObject(exceptionClass.get(), constructor, text.get()));
    if (!exception) {
        return;
    }
    // The VM keeps the pending exception itself, so the local reference can go when this returns.
    env->Throw(static_cast<jthrowable>(exception.get()));
}
