/*
 * Calls the native entry point as a JVM would, on a registry filled by the fixture and through a
 * JNI env that records violations, local references and the pending exception. The plain tests and
 * the callCases table compare what Java gets: a flat array of SIDs and homes, or an exception. The
 * failure sweep first counts the fallible JNI calls of one run, then repeats the run once for each
 * of them with that call failing.
 */
#include "call_outcome.h"
#include "checking_jni_env.h"
#include "native_entry.h"
#include "parallel.h"
#include "registry_handles.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr char nativeException[] = "velmor/drevis/xub/xubl/XublNativeException";

class JniBoundary : public testing::Test {
  protected:
    // Gives the array's strings, or "raised" and the exception's message, so that one comparison
    // covers both outcomes.
    std::vector<std::string> call() { return callOutcome(jni, registry); }

    void expectRaised(const std::string& className, const std::string& message)
    {
        // ASSERT leaves only this function, which keeps the two checks below from reading a null
        // exception; the calling test goes on.
        ASSERT_NE(nullptr, jni.pendingException());
        EXPECT_EQ(className, jni.pendingException()->className);
        EXPECT_EQ(message, jni.pendingException()->message);
    }

    // VelmorService100, 101, ... with homes D:\V100, ...; returns the array
    // a call must give for them.
    std::vector<std::string> addNumberedServices(int count)
    {
        // Three-digit numbers keep the text order of the names equal to the order they are added
        // in, up to a count of 900.
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            const std::string sid = std::to_string(100 + i);
            registry.addService("VelmorService" + sid, "d:\\v" + sid + "\\bin\\svc.exe");
            expected.push_back(sid);
            expected.push_back("D:\\V" + sid);
        }
        return expected;
    }

    // Counts the fallible JNI calls that a complete run makes.
    std::size_t fallibleCallsOfOneRun()
    {
        // An env of its own keeps the probe's counts, and the exception left pending by a run that
        // raises, away from jni.
        CheckingJniEnv probe;
        locateSidHomeEntry()(probe.env(), nullptr);
        return probe.fallibleCalls();
    }

    ServicesFixture registry;
    CheckingJniEnv jni;
};

TEST_F(JniBoundary, ReturnsSidHomePairsWithEveryElementSet)
{
    // Added in the reverse of the expected order: VelmorService names come ahead of
    // VelmorQMXService names in the array, although Q sorts before S.
    registry.addService("VelmorQMXServiceINST2", "e:\\qmx\\bin\\q.exe");
    registry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
    EXPECT_EQ((std::vector<std::string>{"PROD1", "C:\\APPS\\HOME1", "INST2", "E:\\QMX"}), call());
}

TEST_F(JniBoundary, NoServicesGiveAnEmptyArray)
{
    EXPECT_EQ(std::vector<std::string>{}, call());
}

TEST_F(JniBoundary, TextArrivesAsItsCharacters)
{
    // The expected bytes are the UTF-8 of U+00E9 and U+20AC; U+00E9 stays lower case in the home,
    // as only ASCII letters are upper-cased.
    registry.addService(u8"VelmorService\u00e9\u20ac", u8"c:\\\u00e9\\\u20ac\\bin\\x.exe");
    EXPECT_EQ((std::vector<std::string>{"\xc3\xa9\xe2\x82\xac", "C:\\\xc3\xa9\\\xe2\x82\xac"}), call());
}

TEST_F(JniBoundary, ManyServicesHoldOnlyAFewLocalReferences)
{
    for (int i = 0; i < 300; ++i) {
        registry.addService("VelmorService" + std::to_string(1000 + i), "c:\\v\\bin\\v.exe");
    }
    EXPECT_EQ(600u, call().size());
    // 600 strings go into the array, so a reference kept for each would push the peak far beyond
    // 4.
    EXPECT_LE(jni.peakLocalRefs(), 4u);
}

