#include "services_fixture.h"

#include "utf16_text.h"
#include "windows_registry.h"

#include <stdexcept>
#include <string>

// Fixtures go into the machine's real registry (a scratch Wine prefix in our
// runs), so each test removes exactly the keys it added.
namespace {

std::wstring wide(const std::string& utf8)
{
    const std::u16string units = utf16FromUtf8(utf8);
    return std::wstring(units.begin(), units.end());
}

std::wstring servicePath(const std::string& name)
{
    return std::wstring(WindowsRegistry::servicesPath) + L"\\" + wide(name);
}

void check(LONG status, const char* what)
{
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
    }
}

// Keys that no fixture tracks, made and removed by any thread.
WindowsRegistry& untracked()
{
    static WindowsRegistry registry;
    return registry;
}

} // namespace

struct ServicesFixture::Registry {
    WindowsRegistry keys;
};

ServicesFixture::ServicesFixture() : registry_(std::make_unique<Registry>()) {}

ServicesFixture::~ServicesFixture() = default;

void ServicesFixture::addServiceWithValueBytes(const std::string& name, DWORD type, const std::string& bytes)
{
    check(
        registry_->keys.setValue(servicePath(name), L"ImagePath", type, bytes.data(), static_cast<DWORD>(bytes.size())),
        "RegSetValueExW");
}

void ServicesFixture::addKey(const std::string& name)
{
    check(registry_->keys.createKey(servicePath(name)), "RegCreateKeyExW");
}

void ServicesFixture::addServiceWithNulInName(const std::string& name, const std::string& imagePath)
{
    check(registry_->keys.createServiceWithNulInName(wide(name), wide(imagePath)), "NtCreateKey");
}

LONG ServicesFixture::failServicesOpen()
{
    // This process's HKEY_LOCAL_MACHINE is an empty key: the Services key is
    // then not found, as on a machine whose registry cannot be read.
    check(registry_->keys.emptyLocalMachine(), "RegOverridePredefKey");
    return ERROR_FILE_NOT_FOUND;
}

void ServicesFixture::restoreServicesOpen()
{
    registry_->keys.restoreLocalMachine();
}

long ServicesFixture::openHandleCount() const
{
    return -1;
}

bool ServicesFixture::useCodePage(unsigned codePage)
{
    return GetACP() == codePage;
}

unsigned ServicesFixture::ansiCodePage()
{
    return GetACP();
}

void ServicesFixture::createUntrackedKey(const std::string& name)
{
    check(untracked().createKey(servicePath(name)), "RegCreateKeyExW");
}

void ServicesFixture::deleteUntrackedKey(const std::string& name)
{
    check(untracked().deleteKey(servicePath(name)), "RegDeleteKeyW");
}

void ServicesFixture::renameUntrackedKey(const std::string& name, const std::string& newName)
{
    HKEY services = nullptr;
    check(RegOpenKeyExW(HKEY_LOCAL_MACHINE, WindowsRegistry::servicesPath, 0, KEY_ALL_ACCESS, &services),
          "RegOpenKeyExW");
    const LONG status = RegRenameKey(services, wide(name).c_str(), wide(newName).c_str());
    RegCloseKey(services);
    check(status, "RegRenameKey");
}
