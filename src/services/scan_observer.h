#pragma once

#include <cstddef>
#include <cstdint>

// What the scan decided about one subkey of Services, for a diagnostic tool
// that must tell why a service was or was not reported. The shipped library
// passes no observer; the decisions are the scan's own, not a restatement.
enum class SubkeyDecision {
    collected,         // a record joined its prefix's group
    notMatched,        // the name begins with none of the prefixes (case significant)
    nameTooLong,       // longer than the registry allows: not enumerable into the name buffer
    nameHasNul,        // a NUL inside the name
    keyNotOpened,      // status: the service's key is not found, was deleted, or may not be opened
    imagePathMissing,  // status: ImagePath is not found, or its key was deleted
    readFailed,        // status: any other error opening the key or querying ImagePath, or ERROR_RETRY
                       // when it kept growing; the scan fails
    imagePathTooLong,  // more than 32,767 characters
    outOfMemory,       // the walk's memory could not be had: the scan fails
    enumerationFailed, // status: the enumeration's error; the scan fails
};

// Whether the decision leaves the walk's set incomplete, so that the scan
// fails with the report's status.
constexpr bool endsTheScan(SubkeyDecision decision)
{
    return decision == SubkeyDecision::readFailed || decision == SubkeyDecision::outOfMemory ||
           decision == SubkeyDecision::enumerationFailed;
}

// The decision's name as it stands above, for tools that print it.
constexpr const char* subkeyDecisionName(SubkeyDecision decision)
{
    switch (decision) {
    case SubkeyDecision::collected:
        return "collected";
    case SubkeyDecision::notMatched:
        return "notMatched";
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

struct SubkeyReport {
    std::uint32_t index;
    const std::uint16_t* name; // the key's own UTF-16 name; null for nameTooLong and enumerationFailed
    std::size_t nameLength;
    SubkeyDecision decision;
    std::size_t group;               // index of the matching prefix; prefixCount when none
    std::int32_t status;             // for keyNotOpened, imagePathMissing and readFailed: the registry's error
    std::uint32_t valueType;         // the type ImagePath reported, when it was queried
    std::uint32_t valueSize;         // bytes the query reported
    const unsigned char* valueBytes; // the bytes read, when it was read
    std::size_t valueBytesRead;
    const std::uint16_t* imagePath; // the text the record keeps, when it was read
    std::size_t imagePathLength;
};

struct ScanObserver {
    // A walk begins (a repeated walk restarts the reports).
    void (*walkStarted)(int attempt, void* context);
    void (*subkeyDecided)(const SubkeyReport& report, void* context);
    void* context;
};
