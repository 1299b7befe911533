#include "home/home_derivation.h"
#include "native/decoded_text.h"
#include "native/java_text.h"
#include "native/local_ref.h"
#include "native/native_exception.h"
#include "services/service_list_owner.h"
#include "home/service_prefixes.h"
#include "services/service_records.h"
#include "services/service_scan.h"

#include <jni.h>

#include <climits>
#include <cstddef>

namespace {

std::size_t countRecords(const ServiceList& list)
{
    std::size_t count = 0;
    for (const ServiceRecord* record = list.first; record; record = record->next) {
        ++count;
    }
    return count;
}

// Stores one text at index; false leaves the VM's exception pending.
bool storeText(JNIEnv* env, jobjectArray array, jsize index, const jchar* text, std::size_t length)
{
    // Released as soon as it is stored, so a call holds only a few local
    // references however many services there are.
    LocalRef<jstring> javaText(env, newJavaString(env, text, length));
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

    jsize element = 0;
    for (const ServiceRecord* record = services.list.first; record; record = record->next) {
        // Decoded once, then derived from whole characters: in a two-byte code
        // page a trail byte may look like a letter or a backslash.
        DecodedText name{};
        DecodedText imagePath{};
        if (!decodeRecordText(record->serviceName, name) || !decodeRecordText(record->imagePath, imagePath)) {
            raiseUndecodableText(env);
            return nullptr;
        }
        const SidText sid = sidFromServiceName(name.units, name.length);
        HomeText home{};
        if (!homeFromImagePath(imagePath.units, imagePath.length, home)) {
            raiseNativeException(env, unexpectedImagePathMessageKey);
            return nullptr;
        }
        if (!storeText(env, result.get(), element, sid.text, sid.length) ||
            !storeText(env, result.get(), element + 1, home.text, home.length)) {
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
