// Writes a few sample services into the registry of the Wine prefix it runs
// in, loads pluvenor.dll as a JVM would, calls w32LocateSidHome once and
// prints the SID/home pairs the Java caller would receive.

#include "support/fake_jni_env.h"
#include "support/native_entry.h"
#include "support/services_fixture.h"

#include <cstdio>
#include <string>

int main()
{
    ServicesFixture samples;
    samples.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
    samples.addService("VelmorServiceSales", "\"D:\\Velmor\\Sales\\Bin\\VelmorSvc.exe\" Sales");
    samples.addService("VelmorQMXServiceINST2", "e:\\qmx\\inst2\\bin\\qmxsvc.exe");
    samples.addService("VelmorServiceCaf\xe9\x80", "c:\\caf\xe9\\\x80\\bin\\x.exe");

    FakeJniEnv jni;
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
    if (!result) {
        std::printf("w32LocateSidHome raised %s: %s\n", jni.pendingException()->className.c_str(),
                    jni.pendingException()->message.c_str());
        return 1;
    }
    const std::vector<std::string> pairs = FakeJniEnv::strings(result);
    std::printf("pluvenor.dll: w32LocateSidHome returned %zu SID/home pairs:\n", pairs.size() / 2);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        std::printf("  SID %s  home %s\n", pairs[i].c_str(), pairs[i + 1].c_str());
    }
    return jni.violations().empty() ? 0 : 1;
}
