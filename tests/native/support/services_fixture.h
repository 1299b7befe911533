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

    // A service whose ImagePath holds exactly these bytes.
    void addService(const std::string& name, DWORD type, const std::string& imagePathBytes);
    // A REG_SZ ImagePath stored with its terminator.
    void addService(const std::string& name, const std::string& imagePath);
    // A service key without an ImagePath value.
    void addKey(const std::string& name);
    // Makes the Services key fail to open for the rest of the fixture;
    // returns the error code that opening it then gives.
    LONG failServicesOpen();
    // Handles left open, or -1 where the registry at hand cannot tell.
    long openHandleCount() const;

  private:
    std::vector<std::string> added_;
};
