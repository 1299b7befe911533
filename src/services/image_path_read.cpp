#include "services/image_path_read.h"

#include "platform/ansi_text.h"
#include "platform/registry_types.h"
#include "services/read_failure.h"
#include "services/units_before_nul.h"
#include "services/wide_literal.h"

#include <cstring>

namespace {

constexpr auto imagePathValueName = wideLiteral("ImagePath");
// The longest command line Windows starts; a longer ImagePath text cannot be
// a program the service manager runs, and is left out as unreadable.
constexpr std::size_t maxImagePathUnits = 32767;
// A value that grows between the query for its size and the read is asked
// for again, this many times in all.
constexpr int queryAttempts = 4;

// Queries into data until the value fits, growing data to the size the
// registry reports; the value's size is not limited, since its text may end
// early at a NUL.
void queryWhole(HKEY serviceKey, ImagePathBuffer& data, ImagePathRead& read)
{
    for (int attempt = 0; attempt < queryAttempts; ++attempt) {
        read.size = static_cast<DWORD>(data.capacity() * sizeof(std::uint16_t));
        // The type is reported, not asked for: every type is taken, text
        // unexpanded.
        read.type = REG_NONE;
        read.status = RegQueryValueExW(serviceKey, imagePathValueName.text, nullptr, &read.type,
                                       reinterpret_cast<BYTE*>(data.data()), &read.size);
        if (read.status == ERROR_SUCCESS) {
            read.decision = SubkeyDecision::collected;
            return;
        }
        if (read.status != ERROR_MORE_DATA) {
            read.decision = leavesServiceOut(ServiceRead::queryImagePath, read.status)
                                ? SubkeyDecision::imagePathMissing
                                : SubkeyDecision::readFailed;
            return;
        }
        // Rounded up to whole units, with one to spare should the value grow.
        if (!data.reserve(read.size / sizeof(std::uint16_t) + 2)) {
            read.status = ERROR_NOT_ENOUGH_MEMORY;
            read.decision = SubkeyDecision::outOfMemory;
            return;
        }
    }
    // Still growing at every read: whether it is ours cannot be told.
    read.status = ERROR_RETRY;
    read.decision = SubkeyDecision::readFailed;
}

// The record's text of the bytes read; ERROR_SUCCESS, or
// ERROR_NOT_ENOUGH_MEMORY when no room for the decoding can be had.
LONG decodeText(ImagePathBuffer& data, ImagePathBuffer& decoded, ImagePathRead& read)
{
    if (isRegistryStringType(read.type)) {
        read.text = data.data();
        read.textLength = unitsBeforeNul(data.data(), read.bytesRead / sizeof(std::uint16_t));
        return ERROR_SUCCESS;
    }
    const auto* bytes = reinterpret_cast<const char*>(data.data());
    const void* nul = std::memchr(bytes, '\0', read.bytesRead);
    const std::size_t byteCount =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : read.bytesRead;
    if (!decoded.reserve(byteCount)) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    read.text = decoded.data();
    read.textLength = ansiToUtf16(bytes, byteCount, decoded.data());
    return ERROR_SUCCESS;
}

} // namespace

ImagePathRead readImagePath(HKEY serviceKey, ImagePathBuffer& data, ImagePathBuffer& decoded)
{
    ImagePathRead read{};
    queryWhole(serviceKey, data, read);
    if (read.decision != SubkeyDecision::collected) {
        return read;
    }
    // Never trust the size: it is at most what the buffer holds.
    const std::size_t capacityBytes = data.capacity() * sizeof(std::uint16_t);
    read.bytes = reinterpret_cast<const unsigned char*>(data.data());
    read.bytesRead = read.size < capacityBytes ? read.size : capacityBytes;
    read.status = decodeText(data, decoded, read);
    if (read.status != ERROR_SUCCESS) {
        read.decision = SubkeyDecision::outOfMemory;
        read.text = nullptr;
        return read;
    }
    if (read.textLength > maxImagePathUnits) {
        read.decision = SubkeyDecision::imagePathTooLong;
        read.text = nullptr;
    }
    return read;
}
