#pragma once

#include <cstddef>

// One matched service. The record owns both texts; the list owns its records.
struct ServiceRecord {
    char* serviceName;
    char* imagePath;
    ServiceRecord* next;
};

// Records in the order they were appended; first is null when empty; last
// keeps appending and splicing O(1).
struct ServiceList {
    ServiceRecord* first;
    ServiceRecord* last;
};

// Returns 1 when the record joined the tail of the list, 0 when memory for it
// could not be had (the list is then unchanged).
int appendServiceRecord(ServiceList& list, const char* name, const char* imagePath);

// Moves every record of from to the tail of into, in O(1); from is then empty.
void spliceServiceList(ServiceList& into, ServiceList& from);

// Frees every record and its texts; the list is empty afterwards.
void releaseServiceList(ServiceList& list);
