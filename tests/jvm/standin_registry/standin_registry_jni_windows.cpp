// JNI methods of pluvenor.standin.StandinRegistry on Windows: the same API
// as the stand-in's, on the machine's real registry (under Wine, the test
// prefix's), through the fixtures' own WindowsRegistry. It touches only the
// keys it made, and reset removes them.

#include "process_resources.h"
#include "utf16_text.h"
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

// Paths and value names arrive as UTF-8.
std::wstring pathOf(JNIEnv* env, jbyteArray array)
{
    const std::vector<char> bytes = bytesOf(env, array);
    const std::u16string units = utf16FromUtf8(std::string(bytes.begin(), bytes.end()));
    return std::wstring(units.begin(), units.end());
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

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_createKeyBytes(JNIEnv* env, jclass, jbyteArray path)
{
    return registry().createKey(pathOf(env, path));
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_deleteKeyBytes(JNIEnv* env, jclass, jbyteArray path)
{
    return registry().deleteKey(pathOf(env, path));
}

// Stored as given: a text value arrives as UTF-16LE already.
JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setValueBytes(JNIEnv* env, jclass, jbyteArray path,
                                                                           jbyteArray valueName, jint type,
                                                                           jbyteArray data)
{
    const std::vector<char> bytes = bytesOf(env, data);
    return registry().setValue(pathOf(env, path), pathOf(env, valueName), static_cast<DWORD>(type), bytes.data(),
                               static_cast<DWORD>(bytes.size()));
}

// Only the Services key can be made to fail here: this process's
// HKEY_LOCAL_MACHINE is pointed at an empty key, where it is not found.
// Wine enforces no registry ACLs, so no single key can be made unreadable.
JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_canFailOpenBytes(JNIEnv* env, jclass, jbyteArray path)
{
    return WindowsRegistry::sameKey(pathOf(env, path), WindowsRegistry::servicesPath) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_failOpenBytes(JNIEnv* env, jclass, jbyteArray path,
                                                                           jint errorCode)
{
    if (!WindowsRegistry::sameKey(pathOf(env, path), WindowsRegistry::servicesPath)) {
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
    const jsize length = env->GetStringLength(path);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    env->GetStringRegion(path, 0, length, reinterpret_cast<jchar*>(text.data()));
    return GetModuleHandleW(text.c_str()) ? JNI_TRUE : JNI_FALSE;
}

} // extern "C"
