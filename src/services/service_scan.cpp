#include "services/service_scan.h"
#include "platform/ansi_text.h"
#include "platform/registry_types.h"
#include "services/registry_key.h"
#include "services/scan_observer.h"
#include "services/service_records.h"
#include "services/subkey_change_watch.h"
#include "services/unit_buffer.h"
#include "services/wide_literal.h"

#include <cstring>

namespace {

constexpr auto servicesKeyPath = wideLiteral("SYSTEM\\CurrentControlSet\\Services");
constexpr auto imagePathValueName = wideLiteral("ImagePath");
// 255 characters is the registry's limit for a key name: every name fits.
constexpr DWORD nameCapacity = 256;
// The longest command line Windows starts; a longer ImagePath text cannot be
// a program the service manager runs, and is left out as unreadable.
constexpr std::size_t maxImagePathUnits = 32767;
// Most ImagePaths fit here; a longer one is read again into the heap.
constexpr std::size_t stackImagePathUnits = 512;
// A value that grows between the query for its size and the read is asked
// for again, this many times in all.
constexpr int queryAttempts = 4;
// A walk that saw subkeys come or go is repeated while changes keep coming:
// at least this many walks, and for at most this long in all.
constexpr int minimumWalks = 5;
// GetTickCount rather than GetTickCount64, which Windows XP lacks: its
// unsigned difference is right across the 49.7-day wrap.
constexpr DWORD walkTimeLimitMs = 1000;
constexpr std::size_t maxPrefixes = 8;
constexpr std::size_t servicesPathLength = sizeof servicesKeyPath.text / sizeof(WCHAR) - 1;

enum class ServiceRead { openKey, queryImagePath };

// Whether a matched service whose open or query failed with status is simply
// not there, or not ours to read, and so left out: its key or value was not
// found or was deleted meanwhile (the change watch then repeats the walk), or
// its key may not be opened. Any other failure (no memory, a corrupt hive, a
// failed read, a bad handle) says nothing of whether the service is there:
// leaving it out would report a short set, so the scan fails instead.
bool leavesServiceOut(ServiceRead read, LONG status)
{
    switch (status) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_KEY_DELETED:
        return true;
    case ERROR_ACCESS_DENIED:
        // A key opened for querying that may then not be queried is not a
        // service we were refused, but a failed read.
        return read == ServiceRead::openKey;
    default:
        return false;
    }
}

std::size_t unitsBeforeNul(const std::uint16_t* units, std::size_t count)
{
    std::size_t length = 0;
    while (length < count && units[length] != 0) {
        ++length;
    }
    return length;
}

using ImagePathBuffer = UnitBuffer<stackImagePathUnits>;

// The ImagePath as the record keeps it: the key's own UTF-16 for text types
// (REG_MULTI_SZ: its first string), up to the first NUL and never past the
// bytes read; any other type's bytes up to the first NUL, decoded from the
// ANSI code page. Returns its length in text's units.
std::size_t imagePathText(DWORD type, ImagePathBuffer& data, std::size_t bytesRead, ImagePathBuffer& decoded,
                          const std::uint16_t*& text)
{
    if (isRegistryStringType(type)) {
        text = data.data();
        return unitsBeforeNul(data.data(), bytesRead / sizeof(std::uint16_t));
    }
    const auto* bytes = reinterpret_cast<const char*>(data.data());
    const void* nul = std::memchr(bytes, '\0', bytesRead);
    const std::size_t byteCount = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : bytesRead;
    if (!decoded.reserve(byteCount)) {
        return static_cast<std::size_t>(-1);
    }
    text = decoded.data();
    return ansiToUtf16(bytes, byteCount, decoded.data());
}

// Reads the service's ImagePath whole: into the stack buffer, and if it is
// larger, into the heap at the size the registry reports, whatever it is (the
// text used ends at the first NUL, which may lie early in a large value).
SubkeyDecision queryImagePath(HKEY serviceKey, ImagePathBuffer& data, DWORD& type, DWORD& size, LONG& status)
{
    for (int attempt = 0; attempt < queryAttempts; ++attempt) {
        size = static_cast<DWORD>(data.capacity() * sizeof(std::uint16_t));
        // The type is reported, not asked for: every type is taken, text
        // unexpanded.
        type = REG_NONE;
        status = RegQueryValueExW(serviceKey, imagePathValueName.text, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &size);
        if (status == ERROR_SUCCESS) {
            return SubkeyDecision::collected;
        }
        if (status != ERROR_MORE_DATA) {
            return leavesServiceOut(ServiceRead::queryImagePath, status) ? SubkeyDecision::imagePathMissing
                                                                         : SubkeyDecision::readFailed;
        }
        // Rounded up to whole units, with one to spare should the value grow.
        if (!data.reserve(size / sizeof(std::uint16_t) + 2)) {
            status = ERROR_NOT_ENOUGH_MEMORY;
            return SubkeyDecision::outOfMemory;
        }
    }
    // Still growing at every read: whether it is ours cannot be told.
    status = ERROR_RETRY;
    return SubkeyDecision::readFailed;
}

void tell(const ScanObserver* observer, const SubkeyReport& report)
{
    if (observer) {
        observer->subkeyDecided(report, observer->context);
    }
}

