#pragma once

// Turns fuzz input into a Services key for the stand-in registry, and works
// out, independently of the scan, which records a scan of it must collect.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FuzzService {
    std::u16string name;
    bool hasImagePath;
    std::uint32_t type;
    std::string imagePath; // the stored bytes: UTF-16LE for a text type, or not
};

struct FuzzRegistry {
    std::uint32_t codePage; // the stand-in's ANSI code page
    bool servicesKeyFails;
    std::size_t failingJniCall; // 0: none
    std::vector<FuzzService> services;
};

// UTF-16 name and ImagePath text of each record.
using ExpectedRecords = std::vector<std::pair<std::u16string, std::u16string>>;

FuzzRegistry parseFuzzRegistry(const std::uint8_t* data, std::size_t size);

// Empties the stand-in, sets its code page and fills it with the registry.
void installFuzzRegistry(const FuzzRegistry& registry);

// The records of a scan for VelmorService and VelmorQMXService: all of the
// first group, then all of the second, each in enumeration order.
ExpectedRecords expectedRecords(const FuzzRegistry& registry);
