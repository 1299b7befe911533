// The DLL loaded in a process whose threads come and go, as a JVM's do: its
// entry point runs at every thread's start and end, under every call's live
// frames, and must leave them as they were.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadAttach, CallsGoOnWhileOtherThreadsStartAndEnd)
{
    ServicesFixture registry;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string sid = std::to_string(100 + i);
        registry.addService("VelmorService" + sid, "d:\\v" + sid + "\\bin\\svc.exe");
        expected.push_back(sid);
        expected.push_back("D:\\V" + sid);
    }
    std::atomic<bool> done{false};
    std::atomic<int> threads{0};
    std::thread starter([&] {
        while (!done) {
            std::thread([] {}).join();
            ++threads;
        }
    });
    int calls = 0;
    // Until threads have come and gone during many calls.
    while (calls < 100 || (threads < 200 && calls < 5000)) {
        CheckingJniEnv jni;
        const std::vector<std::string> outcome = callOutcome(jni, registry);
        ++calls;
        if (outcome != expected) {
            EXPECT_EQ(expected, outcome) << "call " << calls;
            break;
        }
    }
    done = true;
    starter.join();
    std::printf("%d calls while %d threads started and ended\n", calls, threads.load());
}

} // namespace
