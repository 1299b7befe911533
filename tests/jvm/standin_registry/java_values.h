#pragma once

// What the Java fixture passes, taken whole: the same on Linux and Windows.

#include <jni.h>

#include <string>
#include <vector>

// The array's bytes, as Byte (char or unsigned char).
template <typename Byte> std::vector<Byte> bytesOf(JNIEnv* env, jbyteArray array)
{
    static_assert(sizeof(Byte) == sizeof(jbyte), "one byte a byte");
    const jsize length = env->GetArrayLength(array);
    std::vector<Byte> bytes(static_cast<std::size_t>(length));
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    return bytes;
}

// Java's own UTF-16 code units, a lone surrogate too, as Unit (char16_t, or
// Windows' wchar_t).
template <typename Unit> std::basic_string<Unit> textOf(JNIEnv* env, jstring text)
{
    static_assert(sizeof(Unit) == sizeof(jchar), "UTF-16 code units");
    const jsize length = env->GetStringLength(text);
    std::basic_string<Unit> units(static_cast<std::size_t>(length), Unit{});
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    return units;
}