TEST_F(JniBoundary, LongForeignNamesAndUnterminatedValuesDoNotDisturbTheRest)
{
    registry.addKey(std::string(255, 'A'));
    // Sorts between two short values: its 700 characters must arrive whole and leave nothing
    // behind in the home of Short.
    registry.addService("VelmorServiceFull", REG_SZ, std::string(700, 'f') + "\\bin\\x");
    registry.addService("VelmorServiceShort", REG_SZ, "c:\\s\\bin\\s.exe");
    registry.addService("VelmorServiceBinary", REG_BINARY, "c:\\b\\bin\\b.exe");
    EXPECT_EQ((std::vector<std::string>{"Binary", "C:\\B", "Full", std::string(700, 'F'), "Short", "C:\\S"}), call());
}

// The text ends at the first NUL however large the value is; only a text
// longer than the longest command line (32,767 characters) is left out.
TEST_F(JniBoundary, LargeValuesAreReadWholeAndCutAtTheirFirstNul)
{
    const auto padded = [](const std::string& text, std::size_t units) {
        return text + '\0' + std::string(units, 'p');
    };
    // The path has 14 characters, so this value holds 14 + 1 + 40,000 = 40,015, past the limit of
    // 32,767, and still counts because its text is short.
    registry.addService("VelmorServiceSz40000", REG_SZ, padded("c:\\n\\bin\\x.exe", 40000));
    registry.addService("VelmorServiceSz20000", REG_SZ, padded("c:\\n\\bin\\x.exe", 20000));
    registry.addService("VelmorServiceBinary70000", REG_BINARY, padded("c:\\b\\bin\\x", 70000));
    registry.addService("VelmorServiceBinary60000", REG_BINARY, padded("c:\\b\\bin\\x", 60000));
    // The leading "c:\l\bin\" is 9 characters, which makes this text exactly 32,767 long. The two
    // TooLong services add one "l" to reach 32,768 and are left out without an exception.
    const std::string longest = "c:\\l\\bin\\" + std::string(32767 - 9, 'l');
    registry.addService("VelmorServiceLongest", REG_SZ, padded(longest, 1000));
    registry.addService("VelmorServiceTooLong", REG_SZ, padded(longest + "l", 1000));
    registry.addService("VelmorServiceBinaryTooLong", REG_BINARY, padded(longest + "l", 1000));
    EXPECT_EQ((std::vector<std::string>{"Binary60000", "C:\\B", "Binary70000", "C:\\B", "Longest", "C:\\L", "Sz20000",
                                        "C:\\N", "Sz40000", "C:\\N"}),
              call());
}

TEST_F(JniBoundary, EightThreadsCallingAtOnceGetTheSameResult)
{
    const std::vector<std::string> expected = addNumberedServices(40);
    constexpr std::size_t threads = 8;
    std::vector<std::vector<std::string>> results(threads);
    std::vector<std::vector<std::string>> violations(threads);
    // Each thread writes only to its own slots, so the vectors need no lock; the results are
    // checked after the threads are done.
    runInParallel(threads, [&](std::size_t thread) {
        for (int call = 0; call < 10; ++call) {
            // A JNIEnv belongs to one thread, so none is shared.
            CheckingJniEnv threadJni;
            jobjectArray result = locateSidHomeEntry()(threadJni.env(), nullptr);
            results[thread] = result ? CheckingJniEnv::strings(result) : std::vector<std::string>{"<no array>"};
            violations[thread].insert(violations[thread].end(), threadJni.violations().begin(),
                                      threadJni.violations().end());
            // Stops at the first wrong result, which a later correct call would overwrite.
            if (results[thread] != expected) {
                break;
            }
        }
    });
    for (std::size_t thread = 0; thread < threads; ++thread) {
        EXPECT_EQ(expected, results[thread]) << "thread " << thread;
        EXPECT_EQ(std::vector<std::string>{}, violations[thread]) << "thread " << thread;
    }
}

// One call on a small registry, and what the Java caller must see: the
// array, or the exception class and message with no array.
struct CallCase {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    std::function<void(ServicesFixture&, CheckingJniEnv&)> setUp;
    std::vector<std::string> array;
    const char* exceptionClass; // null: an array is expected
    const char* message;
};

void PrintTo(const CallCase& c, std::ostream* out)
{
    *out << c.label;
}

using namespace std::string_literals;

