#include "services/registry_key.h"
#include "services/service_records.h"
#include "services/subkey_change_watch.h"

#include <cstring>

namespace {

constexpr char servicesKeyPath[] = "SYSTEM\\CurrentControlSet\\Services";
constexpr char imagePathValueName[] = "ImagePath";
// Names and values are read into buffers of 127 characters and a terminator;
// anything longer does not fit and is not taken.
constexpr DWORD nameCapacity = 128;
constexpr DWORD imagePathCapacity = 128;
constexpr std::size_t servicesPathLength = sizeof servicesKeyPath - 1;
// A walk that saw subkeys come or go is repeated, this many times in all;
// a key that changes under every one of them cannot be read whole.
constexpr int walkAttempts = 5;
constexpr std::size_t maxPrefixes = 8;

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
    // The type is reported, not asked for: REG_SZ and REG_EXPAND_SZ (and any
    // other type) are all taken as text, unexpanded.
    DWORD type = REG_SZ;
    DWORD size = imagePathCapacity;
    if (RegQueryValueExA(serviceKey.get(), imagePathValueName, nullptr, &type, data, &size) != ERROR_SUCCESS) {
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

// One list per prefix, released unless handed on.
struct PrefixGroups {
    PrefixGroups() = default;
    ~PrefixGroups()
    {
        for (ServiceList& group : lists) {
            releaseServiceList(group);
        }
    }
    PrefixGroups(const PrefixGroups&) = delete;
    PrefixGroups& operator=(const PrefixGroups&) = delete;

    ServiceList lists[maxPrefixes]{};
};

// The group a subkey name belongs to, or prefixCount for none.
std::size_t groupOf(const char* name, std::size_t nameLength, const char* const* prefixes,
                    const std::size_t* prefixLengths, std::size_t prefixCount)
{
    for (std::size_t group = 0; group < prefixCount; ++group) {
        if (nameLength >= prefixLengths[group] && std::memcmp(name, prefixes[group], prefixLengths[group]) == 0) {
            return group;
        }
    }
    return prefixCount;
}

void walkServices(HKEY servicesKey, const char* const* prefixes, const std::size_t* prefixLengths,
                  std::size_t prefixCount, PrefixGroups& groups)
{
    for (DWORD index = 0;; ++index) {
        char name[nameCapacity];
        DWORD nameLength = nameCapacity;
        const LONG enumStatus =
            RegEnumKeyExA(servicesKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (enumStatus == ERROR_MORE_DATA) {
            // Some other service's over-long name: it cannot be ours, and the
            // services after it still count.
            continue;
        }
        if (enumStatus != ERROR_SUCCESS) {
            break;
        }
        // A name with a NUL inside (the native API can make one) would be cut
        // at the NUL and read as another key; by this API it cannot be opened.
        if (nameLength >= nameCapacity || std::memchr(name, '\0', nameLength) != nullptr) {
            continue;
        }
        const std::size_t group = groupOf(name, nameLength, prefixes, prefixLengths, prefixCount);
        if (group == prefixCount) {
            continue;
        }
        name[nameLength] = '\0';
        char imagePath[imagePathCapacity];
        if (readImagePath(name, nameLength, imagePath)) {
            // A record that memory cannot be had for is left out, like any
            // service that cannot be read; the walk goes on.
            appendServiceRecord(groups.lists[group], name, imagePath);
        }
    }
}

} // namespace

int collectServices(const char* const* prefixes, std::size_t prefixCount, ServiceList& list)
{
    if (prefixCount > maxPrefixes) {
        return ERROR_INVALID_PARAMETER;
    }
    std::size_t prefixLengths[maxPrefixes];
    for (std::size_t group = 0; group < prefixCount; ++group) {
        prefixLengths[group] = std::strlen(prefixes[group]);
    }
    // Declared first so that the key, which the watch is armed on, closes first.
    SubkeyChangeWatch watch;
    RegistryKey servicesKey;
    const LONG openStatus = servicesKey.openLocalMachine(servicesKeyPath, KEY_READ);
    if (openStatus != ERROR_SUCCESS) {
        return static_cast<int>(openStatus);
    }
    for (int attempt = 0; attempt < walkAttempts; ++attempt) {
        const LONG watchStatus = watch.arm(servicesKey.get());
        if (watchStatus != ERROR_SUCCESS) {
            return static_cast<int>(watchStatus);
        }
        PrefixGroups groups;
        walkServices(servicesKey.get(), prefixes, prefixLengths, prefixCount, groups);
        if (!watch.changed()) {
            for (std::size_t group = 0; group < prefixCount; ++group) {
                spliceServiceList(list, groups.lists[group]);
            }
            return 0;
        }
    }
    return ERROR_RETRY;
}
