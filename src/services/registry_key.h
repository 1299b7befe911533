#pragma once

#include "platform/registry_api.h"

// An open registry key, closed when the object goes out of scope. Opening
// again closes the key held before, so no handle can be lost.
class RegistryKey {
  public:
    RegistryKey() = default;
    ~RegistryKey() { close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens path under HKEY_LOCAL_MACHINE; returns the registry's status.
    LONG openLocalMachine(const WCHAR* path, REGSAM access)
    {
        close();
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, &handle_);
    }

    // The open handle, or null; still owned by this object.
    HKEY get() const { return handle_; }

  private:
    void close()
    {
        if (handle_) {
            RegCloseKey(handle_);
            handle_ = nullptr;
        }
    }

    HKEY handle_ = nullptr;
};
