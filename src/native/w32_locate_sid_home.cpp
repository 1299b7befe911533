#include "home/home_derivation.h"
#include "home/service_prefixes.h"
#include "native/local_ref.h"
#include "native/native_exception.h"
#include "records/service_list_owner.h"
#include "records/service_records.h"
#include "records/unit_buffer.h"
#include "services/service_scan.h"

#include <jni.h>

#include <climits>
#include <cstddef>

static_assert(sizeof(jchar) == sizeof(Utf16Unit), "Java strings are UTF-16");

namespace {

// Most homes fit here; a longer one takes a heap block.
constexpr std::size_t stackHomeUnits = 512;

std::size_t countRecords(const ServiceList& list)
{
    std::size_t count = 0;
    for (const ServiceRecord* record = list.first; record; record = record->next) {
        ++count;
    }
    return count;
}

// Stores one text at index; false leaves an exception pending.
bool storeText(JNIEnv* env, jobjectArray array, jsize index, const Utf16Unit* text, std::size_t length)
{
    // The scan's texts are at most 32,767 units; anything else is a call
    // that cannot be answered whole.
    if (length > static_cast<std::size_t>(INT_MAX)) {
        raiseNativeException(env, getAllServicesMessageKey);
        return false;
    }
    // Released as soon as it is stored, so a call holds only a few local
    // references however many services there are.
    LocalRef<jstring> javaText(env, env->NewString(text, static_cast<jsize>(length)));
    if (!javaText) {
        return false;
    }
    env->SetObjectArrayElement(array, index, javaText.get());
    return env->ExceptionCheck() == JNI_FALSE;
}

jobjectArray locateSidHome(JNIEnv* env)
{
    ServiceListOwner services;
    if (collectServices(servicePrefixesInOrder, servicePrefixCount, services.list) != 0) {
        raiseNativeException(env, getAllServicesMessageKey);
        return nullptr;
    }

    const std::size_t recordCount = countRecords(services.list);
    // Not reachable (the registry holds no such number of services), but an
    // array that cannot hold them all is a call that could not get them all.
    if (recordCount > static_cast<std::size_t>(INT_MAX / 2)) {
        raiseNativeException(env, getAllServicesMessageKey);
        return nullptr;
    }
    LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    if (!stringClass) {
        return nullptr;
    }
    LocalRef<jobjectArray> result(env,
                                  env->NewObjectArray(static_cast<jsize>(2 * recordCount), stringClass.get(), nullptr));
    if (!result) {
        return nullptr;
    }

    UnitBuffer<stackHomeUnits> home;
    jsize element = 0;
    for (const ServiceRecord* record = services.list.first; record; record = record->next) {
        const SidText sid = sidFromServiceName(record->serviceName, record->serviceNameLength);
        if (!home.reserve(record->imagePathLength)) {
            raiseNativeException(env, getAllServicesMessageKey);
            return nullptr;
        }
        std::size_t homeLength = 0;
        if (!homeFromImagePath(record->imagePath, record->imagePathLength, home.data(), homeLength)) {
            raiseNativeException(env, unexpectedImagePathMessageKey);
            return nullptr;
        }
        if (!storeText(env, result.get(), element, sid.text, sid.length) ||
            !storeText(env, result.get(), element + 1, home.data(), homeLength)) {
            return nullptr;
        }
        element += 2;
    }
    return result.release();
}

} // namespace

extern "C" JNIEXPORT jobjectArray JNICALL
Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(JNIEnv* env, jobject /*classOrObject*/)
{
    return locateSidHome(env);
}
