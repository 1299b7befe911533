#pragma once

// What pluvenor-inspect finds on the machine it runs on.

#include <cstdint>
#include <string>
#include <vector>

// One subkey of Services whose name begins with "velmor" in any case, with
// the library's own decision about it.
struct SubkeyFinding {
    std::string name;     // UTF-8
    std::string decision; // reported, prefixCase, nameTooLong, nameHasNul, nameHasBackslash,
                          // duplicateName, keyNotOpened, imagePathMissing, imagePathUnreadable,
                          // imagePathTooLong, outOfMemory, enumerationFailed, noBin
    std::string group;    // the prefix of a matching name
    std::int32_t status = 0;
    std::string statusText;
    std::string imagePath; // UTF-8, as read
    std::uint32_t valueType = 0;
    bool unexpectedType = false; // neither REG_SZ nor REG_EXPAND_SZ: taken anyway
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
    enum class Kind { array, exception, vmError, notLoaded } kind = Kind::notLoaded;
    std::vector<std::string> strings; // the SID/home pairs of an array
    std::string exceptionClass;       // java/... name
    std::string message;              // the message key, or why the DLL did not load
    std::string dllVersion;           // from its version resource, if any
};

JavaResult callDll(const std::wstring& dllPath);

std::string utf8(const std::wstring& text);
std::string systemMessage(std::int32_t code);
