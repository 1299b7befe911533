#pragma once

#include "services_fixture.h"

#include <gtest/gtest.h>

// No registry handle left open, where the registry at hand can tell (the
// stand-in can; Windows cannot).
inline void expectHandlesOpen(const ServicesFixture& registry, long expected)
{
    if (registry.openHandleCount() >= 0) {
        EXPECT_EQ(expected, registry.openHandleCount()) << "registry handles open";
    }
}

inline void expectHandlesClosed(const ServicesFixture& registry)
{
    expectHandlesOpen(registry, 0);
}
