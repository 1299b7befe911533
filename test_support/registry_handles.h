#pragma once

#include "services_fixture.h"

#include <gtest/gtest.h>

// Exactly expected registry handles open, where the registry at hand can
// tell (the stand-in can; Windows cannot).
inline void expectHandlesOpen(const ServicesFixture& registry, long expected)
{
    if (registry.openHandleCount() >= 0) {
        EXPECT_EQ(expected, registry.openHandleCount()) << "registry handles open";
    }
}

// No registry handle left open, where the registry at hand can tell.
inline void expectHandlesClosed(const ServicesFixture& registry)
{
    expectHandlesOpen(registry, 0);
}
