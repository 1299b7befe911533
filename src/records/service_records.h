#pragma once

#include <cstddef>
#include <cstdint>

// One matched service: its key's own name and its ImagePath, as UTF-16 units
// with their length (each also terminated). The record owns both texts; the
// list owns its records.
struct ServiceRecord {
    std::uint16_t* serviceName;
    std::size_t serviceNameLength;
    std::uint16_t* imagePath;
    std::size_t imagePathLength;
    ServiceRecord* next;
};

// Records in the order they were appended; first is null when empty; last
// keeps appending and splicing O(1).
struct ServiceList {
    ServiceRecord* first;
    ServiceRecord* last;
};

// The status of a scan that could not have a record's memory, as throughout
// the library 0 or a Windows system error code: ERROR_NOT_ENOUGH_MEMORY's.
inline constexpr int recordOutOfMemory = 8;

// Returns 1 when the record joined the tail of the list, 0 when memory for it
// could not be had (the list is then unchanged).
int appendServiceRecord(ServiceList& list, const std::uint16_t* name, std::size_t nameLength,
                        const std::uint16_t* imagePath, std::size_t imagePathLength);

// Moves every record of from to the tail of into, in O(1); from is then empty.
void spliceServiceList(ServiceList& into, ServiceList& from);

// Frees every record and its texts; the list is empty afterwards.
void releaseServiceList(ServiceList& list);
