#include "services/registry_key.h"
#include "services/service_records.h"

#include <cstring>

namespace {

constexpr char servicesKeyPath[] = "SYSTEM\\CurrentControlSet\\Services";
constexpr char imagePathValueName[] = "ImagePath";
// Names and values are read into buffers of 127 characters and a terminator;
// anything longer does not fit and is not taken.
constexpr DWORD nameCapacity = 128;
constexpr DWORD imagePathCapacity = 128;
constexpr std::size_t servicesPathLength = sizeof servicesKeyPath - 1;

// Reads the service's ImagePath as terminated text. Returns false when the
// key or value cannot be read, or the text would not fit in 127 characters.
bool readImagePath(const char* serviceName, std::size_t nameLength, char (&imagePath)[imagePathCapacity])
{
    char keyPath[servicesPathLength + 1 + nameCapacity];
    std::memcpy(keyPath, servicesKeyPath, servicesPathLength);
    keyPath[servicesPathLength] = '\\';
    std::memcpy(keyPath + servicesPathLength + 1, serviceName, nameLength);
    keyPath[servicesPathLength + 1 + nameLength] = '\0';

    RegistryKey serviceKey;
    if (serviceKey.openLocalMachine(keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS) {
        return false;
    }
    BYTE data[imagePathCapacity];
    DWORD type = REG_SZ;
    DWORD size = imagePathCapacity;
    if (RegQueryValueExA(serviceKey.handle, imagePathValueName, nullptr, &type, data, &size) != ERROR_SUCCESS) {
        return false;
    }
    // The value need not be terminated: look only at the bytes reported read.
    const std::size_t readSize = size < imagePathCapacity ? size : imagePathCapacity;
    const void* terminator = std::memchr(data, '\0', readSize);
    const std::size_t textLength =
        terminator ? static_cast<std::size_t>(static_cast<const BYTE*>(terminator) - data) : readSize;
    if (textLength >= imagePathCapacity) {
        return false;
    }
    std::memcpy(imagePath, data, textLength);
    imagePath[textLength] = '\0';
    return true;
}

} // namespace

int collectServices(const char* prefix, ServiceList& list)
{
    const std::size_t prefixLength = std::strlen(prefix);
    RegistryKey servicesKey;
    const LONG openStatus = servicesKey.openLocalMachine(servicesKeyPath, KEY_READ);
    if (openStatus != ERROR_SUCCESS) {
        return static_cast<int>(openStatus);
    }
    for (DWORD index = 0;; ++index) {
        char name[nameCapacity];
        DWORD nameLength = nameCapacity;
        const LONG enumStatus =
            RegEnumKeyExA(servicesKey.handle, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (enumStatus == ERROR_MORE_DATA) {
            // Some other service's over-long name: it cannot be ours, and the
            // services after it still count.
            continue;
        }
        if (enumStatus != ERROR_SUCCESS) {
            break;
        }
        if (nameLength >= nameCapacity || nameLength < prefixLength || std::memcmp(name, prefix, prefixLength) != 0) {
            continue;
        }
        name[nameLength] = '\0';
        char imagePath[imagePathCapacity];
        if (readImagePath(name, nameLength, imagePath)) {
            appendServiceRecord(list, name, imagePath);
        }
    }
    return 0;
}
