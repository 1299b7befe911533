#pragma once

// One matched service. The record owns both texts; the list owns its records.
struct ServiceRecord {
    char* serviceName;
    char* imagePath;
    ServiceRecord* next;
};

// Records in the order they were appended; first is null when empty.
struct ServiceList {
    ServiceRecord* first;
};

// Appends a record for every readable service under the Services key whose
// name begins with prefix (case significant). Returns 0 whenever the Services
// key could be opened, else the error code from opening it (list untouched).
int collectServices(const char* prefix, ServiceList& list);

// Returns 1 when the record joined the tail of the list, 0 when memory for it
// could not be had (the list is then unchanged).
int appendServiceRecord(ServiceList& list, const char* name, const char* imagePath);

// Frees every record and its texts; the list is empty afterwards.
void releaseServiceList(ServiceList& list);
