#include "services/service_records.h"

#include <cstring>
#include <new>

namespace {

char* copyText(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

} // namespace

int appendServiceRecord(ServiceList& list, const char* name, const char* imagePath)
{
    auto* record = new (std::nothrow) ServiceRecord{nullptr, nullptr, nullptr};
    if (!record) {
        return 0;
    }
    record->serviceName = copyText(name);
    record->imagePath = copyText(imagePath);
    if (!record->serviceName || !record->imagePath) {
        delete[] record->serviceName;
        delete[] record->imagePath;
        delete record;
        return 0;
    }
    ServiceRecord** tail = &list.first;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = record;
    return 1;
}

void releaseServiceList(ServiceList& list)
{
    ServiceRecord* record = list.first;
    while (record) {
        ServiceRecord* next = record->next;
        delete[] record->serviceName;
        delete[] record->imagePath;
        delete record;
        record = next;
    }
    list.first = nullptr;
}
