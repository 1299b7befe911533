#pragma once

// What pluvenor-inspect finds on the machine it runs on.

#include <cstdint>
#include <string>
#include <vector>

// One subkey of Services whose name begins with "velmor" in any case, with
// the library's own decision about it. Texts are UTF-8.
struct SubkeyFinding {
    std::uint32_t index = 0;
    std::string name;     // the key's own name, as the library reads it
    std::string decision; // reported, prefixCase, otherVelmorName, nameTooLong, nameHasNul, keyNotOpened,
                          // imagePathMissing, readFailed, imagePathTooLong, outOfMemory,
                          // enumerationFailed, noBin
    std::string group;    // the prefix of a matching name
    std::int32_t status = 0;
    std::string statusText;
    bool hasValue = false; // ImagePath exists: its type and size are known
    std::uint32_t valueType = 0;
    std::uint32_t valueBytes = 0; // the value's size, as the registry reports it
    std::string imagePath;        // the text the library reads from it
    std::string valueHex;         // a value that is not text: the bytes the library decodes
    std::string sid;
    std::string home;
};

struct ScanFindings {
    int servicesStatus = 0; // nonzero: the Services key could not be read
    int walks = 0;
    std::vector<SubkeyFinding> subkeys;
};

// Walks the Services key with the library's scan and derivation.
ScanFindings inspectServices();

// What a Java caller gets from the DLL at dllPath.
struct JavaResult {
    enum class Kind { array, exception, vmError, notLoaded, noExport } kind = Kind::notLoaded;
    std::vector<std::string> strings; // the SID/home pairs of an array
    std::string exceptionClass;       // java/... name
    std::string message;              // the message key, or why the DLL did not load
    std::string dllVersion;           // from its version resource, if any
};

JavaResult callDll(const std::wstring& dllPath);
