#pragma once

// Windows only: the machine's real registry (under Wine, the test prefix's)
// as the fixtures use it. Keys made through it are remembered and removed
// again, newest first; the one failure it can make is the one Wine lets a
// program make, HKEY_LOCAL_MACHINE pointed at an empty key, where the
// Services key is not found. Safe to use from several threads.

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

class WindowsRegistry {
  public:
    WindowsRegistry() = default;
    ~WindowsRegistry();
    WindowsRegistry(const WindowsRegistry&) = delete;
    WindowsRegistry& operator=(const WindowsRegistry&) = delete;

    static constexpr const wchar_t* servicesPath = L"SYSTEM\\CurrentControlSet\\Services";
    // Whether two paths name one key, as the registry compares names.
    static bool sameKey(const std::wstring& a, const std::wstring& b);

    // Creates the key under HKEY_LOCAL_MACHINE, and any missing parents;
    // remembers it if it is new. Returns the registry's status.
    LONG createKey(const std::wstring& path);
    // Creates the key if need be and sets a value of exactly these bytes.
    LONG setValue(const std::wstring& path, const std::wstring& valueName, DWORD type, const void* data, DWORD size);
    // Deletes a key without subkeys, remembered or not.
    LONG deleteKey(const std::wstring& path);
    // A subkey of Services whose name holds a NUL, as only ntdll's functions
    // can make it, with a REG_SZ ImagePath of text (with its terminator).
    LONG createServiceWithNulInName(const std::wstring& name, const std::wstring& imagePath);
    // HKEY_LOCAL_MACHINE is an empty key for this process until restored.
    LONG emptyLocalMachine();
    void restoreLocalMachine();
    // Everything above undone: the keys made removed, HKEY_LOCAL_MACHINE the
    // process's own again.
    void removeAll();

  private:
    std::mutex mutex_;
    std::vector<std::wstring> made_; // paths under HKEY_LOCAL_MACHINE, oldest first
    std::vector<HANDLE> nativeKeys_; // keys made through ntdll, open until removed
    HKEY emptyLocalMachine_ = nullptr;
};
