// The "why" half: the library's own scan, watched by an observer, and its
// own derivation of SID and home; then the same keys read through the wide
// registry functions, to name what the ANSI code page changed.

#include "inspect_text.h"
#include "inspection.h"

#include "home/home_derivation.h"
#include "platform/ansi_text.h"
#include "services/scan_observer.h"
#include "services/service_list_owner.h"
#include "home/service_prefixes.h"
#include "services/service_records.h"
#include "services/service_scan.h"

#include "platform/registry_types.h"

#include <windows.h>

#include <cstring>
#include <cwctype>

namespace {

const wchar_t servicesPath[] = L"SYSTEM\\CurrentControlSet\\Services";

std::u16string decoded(const char* text, std::size_t length)
{
    std::u16string units(length, u'\0');
    const int count = ansiToUtf16(text, length, reinterpret_cast<std::uint16_t*>(units.data()), units.size());
    units.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return units;
}

std::wstring wideOf16(const std::u16string& units)
{
    return std::wstring(units.begin(), units.end());
}

bool beginsInAnyCase(const std::wstring& name, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (name.size() < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (std::towlower(static_cast<wint_t>(name[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Bytes the text takes in the ANSI code page, as the single-byte functions give it.
std::size_t ansiBytes(const std::wstring& text)
{
    if (text.empty()) {
        return 0;
    }
    return static_cast<std::size_t>(
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr));
}

// Every subkey name of Services, in enumeration order, as the key holds it.
std::vector<std::wstring> wideNames()
{
    std::vector<std::wstring> names;
    HKEY services = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesPath, 0, KEY_READ, &services) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        const LONG status = RegEnumKeyExW(services, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
            break;
        }
        names.emplace_back(status == ERROR_SUCCESS ? std::wstring(name, length) : std::wstring());
    }
    RegCloseKey(services);
    return names;
}

// The service's ImagePath as the key holds it, for showing; empty if unreadable.
std::wstring wideImagePath(const std::wstring& serviceName, DWORD& type)
{
    HKEY key = nullptr;
    const std::wstring path = std::wstring(servicesPath) + L"\\" + serviceName;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring text;
    DWORD size = 0;
    if (RegQueryValueExW(key, L"ImagePath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        std::vector<BYTE> data(size + sizeof(wchar_t));
        if (RegQueryValueExW(key, L"ImagePath", nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
                text.assign(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
                text = text.substr(0, text.find(L'\0'));
            }
        }
    }
    RegCloseKey(key);
    return text;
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
    case SubkeyDecision::nameHasBackslash:
        return "nameHasBackslash";
    case SubkeyDecision::duplicateName:
        return "duplicateName";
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
    case SubkeyDecision::enumerationFailed:
        return "enumerationFailed";
    }
    return "unknown";
}

struct Observed {
    SubkeyFinding finding;
    std::uint32_t index;
    std::wstring seen; // empty when the scan could not read the name
};

struct Observation {
    int walks = 0;
    std::vector<Observed> subkeys;
};

void walkStarted(int attempt, void* context)
{
    auto& observation = *static_cast<Observation*>(context);
    observation.walks = attempt + 1;
    observation.subkeys.clear();
}

void subkeyDecided(const SubkeyReport& report, void* context)
{
    auto& observation = *static_cast<Observation*>(context);
    Observed observed;
    observed.index = report.index;
    if (report.name && report.decision != SubkeyDecision::enumerationFailed) {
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
        observed.seen = wideOf16(name);
    }
    SubkeyFinding& finding = observed.finding;
    finding.decision = decisionName(report.decision);
    if (report.group < servicePrefixCount) {
        finding.group = servicePrefixesInOrder[report.group];
    }
    finding.valueType = report.valueType;
    finding.imagePathBytes = report.valueSize;
    if (report.decision == SubkeyDecision::keyNotOpened || report.decision == SubkeyDecision::imagePathUnreadable ||
        report.decision == SubkeyDecision::imagePathMissing || report.decision == SubkeyDecision::outOfMemory ||
        report.decision == SubkeyDecision::enumerationFailed) {
        finding.status = report.status;
        finding.statusText = systemMessage(report.status);
    }
    observation.subkeys.push_back(std::move(observed));
}


// The library's records in list order, each with the derivation's verdict.
void deriveReported(const ServiceList& records, std::vector<Observed>& subkeys)
{
    for (const ServiceRecord* record = records.first; record; record = record->next) {
        const std::u16string name = decoded(record->serviceName, std::strlen(record->serviceName));
        const std::u16string path = decoded(record->imagePath, std::strlen(record->imagePath));
        for (Observed& observed : subkeys) {
            SubkeyFinding& finding = observed.finding;
            if (finding.decision != "reported" || observed.seen != wideOf16(name) ||
                !finding.libraryImagePath.empty()) {
                continue;
            }
            finding.libraryImagePath = utf8(wideOf16(path));
            finding.unexpectedType = finding.valueType != REG_SZ && finding.valueType != REG_EXPAND_SZ;
            const SidText sid = sidFromServiceName(reinterpret_cast<const Utf16Unit*>(name.data()), name.size());
            finding.sid = utf8(std::wstring(sid.text, sid.text + sid.length));
            HomeText home{};
            if (homeFromImagePath(reinterpret_cast<const Utf16Unit*>(path.data()), path.size(), home)) {
                finding.home = utf8(std::wstring(home.text, home.text + home.length));
            } else {
                finding.decision = "noBin";
            }
            break;
        }
    }
}

// Pairs each decision with the key's own name (the same index of the same
// walk order) and says what the code page changed.
void nameWhatTheCodePageChanged(std::vector<Observed>& subkeys, ScanFindings& findings)
{
    const std::vector<std::wstring> names = wideNames();
    for (Observed& observed : subkeys) {
        SubkeyFinding& finding = observed.finding;
        // A NUL-holding name is shown as the scan saw it, its NUL as \0.
        const bool ownKnown = observed.index < names.size() && !names[observed.index].empty() &&
                              finding.decision != "nameHasNul";
        const std::wstring own = ownKnown ? names[observed.index] : observed.seen;
        if (finding.decision == "enumerationFailed") {
            finding.name = "(subkey " + std::to_string(observed.index) + ")";
            findings.subkeys.push_back(finding);
            continue;
        }
        const bool velmor = beginsInAnyCase(own, "velmor") || beginsInAnyCase(observed.seen, "velmor");
        if (!velmor) {
            continue;
        }
        finding.name = utf8(own);
        finding.seenAs = utf8(observed.seen);
        finding.nameBytes = ansiBytes(own);
        if (finding.decision == "otherVelmorName") {
            for (const char* prefix : servicePrefixesInOrder) {
                if (beginsInAnyCase(observed.seen, prefix)) {
                    finding.decision = "prefixCase";
                }
            }
        }
        const bool nameChanged = !observed.seen.empty() && own != observed.seen &&
                                 finding.decision != "nameHasNul" && finding.decision != "nameTooLong";
        if (nameChanged) {
            finding.libraryDecision = finding.decision;
            finding.decision = "nameNotInCodePage";
        }
        // The value's own text, where the library read it, could not, or
        // read it changed.
        const bool readsPath = finding.libraryDecision.empty() &&
                               (finding.decision == "reported" || finding.decision == "noBin" ||
                                finding.decision == "imagePathTooLong");
        if (readsPath) {
            DWORD type = 0;
            const std::wstring path = wideImagePath(own, type);
            finding.imagePath = utf8(path);
            if (finding.decision == "imagePathTooLong" && isRegistryStringType(finding.valueType) &&
                finding.imagePathBytes > 0) {
                // The size the single-byte query reported holds the terminator.
                finding.imagePathBytes -= 1;
            }
            if (!finding.libraryImagePath.empty() && isRegistryStringType(type) &&
                finding.imagePath != finding.libraryImagePath) {
                finding.homeLostCharacters = true;
            }
        }
        if (finding.decision == "imagePathTooLong" && finding.imagePath.empty()) {
            finding.imagePath = "(not text)";
        }
        findings.subkeys.push_back(finding);
    }
}

} // namespace

ScanFindings inspectServices()
{
    ScanFindings findings;
    Observation observation;
    const ScanObserver observer{walkStarted, subkeyDecided, &observation};
    ServiceListOwner records;
    findings.servicesStatus = collectServices(servicePrefixesInOrder, servicePrefixCount, records.list, &observer);
    findings.walks = observation.walks;
    deriveReported(records.list, observation.subkeys);
    nameWhatTheCodePageChanged(observation.subkeys, findings);
    return findings;
}