// Opens the service, reads its ImagePath and appends the record to group;
// the decision says what became of it.
SubkeyDecision collectService(const WCHAR* name, std::size_t nameLength, ImagePathBuffer& data,
                              ImagePathBuffer& decoded, ServiceList& group, SubkeyReport& report)
{
    WCHAR keyPath[servicesPathLength + 1 + nameCapacity];
    std::memcpy(keyPath, servicesKeyPath.text, servicesPathLength * sizeof(WCHAR));
    keyPath[servicesPathLength] = '\\';
    std::memcpy(keyPath + servicesPathLength + 1, name, nameLength * sizeof(WCHAR));
    keyPath[servicesPathLength + 1 + nameLength] = 0;

    RegistryKey serviceKey;
    report.status = serviceKey.openLocalMachine(keyPath, KEY_QUERY_VALUE);
    if (report.status != ERROR_SUCCESS) {
        return leavesServiceOut(ServiceRead::openKey, report.status) ? SubkeyDecision::keyNotOpened
                                                                     : SubkeyDecision::readFailed;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG status = ERROR_SUCCESS;
    const SubkeyDecision read = queryImagePath(serviceKey.get(), data, type, size, status);
    report.status = status;
    report.valueType = type;
    report.valueSize = size;
    if (read != SubkeyDecision::collected) {
        return read;
    }
    // Never trust the size: it is at most what the buffer holds.
    const std::size_t bytesRead =
        size < data.capacity() * sizeof(std::uint16_t) ? size : data.capacity() * sizeof(std::uint16_t);
    report.valueBytes = reinterpret_cast<const unsigned char*>(data.data());
    report.valueBytesRead = bytesRead;
    const std::uint16_t* text = nullptr;
    const std::size_t textLength = imagePathText(type, data, bytesRead, decoded, text);
    if (textLength == static_cast<std::size_t>(-1)) {
        report.status = ERROR_NOT_ENOUGH_MEMORY;
        return SubkeyDecision::outOfMemory;
    }
    if (textLength > maxImagePathUnits) {
        return SubkeyDecision::imagePathTooLong;
    }
    report.imagePath = text;
    report.imagePathLength = textLength;
    if (appendServiceRecord(group, reinterpret_cast<const std::uint16_t*>(name), nameLength, text, textLength) == 0) {
        report.status = ERROR_NOT_ENOUGH_MEMORY;
        return SubkeyDecision::outOfMemory;
    }
    return SubkeyDecision::collected;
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

// Whether the name starts with the ASCII prefix, unit for unit.
bool startsWith(const WCHAR* name, std::size_t nameLength, const char* prefix, std::size_t prefixLength)
{
    if (nameLength < prefixLength) {
        return false;
    }
    for (std::size_t i = 0; i < prefixLength; ++i) {
        if (name[i] != static_cast<WCHAR>(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The group a subkey name belongs to, or prefixCount for none.
std::size_t groupOf(const WCHAR* name, std::size_t nameLength, const char* const* prefixes,
                    const std::size_t* prefixLengths, std::size_t prefixCount)
{
    for (std::size_t group = 0; group < prefixCount; ++group) {
        if (startsWith(name, nameLength, prefixes[group], prefixLengths[group])) {
            return group;
        }
    }
    return prefixCount;
}

// One walk, by index, sorting matched services into their groups. Returns 0,
// or the error that makes the walk's set incomplete: an enumeration error,
// a matched service that failed to be read, or no memory for the walk.
LONG walkServices(HKEY servicesKey, const char* const* prefixes, const std::size_t* prefixLengths,
                  std::size_t prefixCount, PrefixGroups& groups, const ScanObserver* observer)
{
    // Kept across services, so that one grown to the heap serves the next.
    ImagePathBuffer data;
    ImagePathBuffer decoded;
    for (DWORD index = 0;; ++index) {
        WCHAR name[nameCapacity];
        DWORD nameLength = nameCapacity;
        const LONG enumStatus =
            RegEnumKeyExW(servicesKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        SubkeyReport report{};
        report.index = index;
        report.decision = SubkeyDecision::notMatched;
        report.group = prefixCount;
        report.status = enumStatus;
        if (enumStatus == ERROR_NO_MORE_ITEMS) {
            return ERROR_SUCCESS;
        }
        if (enumStatus == ERROR_MORE_DATA || (enumStatus == ERROR_SUCCESS && nameLength >= nameCapacity)) {
            // Longer than the registry lets a name be: not a service the
            // service manager knows, and the services after it still count.
            report.decision = SubkeyDecision::nameTooLong;
            tell(observer, report);
            continue;
        }
        if (enumStatus != ERROR_SUCCESS) {
            // Whatever lies from here on is unknown: the set would be short.
            report.decision = SubkeyDecision::enumerationFailed;
            tell(observer, report);
            return enumStatus;
        }
        report.name = reinterpret_cast<const std::uint16_t*>(name);
        report.nameLength = nameLength;
        // A name with a NUL inside (the native API can make one) would be cut
        // at the NUL and read as another key; by this API it cannot be opened.
        if (unitsBeforeNul(report.name, nameLength) != nameLength) {
            report.decision = SubkeyDecision::nameHasNul;
            tell(observer, report);
            continue;
        }
        report.group = groupOf(name, nameLength, prefixes, prefixLengths, prefixCount);
        if (report.group == prefixCount) {
            tell(observer, report);
            continue;
        }
        report.decision = collectService(name, nameLength, data, decoded, groups.lists[report.group], report);
        tell(observer, report);
        if (report.decision == SubkeyDecision::outOfMemory) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        if (report.decision == SubkeyDecision::readFailed) {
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
    const LONG openStatus = servicesKey.openLocalMachine(servicesKeyPath.text, KEY_READ);
    if (openStatus != ERROR_SUCCESS) {
        return static_cast<int>(openStatus);
    }
    const DWORD start = GetTickCount();
    for (int attempt = 0;; ++attempt) {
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
        if (attempt + 1 >= minimumWalks && static_cast<DWORD>(GetTickCount() - start) >= walkTimeLimitMs) {
            return ERROR_RETRY;
        }
    }
}
