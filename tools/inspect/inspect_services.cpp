// The "why" half: the library's own scan, watched by an observer, and its
// own derivation of SID and home, on the text the scan read.

#include "inspect_text.h"
#include "inspection.h"

#include "home/home_derivation.h"
#include "home/service_prefixes.h"
#include "platform/registry_types.h"
#include "records/service_list_owner.h"
#include "records/service_records.h"
#include "services/scan_observer.h"
#include "services/service_scan.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

std::wstring wideOf16(const std::uint16_t* units, std::size_t length)
{
    return std::wstring(units, units + length);
}

bool beginsInAnyCase(const std::wstring& name, const char* prefix)
{
    static_assert(sizeof(wchar_t) == sizeof(std::uint16_t), "Windows' wide text is UTF-16");
    return startsWithPrefix(reinterpret_cast<const std::uint16_t*>(name.data()), name.size(), prefix,
                            std::strlen(prefix), PrefixCase::asciiIgnored);
}

const char* decisionName(SubkeyDecision decision)
{
    switch (decision) {
    case SubkeyDecision::collected:
        return "reported";
    case SubkeyDecision::notMatched:
        return "otherVelmorName";
    case SubkeyDecision::nameTooLong:
        return "nameTooLong";
    case SubkeyDecision::nameHasNul:
        return "nameHasNul";
    case SubkeyDecision::keyNotOpened:
        return "keyNotOpened";
    case SubkeyDecision::imagePathMissing:
        return "imagePathMissing";
    case SubkeyDecision::readFailed:
        return "readFailed";
    case SubkeyDecision::imagePathTooLong:
        return "imagePathTooLong";
    case SubkeyDecision::outOfMemory:
        return "outOfMemory";
    case SubkeyDecision::enumerationFailed:
        return "enumerationFailed";
    }
    return "unknown";
}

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

struct Observation {
    int walks = 0;
    std::vector<SubkeyFinding> subkeys;
};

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
    finding.sid = utf8(wideOf16(sid.text, sid.length));
    std::vector<Utf16Unit> home(report.imagePathLength);
    std::size_t homeLength = 0;
    if (homeFromImagePath(report.imagePath, report.imagePathLength, home.data(), homeLength)) {
        finding.home = utf8(wideOf16(home.data(), homeLength));
    } else {
        finding.decision = "noBin";
    }
}

void subkeyDecided(const SubkeyReport& report, void* context)
{
    auto& observation = *static_cast<Observation*>(context);
    SubkeyFinding finding;
    finding.index = report.index;
    finding.decision = decisionName(report.decision);
    if (report.decision == SubkeyDecision::enumerationFailed || report.decision == SubkeyDecision::nameTooLong) {
        finding.name = "(subkey " + std::to_string(report.index) + ")";
    } else {
        std::wstring name;
        for (std::size_t i = 0; i < report.nameLength; ++i) {
            // A NUL inside would end the text early; show it as \0.
            name += report.name[i] == 0 ? std::wstring(L"\\0") : std::wstring(1, static_cast<wchar_t>(report.name[i]));
        }
        if (!beginsInAnyCase(name, "velmor")) {
            return;
        }
        finding.name = utf8(name);
    }
    if (report.decision == SubkeyDecision::notMatched) {
        for (const char* prefix : servicePrefixesInOrder) {
            if (beginsInAnyCase(wideOf(finding.name), prefix)) {
                finding.decision = "prefixCase";
            }
        }
    }
    if (report.group < servicePrefixCount) {
        finding.group = servicePrefixesInOrder[report.group];
    }
    const bool queried = report.decision == SubkeyDecision::collected ||
                         report.decision == SubkeyDecision::imagePathTooLong ||
                         (report.decision == SubkeyDecision::outOfMemory && report.valueType != REG_NONE);
    if (queried) {
        finding.hasValue = true;
        finding.valueType = report.valueType;
        finding.valueBytes = report.valueSize;
    }
    if (report.imagePath) {
        finding.imagePath = utf8(wideOf16(report.imagePath, report.imagePathLength));
        if (!isRegistryStringType(report.valueType)) {
            finding.valueHex = hexOf(report.valueBytes, report.valueBytesRead);
        }
    }
    if (report.decision == SubkeyDecision::keyNotOpened || report.decision == SubkeyDecision::readFailed ||
        report.decision == SubkeyDecision::imagePathMissing || report.decision == SubkeyDecision::outOfMemory ||
        report.decision == SubkeyDecision::enumerationFailed) {
        finding.status = report.status;
        finding.statusText = systemMessage(report.status);
    }
    if (report.decision == SubkeyDecision::collected) {
        derive(report, finding);
    }
    observation.subkeys.push_back(std::move(finding));
}

} // namespace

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
