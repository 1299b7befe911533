#include "native/java_text.h"

#include "native/java_exception.h"

#include <climits>

namespace {
constexpr char undecodableTextClass[] = "java/lang/IllegalStateException";
}

jstring newJavaString(JNIEnv* env, const jchar* units, std::size_t length)
{
    // Texts here are a few hundred units at most; the guard keeps the cast honest.
    if (length > static_cast<std::size_t>(INT_MAX)) {
        raiseUndecodableText(env);
        return nullptr;
    }
    return env->NewString(units, static_cast<jsize>(length));
}

void raiseUndecodableText(JNIEnv* env)
{
    raiseJavaException(env, undecodableTextClass, "registry text not decodable in the ANSI code page");
}
