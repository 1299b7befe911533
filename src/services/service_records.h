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
// order. Should keys below Services be added, removed or renamed during the
// walk, the walk is repeated, so that the records always come from one state
// of the key.
// Left out without a word: services whose key or ImagePath cannot be read (or
// holds more than 127 bytes), names of 128 bytes or more, with a NUL or with a
// backslash character inside, and a name met again in the same walk (ignoring
// case), which is one key seen through a code page's look-alike.
// Returns 0 on success, else (list untouched) the error code from opening the
// Services key or watching it, ERROR_RETRY when the key kept changing, an
// enumeration error other than the end of the subkeys, a resource error from
// opening or reading a matched service, or ERROR_NOT_ENOUGH_MEMORY when a
// record or the walk's own memory cannot be had.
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
