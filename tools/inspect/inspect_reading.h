#pragma once

// The DLL's answer, the tool's own and the scan that explains it, read
// together, and again when the registry changed between them.

#include "inspect_call.h"
#include "inspect_services.h"

#include <optional>
#include <string>

struct Reading {
    JavaResult java;                  // what the DLL gives Java
    JavaResult own;                   // what the library built into this tool gives
    std::optional<ScanFindings> scan; // read only when the DLL itself ran
    int readings = 0;                 // how many times the three were read
    bool registryChanged = false;     // keys or values below Services changed during the last reading
};

// The most times the three are read while the registry keeps changing.
inline constexpr int maxReadings = 5;

// Reads the three, and again (up to maxReadings in all) while the registry
// changed meanwhile and they do not tell one story.
Reading readInspection(const std::wstring& dllPath);

// The key whose decision made the call that gave result raise, as the scan
// saw it; null when the scan met no such key.
const SubkeyFinding* culprit(const ScanFindings& scan, const JavaResult& result);

// Whether the scan's findings account for the answer: a failed scan for the
// one exception, a key without \BIN\ for the other, neither for an array.
bool scanAccountsFor(const ScanFindings& scan, const JavaResult& result);
