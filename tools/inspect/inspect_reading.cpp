#include "inspect_reading.h"

#include "home/service_prefixes.h"
#include "native/native_exception.h"
#include "services/services_key_path.h"

#include <windows.h>

#include <cstring>

namespace {

// Any key added, removed or renamed, or value set, below Services from the
// moment it is made. A fresh handle each time: Wine keeps a handle's first
// registration.
class ServicesChangeWatch {
  public:
    ServicesChangeWatch()
    {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesKeyPath.text, 0, KEY_NOTIFY, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        armed_ = event_ != nullptr &&
                 RegNotifyChangeKeyValue(key_, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, event_,
                                         TRUE) == ERROR_SUCCESS;
    }
    ~ServicesChangeWatch()
    {
        if (key_) {
            RegCloseKey(key_);
        }
        if (event_) {
            CloseHandle(event_);
        }
    }
    ServicesChangeWatch(const ServicesChangeWatch&) = delete;
    ServicesChangeWatch& operator=(const ServicesChangeWatch&) = delete;

    // A watch that could not be armed tells of no change.
    bool changed() const { return armed_ && WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

  private:
    HKEY key_ = nullptr;
    HANDLE event_ = nullptr;
    bool armed_ = false;
};

bool isException(const JavaResult& result, const char* messageKey)
{
    return result.kind == JavaResult::Kind::exception && result.message == messageKey;
}

} // namespace

const SubkeyFinding* culprit(const ScanFindings& scan, const JavaResult& result)
{
    // A missing \BIN\ is met after the walk, in the array's order: every
    // VelmorService record ahead of every VelmorQMXService one.
    if (isException(result, unexpectedImagePathMessageKey)) {
        for (const char* group : servicePrefixesInOrder) {
            for (const SubkeyFinding& f : scan.subkeys) {
                if (f.group == group && f.detail == FindingDetail::noBin) {
                    return &f;
                }
            }
        }
        return nullptr;
    }
    // The walk stops at the first decision that leaves its set unknown.
    if (isException(result, getAllServicesMessageKey)) {
        for (const SubkeyFinding& f : scan.subkeys) {
            if (endsTheScan(f.decision)) {
                return &f;
            }
        }
    }
    return nullptr;
}

bool scanAccountsFor(const ScanFindings& scan, const JavaResult& result)
{
    if (isException(result, getAllServicesMessageKey)) {
        return scan.servicesStatus != 0;
    }
    if (isException(result, unexpectedImagePathMessageKey)) {
        return scan.servicesStatus == 0 && culprit(scan, result) != nullptr;
    }
    if (result.kind == JavaResult::Kind::array) {
        for (const SubkeyFinding& f : scan.subkeys) {
            if (f.detail == FindingDetail::noBin) {
                return false;
            }
        }
        return scan.servicesStatus == 0;
    }
    return true;
}

Reading readInspection(const std::wstring& dllPath)
{
    Reading reading;
    for (;;) {
        const ServicesChangeWatch watch;
        reading.java = callDll(dllPath);
        ++reading.readings;
        // The decisions are the library's only when the DLL itself ran.
        if (reading.java.kind == JavaResult::Kind::notLoaded || reading.java.kind == JavaResult::Kind::noExport) {
            return reading;
        }
        reading.own = callOwnBuild();
        reading.scan = inspectServices();
        reading.registryChanged = watch.changed();
        const bool oneStory = sameAnswer(reading.java, reading.own) && scanAccountsFor(*reading.scan, reading.own);
        if (!reading.registryChanged || oneStory || reading.readings >= maxReadings) {
            return reading;
        }
    }
}
