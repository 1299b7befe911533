// Subkeys of Services added and removed during a walk, at chosen points of
// it, through the stand-in's enumeration hook.

#include "call_outcome.h"
#include "checking_jni_env.h"
#include "home/service_prefixes.h"
#include "native_entry.h"
#include "platform/standin/registry_standin_control.h"
#include "records/service_list_owner.h"
#include "registry_handles.h"
#include "services/service_scan.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

class ChangingServices : public testing::Test {
  protected:
    void SetUp() override
    {
        registry.addKey("AAAOld");
        for (const char* sid : {"A", "B", "C", "D", "E"}) {
            registry.addService(std::string("VelmorService") + sid, std::string("c:\\") + sid + "\\bin\\s.exe");
        }
        registry.addService("VelmorQMXServiceQ", "c:\\q\\bin\\q.exe");
    }

    void TearDown() override { standinSetEnumerationHook(nullptr, nullptr); }

    // Runs change at every enumeration, with the walk's number (1 for the
    // first) and the index enumerated.
    void duringWalks(std::function<void(int walk, std::uint32_t index)> change)
    {
        change_ = std::move(change);
        walks_ = 0;
        standinSetEnumerationHook(
            [](std::uint32_t index, void* context) {
                auto& self = *static_cast<ChangingServices*>(context);
                if (index == 0) {
                    ++self.walks_;
                }
                self.change_(self.walks_, index);
            },
            this);
    }

    std::vector<std::string> call()
    {
        std::vector<std::string> outcome = callOutcome(jni, registry);
        standinSetEnumerationHook(nullptr, nullptr);
        return outcome;
    }

    int walks() const { return walks_; }

    // A key that another installer adds, then removes, then adds again.
    void toggleChurnKey()
    {
        if (churnKeyPresent_) {
            ServicesFixture::deleteUntrackedKey("AAAChurn");
        } else {
            ServicesFixture::createUntrackedKey("AAAChurn");
        }
        churnKeyPresent_ = !churnKeyPresent_;
    }

    const std::vector<std::string> services{"A", "C:\\A", "B", "C:\\B", "C", "C:\\C",
                                            "D", "C:\\D", "E", "C:\\E", "Q", "C:\\Q"};
    ServicesFixture registry;
    CheckingJniEnv jni;

  private:
    std::function<void(int, std::uint32_t)> change_;
    int walks_ = 0;
    bool churnKeyPresent_ = false;
};

// Changes made during the first walk, each at the index of the walk it is
// made at. The watch sees every one, and the second walk gives the state
// after them: the same services, none read twice or skipped.
struct ChangeDuringWalk {
    std::uint32_t index;
    std::function<void()> change;
};

struct FirstWalkCase {
    const char* label;
    std::vector<ChangeDuringWalk> changes;
};

void PrintTo(const FirstWalkCase& c, std::ostream* out)
{
    *out << c.label;
}

const FirstWalkCase firstWalkCases[] = {
    // Enumerated by index, the walk would read one service twice after the
    // add and skip one after the delete.
    {"KeysAddedAndRemovedAheadOfTheWalkNeitherRepeatNorHideAService",
     {{2, [] { ServicesFixture::createUntrackedKey("AAANew"); }},
      {4, [] { ServicesFixture::deleteUntrackedKey("AAAOld"); }}}},
    // The new key has no ImagePath yet: the state after holds the same services.
    {"AServiceInstalledDuringTheWalkIsReportedWithTheStateAfterIt",
     {{3, [] { ServicesFixture::createUntrackedKey("VelmorServiceAA"); }}}},
    // A rename moves a key within the enumeration order, but it neither adds
    // nor removes a subkey of Services: only a watch over the subtree sees it.
    {"AKeyRenamedPastTheWalkNeitherHidesNorRepeatsAService",
     {{2, [] { ServicesFixture::renameUntrackedKey("AAAOld", "ZZZOld"); }},
      {4, [] { ServicesFixture::renameUntrackedKey("ZZZOld", "AAAOld"); }}}},
    {"SubkeysAddedInsideAServiceRepeatTheWalkOnly",
     {{3, [] { ServicesFixture::createUntrackedKey("VelmorServiceA\\Parameters"); }}}},
};

class FirstWalkChanges : public ChangingServices, public testing::WithParamInterface<FirstWalkCase> {};

TEST_P(FirstWalkChanges, TheRepeatedWalkGivesTheStateAfterThem)
{
    const std::vector<ChangeDuringWalk>& changes = GetParam().changes;
    duringWalks([&changes](int walk, std::uint32_t index) {
        for (const ChangeDuringWalk& change : changes) {
            if (walk == 1 && index == change.index) {
                change.change();
            }
        }
    });
    EXPECT_EQ(services, call());
    EXPECT_EQ(2, walks());
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstWalkChanges, testing::ValuesIn(firstWalkCases),
                         [](const testing::TestParamInfo<FirstWalkCase>& c) { return c.param.label; });

TEST_F(ChangingServices, AKeyThatNeverStopsChangingRaisesGetAllServices)
{
    duringWalks([this](int, std::uint32_t) { toggleChurnKey(); });
    EXPECT_EQ((std::vector<std::string>{"raised", "PluvenorGetAllServicesException"}), call());
    EXPECT_LE(5, walks());
}

