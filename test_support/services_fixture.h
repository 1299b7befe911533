#pragma once

#include "platform/registry_api.h"

#include <string>
#include <vector>

// Service keys under HKLM\SYSTEM\CurrentControlSet\Services for one test,
// removed again when the fixture ends.
class ServicesFixture {
  public:
    ServicesFixture();
    ~ServicesFixture();
    ServicesFixture(const ServicesFixture&) = delete;
    ServicesFixture& operator=(const ServicesFixture&) = delete;

    // Texts are given as bytes of the fixture's code page (Windows-1252 until
    // useCodePage). The stand-in then decodes with that code page; Windows
    // decodes with the process's own, so there this is true only when the
    // process already runs in it (Wine takes it from LANG). Call it before
    // adding anything.
    bool useCodePage(unsigned codePage);
    // The ANSI code page the library decodes with.
    static unsigned ansiCodePage();

    // A service whose ImagePath holds exactly these bytes.
    void addService(const std::string& name, DWORD type, const std::string& imagePathBytes);
    // A REG_SZ ImagePath stored with its terminator.
    void addService(const std::string& name, const std::string& imagePath);
    // A service whose key name holds a NUL, made the way the native registry
    // API can (key-hiding tools do this), with a REG_SZ ImagePath.
    void addServiceWithNulInName(const std::string& nameBytes, const std::string& imagePath);
    // A service key without an ImagePath value.
    void addKey(const std::string& name);
    // A service whose name (UTF-8) the ANSI code page cannot hold, with a
    // REG_SZ ImagePath. Windows makes the real key; the stand-in makes a key
    // enumerated as seenAs, the code-page bytes that Windows' single-byte
    // functions give for that name (its look-alike, or '?').
    void addLookAlikeService(const std::string& nameUtf8, const std::string& seenAs, const std::string& imagePath);
    // A bare service key that the fixture does not track and that any thread
    // may create or delete, as another installer would; 1252 names only.
    static void createUntrackedKey(const std::string& name);
    static void deleteUntrackedKey(const std::string& name);
    // Renames such a key, as RegRenameKey does.
    static void renameUntrackedKey(const std::string& name, const std::string& newName);
    // Makes the Services key fail to open for the rest of the fixture;
    // returns the error code that opening it then gives.
    LONG failServicesOpen();
    // Undoes failServicesOpen.
    void restoreServicesOpen();
    // Handles left open, or -1 where the registry at hand cannot tell.
    long openHandleCount() const;

  private:
    unsigned codePage_ = 1252;
    std::vector<std::wstring> added_; // Windows: the keys to remove, oldest first (the stand-in resets)
    std::vector<void*> nativeKeys_; // open handles of keys made through the native API
};
