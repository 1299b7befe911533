#pragma once

#include <cstddef>
#include <cstdint>

// What the scan decided about one subkey of Services, for a diagnostic tool
// that must tell why a service was or was not reported. The shipped library
// passes no observer; the decisions are the scan's own, not a restatement.
enum class SubkeyDecision {
    collected,           // a record joined its prefix's group
    notMatched,          // the name begins with none of the prefixes (case significant)
    nameTooLong,         // 128 bytes or more: not enumerable into the name buffer
    nameHasNul,          // a NUL inside the name
    nameHasBackslash,    // a backslash character: the code page's look-alike of another key's name
    duplicateName,       // met before in this walk (ignoring case): one key seen through two names
    keyNotOpened,        // status: the error opening the service's key
    imagePathMissing,    // status: the error querying ImagePath (not found)
    imagePathUnreadable, // status: any other error querying ImagePath
    imagePathTooLong,    // 128 bytes or more
    outOfMemory,         // the walk's memory could not be had: the scan fails
    enumerationFailed,   // status: the enumeration's error; the scan fails
};

struct SubkeyReport {
    std::uint32_t index;
    const char* name; // the enumerated bytes; null for nameTooLong
    std::size_t nameLength;
    SubkeyDecision decision;
    std::size_t group; // index of the matching prefix; prefixCount when none
    std::int32_t status; // for keyNotOpened and imagePath*: a resource error among them fails the scan
    std::uint32_t valueType; // the type ImagePath reported, when it was read
    std::uint32_t valueSize; // bytes the query reported
};

struct ScanObserver {
    // A walk begins (a repeated walk restarts the reports).
    void (*walkStarted)(int attempt, void* context);
    void (*subkeyDecided)(const SubkeyReport& report, void* context);
    void* context;
};
