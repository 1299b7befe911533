#pragma once

#include "platform/registry_api.h"

#include <memory>
#include <string>

// Service keys under HKLM\SYSTEM\CurrentControlSet\Services for one test,
// removed again when the fixture ends. Names and text values are given as
// UTF-8 and stored as the registry's own UTF-16.
class ServicesFixture {
  public:
    ServicesFixture();
    ~ServicesFixture();
    ServicesFixture(const ServicesFixture&) = delete;
    ServicesFixture& operator=(const ServicesFixture&) = delete;

    // The ANSI code page that values which are not text are decoded with.
    // The stand-in takes it; Windows decodes with the process's own, so
    // there this is true only when the process already runs in it (Wine takes
    // it from LANG). Call it before adding anything.
    bool useCodePage(unsigned codePage);
    // The ANSI code page the library decodes with.
    static unsigned ansiCodePage();

    // A service whose ImagePath is of this type: for a text type the UTF-8
    // text as UTF-16, exactly (no terminator is added); for any other type
    // exactly these bytes.
    void addService(const std::string& name, DWORD type, const std::string& imagePath);
    // A REG_SZ ImagePath stored with its terminator.
    void addService(const std::string& name, const std::string& imagePath);
    // A service whose ImagePath holds exactly these bytes, whatever its type.
    void addServiceWithValueBytes(const std::string& name, DWORD type, const std::string& bytes);
    // A service whose key name holds a NUL, made the way the native registry
    // API can (key-hiding tools do this), with a REG_SZ ImagePath.
    void addServiceWithNulInName(const std::string& name, const std::string& imagePath);
    // A service key without an ImagePath value.
    void addKey(const std::string& name);
    // A bare service key that the fixture does not track and that any thread
    // may create or delete, as another installer would.
    static void createUntrackedKey(const std::string& name);
    static void deleteUntrackedKey(const std::string& name);
    // Renames such a key, as RegRenameKey does.
    static void renameUntrackedKey(const std::string& name, const std::string& newName);
    // Makes the Services key fail to open for the rest of the fixture;
    // returns the error code that opening it then gives.
    LONG failServicesOpen();
    // Undoes failServicesOpen.
    void restoreServicesOpen();
    // Registry keys and events left open, or -1 where the registry at hand
    // cannot tell.
    long openHandleCount() const;

  private:
    // Windows: the keys this fixture made, to remove (the stand-in resets).
    struct Registry;
    std::unique_ptr<Registry> registry_;
};
