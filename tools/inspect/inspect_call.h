#pragma once

// The "what Java gets" half of pluvenor-inspect: a DLL called as a JVM calls it.

#include <optional>
#include <string>
#include <vector>

// What a Java caller gets from the export.
struct JavaResult {
    enum class Kind { array, exception, vmError, nullWithoutException, notLoaded, noExport } kind = Kind::notLoaded;
    std::vector<std::optional<std::u16string>> strings; // the SID/home pairs of an array; an element never set is none
    std::string exceptionClass;                         // java/... name
    std::string message;                                // the message key, or why the DLL did not load
    bool fileFound = true;                              // false: no file at the path at all
    std::string version; // its version resource's ProductVersion: the version and the commit built
};

// The same answer, whatever the two builds' versions.
bool sameAnswer(const JavaResult& a, const JavaResult& b);

// What a Java caller gets from the DLL at dllPath.
JavaResult callDll(const std::wstring& dllPath);
// What it gets from the library built into this tool.
JavaResult callOwnBuild();
// This tool's version and commit, from its version resource.
std::string toolVersion();
