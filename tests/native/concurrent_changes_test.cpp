// Scans made while another thread changes the registry, as other installers
// do: each gives the whole set or ERROR_RETRY, never another set, and the
// scan observer shows that some walk did see a change and was repeated, so
// that the test raced what it claims to.

#include "checking_jni_env.h"
#include "records/service_list_owner.h"
#include "records/service_records.h"
#include "services/scan_observer.h"
#include "services/service_scan.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const bothPrefixes[] = {"VelmorService", "VelmorQMXService"};

std::vector<std::string> recordNames(const ServiceList& list)
{
    std::vector<std::string> names;
    for (const ServiceRecord* record = list.first; record; record = record->next) {
        names.push_back(CheckingJniEnv::utf8(
            std::u16string(reinterpret_cast<const char16_t*>(record->serviceName), record->serviceNameLength)));
    }
    return names;
}

struct ChurnResult {
    int scans = 0;
    int retried = 0;       // ERROR_RETRY: changes through every walk
    int repeatedWalks = 0; // scans whose first walk saw a change
    std::vector<std::string> wrong;
};

// Scans while change runs on another thread, at least 100 times and until
// some walk has been repeated (or a generous bound is reached).
ChurnResult scanWhileChanging(const std::vector<std::string>& expected, const std::function<void()>& change)
{
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        while (!stop) {
            change();
        }
    });
    ChurnResult result;
    while (result.scans < 100 || (result.repeatedWalks == 0 && result.scans < 5000)) {
        int walks = 0;
        const ScanObserver observer{[](int attempt, void* context) { *static_cast<int*>(context) = attempt + 1; },
                                    [](const SubkeyReport&, void*) {}, &walks};
        ServiceListOwner owner;
        const int status = collectServices(bothPrefixes, 2, owner.list, &observer);
        ++result.scans;
        result.repeatedWalks += walks > 1 ? 1 : 0;
        if (status == ERROR_RETRY) {
            ++result.retried;
        } else if (status != 0) {
            result.wrong.push_back("status " + std::to_string(status));
        } else if (recordNames(owner.list) != expected) {
            result.wrong.push_back(std::to_string(recordNames(owner.list).size()) + " services");
        }
    }
    stop = true;
    changer.join();
    std::printf("%d scans: %d repeated a walk, %d gave up, %zu gave a wrong set\n", result.scans, result.repeatedWalks,
                result.retried, result.wrong.size());
    return result;
}

class ConcurrentChanges : public testing::Test {
  protected:
    void SetUp() override
    {
        for (int i = 0; i < 20; ++i) {
            const std::string sid = std::to_string(100 + i);
            registry.addService("VelmorService" + sid, "d:\\v" + sid + "\\bin\\svc.exe");
            expected.push_back("VelmorService" + sid);
        }
    }

    ServicesFixture registry;
    std::vector<std::string> expected;
};

// Keys added and deleted ahead of ours shift the index of every Velmor
// service during a walk.
TEST_F(ConcurrentChanges, WhileServicesComeAndGoEveryScanGetsTheWholeSetOrRetry)
{
    int change = 0;
    const ChurnResult result = scanWhileChanging(expected, [&change] {
        const std::string name = "AAAOtherInstaller" + std::to_string(change++ % 4);
        ServicesFixture::createUntrackedKey(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ServicesFixture::deleteUntrackedKey(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_EQ(std::vector<std::string>{}, result.wrong);
    EXPECT_LT(0, result.repeatedWalks) << "no walk saw a change: the test raced nothing";
}

// A key renamed back and forth across the whole order moves every Velmor
// service by one index without adding or removing a key.
TEST_F(ConcurrentChanges, WhileAKeyIsRenamedEveryScanGetsTheWholeSetOrRetry)
{
    ServicesFixture::createUntrackedKey("AAAPluvenorRenamed");
    bool ahead = true;
    const ChurnResult result = scanWhileChanging(expected, [&ahead] {
        if (ahead) {
            ServicesFixture::renameUntrackedKey("AAAPluvenorRenamed", "ZZZPluvenorRenamed");
        } else {
            ServicesFixture::renameUntrackedKey("ZZZPluvenorRenamed", "AAAPluvenorRenamed");
        }
        ahead = !ahead;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    for (const char* name : {"AAAPluvenorRenamed", "ZZZPluvenorRenamed"}) {
        try {
            ServicesFixture::deleteUntrackedKey(name);
        } catch (...) {
        }
    }
    EXPECT_EQ(std::vector<std::string>{}, result.wrong);
    EXPECT_LT(0, result.repeatedWalks) << "no walk saw a rename: the test raced nothing";
}

} // namespace
