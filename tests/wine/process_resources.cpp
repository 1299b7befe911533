/*
 * Measures the calling process by walking its address space and by using up its TLS indexes.
 */
#include "process_resources.h"

#include <windows.h>

#include <vector>

std::size_t committedPrivateBytes()
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::size_t committed = 0;
    auto* address = static_cast<char*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    // VirtualQuery returns 0 for an address it cannot describe, which ends the walk as well.
    while (address < system.lpMaximumApplicationAddress &&
           VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            committed += region.RegionSize;
        }
        address = static_cast<char*>(region.BaseAddress) + region.RegionSize;
    }
    return committed;
}

std::size_t freeTlsIndexes()
{
    std::vector<DWORD> taken;
    for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) {
        taken.push_back(index);
    }
    // The indexes are shared by the process, so until this loop ends, TlsAlloc can fail on other
    // threads.
    for (DWORD index : taken) {
        TlsFree(index);
    }
    return taken.size();
}
