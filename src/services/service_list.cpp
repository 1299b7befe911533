/*
 * Keeps services as a linked list of NUL-terminated narrow texts, each copied into a heap block of
 * its own. An append either links a complete record through spliceServiceList or frees what it
 * got, so a record lacking a text never reaches the list.
 */
#include "services/service_records.h"

#include "services/block_allocation.h"

#include <cstdlib>
#include <cstring>

namespace {

char* copyText(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(allocateBlock(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

} // namespace

int appendServiceRecord(ServiceList& list, const char* name, const char* imagePath)
{
    auto* record = static_cast<ServiceRecord*>(allocateBlock(sizeof(ServiceRecord)));
    if (!record) {
        return 0;
    }
    record->serviceName = copyText(name);
    record->imagePath = copyText(imagePath);
    record->next = nullptr;
    // Either copy may have failed; free ignores null, so whatever was had goes back with the
    // record.
    if (!record->serviceName || !record->imagePath) {
        std::free(record->serviceName);
        std::free(record->imagePath);
        std::free(record);
        return 0;
    }
    ServiceList tail{record, record};
    spliceServiceList(list, tail);
    return 1;
}

void spliceServiceList(ServiceList& into, ServiceList& from)
{
    // An empty from has a null last, which would otherwise overwrite the tail of into.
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
        ServiceRecord* next = record->next;
        std::free(record->serviceName);
        std::free(record->imagePath);
        std::free(record);
        record = next;
    }
    list = ServiceList{nullptr, nullptr};
}
