#pragma once

#include "platform/registry_api.h"
#include "records/unit_buffer.h"
#include "services/scan_observer.h"

#include <cstddef>
#include <cstdint>

// Most ImagePaths fit on the stack; a longer one is read again into the heap.
using ImagePathBuffer = UnitBuffer<512>;

// What reading one service's ImagePath gave. The pointers point into the
// buffers the read was given.
struct ImagePathRead {
    // collected (text holds the record's text), imagePathMissing,
    // imagePathTooLong, readFailed or outOfMemory.
    SubkeyDecision decision;
    LONG status;
    DWORD type;                 // as the query reported it
    DWORD size;                 // bytes the query reported
    const unsigned char* bytes; // the bytes read, when the query succeeded
    std::size_t bytesRead;
    const std::uint16_t* text;
    std::size_t textLength;
};

// Reads the ImagePath of an open service key whole, at whatever size the
// registry reports, into data (and decoded, for a value that is not text).
// The record's text is the key's own UTF-16 for text types (REG_MULTI_SZ:
// its first string), any other type's bytes decoded from the ANSI code page;
// either way up to the first NUL and never past the bytes read.
ImagePathRead readImagePath(HKEY serviceKey, ImagePathBuffer& data, ImagePathBuffer& decoded);
