#include "services_fixture.h"

#include "stored_text_types.h"
#include "utf16_text.h"

// What both registries share: a value is stored the way Windows stores its
// type, and then as bytes.

void ServicesFixture::addService(const std::string& name, DWORD type, const std::string& imagePath)
{
    addServiceWithValueBytes(name, type, storedAsUtf16(type) ? utf16Bytes(utf16FromUtf8(imagePath)) : imagePath);
}

void ServicesFixture::addService(const std::string& name, const std::string& imagePath)
{
    addService(name, REG_SZ, std::string(imagePath.c_str(), imagePath.size() + 1));
}
