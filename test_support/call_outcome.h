#pragma once

// For GoogleTest tests: one call of the native method, with what every such
// test checks of it.

#include "checking_jni_env.h"
#include "heap_blocks.h"
#include "native_entry.h"
#include "registry_handles.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The array's strings, or {"raised", message} ({"raised", "nothing"} for a
// null without an exception, which the checks below also fail). Checks that a
// strict VM saw nothing to reject, that the array is a String[], that the
// call left at most the array as a local reference, and, where the registry
// and the heap can tell, no handle open and every block given back.
inline std::vector<std::string> callOutcome(CheckingJniEnv& jni, const ServicesFixture& registry)
{
    const long blocksBefore = liveHeapBlocks ? liveHeapBlocks() : 0;
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
    if (liveHeapBlocks) {
        EXPECT_EQ(blocksBefore, liveHeapBlocks()) << "heap blocks not given back";
    }
    EXPECT_EQ(std::vector<std::string>{}, jni.violations());
    EXPECT_EQ(result ? 1u : 0u, jni.liveLocalRefs()) << "local references left behind";
    EXPECT_EQ(result == nullptr, jni.pendingException() != nullptr) << "null without an exception, or both";
    expectHandlesClosed(registry);
    if (!result) {
        return {"raised", jni.pendingException() ? jni.pendingException()->message : "nothing"};
    }
    EXPECT_EQ("[Ljava/lang/String;", CheckingJniEnv::object(result)->className) << "Java takes a String[]";
    EXPECT_TRUE(CheckingJniEnv::allElementsSet(result));
    return CheckingJniEnv::strings(result);
}
