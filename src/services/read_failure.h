#pragma once

#include "platform/registry_api.h"

enum class ServiceRead { openKey, queryImagePath };

// Whether a matched service whose open or query failed with status is simply
// not there, or not ours to read, and so left out: its key or value was not
// found or was deleted meanwhile (the change watch then repeats the walk), or
// its key may not be opened. Any other failure (no memory, a corrupt hive, a
// failed read, a bad handle) says nothing of whether the service is there:
// leaving it out would report a short set, so the scan fails instead.
inline bool leavesServiceOut(ServiceRead read, LONG status)
{
    switch (status) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_KEY_DELETED:
        return true;
    case ERROR_ACCESS_DENIED:
        // A key opened for querying that may then not be queried is not a
        // service we were refused, but a failed read.
        return read == ServiceRead::openKey;
    default:
        return false;
    }
}
