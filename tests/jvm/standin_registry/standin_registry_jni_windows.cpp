// JNI methods of pluvenor.standin.StandinRegistry on Windows: the same API
// as the stand-in's, on the machine's real registry (under Wine, the test
// prefix's), through the fixtures' own WindowsRegistry. It touches only the
// keys it made, and reset removes them.

#include "java_values.h"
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
    return registry().createKey(textOf<wchar_t>(env, path));
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_deleteKeyNative(JNIEnv* env, jclass, jstring path)
{
    return registry().deleteKey(textOf<wchar_t>(env, path));
}

// Stored as given: a text value arrives as UTF-16LE already.
JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setValueNative(JNIEnv* env, jclass, jstring path,
                                                                            jstring valueName, jint type,
                                                                            jbyteArray data)
{
    const std::vector<char> bytes = bytesOf<char>(env, data);
    return registry().setValue(textOf<wchar_t>(env, path), textOf<wchar_t>(env, valueName), static_cast<DWORD>(type),
                               bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Only the Services key can be made to fail here: this process's
// HKEY_LOCAL_MACHINE is pointed at an empty key, where it is not found.
// Wine enforces no registry ACLs, so no single key can be made unreadable.
JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_canFailOpenNative(JNIEnv* env, jclass, jstring path)
{
    return WindowsRegistry::sameKey(textOf<wchar_t>(env, path), WindowsRegistry::servicesPath) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_failOpenNative(JNIEnv* env, jclass, jstring path,
                                                                            jint errorCode)
{
    if (!WindowsRegistry::sameKey(textOf<wchar_t>(env, path), WindowsRegistry::servicesPath)) {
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
    return GetModuleHandleW(textOf<wchar_t>(env, path).c_str()) ? JNI_TRUE : JNI_FALSE;
}

} // extern "C"
