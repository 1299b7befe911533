#include "services/service_walk.h"

#include "home/service_prefixes.h"
#include "services/image_path_read.h"
#include "services/read_failure.h"
#include "services/registry_key.h"
#include "services/scan_observer.h"
#include "services/services_key_path.h"
#include "services/units_before_nul.h"

#include <cstring>

namespace {

// 255 characters is the registry's limit for a key name: every name fits.
constexpr DWORD nameCapacity = 256;

// The walk hands a record's failure on as its own status.
static_assert(recordOutOfMemory == ERROR_NOT_ENOUGH_MEMORY, "statuses are Windows system error codes");

// What became of one matched service, and the read behind it.
struct ServiceOutcome {
    SubkeyDecision decision;
    LONG status;
    ImagePathRead read;
};

// Opens the matched service, reads its ImagePath and appends the record to group.
ServiceOutcome readAndAppendService(const WCHAR* name, std::size_t nameLength, ImagePathBuffer& data,
                                    ImagePathBuffer& decoded, ServiceList& group)
{
    WCHAR keyPath[servicesPathLength + 1 + nameCapacity];
    std::memcpy(keyPath, servicesKeyPath.text, servicesPathLength * sizeof(WCHAR));
    keyPath[servicesPathLength] = '\\';
    std::memcpy(keyPath + servicesPathLength + 1, name, nameLength * sizeof(WCHAR));
    keyPath[servicesPathLength + 1 + nameLength] = 0;

    ServiceOutcome outcome{};
    RegistryKey serviceKey;
    outcome.status = serviceKey.openLocalMachine(keyPath, KEY_QUERY_VALUE);
    if (outcome.status != ERROR_SUCCESS) {
        outcome.decision = leavesServiceOut(ServiceRead::openKey, outcome.status) ? SubkeyDecision::keyNotOpened
                                                                                  : SubkeyDecision::readFailed;
        return outcome;
    }
    outcome.read = readImagePath(serviceKey.get(), data, decoded);
    outcome.decision = outcome.read.decision;
    outcome.status = outcome.read.status;
    if (outcome.decision != SubkeyDecision::collected) {
        return outcome;
    }
    if (appendServiceRecord(group, reinterpret_cast<const std::uint16_t*>(name), nameLength, outcome.read.text,
                            outcome.read.textLength) == 0) {
        outcome.decision = SubkeyDecision::outOfMemory;
        outcome.status = recordOutOfMemory;
    }
    return outcome;
}

// The group a subkey name belongs to, or prefixes.count for none.
std::size_t groupOf(const WCHAR* name, std::size_t nameLength, const ScanPrefixes& prefixes)
{
    for (std::size_t group = 0; group < prefixes.count; ++group) {
        if (startsWithPrefix(reinterpret_cast<const std::uint16_t*>(name), nameLength, prefixes.names[group],
                             prefixes.lengths[group])) {
            return group;
        }
    }
    return prefixes.count;
}

void tell(const ScanObserver* observer, const SubkeyReport& report)
{
    if (observer) {
        observer->subkeyDecided(report, observer->context);
    }
}

SubkeyReport reportOf(const ServiceOutcome& outcome, SubkeyReport report)
{
    report.decision = outcome.decision;
    report.status = outcome.status;
    report.valueType = outcome.read.type;
    report.valueSize = outcome.read.size;
    report.valueBytes = outcome.read.bytes;
    report.valueBytesRead = outcome.read.bytesRead;
    report.imagePath = outcome.read.text;
    report.imagePathLength = outcome.read.textLength;
    return report;
}

} // namespace

LONG walkServices(HKEY servicesKey, const ScanPrefixes& prefixes, PrefixGroups& groups, const ScanObserver* observer)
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
        report.group = prefixes.count;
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
        report.group = groupOf(name, nameLength, prefixes);
        if (report.group == prefixes.count) {
            tell(observer, report);
            continue;
        }
        const ServiceOutcome outcome =
            readAndAppendService(name, nameLength, data, decoded, groups.lists[report.group]);
        tell(observer, reportOf(outcome, report));
        if (endsTheScan(outcome.decision)) {
            return outcome.status;
        }
    }
}