TEST_F(ChangingServices, AKeyThatNeverStopsChangingFailsTheScanWithRetry)
{
    standinHoldTickCount(0);
    duringWalks([this](int, std::uint32_t index) {
        if (index == 0) {
            standinAdvanceTickCount(500);
        }
        toggleChurnKey();
    });
    ServiceListOwner owner;
    EXPECT_EQ(ERROR_RETRY, collectServices(servicePrefixesInOrder, servicePrefixCount, owner.list));
    standinSetEnumerationHook(nullptr, nullptr);
    EXPECT_EQ(nullptr, owner.list.first);
    EXPECT_EQ(5, walks());
    expectHandlesClosed(registry);
}

// Changes that keep coming for more than five walks but stop within the
// second are waited out.
TEST_F(ChangingServices, AKeyThatSettlesAfterManyWalksIsRead)
{
    duringWalks([this](int walk, std::uint32_t index) {
        if (walk <= 8 && index == 0) {
            toggleChurnKey();
        }
    });
    EXPECT_EQ(services, call());
    EXPECT_EQ(9, walks());
}

// Walks that keep seeing changes, on a clock the test moves by a fixed
// step at the start of each walk: at least five walks, then until a second
// has passed, and not a walk longer; across the tick count's wrap as well
// (from 0xFFFFFE00 it wraps after the fifth walk, where a compare of the
// ticks themselves rather than their difference would stop).
struct ChurnClockCase {
    const char* label;
    std::uint32_t startTicks;
    std::uint32_t stepPerWalk;
    int walks;
};

void PrintTo(const ChurnClockCase& c, std::ostream* out)
{
    *out << c.label;
}

const ChurnClockCase churnClockCases[] = {
    {"SlowWalksStillGetFive", 0, 2000, 5},
    {"FastWalksGoOnUntilASecondHasPassed", 1000, 100, 10},
    {"TheSecondIsMeasuredAcrossTheTickCountsWrap", 0xFFFFFE00u, 100, 10},
    {"JustUnderASecondIsNotEnough", 5, 111, 10},
};

class ChurnClock : public ChangingServices, public testing::WithParamInterface<ChurnClockCase> {};

TEST_P(ChurnClock, TheCallGivesUpOnceTheLimitHasPassedAndNotBefore)
{
    const ChurnClockCase& c = GetParam();
    standinHoldTickCount(c.startTicks);
    duringWalks([this, &c](int, std::uint32_t index) {
        if (index == 0) {
            standinAdvanceTickCount(c.stepPerWalk);
        }
        toggleChurnKey();
    });
    EXPECT_EQ((std::vector<std::string>{"raised", "PluvenorGetAllServicesException"}), call());
    EXPECT_EQ(c.walks, walks());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChurnClock, testing::ValuesIn(churnClockCases),
                         [](const testing::TestParamInfo<ChurnClockCase>& c) { return c.param.label; });

TEST_F(ChangingServices, ValuesChangingInOtherServicesDoNotCount)
{
    int writes = 0;
    duringWalks([this, &writes](int, std::uint32_t) {
        registry.addService("AAAOld", "c:\\other\\" + std::to_string(++writes) + ".exe");
    });
    EXPECT_EQ(services, call());
    EXPECT_EQ(1, walks());
}

// An ImagePath longer than the stack buffer, rewritten longer at each of the
// first queries as an installer might: each read finds it grown past the room
// the last one made. Four queries in all: grown at three, the fourth reads
// it; grown at all four, the scan fails with ERROR_RETRY.
std::string growingImagePath(int queries)
{
    return "c:\\g\\bin\\" + std::string(static_cast<std::size_t>(600 + 100 * queries), 'x');
}

struct GrowthCase {
    const char* label;
    int growths;
    int status;
    std::vector<std::string> javaGets;
};

void PrintTo(const GrowthCase& c, std::ostream* out)
{
    *out << c.label;
}

const GrowthCase growthCases[] = {
    {"AValueThatGrowsAtEachOfTheFirstThreeQueriesIsRead", 3, 0, {"Growing", "C:\\G"}},
    {"AValueThatGrowsAtEachOfFourQueriesFailsWithRetry", 4, ERROR_RETRY, {"raised", "PluvenorGetAllServicesException"}},
};

class GrowingImagePath : public testing::TestWithParam<GrowthCase> {
  protected:
    // From now on, the value grows at each of the next growths queries.
    void growAtQueries(int growths)
    {
        queries = 0;
        growthsLeft = growths;
        registry.addService("VelmorServiceGrowing", growingImagePath(0));
        standinSetQueryHook(
            [](void* context) {
                auto& self = *static_cast<GrowingImagePath*>(context);
                ++self.queries;
                if (self.growthsLeft-- > 0) {
                    self.registry.addService("VelmorServiceGrowing", growingImagePath(self.queries));
                }
            },
            this);
    }

    void TearDown() override { standinSetQueryHook(nullptr, nullptr); }

    ServicesFixture registry;
    int queries = 0;
    int growthsLeft = 0;
};

TEST_P(GrowingImagePath, IsAskedForAgainAtMostFourTimes)
{
    const GrowthCase& c = GetParam();
    growAtQueries(c.growths);
    {
        ServiceListOwner owner;
        EXPECT_EQ(c.status, collectServices(servicePrefixesInOrder, servicePrefixCount, owner.list));
        EXPECT_EQ(c.status == 0, owner.list.first != nullptr);
    }
    EXPECT_EQ(4, queries);
    growAtQueries(c.growths);
    CheckingJniEnv jni;
    EXPECT_EQ(c.javaGets, callOutcome(jni, registry));
    EXPECT_EQ(4, queries);
}

INSTANTIATE_TEST_SUITE_P(Cases, GrowingImagePath, testing::ValuesIn(growthCases),
                         [](const testing::TestParamInfo<GrowthCase>& c) { return c.param.label; });

} // namespace
