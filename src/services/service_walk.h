#pragma once

#include "platform/registry_api.h"
#include "records/service_records.h"

#include <cstddef>

struct ScanObserver;

// The most prefixes one scan sorts into groups.
inline constexpr std::size_t maxPrefixes = 8;

// The prefixes of one scan, in the order of their groups.
struct ScanPrefixes {
    const char* const* names;
    std::size_t lengths[maxPrefixes];
    std::size_t count;
};

// One list per prefix, released unless handed on.
struct PrefixGroups {
    PrefixGroups() = default;
    ~PrefixGroups()
    {
        for (ServiceList& group : lists) {
            releaseServiceList(group);
        }
    }
    PrefixGroups(const PrefixGroups&) = delete;
    PrefixGroups& operator=(const PrefixGroups&) = delete;

    ServiceList lists[maxPrefixes]{};
};

// One walk of the open Services key, by index, sorting every readable
// matched service into its prefix's group in enumeration order. Returns
// ERROR_SUCCESS, or the error that makes the walk's set incomplete: an
// enumeration error, a matched service that failed to be read, or no memory.
LONG walkServices(HKEY servicesKey, const ScanPrefixes& prefixes, PrefixGroups& groups, const ScanObserver* observer);
