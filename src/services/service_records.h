#pragma once

#include <cstddef>

struct ScanObserver;

// One matched service. The record owns both texts; the list owns its records.
struct ServiceRecord {
    char* serviceName;
    char* imagePath;
    ServiceRecord* next;
};

// Records in the order they were appended; first is null when empty. last
// keeps appending and splicing O(1).
struct ServiceList {
    ServiceRecord* first;
    ServiceRecord* last;
};

// One walk of the Services key sorts every readable service whose name begins
// with one of the prefixes (case significant) into that prefix's group, and
// appends the groups to list in the order of prefixes, each in enumeration
// order. Should subkeys of Services be added or removed during the walk, the
// walk is repeated, so that the records always come from one state of the key.
// Left out without a word: services whose key or ImagePath cannot be read (or
// holds more than 127 characters), names of 128 characters or more or with a
// NUL inside, records
// that memory cannot be had for, and whatever an enumeration error other than
// the end of the subkeys cuts off.
// Returns 0 on success, else (list untouched) the error code from opening the
// Services key or watching it, or ERROR_RETRY when the key kept changing.
// An observer, if given, hears every decision (scan_observer.h).
int collectServices(const char* const* prefixes, std::size_t prefixCount, ServiceList& list,
                    const ScanObserver* observer = nullptr);

// Returns 1 when the record joined the tail of the list, 0 when memory for it
// could not be had (the list is then unchanged).
int appendServiceRecord(ServiceList& list, const char* name, const char* imagePath);

// Moves every record of from to the tail of into, in O(1); from is then empty.
void spliceServiceList(ServiceList& into, ServiceList& from);

// Frees every record and its texts; the list is empty afterwards.
void releaseServiceList(ServiceList& list);
