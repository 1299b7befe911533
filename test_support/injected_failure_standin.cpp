#include "injected_failure.h"

#include "platform/standin/registry_standin_control.h"

namespace {

void fail(InjectedServiceFailure::Call call, const std::string& path, std::int32_t errorCode)
{
    if (call == InjectedServiceFailure::Call::openKey) {
        standinFailOpen(path.c_str(), errorCode);
    } else {
        standinFailQuery(path.c_str(), errorCode);
    }
}

} // namespace

InjectedServiceFailure::InjectedServiceFailure(Call call, const std::string& serviceName, std::int32_t errorCode)
    : call_(call), path_("SYSTEM\\CurrentControlSet\\Services\\" + serviceName)
{
    fail(call_, path_, errorCode);
}

InjectedServiceFailure::~InjectedServiceFailure()
{
    // Error code 0 is ERROR_SUCCESS, which lifts the failure set for this path.
    fail(call_, path_, 0);
}
