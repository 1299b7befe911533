// JNI methods of pluvenor.standin.StandinRegistry: lets Java tests and the
// demo fill the stand-in registry that libpluvenor reads off Windows.

#include "java_values.h"
#include "platform/standin/registry_standin_control.h"

#include <jni.h>

#include <string>
#include <vector>

extern "C" {

JNIEXPORT void JNICALL Java_pluvenor_standin_StandinRegistry_resetNative(JNIEnv*, jclass)
{
    standinReset();
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setAnsiCodePageNative(JNIEnv*, jclass, jint codePage)
{
    return standinSetAnsiCodePage(static_cast<std::uint32_t>(codePage));
}

// The path goes over as a pointer and a length, so a NUL inside it does not cut it short.
JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_createKeyNative(JNIEnv* env, jclass, jstring path)
{
    const std::u16string units = textOf<char16_t>(env, path);
    return standinCreateKeyUtf16(units.data(), units.size());
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setValueNative(JNIEnv* env, jclass, jstring path,
                                                                            jstring valueName, jint type,
                                                                            jbyteArray data)
{
    // The array and both strings are copied into locals that live until the call returns, so no
    // Java memory stays pinned and nothing needs releasing. The size is in bytes, and no
    // terminator is added to text.
    const std::vector<unsigned char> bytes = bytesOf<unsigned char>(env, data);
    const std::u16string pathUnits = textOf<char16_t>(env, path);
    const std::u16string nameUnits = textOf<char16_t>(env, valueName);
    return standinSetValueUtf16(pathUnits.data(), pathUnits.size(), nameUnits.data(), nameUnits.size(),
                                static_cast<std::uint32_t>(type), bytes.data(), bytes.size());
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_deleteKeyNative(JNIEnv* env, jclass, jstring path)
{
    const std::u16string units = textOf<char16_t>(env, path);
    return standinDeleteKeyUtf16(units.data(), units.size());
}

// The path is not looked at: every key can be made to fail here, whereas the Windows counterpart
// agrees only for the Services key.
JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_canFailOpenNative(JNIEnv*, jclass, jstring)
{
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_failOpenNative(JNIEnv* env, jclass, jstring path,
                                                                            jint errorCode)
{
    const std::u16string units = textOf<char16_t>(env, path);
    standinFailOpenUtf16(units.data(), units.size(), errorCode);
    return 0;
}

// The stand-in's process is a Linux one: there is no Windows figure to give.
JNIEXPORT jlong JNICALL Java_pluvenor_standin_StandinRegistry_committedPrivateBytes(JNIEnv*, jclass)
{
    return -1;
}

// A real count, unlike the -1 that the Windows counterpart returns.
JNIEXPORT jlong JNICALL Java_pluvenor_standin_StandinRegistry_openHandleCount(JNIEnv*, jclass)
{
    return static_cast<jlong>(standinOpenHandleCount());
}

// Java reads /proc/self/maps itself off Windows.
JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_moduleLoaded(JNIEnv*, jclass, jstring)
{
    return JNI_FALSE;
}

} // extern "C"
