// The scan for both prefixes over a stand-in Services key built from the input: names in any
// script and of any length, values of any type and size, terminated or not.

#include "fuzz_registry.h"
#include "platform/standin/registry_standin_control.h"
#include "records/service_list_owner.h"
#include "records/service_records.h"
#include "services/service_scan.h"

#include <cstdlib>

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
        if (record->serviceName[record->serviceNameLength] != 0 || record->imagePath[record->imagePathLength] != 0) {
            std::abort();
        }
        collected.emplace_back(
            std::u16string(reinterpret_cast<const char16_t*>(record->serviceName), record->serviceNameLength),
            std::u16string(reinterpret_cast<const char16_t*>(record->imagePath), record->imagePathLength));
    }
    if (collected != expectedRecords(registry)) {
        std::abort();
    }
    return 0;
}
