#include "records/service_records.h"

#include "records/block_allocation.h"

#include <cstdint>
#include <cstring>

namespace {

std::uint16_t* copyText(const std::uint16_t* text, std::size_t length)
{
    // A length whose block size would wrap is memory that cannot be had.
    if (length >= SIZE_MAX / sizeof(std::uint16_t)) {
        return nullptr;
    }
    auto* copy = static_cast<std::uint16_t*>(allocateBlock((length + 1) * sizeof(std::uint16_t)));
    if (copy) {
        if (length != 0) {
            std::memcpy(copy, text, length * sizeof(std::uint16_t));
        }
        copy[length] = 0;
    }
    return copy;
}

} // namespace

int appendServiceRecord(ServiceList& list, const std::uint16_t* name, std::size_t nameLength,
                        const std::uint16_t* imagePath, std::size_t imagePathLength)
{
    auto* record = static_cast<ServiceRecord*>(allocateBlock(sizeof(ServiceRecord)));
    if (!record) {
        return 0;
    }
    record->serviceName = copyText(name, nameLength);
    record->serviceNameLength = nameLength;
    record->imagePath = copyText(imagePath, imagePathLength);
    record->imagePathLength = imagePathLength;
    record->next = nullptr;
    // Both copies are tried before either is checked; releasing takes null, so one branch undoes
    // every mix of failures.
    if (!record->serviceName || !record->imagePath) {
        releaseBlock(record->serviceName);
        releaseBlock(record->imagePath);
        releaseBlock(record);
        return 0;
    }
    ServiceList tail{record, record};
    spliceServiceList(list, tail);
    return 1;
}

void spliceServiceList(ServiceList& into, ServiceList& from)
{
    if (!from.first) {
        return;
    }
    if (into.first) {
        into.last->next = from.first;
    } else {
        into.first = from.first;
    }
    into.last = from.last;
    from = ServiceList{nullptr, nullptr};
}

void releaseServiceList(ServiceList& list)
{
    ServiceRecord* record = list.first;
    while (record) {
        // Read before the record is released, since next lies inside it.
        ServiceRecord* next = record->next;
        releaseBlock(record->serviceName);
        releaseBlock(record->imagePath);
        releaseBlock(record);
        record = next;
    }
    list = ServiceList{nullptr, nullptr};
}
