// The whole native call over a fuzzed registry (names and text in any script,
// other values in a one- or two-byte ANSI code page), through the checking JNIEnv, with one JNI failure injected at a
// call index taken from the input.

#include "checking_jni_env.h"
#include "fuzz_registry.h"
#include "native_entry.h"
#include "text_models.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char nativeException[] = "velmor/drevis/xub/xubl/XublNativeException";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzRegistry registry = parseFuzzRegistry(data, size);
    installFuzzRegistry(registry);

    CheckingJniEnv jni;
    jni.failCall(registry.failingJniCall);
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);

    if (!jni.violations().empty() || (result == nullptr) != (jni.pendingException() != nullptr)) {
        std::abort();
    }
    if (jni.liveLocalRefs() != (result ? 1U : 0U)) {
        std::abort();
    }
    const bool injectedFailureHit = registry.failingJniCall != 0 && jni.fallibleCalls() >= registry.failingJniCall;
    if (injectedFailureHit) {
        // Nothing may follow the failed call, and the VM's error stays as it is.
        if (result || jni.fallibleCalls() != registry.failingJniCall ||
            jni.pendingException()->className == nativeException) {
            std::abort();
        }
        return 0;
    }

    std::string expectedMessage;
    std::vector<std::string> expected;
    if (registry.servicesKeyFails) {
        expectedMessage = "PluvenorGetAllServicesException";
    } else {
        for (const auto& record : expectedRecords(registry)) {
            const std::optional<std::u16string> home = modelHome(record.second);
            if (!home) {
                expectedMessage = "PluvenorUnexpectedImagePathException";
                break;
            }
            expected.push_back(CheckingJniEnv::utf8(modelSid(record.first)));
            expected.push_back(CheckingJniEnv::utf8(*home));
        }
    }
    if (!expectedMessage.empty()) {
        if (result || jni.pendingException()->className != nativeException ||
            jni.pendingException()->message != expectedMessage) {
            std::abort();
        }
        return 0;
    }
    if (result == nullptr || !CheckingJniEnv::allElementsSet(result) || CheckingJniEnv::strings(result) != expected) {
        std::abort();
    }
    return 0;
}
