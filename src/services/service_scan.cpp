#include "services/service_scan.h"

#include "platform/registry_api.h"
#include "services/registry_key.h"
#include "services/scan_observer.h"
#include "services/service_walk.h"
#include "services/services_key_path.h"
#include "services/subkey_change_watch.h"

#include <cstring>

namespace {

// A walk that saw subkeys come or go is repeated while changes keep coming:
// at least this many walks, and for at most this long in all.
constexpr int minimumWalks = 5;
// GetTickCount rather than GetTickCount64, which Windows XP lacks: its
// unsigned difference is right across the 49.7-day wrap.
constexpr DWORD walkTimeLimitMs = 1000;

} // namespace

int collectServices(const char* const* prefixes, std::size_t prefixCount, ServiceList& list,
                    const ScanObserver* observer)
{
    if (prefixCount > maxPrefixes) {
        return ERROR_INVALID_PARAMETER;
    }
    ScanPrefixes scanPrefixes{prefixes, {}, prefixCount};
    for (std::size_t group = 0; group < prefixCount; ++group) {
        scanPrefixes.lengths[group] = std::strlen(prefixes[group]);
    }
    // Declared first so that the key, which the watch is armed on, closes first.
    SubkeyChangeWatch watch;
    RegistryKey servicesKey;
    const LONG openStatus = servicesKey.openLocalMachine(servicesKeyPath.text, KEY_READ);
    if (openStatus != ERROR_SUCCESS) {
        return static_cast<int>(openStatus);
    }
    const DWORD start = GetTickCount();
    for (int attempt = 0;; ++attempt) {
        const LONG watchStatus = watch.arm(servicesKey.get());
        if (watchStatus != ERROR_SUCCESS) {
            return static_cast<int>(watchStatus);
        }
        if (observer) {
            observer->walkStarted(attempt, observer->context);
        }
        PrefixGroups groups;
        const LONG walkStatus = walkServices(servicesKey.get(), scanPrefixes, groups, observer);
        if (walkStatus != ERROR_SUCCESS) {
            return static_cast<int>(walkStatus);
        }
        if (!watch.changed()) {
            for (std::size_t group = 0; group < prefixCount; ++group) {
                spliceServiceList(list, groups.lists[group]);
            }
            return ERROR_SUCCESS;
        }
        if (attempt + 1 >= minimumWalks && static_cast<DWORD>(GetTickCount() - start) >= walkTimeLimitMs) {
            return ERROR_RETRY;
        }
    }
}
