// The "why" half: the library's own scan, watched by an observer, and its
// own derivation of SID and home.

#include "inspection.h"

#include "home/home_derivation.h"
#include "platform/ansi_text.h"
#include "services/scan_observer.h"
#include "services/service_list_owner.h"
#include "services/service_prefixes.h"
#include "services/service_records.h"

#include <windows.h>

#include <cctype>
#include <cstring>

namespace {

const char* const prefixesInOrder[] = {servicePrefix, qmxServicePrefix};

std::u16string decoded(const char* text, std::size_t length)
{
    std::u16string units(length, u'\0');
    const int count = ansiToUtf16(text, length, reinterpret_cast<std::uint16_t*>(units.data()), units.size());
    units.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return units;
}

std::string utf8Of(const std::u16string& units)
{
    return utf8(std::wstring(units.begin(), units.end()));
}

bool beginsWithVelmorInAnyCase(const char* name, std::size_t length)
{
    const char velmor[] = "velmor";
    if (length < sizeof velmor - 1) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < sizeof velmor; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != velmor[i]) {
            return false;
        }
    }
    return true;
}

// A name the A function could not hand over, read again only to show it.
std::string wideNameAt(std::uint32_t index)
{
    HKEY services = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services) != 0) {
        return {};
    }
    wchar_t name[512];
    DWORD length = 512;
    const LONG status = RegEnumKeyExW(services, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(services);
    return status == ERROR_SUCCESS ? utf8(std::wstring(name, length)) : std::string{};
}

const char* decisionName(SubkeyDecision decision)
{
    switch (decision) {
    case SubkeyDecision::collected:
        return "reported";
    case SubkeyDecision::notMatched:
        return "prefixCase";
    case SubkeyDecision::nameTooLong:
        return "nameTooLong";
    case SubkeyDecision::nameHasNul:
        return "nameHasNul";
    case SubkeyDecision::nameHasBackslash:
        return "nameHasBackslash";
    case SubkeyDecision::duplicateName:
        return "duplicateName";
    case SubkeyDecision::enumerationFailed:
        return "enumerationFailed";
    case SubkeyDecision::keyNotOpened:
        return "keyNotOpened";
    case SubkeyDecision::imagePathMissing:
        return "imagePathMissing";
    case SubkeyDecision::imagePathUnreadable:
        return "imagePathUnreadable";
    case SubkeyDecision::imagePathTooLong:
        return "imagePathTooLong";
    case SubkeyDecision::outOfMemory:
        return "outOfMemory";
    }
    return "unknown";
}

void walkStarted(int attempt, void* context)
{
    auto& findings = *static_cast<ScanFindings*>(context);
    findings.walks = attempt + 1;
    findings.subkeys.clear();
}

void subkeyDecided(const SubkeyReport& report, void* context)
{
    auto& findings = *static_cast<ScanFindings*>(context);
    SubkeyFinding finding;
    if (report.decision == SubkeyDecision::enumerationFailed) {
        // Whatever name stands there could not be read; the row is the failure.
        finding.name = "(subkey " + std::to_string(report.index) + ")";
    } else if (report.name) {
        if (!beginsWithVelmorInAnyCase(report.name, report.nameLength)) {
            return;
        }
        // A NUL inside would end the text early; show it as \0.
        std::u16string name;
        for (std::size_t start = 0; start <= report.nameLength;) {
            const char* nul =
                static_cast<const char*>(std::memchr(report.name + start, '\0', report.nameLength - start));
            const std::size_t end = nul ? static_cast<std::size_t>(nul - report.name) : report.nameLength;
            name += decoded(report.name + start, end - start);
            if (!nul) {
                break;
            }
            name += u"\\0";
            start = end + 1;
        }
        finding.name = utf8Of(name);
    } else {
        finding.name = wideNameAt(report.index);
        std::string lower;
        for (char c : finding.name.substr(0, 6)) {
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower != "velmor") {
            return;
        }
    }
    finding.decision = decisionName(report.decision);
    if (report.group < 2) {
        finding.group = prefixesInOrder[report.group];
    }
    finding.valueType = report.valueType;
    if (report.decision == SubkeyDecision::keyNotOpened || report.decision == SubkeyDecision::imagePathUnreadable ||
        report.decision == SubkeyDecision::imagePathMissing || report.decision == SubkeyDecision::outOfMemory ||
        report.decision == SubkeyDecision::enumerationFailed) {
        finding.status = report.status;
        finding.statusText = systemMessage(report.status);
    }
    findings.subkeys.push_back(finding);
}

} // namespace

ScanFindings inspectServices()
{
    ScanFindings findings;
    const ScanObserver observer{walkStarted, subkeyDecided, &findings};
    ServiceListOwner records;
    findings.servicesStatus = collectServices(prefixesInOrder, 2, records.list, &observer);
    // Each collected record in list order, with the derivation's verdict.
    for (const ServiceRecord* record = records.list.first; record; record = record->next) {
        const std::u16string name = decoded(record->serviceName, std::strlen(record->serviceName));
        const std::u16string path = decoded(record->imagePath, std::strlen(record->imagePath));
        for (SubkeyFinding& finding : findings.subkeys) {
            if (finding.decision != "reported" || finding.name != utf8Of(name) || !finding.imagePath.empty()) {
                continue;
            }
            finding.imagePath = utf8Of(path);
            finding.unexpectedType = finding.valueType != REG_SZ && finding.valueType != REG_EXPAND_SZ;
            const SidText sid = sidFromServiceName(reinterpret_cast<const Utf16Unit*>(name.data()), name.size());
            finding.sid = utf8Of(std::u16string(reinterpret_cast<const char16_t*>(sid.text), sid.length));
            HomeText home{};
            if (homeFromImagePath(reinterpret_cast<const Utf16Unit*>(path.data()), path.size(), home)) {
                finding.home = utf8Of(std::u16string(reinterpret_cast<const char16_t*>(home.text), home.length));
            } else {
                finding.decision = "noBin";
            }
            break;
        }
    }
    return findings;
}
