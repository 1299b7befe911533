#pragma once

#include "platform/registry_api.h"

// An open registry key, closed when the object goes out of scope.
class RegistryKey {
  public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (handle) {
            RegCloseKey(handle);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens path under HKEY_LOCAL_MACHINE; returns the registry's status.
    LONG openLocalMachine(const char* path, REGSAM access)
    {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &handle);
    }

    HKEY handle = nullptr;
};
