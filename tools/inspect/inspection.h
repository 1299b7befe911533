#pragma once

// What pluvenor-inspect finds on the machine it runs on.

#include <cstdint>
#include <string>
#include <vector>

// One subkey of Services whose name begins with "velmor" in any case, with
// the library's own decision about it. Texts are UTF-8.
struct SubkeyFinding {
    std::string name;     // the key's own name, read through the wide functions
    std::string seenAs;   // the name the library's single-byte scan saw
    std::string decision; // reported, prefixCase, otherVelmorName, nameTooLong, nameHasNul,
                          // nameNotInCodePage, nameHasBackslash, duplicateName, keyNotOpened,
                          // imagePathMissing, imagePathUnreadable, imagePathTooLong,
                          // outOfMemory, enumerationFailed, noBin
    std::string libraryDecision; // for nameNotInCodePage: what the library did with seenAs
    std::string group;           // the prefix of a matching name
    std::int32_t status = 0;
    std::string statusText;
    std::size_t nameBytes = 0;      // the name's size in the ANSI code page
    std::string imagePath;          // the value's own text, read through the wide functions
    std::string libraryImagePath;   // the value as the library decoded it
    std::uint32_t imagePathBytes = 0; // the value's size in the ANSI code page, as the scan was told
    std::uint32_t valueType = 0;
    bool unexpectedType = false; // neither REG_SZ nor REG_EXPAND_SZ: taken anyway
    bool homeLostCharacters = false; // the code page changed characters of the path
    std::string sid;
    std::string home;
};

struct ScanFindings {
    int servicesStatus = 0; // nonzero: the Services key could not be read
    int walks = 0;
    std::vector<SubkeyFinding> subkeys;
};

// Walks the Services key with the library's scan and derivation, and reads
// the same keys again through the wide functions to name what the code page
// changed.
ScanFindings inspectServices();

// What a Java caller gets from the DLL at dllPath.
struct JavaResult {
    enum class Kind { array, exception, vmError, notLoaded } kind = Kind::notLoaded;
    std::vector<std::string> strings; // the SID/home pairs of an array
    std::string exceptionClass;       // java/... name
    std::string message;              // the message key, or why the DLL did not load
    std::string dllVersion;           // from its version resource, if any
};

JavaResult callDll(const std::wstring& dllPath);

// The longest name and ImagePath, in bytes of the ANSI code page, that the
// library reads.
inline constexpr std::size_t libraryTextLimit = 127;
