// The scan for both prefixes over a stand-in Services key built from the input: names of any
// bytes and length, values of any type and size, terminated or not.

#include "fuzz_registry.h"
#include "platform/standin/registry_standin_control.h"
#include "services/service_list_owner.h"
#include "services/service_records.h"
#include "services/service_scan.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzRegistry registry = parseFuzzRegistry(data, size);
    installFuzzRegistry(registry);

    ServiceListOwner owner;
    const char* const prefixes[] = {"VelmorService", "VelmorQMXService"};
    const int status = collectServices(prefixes, 2, owner.list);
    if ((status != 0) != registry.servicesKeyFails) {
        std::abort();
    }
    if (standinOpenHandleCount() != 0) {
        std::abort();
    }

    ExpectedRecords collected;
    for (const ServiceRecord* record = owner.list.first; record; record = record->next) {
        if (std::strlen(record->serviceName) > 127 || std::strlen(record->imagePath) > 127) {
            std::abort();
        }
        collected.emplace_back(record->serviceName, record->imagePath);
    }
    if (collected != expectedRecords(registry)) {
        std::abort();
    }
    return 0;
}
