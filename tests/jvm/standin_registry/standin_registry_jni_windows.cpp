// JNI methods of pluvenor.standin.StandinRegistry on Windows: the same API
// as the stand-in's, on the machine's real registry (under Wine, the test
// prefix's), through the fixtures' own WindowsRegistry. It touches only the
// keys it made, and reset removes them.

#include "process_resources.h"
#include "windows_registry.h"

#include <jni.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

WindowsRegistry& registry()
{
    static WindowsRegistry keys;
    return keys;
}

std::vector<char> bytesOf(JNIEnv* env, jbyteArray array)
{
    const jsize length = env->GetArrayLength(array);
    std::vector<char> bytes(static_cast<std::size_t>(length));
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    return bytes;
}

// Java's own UTF-16 code units are the registry's: a lone surrogate too.
std::wstring textOf(JNIEnv* env, jstring text)
{
    const jsize length = env->GetStringLength(text);
    std::wstring units(static_cast<std::size_t>(length), L'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    return units;
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_pluvenor_standin_StandinRegistry_resetNative(JNIEnv*, jclass)
{
    registry().removeAll();
}

// The ANSI code page belongs to the process: it can only be the one it is.
JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setAnsiCodePageNative(JNIEnv*, jclass, jint codePage)
{
    return GetACP() == static_cast<UINT>(codePage) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_createKeyNative(JNIEnv* env, jclass, jstring path)
{
    return registry().createKey(textOf(env, path));
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_deleteKeyNative(JNIEnv* env, jclass, jstring path)
{
    return registry().deleteKey(textOf(env, path));
}

// Stored as given: a text value arrives as UTF-16LE already.
JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setValueNative(JNIEnv* env, jclass, jstring path,
                                                                            jstring valueName, jint type,
                                                                            jbyteArray data)
{
    const std::vector<char> bytes = bytesOf(env, data);
    return registry().setValue(textOf(env, path), textOf(env, valueName), static_cast<DWORD>(type), bytes.data(),
                               static_cast<DWORD>(bytes.size()));
}

// Only the Services key can be made to fail here: this process's
// HKEY_LOCAL_MACHINE is pointed at an empty key, where it is not found.
// Wine enforces no registry ACLs, so no single key can be made unreadable.
JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_canFailOpenNative(JNIEnv* env, jclass, jstring path)
{
    return WindowsRegistry::sameKey(textOf(env, path), WindowsRegistry::servicesPath) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_failOpenNative(JNIEnv* env, jclass, jstring path,
                                                                            jint errorCode)
{
    if (!WindowsRegistry::sameKey(textOf(env, path), WindowsRegistry::servicesPath)) {
        return ERROR_NOT_SUPPORTED;
    }
    if (errorCode == ERROR_SUCCESS) {
        registry().restoreLocalMachine();
        return ERROR_SUCCESS;
    }
    return registry().emptyLocalMachine();
}

// Windows counts no handles for us.
JNIEXPORT jlong JNICALL Java_pluvenor_standin_StandinRegistry_openHandleCount(JNIEnv*, jclass)
{
    return -1;
}

JNIEXPORT jlong JNICALL Java_pluvenor_standin_StandinRegistry_committedPrivateBytes(JNIEnv*, jclass)
{
    return static_cast<jlong>(committedPrivateBytes());
}

JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_moduleLoaded(JNIEnv* env, jclass, jstring path)
{
    return GetModuleHandleW(textOf(env, path).c_str()) ? JNI_TRUE : JNI_FALSE;
}

} // extern "C"
