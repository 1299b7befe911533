#pragma once

// What pluvenor-inspect finds on the machine it runs on.

#include "locate_sid_home_function.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One subkey of Services whose name begins with "velmor" in any case, with
// the library's own decision about it. The key's texts are its own UTF-16;
// the tool's own texts are UTF-8.
struct SubkeyFinding {
    std::uint32_t index = 0;
    std::u16string name;   // the key's own name, as the library reads it, or read again when too long for it
    bool nameKnown = true; // false: not even listed (enumerationFailed)
    std::string decision;  // reported, prefixCase, otherVelmorName, nameTooLong, nameHasNul, keyNotOpened,
                           // imagePathMissing, readFailed, imagePathTooLong, outOfMemory,
                           // enumerationFailed, noBin
    std::string group;     // the prefix of a matching name
    std::int32_t status = 0;
    std::string statusText;
    bool hasValue = false; // ImagePath exists: its type and size are known
    std::uint32_t valueType = 0;
    std::uint32_t valueBytes = 0;           // the value's size, as the registry reports it
    std::u16string imagePath;               // the text the library reads from it
    std::string valueHex;                   // a value that is not text: the bytes the library decodes
    std::vector<std::u16string> valueNames; // imagePathMissing: the values the key does have
    std::u16string sid;
    std::u16string home; // as long as the ImagePath before the \BIN\ it comes from
};

struct ScanFindings {
    int servicesStatus = 0; // nonzero: the Services key could not be read
    int walks = 0;
    std::vector<SubkeyFinding> subkeys;
};

// Walks the Services key with the library's scan and derivation.
ScanFindings inspectServices();

// What a Java caller gets from the export.
struct JavaResult {
    enum class Kind { array, exception, vmError, nullWithoutException, notLoaded, noExport } kind = Kind::notLoaded;
    std::vector<std::optional<std::u16string>> strings; // the SID/home pairs of an array; an element never set is none
    std::string exceptionClass;                         // java/... name
    std::string message;                                // the message key, or why the DLL did not load
    std::string version; // its version resource's ProductVersion: the version and the commit built
};

bool operator==(const JavaResult& a, const JavaResult& b);

// What a Java caller gets from the DLL at dllPath.
JavaResult callDll(const std::wstring& dllPath);
// What it gets from the library built into this tool.
JavaResult callOwnBuild();
// This tool's version and commit, from its version resource.
std::string toolVersion();
