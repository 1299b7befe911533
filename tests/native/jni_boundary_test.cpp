#include "support/fake_jni_env.h"
#include "support/services_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

extern "C" JNIEXPORT jobjectArray JNICALL
Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(JNIEnv* env, jobject classOrObject);

namespace {

constexpr char nativeException[] = "velmor/drevis/xub/xubl/XublNativeException";

class JniBoundary : public testing::Test {
  protected:
    jobjectArray call()
    {
        jobjectArray result = Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(jni.env(), nullptr);
        EXPECT_EQ(std::vector<std::string>{}, jni.violations());
        EXPECT_EQ(result ? 1u : 0u, jni.liveLocalRefs()) << "local references left behind";
        EXPECT_EQ(result == nullptr, jni.pendingException() != nullptr) << "null without an exception, or both";
        if (registry.openHandleCount() >= 0) {
            EXPECT_EQ(0, registry.openHandleCount());
        }
        return result;
    }

    void expectRaised(const std::string& className, const std::string& message)
    {
        ASSERT_NE(nullptr, jni.pendingException());
        EXPECT_EQ(className, jni.pendingException()->className);
        EXPECT_EQ(message, jni.pendingException()->message);
    }

    // Counts the fallible JNI calls that a complete run makes.
    std::size_t fallibleCallsOfOneRun()
    {
        FakeJniEnv probe;
        Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(probe.env(), nullptr);
        return probe.fallibleCalls();
    }

    ServicesFixture registry;
    FakeJniEnv jni;
};

TEST_F(JniBoundary, ReturnsSidHomePairsWithEveryElementSet)
{
    registry.addService("VelmorQMXServiceINST2", "e:\\qmx\\bin\\q.exe");
    registry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
    jobjectArray result = call();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ((std::vector<std::string>{"PROD1", "C:\\APPS\\HOME1", "INST2", "E:\\QMX"}), FakeJniEnv::strings(result));
}

TEST_F(JniBoundary, NoServicesGiveAnEmptyArray)
{
    jobjectArray result = call();
    ASSERT_NE(nullptr, result);
    EXPECT_TRUE(FakeJniEnv::strings(result).empty());
}

TEST_F(JniBoundary, AnsiTextArrivesAsItsCharacters)
{
    registry.addService("VelmorService\xe9\x80", "c:\\\xe9\\\x80\\bin\\x.exe");
    jobjectArray result = call();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ((std::vector<std::string>{"\xc3\xa9\xe2\x82\xac", "C:\\\xc3\xa9\\\xe2\x82\xac"}),
              FakeJniEnv::strings(result));
}

TEST_F(JniBoundary, ManyServicesHoldOnlyAFewLocalReferences)
{
    for (int i = 0; i < 300; ++i) {
        registry.addService("VelmorService" + std::to_string(1000 + i), "c:\\v\\bin\\v.exe");
    }
    jobjectArray result = call();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(600u, FakeJniEnv::strings(result).size());
    EXPECT_LE(jni.peakLocalRefs(), 4u);
}

TEST_F(JniBoundary, ServicesKeyFailureRaisesGetAllServices)
{
    registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
    if (!registry.failServicesOpen(ERROR_ACCESS_DENIED)) {
        GTEST_SKIP() << "this registry cannot be made to refuse the Services key";
    }
    EXPECT_EQ(nullptr, call());
    expectRaised(nativeException, "PluvenorGetAllServicesException");
}

TEST_F(JniBoundary, PathWithoutBinRaisesUnexpectedImagePath)
{
    registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
    registry.addService("VelmorServiceB", "c:\\b\\b.exe");
    EXPECT_EQ(nullptr, call());
    expectRaised(nativeException, "PluvenorUnexpectedImagePathException");
}

TEST_F(JniBoundary, MissingExceptionClassLeavesTheVmErrorPending)
{
    registry.addService("VelmorServiceB", "c:\\b\\b.exe");
    jni.hideClass(nativeException);
    EXPECT_EQ(nullptr, call());
    expectRaised("java/lang/NoClassDefFoundError", nativeException);
}

// Every fallible JNI call in turn fails, on the path that builds the array
// and on the path that raises: the VM's error stays pending, nothing is called
// over it, and nothing leaks.
struct FailureScenario {
    const char* name;
    bool badImagePath;
};

void PrintTo(const FailureScenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class JniFailureSweep : public JniBoundary, public testing::WithParamInterface<FailureScenario> {};

TEST_P(JniFailureSweep, EachFailedCallLeavesItsOwnErrorPending)
{
    registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
    registry.addService("VelmorQMXServiceB", GetParam().badImagePath ? "c:\\b\\b.exe" : "c:\\b\\bin\\b.exe");
    const std::size_t fallibleCalls = fallibleCallsOfOneRun();
    ASSERT_GE(fallibleCalls, 4u);
    for (std::size_t failing = 1; failing <= fallibleCalls; ++failing) {
        SCOPED_TRACE("failing call " + std::to_string(failing));
        FakeJniEnv failingJni;
        failingJni.failCall(failing);
        jobjectArray result =
            Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(failingJni.env(), nullptr);
        EXPECT_EQ(nullptr, result);
        EXPECT_EQ(std::vector<std::string>{}, failingJni.violations());
        ASSERT_NE(nullptr, failingJni.pendingException());
        EXPECT_NE(std::string(nativeException), failingJni.pendingException()->className);
        EXPECT_EQ(0u, failingJni.liveLocalRefs());
        EXPECT_EQ(failing, failingJni.fallibleCalls()) << "calls went on after the failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, JniFailureSweep,
                         testing::Values(FailureScenario{"BuildingTheArray", false},
                                         FailureScenario{"RaisingTheException", true}),
                         [](const testing::TestParamInfo<FailureScenario>& scenario) { return scenario.param.name; });

} // namespace
