// The "why" half: the library's own scan, watched by an observer, and its
// own derivation of SID and home, on the text the scan read.

#include "inspect_services.h"

#include "inspect_text.h"

#include "home/home_derivation.h"
#include "home/service_prefixes.h"
#include "platform/registry_types.h"
#include "records/service_list_owner.h"
#include "records/service_records.h"
#include "services/scan_observer.h"
#include "services/service_scan.h"
#include "services/services_key_path.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The end comes from length and not from a terminator, so a NUL or a lone surrogate inside the
// text is kept as it stands. The result is a copy.
std::u16string text16Of(const std::uint16_t* units, std::size_t length)
{
    return std::u16string(units, units + length);
}

// Uses the library's startsWithPrefix with case ignored; the cast only views the units under the
// type it takes. subkeyDecided asks it both for the broad "velmor" filter and for the full
// prefixes.
bool beginsInAnyCase(const std::u16string& name, const char* prefix)
{
    return startsWithPrefix(reinterpret_cast<const std::uint16_t*>(name.data()), name.size(), prefix,
                            std::strlen(prefix), PrefixCase::asciiIgnored);
}

// The longest name the registry's functions give, in characters, with its NUL.
constexpr DWORD longestName = 32768;

// A subkey's name whatever its length; false when even that cannot be read.
bool readLongName(std::uint32_t index, std::u16string& name)
{
    // The index is all there is to find a subkey whose name did not fit, so it names the same
    // subkey only while none is added or removed in between.
    HKEY services = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesKeyPath.text, 0, KEY_READ, &services) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<wchar_t> buffer(longestName);
    DWORD length = longestName;
    const LONG status = RegEnumKeyExW(services, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(services);
    if (status != ERROR_SUCCESS) {
        return false;
    }
    // On success length no longer counts the NUL; the bound keeps the copy inside the buffer
    // whatever comes back.
    name = text16(std::wstring(buffer.data(), std::min<DWORD>(length, longestName)));
    return true;
}

// The names of the values the service's key holds, in the registry's order.
std::vector<std::u16string> valueNamesOf(const std::u16string& name)
{
    std::vector<std::u16string> names;
    const std::wstring path = std::wstring(servicesKeyPath.text) + L"\\" + std::wstring(name.begin(), name.end());
    HKEY key = nullptr;
    // A key that cannot be opened gives the same empty list as a key without values.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names;
    }
    std::vector<wchar_t> buffer(longestName);
    for (DWORD index = 0;; ++index) {
        // Each call overwrites length with the length of the name it gave, so it must be set to
        // the full room again before the next one.
        DWORD length = longestName;
        if (RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        // The key's default value has no name and appears here as an empty string.
        names.push_back(text16(std::wstring(buffer.data(), std::min<DWORD>(length, longestName))));
    }
    RegCloseKey(key);
    return names;
}

// Two lower-case digits a byte with one space between: 0x0A, 0xFF gives "0a ff", and no bytes give
// an empty string.
std::string hexOf(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += i == 0 ? "" : " ";
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0xF];
    }
    return hex;
}

// What the two callbacks below share: the scan hands it back to them as their untyped context.
struct Observation {
    int walks = 0;
    std::vector<SubkeyFinding> subkeys;
};

// Attempts count from 0, so attempt 2 makes 3 walks. Clearing drops what an earlier walk found, so
// only the last walk's subkeys remain.
void walkStarted(int attempt, void* context)
{
    auto& observation = *static_cast<Observation*>(context);
    observation.walks = attempt + 1;
    observation.subkeys.clear();
}

// The library's derivation on the text the record keeps.
void derive(const SubkeyReport& report, SubkeyFinding& finding)
{
    const SidText sid = sidFromServiceName(report.name, report.nameLength);
    finding.sid = text16Of(sid.text, sid.length);
    // The home is a leading part of the ImagePath, so a buffer of the path's length has room for
    // it.
    std::vector<Utf16Unit> home(report.imagePathLength);
    std::size_t homeLength = 0;
    if (homeFromImagePath(report.imagePath, report.imagePathLength, home.data(), homeLength)) {
        finding.home = text16Of(home.data(), homeLength);
    } else {
        finding.detail = FindingDetail::noBin;
    }
}

// Fills one finding from the library's decision. The name comes first, because the filter, the
// prefix check and the second read of the key all depend on it.
void subkeyDecided(const SubkeyReport& report, void* context)
{
    auto& observation = *static_cast<Observation*>(context);
    SubkeyFinding finding;
    finding.index = report.index;
    finding.decision = report.decision;
    if (report.decision == SubkeyDecision::nameTooLong) {
        // Longer than the scan reads: read again with room for any name.
        finding.nameKnown = readLongName(report.index, finding.name);
    } else if (report.decision == SubkeyDecision::enumerationFailed) {
        finding.nameKnown = false;
    } else {
        finding.name = text16Of(report.name, report.nameLength);
    }
    // A subkey whose name could not be read passes the filter, so that the failure still shows up
    // in the findings.
    if (finding.nameKnown && !beginsInAnyCase(finding.name, "velmor")) {
        return;
    }
    // The scan did not match this name, so a prefix found with case ignored can differ from it
    // only in case.
    if (report.decision == SubkeyDecision::notMatched) {
        for (const char* prefix : servicePrefixesInOrder) {
            if (beginsInAnyCase(finding.name, prefix)) {
                finding.detail = FindingDetail::prefixCase;
            }
        }
    }
    // A group outside the table means that no prefix matched, and finding.group stays empty.
    if (report.group < servicePrefixCount) {
        finding.group = servicePrefixesInOrder[report.group];
    }
    // Memory can run out before or after the value is queried; a type other than REG_NONE tells
    // that the query had been made.
    const bool queried = report.decision == SubkeyDecision::collected ||
                         report.decision == SubkeyDecision::imagePathTooLong ||
                         (report.decision == SubkeyDecision::outOfMemory && report.valueType != REG_NONE);
    if (queried) {
        finding.hasValue = true;
        finding.valueType = report.valueType;
        finding.valueBytes = report.valueSize;
    }
    if (report.imagePath) {
        finding.imagePath = text16Of(report.imagePath, report.imagePathLength);
        // Text decoded from a type that is not a string may mislead, so the bytes actually read
        // are kept beside it.
        if (!isRegistryStringType(report.valueType)) {
            finding.valueHex = hexOf(report.valueBytes, report.valueBytesRead);
        }
    }
    if (report.decision == SubkeyDecision::keyNotOpened || report.decision == SubkeyDecision::imagePathMissing ||
        endsTheScan(report.decision)) {
        finding.status = report.status;
        finding.statusText = systemMessage(report.status);
    }
    if (report.decision == SubkeyDecision::imagePathMissing) {
        finding.valueNames = valueNamesOf(finding.name);
    }
    if (report.decision == SubkeyDecision::collected) {
        derive(report, finding);
    }
    observation.subkeys.push_back(std::move(finding));
}

} // namespace

// The observer holds a pointer to the local observation, which therefore has to live until
// collectServices returns. Findings made before a failure are kept along with the nonzero status.
ScanFindings inspectServices()
{
    Observation observation;
    const ScanObserver observer{walkStarted, subkeyDecided, &observation};
    ServiceListOwner records;
    ScanFindings findings;
    findings.servicesStatus = collectServices(servicePrefixesInOrder, servicePrefixCount, records.list, &observer);
    findings.walks = observation.walks;
    findings.subkeys = std::move(observation.subkeys);
    return findings;
}
