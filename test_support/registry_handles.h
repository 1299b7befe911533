#pragma once

#include "services_fixture.h"

#include <gtest/gtest.h>

// Exactly expected handles (registry keys and events) open, where the
// registry at hand can tell (the stand-in can; Windows cannot).
inline void expectHandlesOpen(const ServicesFixture& registry, long expected)
{
    if (registry.openHandleCount() >= 0) {
        EXPECT_EQ(expected, registry.openHandleCount()) << "registry keys and events open";
    }
}

// No registry key or event left open, where the registry at hand can tell.
inline void expectHandlesClosed(const ServicesFixture& registry)
{
    expectHandlesOpen(registry, 0);
}
