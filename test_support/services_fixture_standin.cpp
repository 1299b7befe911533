#include "services_fixture.h"

#include "platform/standin/registry_standin_control.h"
#include "platform/standin/winnls_standin.h"
#include "utf16_text.h"

#include <stdexcept>

namespace {
constexpr char servicesPath[] = "SYSTEM\\CurrentControlSet\\Services";

void check(std::int32_t status)
{
    if (status != 0) {
        throw std::runtime_error("stand-in registry refused a fixture: " + std::to_string(status));
    }
}
} // namespace

// Holds nothing, since the reset removes the keys, but unique_ptr needs the complete type to
// destroy it.
struct ServicesFixture::Registry {};

ServicesFixture::ServicesFixture()
{
    standinReset();
    check(standinCreateKey(servicesPath));
}

ServicesFixture::~ServicesFixture()
{
    standinReset();
}

void ServicesFixture::addServiceWithValueBytes(const std::string& name, DWORD type, const std::string& bytes)
{
    const std::string path = std::string(servicesPath) + "\\" + name;
    check(standinCreateKey(path.c_str()));
    check(standinSetValue(path.c_str(), "ImagePath", type, reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size()));
}

void ServicesFixture::addKey(const std::string& name)
{
    check(standinCreateKey((std::string(servicesPath) + "\\" + name).c_str()));
}

LONG ServicesFixture::failServicesOpen()
{
    standinFailOpen(servicesPath, ERROR_ACCESS_DENIED);
    return ERROR_ACCESS_DENIED;
}

long ServicesFixture::openHandleCount() const
{
    // One key and one event left open count as 2.
    return static_cast<long>(standinOpenHandleCount() + standinOpenEventCount());
}

bool ServicesFixture::useCodePage(unsigned codePage)
{
    check(standinSetAnsiCodePage(codePage));
    return true;
}

unsigned ServicesFixture::ansiCodePage()
{
    return GetACP();
}

void ServicesFixture::createUntrackedKey(const std::string& name)
{
    check(standinCreateKey((std::string(servicesPath) + "\\" + name).c_str()));
}

void ServicesFixture::deleteUntrackedKey(const std::string& name)
{
    check(standinDeleteKey((std::string(servicesPath) + "\\" + name).c_str()));
}

void ServicesFixture::renameUntrackedKey(const std::string& name, const std::string& newName)
{
    check(standinRenameKey((std::string(servicesPath) + "\\" + name).c_str(), newName.c_str()));
}

void ServicesFixture::addServiceWithNulInName(const std::string& name, const std::string& imagePath)
{
    // size() + 1 takes in the terminating NUL, so "ab" is stored as three units, six bytes.
    const std::string value = utf16Bytes(utf16FromUtf8(std::string(imagePath.c_str(), imagePath.size() + 1)));
    // The name goes with its length, because a C string would end at the NUL inside it.
    check(standinCreateKeyWithValueBytes(servicesPath, name.data(), name.size(), "ImagePath", REG_SZ,
                                         reinterpret_cast<const unsigned char*>(value.data()), value.size()));
}

void ServicesFixture::restoreServicesOpen()
{
    standinFailOpen(servicesPath, ERROR_SUCCESS);
}
