#pragma once

// The "why" half of pluvenor-inspect: the library's own scan, watched.

#include "services/scan_observer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the tool adds to the scan's decision: a name the scan passed over
// that carries a prefix in another case, and a collected ImagePath from
// which the derivation takes no home.
enum class FindingDetail { none, prefixCase, noBin };

// One subkey of Services whose name begins with "velmor" in any case, with
// the library's own decision about it. The key's texts are its own UTF-16;
// the tool's own texts are UTF-8.
struct SubkeyFinding {
    std::uint32_t index = 0;
    std::u16string name;   // the key's own name, as the library reads it, or read again when too long for it
    bool nameKnown = true; // false: not even listed (enumerationFailed)
    SubkeyDecision decision = SubkeyDecision::notMatched;
    FindingDetail detail = FindingDetail::none;
    std::string group; // the prefix of a matching name
    std::int32_t status = 0;
    std::string statusText;
    bool hasValue = false; // ImagePath exists: its type and size are known
    std::uint32_t valueType = 0;
    std::uint32_t valueBytes = 0;           // the value's size, as the registry reports it
    std::u16string imagePath;               // the text the library reads from it
    std::string valueHex;                   // a value that is not text: the bytes the library decodes
    std::vector<std::u16string> valueNames; // imagePathMissing: the values the key does have
    std::optional<std::u16string> sid;      // derived for a collected service only
    std::optional<std::u16string> home;     // as long as the ImagePath before the \BIN\ it comes from
};

struct ScanFindings {
    int servicesStatus = 0; // nonzero: the scan failed with it
    int walks = 0;
    std::vector<SubkeyFinding> subkeys;
};

// Walks the Services key with the library's scan and derivation.
ScanFindings inspectServices();
