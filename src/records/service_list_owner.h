#pragma once

#include "records/service_records.h"

// Releases the list when the owning scope ends, whichever way it ends.
class ServiceListOwner {
  public:
    ServiceListOwner() = default;
    ~ServiceListOwner() { releaseServiceList(list); }
    ServiceListOwner(const ServiceListOwner&) = delete;
    ServiceListOwner& operator=(const ServiceListOwner&) = delete;

    ServiceList list{nullptr, nullptr};
};
