#include "platform/ansi_text.h"
#include "platform/name_case.h"
#include "services/registry_key.h"
#include "services/scan_observer.h"
#include "services/seen_names.h"
#include "services/service_records.h"
#include "services/service_scan.h"
#include "services/subkey_change_watch.h"

#include <cstring>

namespace {

constexpr char servicesKeyPath[] = "SYSTEM\\CurrentControlSet\\Services";
constexpr char imagePathValueName[] = "ImagePath";
// Names and values are read into buffers of 127 bytes and a terminator;
// anything longer does not fit and is not taken.
constexpr DWORD nameCapacity = 128;
constexpr DWORD imagePathCapacity = 128;
constexpr std::size_t servicesPathLength = sizeof servicesKeyPath - 1;
// A walk that saw subkeys come or go is repeated, this many times in all;
// a key that changes under every one of them cannot be read whole.
constexpr int walkAttempts = 5;
constexpr std::size_t maxPrefixes = 8;

// Errors that say the machine, not this service, is short of something: the
// service may be perfectly readable, so leaving it out would report a wrong set.
bool isResourceError(LONG status)
{
    return status == ERROR_NOT_ENOUGH_MEMORY || status == ERROR_OUTOFMEMORY || status == ERROR_NO_SYSTEM_RESOURCES ||
           status == ERROR_NOT_ENOUGH_QUOTA;
}

bool isAscii(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Whether a matched name is a key's own name, met for the first time in this
// walk. The single-byte functions give a character the code page lacks as its
// look-alike or as the default character, and opening that name opens another
// key, or a subkey when the look-alike is a backslash. No key name holds a
// backslash, and no two subkeys share a name as the registry compares names.
SubkeyDecision identityOf(const char* name, std::size_t nameLength, SeenNames& seen)
{
    std::uint16_t upper[nameCapacity];
    std::size_t length = 0;
    if (isAscii(name, nameLength)) {
        // Every ANSI code page holds ASCII as itself, and the case table maps
        // only a-z among it: the usual name needs neither system call.
        for (; length < nameLength; ++length) {
            const auto unit = static_cast<std::uint16_t>(static_cast<unsigned char>(name[length]));
            upper[length] = unit >= 'a' && unit <= 'z' ? static_cast<std::uint16_t>(unit - 'a' + 'A') : unit;
        }
    } else {
        std::uint16_t decoded[nameCapacity];
        const int units = ansiToUtf16(name, nameLength, decoded, nameCapacity);
        if (units < 0) {
            // Left to the caller's decoding, which reports it.
            return SubkeyDecision::collected;
        }
        length = static_cast<std::size_t>(units);
        if (!upperCaseAsRegistry(decoded, length, upper)) {
            return SubkeyDecision::collected;
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (upper[i] == '\\') {
            return SubkeyDecision::nameHasBackslash;
        }
    }
    switch (seen.note(upper, length)) {
    case SeenNames::Outcome::first:
        return SubkeyDecision::collected;
    case SeenNames::Outcome::seenBefore:
        return SubkeyDecision::duplicateName;
    case SeenNames::Outcome::outOfMemory:
        break;
    }
    return SubkeyDecision::outOfMemory;
}

// Reads the service's ImagePath as terminated text into imagePath; says why
// not when the key or value cannot be read or the text would not fit in 127
// characters.
SubkeyDecision readImagePath(const char* serviceName, std::size_t nameLength, char (&imagePath)[imagePathCapacity],
                             SubkeyReport& report)
{
    char keyPath[servicesPathLength + 1 + nameCapacity];
    std::memcpy(keyPath, servicesKeyPath, servicesPathLength);
    keyPath[servicesPathLength] = '\\';
    std::memcpy(keyPath + servicesPathLength + 1, serviceName, nameLength);
    keyPath[servicesPathLength + 1 + nameLength] = '\0';

    RegistryKey serviceKey;
    report.status = serviceKey.openLocalMachine(keyPath, KEY_QUERY_VALUE);
    if (report.status != ERROR_SUCCESS) {
        return SubkeyDecision::keyNotOpened;
    }
    BYTE data[imagePathCapacity];
    // The type is reported, not asked for: REG_SZ and REG_EXPAND_SZ (and any
    // other type) are all taken as text, unexpanded.
    DWORD type = REG_SZ;
    DWORD size = imagePathCapacity;
    report.status = RegQueryValueExA(serviceKey.get(), imagePathValueName, nullptr, &type, data, &size);
    report.valueType = type;
    report.valueSize = size;
    if (report.status == ERROR_MORE_DATA) {
        return SubkeyDecision::imagePathTooLong;
    }
    if (report.status != ERROR_SUCCESS) {
        return report.status == ERROR_FILE_NOT_FOUND ? SubkeyDecision::imagePathMissing
                                                     : SubkeyDecision::imagePathUnreadable;
    }
    // The value need not be terminated: look only at the bytes reported read.
    const std::size_t readSize = size < imagePathCapacity ? size : imagePathCapacity;
    const void* terminator = std::memchr(data, '\0', readSize);
    const std::size_t textLength =
        terminator ? static_cast<std::size_t>(static_cast<const BYTE*>(terminator) - data) : readSize;
    if (textLength >= imagePathCapacity) {
        return SubkeyDecision::imagePathTooLong;
    }
    std::memcpy(imagePath, data, textLength);
    imagePath[textLength] = '\0';
    return SubkeyDecision::collected;
}

void tell(const ScanObserver* observer, const SubkeyReport& report)
{
    if (observer) {
        observer->subkeyDecided(report, observer->context);
    }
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

// One walk, by index, sorting matched services into their groups. Returns 0,
// or the error that makes the walk's set incomplete: an enumeration error,
// a resource error on a matched service, or no memory for the walk.
LONG walkServices(HKEY servicesKey, const char* const* prefixes, const std::size_t* prefixLengths,
                  std::size_t prefixCount, PrefixGroups& groups, const ScanObserver* observer)
{
    SeenNames seen;
    for (DWORD index = 0;; ++index) {
        char name[nameCapacity];
        DWORD nameLength = nameCapacity;
        const LONG enumStatus =
            RegEnumKeyExA(servicesKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        SubkeyReport report{index, name, 0, SubkeyDecision::notMatched, prefixCount, enumStatus, 0, 0};
        if (enumStatus == ERROR_MORE_DATA) {
            // Some other service's over-long name: it cannot be ours, and the
            // services after it still count.
            report.name = nullptr;
            report.decision = SubkeyDecision::nameTooLong;
            tell(observer, report);
            continue;
        }
        if (enumStatus == ERROR_NO_MORE_ITEMS) {
            return ERROR_SUCCESS;
        }
        if (enumStatus != ERROR_SUCCESS) {
            // Whatever lies from here on is unknown: the set would be short.
            report.name = nullptr;
            report.decision = SubkeyDecision::enumerationFailed;
            tell(observer, report);
            return enumStatus;
        }
        report.nameLength = nameLength < nameCapacity ? nameLength : nameCapacity;
        // A name with a NUL inside (the native API can make one) would be cut
        // at the NUL and read as another key; by this API it cannot be opened.
        if (nameLength >= nameCapacity || std::memchr(name, '\0', nameLength) != nullptr) {
            report.decision = nameLength >= nameCapacity ? SubkeyDecision::nameTooLong : SubkeyDecision::nameHasNul;
            tell(observer, report);
            continue;
        }
        report.group = groupOf(name, nameLength, prefixes, prefixLengths, prefixCount);
        if (report.group == prefixCount) {
            tell(observer, report);
            continue;
        }
        report.decision = identityOf(name, nameLength, seen);
        if (report.decision == SubkeyDecision::outOfMemory) {
            tell(observer, report);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        if (report.decision != SubkeyDecision::collected) {
            tell(observer, report);
            continue;
        }
        name[nameLength] = '\0';
        char imagePath[imagePathCapacity];
        report.decision = readImagePath(name, nameLength, imagePath, report);
        if (report.decision == SubkeyDecision::collected &&
            appendServiceRecord(groups.lists[report.group], name, imagePath) == 0) {
            report.decision = SubkeyDecision::outOfMemory;
            report.status = ERROR_NOT_ENOUGH_MEMORY;
        }
        tell(observer, report);
        if (report.decision == SubkeyDecision::outOfMemory) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        if ((report.decision == SubkeyDecision::keyNotOpened ||
             report.decision == SubkeyDecision::imagePathUnreadable) &&
            isResourceError(report.status)) {
            return report.status;
        }
    }
}

} // namespace

int collectServices(const char* const* prefixes, std::size_t prefixCount, ServiceList& list,
                    const ScanObserver* observer)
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
        if (observer) {
            observer->walkStarted(attempt, observer->context);
        }
        PrefixGroups groups;
        const LONG walkStatus = walkServices(servicesKey.get(), prefixes, prefixLengths, prefixCount, groups, observer);
        if (walkStatus != ERROR_SUCCESS) {
            return static_cast<int>(walkStatus);
        }
        if (!watch.changed()) {
            for (std::size_t group = 0; group < prefixCount; ++group) {
                spliceServiceList(list, groups.lists[group]);
            }
            return 0;
        }
    }
    return ERROR_RETRY;
}
