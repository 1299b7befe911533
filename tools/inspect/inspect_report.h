#pragma once

// What pluvenor-inspect prints of one run, as a table or as JSON.

#include "inspect_reading.h"

#include <string>

struct Inspection {
    std::wstring dllPath;
    Reading reading;
    std::string toolVersion; // this tool's ProductVersion: its version and commit
    unsigned codePage = 0;   // the ANSI code page
    unsigned processBits = 0;
};

// How the DLL's build and answer stand to this tool's.
struct BuildComparison {
    bool sameCommit;   // both record the same commit
    bool answersAgree; // the DLL's answer is the tool's own
    // When they differ: "registryChanged" (the registry changed between the
    // reads), "anotherBuild" (it held still, and the commits differ) or
    // "unexplained" (it held still, and the commits are the same).
    const char* differenceCause;
};
BuildComparison compareBuilds(const Inspection& inspection);

// The line that comes first when the DLL is another build, or answers
// otherwise than the tool's; empty when neither.
std::string firstLine(const Inspection& inspection);

// Why Java gets no array, from the read that failed; empty when it gets one.
std::string failedBecause(const Inspection& inspection);

std::string tableReport(const Inspection& inspection);
std::string jsonReport(const Inspection& inspection);

// 0 when Java would get an array, 1 when XublNativeException, 2 otherwise.
int exitCodeOf(const JavaResult& java);