const CallCase callCases[] = {
    // "VelmorServiceA\0X", made through the native API, must not be read as
    // the real VelmorServiceA beside it, nor fail the call with its own ImagePath.
    {"AKeyNameWithANulInsideIsLeftOut",
     [](ServicesFixture& registry, CheckingJniEnv&) {
         registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
         // The s suffix keeps the whole name; as a const char* it would end at the NUL and read as
         // VelmorServiceA.
         registry.addServiceWithNulInName("VelmorServiceA\0X"s, "c:\\hidden\\x.exe");
     },
     {"A", "C:\\A"},
     nullptr,
     nullptr},
    {"AKeyNameWithANulInsideAloneDoesNotFailTheCall",
     [](ServicesFixture& registry, CheckingJniEnv&) {
         registry.addServiceWithNulInName("VelmorServiceB\0X"s, "c:\\hidden\\x.exe");
     },
     {},
     nullptr,
     nullptr},
    {"ServicesKeyFailureRaisesGetAllServices",
     [](ServicesFixture& registry, CheckingJniEnv&) {
         registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
         registry.failServicesOpen();
     },
     {},
     nativeException,
     "PluvenorGetAllServicesException"},
    {"PathWithoutBinRaisesUnexpectedImagePath",
     [](ServicesFixture& registry, CheckingJniEnv&) {
         registry.addService("VelmorServiceA", "c:\\a\\bin\\a.exe");
         registry.addService("VelmorServiceB", "c:\\b\\b.exe");
     },
     {},
     nativeException,
     "PluvenorUnexpectedImagePathException"},
    {"MissingExceptionClassLeavesTheVmErrorPending",
     [](ServicesFixture& registry, CheckingJniEnv& jni) {
         registry.addService("VelmorServiceB", "c:\\b\\b.exe");
         // The lookup of the class then fails, and the NoClassDefFoundError, with the class's name
         // as its message, is what Java sees.
         jni.hideClass(nativeException);
     },
     {},
     "java/lang/NoClassDefFoundError",
     nativeException},
};

// JniBoundary already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class JniCalls : public JniBoundary, public testing::WithParamInterface<CallCase> {};

TEST_P(JniCalls, JavaGetsTheArrayOrTheException)
{
    const CallCase& c = GetParam();
    c.setUp(registry, jni);
    const std::vector<std::string> outcome = call();
    if (!c.exceptionClass) {
        EXPECT_EQ(c.array, outcome);
        return;
    }
    EXPECT_EQ((std::vector<std::string>{"raised", c.message}), outcome);
    // The outcome holds only the message, so the class is checked on the env.
    expectRaised(c.exceptionClass, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, JniCalls, testing::ValuesIn(callCases),
                         [](const testing::TestParamInfo<CallCase>& c) { return c.param.label; });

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
    // Counted on the registry that the sweep itself uses, so that the numbers 1 to fallibleCalls
    // stand for the same calls in each run.
    const std::size_t fallibleCalls = fallibleCallsOfOneRun();
    // Keeps the sweep from passing with little or nothing to fail.
    ASSERT_GE(fallibleCalls, 4u);
    for (std::size_t failing = 1; failing <= fallibleCalls; ++failing) {
        SCOPED_TRACE("failing call " + std::to_string(failing));
        CheckingJniEnv failingJni;
        failingJni.failCall(failing);
        jobjectArray result = locateSidHomeEntry()(failingJni.env(), nullptr);
        EXPECT_EQ(nullptr, result);
        EXPECT_EQ(std::vector<std::string>{}, failingJni.violations());
        ASSERT_NE(nullptr, failingJni.pendingException());
        // The pending error must be the failed call's own, not an exception that the entry point
        // raised afterwards.
        EXPECT_NE(std::string(nativeException), failingJni.pendingException()->className);
        EXPECT_EQ(0u, failingJni.liveLocalRefs());
        // Equal counts mean the failed call was the last: with failing at 2, one more fallible
        // call would give 3.
        EXPECT_EQ(failing, failingJni.fallibleCalls()) << "calls went on after the failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, JniFailureSweep,
                         testing::Values(FailureScenario{"BuildingTheArray", false},
                                         FailureScenario{"RaisingTheException", true}),
                         [](const testing::TestParamInfo<FailureScenario>& scenario) { return scenario.param.name; });

} // namespace
