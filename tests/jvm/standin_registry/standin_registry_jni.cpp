// JNI methods of pluvenor.standin.StandinRegistry: lets Java tests and the
// demo fill the stand-in registry that libpluvenor reads off Windows.

#include "platform/standin/registry_standin_control.h"

#include <jni.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(JNIEnv* env, jbyteArray array)
{
    const jsize length = env->GetArrayLength(array);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    return bytes;
}

std::string textOf(JNIEnv* env, jbyteArray array)
{
    const std::vector<unsigned char> bytes = bytesOf(env, array);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_pluvenor_standin_StandinRegistry_resetNative(JNIEnv*, jclass)
{
    standinReset();
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setAnsiCodePageNative(JNIEnv*, jclass, jint codePage)
{
    return standinSetAnsiCodePage(static_cast<std::uint32_t>(codePage));
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_createKeyBytes(JNIEnv* env, jclass, jbyteArray path)
{
    return standinCreateKey(textOf(env, path).c_str());
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setValueBytes(JNIEnv* env, jclass, jbyteArray path,
                                                                           jbyteArray valueName, jint type,
                                                                           jbyteArray data)
{
    const std::vector<unsigned char> bytes = bytesOf(env, data);
    return standinSetValue(textOf(env, path).c_str(), textOf(env, valueName).c_str(), static_cast<std::uint32_t>(type),
                           bytes.data(), bytes.size());
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_deleteKeyBytes(JNIEnv* env, jclass, jbyteArray path)
{
    return standinDeleteKey(textOf(env, path).c_str());
}

JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_canFailOpenBytes(JNIEnv*, jclass, jbyteArray)
{
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_failOpenBytes(JNIEnv* env, jclass, jbyteArray path,
                                                                           jint errorCode)
{
    standinFailOpen(textOf(env, path).c_str(), errorCode);
    return 0;
}

// The stand-in's process is a Linux one: there is no Windows figure to give.
JNIEXPORT jlong JNICALL Java_pluvenor_standin_StandinRegistry_committedPrivateBytes(JNIEnv*, jclass)
{
    return -1;
}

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
