// A DLL with the library's export that relays each call to the pluvenor.dll
// beside it, then changes the registry as PLUVENOR_RELAY_CHANGE asks: the
// controlled churn between the DLL's read and pluvenor-inspect's own.
//
//   toggle        after every call, adds VelmorServiceChurn (an ImagePath
//                 without \BIN\) when it is missing, or deletes it
//   toggle-once   the same after the process's first call only
//   rewrite       after every call, rewrites VelmorServiceChurn's ImagePath,
//                 from one without \BIN\ to one with it or back
//   deep          after every call, adds VelmorServiceSteady\Parameters when
//                 it is missing, or deletes it: a change two levels down
//   raise         raises PluvenorGetAllServicesException instead of relaying
//   raise-toggle  raises, then toggles
//   out-of-memory leaves java/lang/OutOfMemoryError pending instead of
//                 relaying, as a JVM does when memory runs out
//   (unset)       relays only

#include "native/native_exception.h"

#include <jni.h>
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t churnKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VelmorServiceChurn";
const wchar_t deepKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VelmorServiceSteady\\Parameters";

std::wstring environment(const wchar_t* name)
{
    wchar_t value[64];
    const DWORD length = GetEnvironmentVariableW(name, value, 64);
    return length > 0 && length < 64 ? std::wstring(value, length) : std::wstring();
}

void setImagePath(HKEY key, const wchar_t* imagePath)
{
    const auto bytes = static_cast<DWORD>((wcslen(imagePath) + 1) * sizeof(wchar_t));
    RegSetValueExW(key, L"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(imagePath), bytes);
}

// Deletes the key when it is there, else makes it, with an ImagePath when given one.
void toggleKey(const wchar_t* path, const wchar_t* imagePath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path);
        return;
    }
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        if (imagePath) {
            setImagePath(key, imagePath);
        }
        RegCloseKey(key);
    }
}

void rewriteImagePath()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, churnKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        return;
    }
    wchar_t imagePath[64] = {};
    DWORD size = sizeof imagePath - sizeof(wchar_t);
    RegQueryValueExW(key, L"ImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(imagePath), &size);
    setImagePath(key, wcsstr(imagePath, L"\\bin\\") ? L"c:\\churn\\x.exe" : L"c:\\churn\\bin\\x.exe");
    RegCloseKey(key);
}

// The calls so far in this process, which loads and frees this DLL per call.
int countCall()
{
    const std::wstring before = environment(L"PLUVENOR_RELAY_CALLS");
    const int calls = before.empty() ? 1 : std::stoi(before) + 1;
    SetEnvironmentVariableW(L"PLUVENOR_RELAY_CALLS", std::to_wstring(calls).c_str());
    return calls;
}

jobjectArray relay(JNIEnv* env, jobject classOrObject)
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&relay), &self);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring library(path, length);
    library = library.substr(0, library.find_last_of(L'\\') + 1) + L"pluvenor.dll";
    HMODULE pluvenor = LoadLibraryW(library.c_str());
    using Entry = jobjectArray(JNICALL*)(JNIEnv*, jobject);
    const auto entry = pluvenor
                           ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(
                                 pluvenor, "Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome")))
                           : nullptr;
    jobjectArray result = entry ? entry(env, classOrObject) : nullptr;
    if (pluvenor) {
        FreeLibrary(pluvenor);
    }
    return result;
}

} // namespace

extern "C" JNIEXPORT jobjectArray JNICALL
Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(JNIEnv* env, jobject classOrObject)
{
    const std::wstring change = environment(L"PLUVENOR_RELAY_CHANGE");
    const int calls = countCall();
    jobjectArray result = nullptr;
    const char* raised = change == L"raise" || change == L"raise-toggle" ? nativeExceptionClass
                         : change == L"out-of-memory"                    ? "java/lang/OutOfMemoryError"
                                                                         : nullptr;
    if (raised) {
        jclass exceptionClass = env->FindClass(raised);
        if (exceptionClass) {
            env->ThrowNew(exceptionClass,
                          raised == nativeExceptionClass ? getAllServicesMessageKey : "Java heap space");
        }
    } else {
        result = relay(env, classOrObject);
    }
    if (change == L"toggle" || change == L"raise-toggle" || (change == L"toggle-once" && calls == 1)) {
        toggleKey(churnKey, L"c:\\churn\\x.exe");
    } else if (change == L"rewrite") {
        rewriteImagePath();
    } else if (change == L"deep") {
        toggleKey(deepKey, nullptr);
    }
    return result;
}
