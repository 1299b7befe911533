#include "native/java_text.h"

#include "home/home_derivation.h"
#include "platform/ansi_text.h"

namespace {
constexpr char conversionErrorClass[] = "java/lang/IllegalStateException";
}

jstring newJavaString(JNIEnv* env, const char* text, std::size_t length)
{
    // Every text handed over is a SID or a home, and each of their bytes
    // decodes to at most one UTF-16 unit.
    jchar units[homeCapacity];
    const int unitCount = ansiToUtf16(text, length, units, homeCapacity);
    if (unitCount < 0) {
        // Not reachable with the texts above; still, never return null
        // without an exception pending.
        jclass errorClass = env->FindClass(conversionErrorClass);
        if (errorClass) {
            env->ThrowNew(errorClass, "text not convertible from the ANSI code page");
            env->DeleteLocalRef(errorClass);
        }
        return nullptr;
    }
    return env->NewString(units, unitCount);
}
