#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// A JNIEnv of our own that checks what a strict VM checks: no call other than
// the allowed few while an exception is pending, local references deleted at
// most once and within capacity, a null return only with an exception, and
// every array store of an object its element class admits.
// Any fallible call can be made to fail, as a VM does when memory runs out
// or a class is missing.
class CheckingJniEnv {
  public:
    struct Object {
        std::string className;
        std::u16string text;           // java.lang.String
        std::vector<Object*> elements; // arrays
        std::vector<bool> elementSet;  // arrays
        std::string message;           // a throwable's message; for a jclass, the name of its class
    };

    CheckingJniEnv();
    CheckingJniEnv(const CheckingJniEnv&) = delete;
    CheckingJniEnv& operator=(const CheckingJniEnv&) = delete;

    JNIEnv* env() { return &holder_.env; }

    // The n-th fallible call from now on (1 is the next) fails; 0 fails none.
    void failCall(std::size_t n) { failingCall_ = n; }
    // Classes FindClass reports missing, as a class path without them would.
    void hideClass(const std::string& name) { hiddenClasses_.push_back(name); }

    std::size_t fallibleCalls() const { return fallibleCalls_; }
    // Calls that a strict VM rejects, by name, in call order.
    const std::vector<std::string>& violations() const { return violations_; }
    std::size_t liveLocalRefs() const { return liveLocalRefs_; }
    std::size_t peakLocalRefs() const { return peakLocalRefs_; }

    const Object* pendingException() const { return pending_; }
    static const Object* object(jobject ref) { return reinterpret_cast<const Object*>(ref); }
    // Elements of a String[] as UTF-8, with "<null>" for an unset element.
    static std::vector<std::string> strings(jobjectArray array);
    // UTF-8 of Java's UTF-16: a surrogate pair as its code point, a lone
    // surrogate as its own three bytes.
    static std::string utf8(const std::u16string& text);
    // The UTF-16 units that NewStringUTF makes of modified UTF-8: each unit
    // in one to three bytes (a pair's two units in three each, U+0000 in two),
    // U+FFFD for a byte that begins no such form.
    static std::u16string fromModifiedUtf8(const char* bytes);
    // Whether SetObjectArrayElement filled every element of the array.
    static bool allElementsSet(jobjectArray array);

    static constexpr std::size_t localRefCapacity = 16;

  private:
    struct Holder {
        JNIEnv env;
        CheckingJniEnv* self;
    };
    static CheckingJniEnv& of(JNIEnv* env) { return *reinterpret_cast<Holder*>(env)->self; }

    // Notes a call made with an exception pending that may not be, and counts
    // the fallible ones; returns false when it must fail.
    bool enter(const char* name, bool fallible, bool allowedWithPending = false);
    jobject newLocal(Object object);
    static bool storableIn(const std::string& className, const std::string& arrayClassName);
    void raise(const std::string& className, const std::string& message);

    static jclass JNICALL findClass(JNIEnv* env, const char* name);
    static jmethodID JNICALL getMethodID(JNIEnv* env, jclass clazz, const char* name, const char* signature);
    // jni.h's C++ NewObject forwards to NewObjectV.
    static jobject JNICALL newObject(JNIEnv* env, jclass clazz, jmethodID method, ...);
    static jobject JNICALL newObjectV(JNIEnv* env, jclass clazz, jmethodID method, va_list args);
    static jint JNICALL throwObject(JNIEnv* env, jthrowable throwable);
    static jint JNICALL throwNew(JNIEnv* env, jclass clazz, const char* message);
    static jstring JNICALL newStringUTF(JNIEnv* env, const char* utf);
    static jstring JNICALL newString(JNIEnv* env, const jchar* units, jsize length);
    static jobjectArray JNICALL newObjectArray(JNIEnv* env, jsize length, jclass elementClass, jobject initial);
    static void JNICALL setObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value);
    static void JNICALL deleteLocalRef(JNIEnv* env, jobject ref);
    static jboolean JNICALL exceptionCheck(JNIEnv* env);
    static jthrowable JNICALL exceptionOccurred(JNIEnv* env);

    JNINativeInterface_ table_{};
    Holder holder_{};
    std::deque<Object> objects_;
    std::vector<std::string> hiddenClasses_;
    std::vector<std::string> violations_;
    std::size_t failingCall_ = 0;
    std::size_t fallibleCalls_ = 0;
    std::size_t liveLocalRefs_ = 0;
    std::size_t peakLocalRefs_ = 0;
    std::vector<const void*> deletedRefs_;
    Object* pending_ = nullptr;
};
