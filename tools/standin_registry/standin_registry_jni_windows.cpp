// JNI methods of pluvenor.standin.StandinRegistry on Windows: the same API
// as the stand-in's, on the machine's real registry (under Wine, the test
// prefix's). It touches only the keys it made, and reset removes them.

#include "process_resources.h"

#include "platform/wide_text.h"

#include <jni.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

const wchar_t servicesPath[] = L"SYSTEM\\CurrentControlSet\\Services";
const wchar_t emptyLocalMachinePath[] = L"Software\\PluvenorTests\\EmptyLocalMachine";

std::mutex keysMutex;
std::vector<std::wstring> keysMade; // paths under HKEY_LOCAL_MACHINE, oldest first
HKEY emptyLocalMachine = nullptr;

// Paths and value names arrive as UTF-8.
std::wstring wide(const std::vector<char>& bytes)
{
    return wideFromCodePage(bytes.data(), bytes.size(), CP_UTF8);
}

std::vector<char> bytesOf(JNIEnv* env, jbyteArray array)
{
    const jsize length = env->GetArrayLength(array);
    std::vector<char> bytes(static_cast<std::size_t>(length));
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    return bytes;
}

std::wstring pathOf(JNIEnv* env, jbyteArray array)
{
    return wide(bytesOf(env, array));
}

bool sameKey(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// HKEY_LOCAL_MACHINE is this process's own again.
void restoreLocalMachine()
{
    if (emptyLocalMachine) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(emptyLocalMachine);
        emptyLocalMachine = nullptr;
        RegDeleteKeyW(HKEY_CURRENT_USER, emptyLocalMachinePath);
    }
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_pluvenor_standin_StandinRegistry_resetNative(JNIEnv*, jclass)
{
    std::lock_guard<std::mutex> lock(keysMutex);
    restoreLocalMachine();
    // Newest first, so that a subkey goes before the key above it.
    for (auto path = keysMade.rbegin(); path != keysMade.rend(); ++path) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path->c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path->c_str());
    }
    keysMade.clear();
}

// The ANSI code page belongs to the process: it can only be the one it is.
JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setAnsiCodePageNative(JNIEnv*, jclass, jint codePage)
{
    return GetACP() == static_cast<UINT>(codePage) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_createKeyBytes(JNIEnv* env, jclass, jbyteArray path)
{
    const std::wstring keyPath = pathOf(env, path);
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                        &key, &disposition);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegCloseKey(key);
    if (disposition == REG_CREATED_NEW_KEY) {
        std::lock_guard<std::mutex> lock(keysMutex);
        keysMade.push_back(keyPath);
    }
    return ERROR_SUCCESS;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_deleteKeyBytes(JNIEnv* env, jclass, jbyteArray path)
{
    const std::wstring keyPath = pathOf(env, path);
    const LONG status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    if (status == ERROR_SUCCESS) {
        std::lock_guard<std::mutex> lock(keysMutex);
        keysMade.erase(std::remove_if(keysMade.begin(), keysMade.end(),
                                      [&keyPath](const std::wstring& made) { return sameKey(made, keyPath); }),
                       keysMade.end());
    }
    return status;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_setValueBytes(JNIEnv* env, jclass, jbyteArray path,
                                                                           jbyteArray valueName, jint type,
                                                                           jbyteArray data)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, pathOf(env, path).c_str(), 0, KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Stored as given: a text value arrives as UTF-16LE already.
    const std::vector<char> bytes = bytesOf(env, data);
    const std::wstring name = pathOf(env, valueName);
    status = RegSetValueExW(key, name.c_str(), 0, static_cast<DWORD>(type), reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return status;
}

// Only the Services key can be made to fail here: this process's
// HKEY_LOCAL_MACHINE is pointed at an empty key, where it is not found.
// Wine enforces no registry ACLs, so no single key can be made unreadable.
JNIEXPORT jboolean JNICALL Java_pluvenor_standin_StandinRegistry_canFailOpenBytes(JNIEnv* env, jclass, jbyteArray path)
{
    return sameKey(pathOf(env, path), servicesPath) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_pluvenor_standin_StandinRegistry_failOpenBytes(JNIEnv* env, jclass, jbyteArray path,
                                                                           jint errorCode)
{
    if (!sameKey(pathOf(env, path), servicesPath)) {
        return ERROR_NOT_SUPPORTED;
    }
    std::lock_guard<std::mutex> lock(keysMutex);
    if (errorCode == ERROR_SUCCESS) {
        restoreLocalMachine();
        return ERROR_SUCCESS;
    }
    if (emptyLocalMachine) {
        return ERROR_SUCCESS;
    }
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, emptyLocalMachinePath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &emptyLocalMachine, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegOverridePredefKey(HKEY_LOCAL_MACHINE, emptyLocalMachine);
    }
    return status;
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
