// The "what Java gets" half: the DLL loaded and called as a JVM does, through
// the checking JNIEnv.

#include "inspection.h"

#include "checking_jni_env.h"
#include "loaded_library.h"

#include <windows.h>

#include <vector>

namespace {

// The machine a PE file is built for, from its headers; 0 if unreadable.
WORD machineOf(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BYTE header[1024] = {};
    DWORD read = 0;
    ReadFile(file, header, sizeof header, &read, nullptr);
    CloseHandle(file);
    const DWORD peOffset = read >= 0x40 ? *reinterpret_cast<const DWORD*>(header + 0x3C) : 0;
    if (peOffset == 0 || peOffset + 6 > read) {
        return 0;
    }
    return *reinterpret_cast<const WORD*>(header + peOffset + 4);
}

std::string versionOf(const std::wstring& path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<BYTE> info(size);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (size == 0 || GetFileVersionInfoW(path.c_str(), 0, size, info.data()) == FALSE ||
        VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileVersion", reinterpret_cast<void**>(&value),
                       &length) == FALSE) {
        return {};
    }
    return utf8(value);
}

} // namespace

JavaResult callDll(const std::wstring& dllPath)
{
    JavaResult result;
    result.dllVersion = versionOf(dllPath);
    HMODULE library = LoadLibraryW(dllPath.c_str());
    if (!library) {
        const DWORD error = GetLastError();
        const WORD machine = machineOf(dllPath);
        const WORD ours = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
        if (error == ERROR_BAD_EXE_FORMAT || (machine != 0 && machine != ours)) {
            result.message = std::string("wrong bitness: this is the ") + (sizeof(void*) == 8 ? "64" : "32") +
                             "-bit inspect, and the DLL is " +
                             (machine == IMAGE_FILE_MACHINE_AMD64 ? "64-bit" : "32-bit") +
                             "; use the inspect from the DLL's own folder";
        } else if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            result.message = "no DLL at " + utf8(dllPath);
        } else {
            result.message = "LoadLibrary failed: " + systemMessage(static_cast<std::int32_t>(error));
        }
        return result;
    }
    LocateSidHomeFunction entry = findLocateSidHome(library);
    if (!entry) {
        result.message = utf8(dllPath) + " has no w32LocateSidHome export under a name a JVM looks for";
        FreeLibrary(library);
        return result;
    }
    CheckingJniEnv jni;
    jobjectArray array = entry(jni.env(), nullptr);
    if (array) {
        result.kind = JavaResult::Kind::array;
        result.strings = CheckingJniEnv::strings(array);
    } else if (jni.pendingException()) {
        result.exceptionClass = jni.pendingException()->className;
        result.message = jni.pendingException()->message;
        result.kind = result.exceptionClass == "velmor/drevis/xub/xubl/XublNativeException"
                          ? JavaResult::Kind::exception
                          : JavaResult::Kind::vmError;
    } else {
        result.kind = JavaResult::Kind::vmError;
        result.message = "null without an exception";
    }
    FreeLibrary(library);
    return result;
}
