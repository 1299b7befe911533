#pragma once

#include "records/service_records.h"

#include <cstddef>

struct ScanObserver;

// Walks the Services key through the registry's wide functions, sorting
// every readable service whose name begins with one of the ASCII prefixes
// (UTF-16 units, case significant) into that prefix's group, and appends the
// groups to list in the order of prefixes, each in enumeration order. Records
// hold each key's own name and ImagePath (a value that is not text decoded
// from the ANSI code page). Should keys below Services be added, removed or
// renamed during a walk, its records are dropped and the walk repeated while
// changes keep coming, at least 5 times and for up to a second: the records
// appended are those of the last walk, which saw no change, so they always
// come from one state of the key.
// Left out without a word: services whose key or ImagePath is not found or
// was deleted, whose key may not be opened, or whose ImagePath text holds
// more than 32,767 characters; names with a NUL inside or longer than the
// registry allows.
// Returns 0 on success, else (list untouched) the error code from opening the
// Services key or watching it, ERROR_RETRY when the key or an ImagePath kept
// changing, an enumeration error other than the end of the subkeys, any other
// error from opening or reading a matched service, or ERROR_NOT_ENOUGH_MEMORY
// when a record or the walk's own memory cannot be had; ERROR_INVALID_PARAMETER
// for more prefixes than a scan sorts into groups (maxPrefixes).
// An observer, if given, hears every decision (scan_observer.h).
int collectServices(const char* const* prefixes, std::size_t prefixCount, ServiceList& list,
                    const ScanObserver* observer = nullptr);
