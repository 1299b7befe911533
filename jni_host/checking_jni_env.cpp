/*
 * Stands in for a Java VM behind a JNI function table, so native code can run against it while its
 * calls are checked. Each table entry finds its CheckingJniEnv through the JNIEnv pointer, passes
 * through enter, which notes misuse and decides on an injected failure, then either raises an
 * exception or makes an object through newLocal. References are plain addresses of objects in
 * objects_, where strings, classes, arrays and exceptions share one record type. Misuse is
 * recorded in violations_ rather than stopping the run, so the caller must inspect it after the
 * native call.
 */
#include "checking_jni_env.h"

#include <algorithm>
#include <cstdarg>
#include <iterator>

namespace {
const char* const constructorName = "<init>";
// Only its address matters: it is the one method ID that GetMethodID hands out and NewObject
// accepts.
int methodToken;

} // namespace

CheckingJniEnv::CheckingJniEnv()
{
    // The table starts zeroed, so an entry not set here stays null; native code that comes to use
    // another JNI function needs its entry added.
    table_.FindClass = findClass;
    table_.GetMethodID = getMethodID;
    table_.NewObject = newObject;
    table_.NewObjectV = newObjectV;
    table_.Throw = throwObject;
    table_.ThrowNew = throwNew;
    table_.NewStringUTF = newStringUTF;
    table_.NewString = newString;
    table_.NewObjectArray = newObjectArray;
    table_.SetObjectArrayElement = setObjectArrayElement;
    table_.DeleteLocalRef = deleteLocalRef;
    table_.ExceptionCheck = exceptionCheck;
    table_.ExceptionOccurred = exceptionOccurred;
    // env is the first member of Holder, which lets of() turn the JNIEnv pointer back into the
    // Holder and reach self. Both pointers refer into this object, so it must not be copied.
    holder_.env.functions = &table_;
    holder_.self = this;
}

std::string CheckingJniEnv::utf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The ++i consumes the low half along with the high one. For D83D DE00: 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        }
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return out;
}

std::u16string CheckingJniEnv::fromModifiedUtf8(const char* bytes)
{
    std::u16string text;
    for (const auto* p = reinterpret_cast<const unsigned char*>(bytes); *p != 0;) {
        const unsigned lead = *p++;
        // The lead byte gives the number of trail bytes; a stray trail byte or a lead from 0xF0 up
        // gives -1, since modified UTF-8 has no four-byte form.
        const int trail = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : -1;
        unsigned unit = trail == 0 ? lead : trail == 1 ? lead & 0x1F : lead & 0x0F;
        bool valid = trail >= 0;
        for (int k = 0; valid && k < trail; ++k) {
            // A byte that fails this test is not consumed, so the outer loop reads it next as a
            // lead. The terminating zero fails it too, so a form cut short never reads past the
            // end. C3 A9 passes and gives (3 << 6) | 0x29 = 0xE9.
            valid = (*p & 0xC0) == 0x80;
            if (valid) {
                unit = (unit << 6) | (*p++ & 0x3F);
            }
        }
        text += valid ? static_cast<char16_t>(unit) : u'\uFFFD';
    }
    return text;
}

std::vector<std::string> CheckingJniEnv::strings(jobjectArray array)
{
    std::vector<std::string> out;
    for (const Object* element : object(array)->elements) {
        out.push_back(element ? utf8(element->text) : "<null>");
    }
    return out;
}

bool CheckingJniEnv::allElementsSet(jobjectArray array)
{
    const std::vector<bool>& set = object(array)->elementSet;
    // True for an empty array. A stored null counts as set, which strings() alone can't tell from
    // an element never stored.
    return std::all_of(set.begin(), set.end(), [](bool elementSet) { return elementSet; });
}

bool CheckingJniEnv::enter(const char* name, bool fallible, bool allowedWithPending)
{
    if (pending_ && !allowedWithPending) {
        // Only noted: the call still goes on, so one run can gather several violations.
        violations_.emplace_back(name);
    }
    if (!fallible) {
        return true;
    }
    ++fallibleCalls_;
    // The count is raised before the comparison, so the first fallible call is number 1 and a
    // failingCall_ of 0 never matches. With 3, the third call fails and a fourth would succeed
    // again.
    return fallibleCalls_ != failingCall_;
}

jobject CheckingJniEnv::newLocal(Object object)
{
    // A deque keeps the addresses of its elements when it grows at the end, so earlier references
    // stay valid. Objects are never removed, even once their reference is deleted.
    objects_.push_back(std::move(object));
    ++liveLocalRefs_;
    peakLocalRefs_ = std::max(peakLocalRefs_, liveLocalRefs_);
    if (liveLocalRefs_ > localRefCapacity) {
        violations_.emplace_back("local reference capacity exceeded");
    }
    return reinterpret_cast<jobject>(&objects_.back());
}

void CheckingJniEnv::raise(const std::string& className, const std::string& message)
{
    // The exception is stored without going through newLocal, so raising one leaves the live
    // reference count alone. It replaces any exception already pending.
    objects_.push_back(Object{className, {}, {}, {}, message});
    pending_ = &objects_.back();
}

// Whether an object of the class may be an element of an array of that
// class, as the VM checks every store: the element class itself, or one of
// its supertypes (the only objects stored here are strings).
bool CheckingJniEnv::storableIn(const std::string& className, const std::string& arrayClassName)
{
    // Strips the leading "[L" and the closing ";": "[Ljava/lang/String;" has 19 characters, and
    // the 16 from index 2 are "java/lang/String".
    const std::string element = arrayClassName.size() > 3 ? arrayClassName.substr(2, arrayClassName.size() - 3) : "";
    if (element == className || element == "java/lang/Object") {
        return true;
    }
    static const char* const stringSupertypes[] = {"java/io/Serializable", "java/lang/Comparable",
                                                   "java/lang/CharSequence"};
    return className == "java/lang/String" &&
           std::find(std::begin(stringSupertypes), std::end(stringSupertypes), element) != std::end(stringSupertypes);
}

jclass JNICALL CheckingJniEnv::findClass(JNIEnv* env, const char* name)
{
    CheckingJniEnv& self = of(env);
    const bool hidden =
        std::find(self.hiddenClasses_.begin(), self.hiddenClasses_.end(), name) != self.hiddenClasses_.end();
    // enter comes first in the condition, so looking up a hidden class still counts as a fallible
    // call.
    if (!self.enter("FindClass", true) || hidden) {
        self.raise("java/lang/NoClassDefFoundError", name);
        return nullptr;
    }
    return static_cast<jclass>(self.newLocal(Object{"java/lang/Class", {}, {}, {}, name}));
}

jmethodID JNICALL CheckingJniEnv::getMethodID(JNIEnv* env, jclass clazz, const char* name, const char* signature)
{
    CheckingJniEnv& self = of(env);
    if (!clazz) {
        self.violations_.emplace_back("GetMethodID on null class");
    }
    if (!self.enter("GetMethodID", true)) {
        self.raise("java/lang/OutOfMemoryError", "GetMethodID");
        return nullptr;
    }
    // Only a constructor taking one String is known, the shape of an exception with a message.
    if (std::string(name) != constructorName || std::string(signature) != "(Ljava/lang/String;)V") {
        self.raise("java/lang/NoSuchMethodError", name);
        return nullptr;
    }
    return reinterpret_cast<jmethodID>(&methodToken);
}

// NOLINTNEXTLINE(cert-dcl50-cpp): the JNI function table fixes this signature.
jobject JNICALL CheckingJniEnv::newObject(JNIEnv* env, jclass clazz, jmethodID method, ...)
{
    va_list args;
    va_start(args, method);
    jobject created = newObjectV(env, clazz, method, args);
    va_end(args);
    return created;
}

jobject JNICALL CheckingJniEnv::newObjectV(JNIEnv* env, jclass clazz, jmethodID method, va_list args)
{
    CheckingJniEnv& self = of(env);
    // Takes the single argument that the known constructor signature promises, so the caller must
    // pass exactly one reference.
    jobject message = va_arg(args, jobject);
    if (!clazz || method != reinterpret_cast<jmethodID>(&methodToken)) {
        self.violations_.emplace_back("NewObject with a bad class or constructor");
    }
    if (!self.enter("NewObject", true)) {
        self.raise("java/lang/OutOfMemoryError", "NewObject");
        return nullptr;
    }
    const std::string className = object(clazz)->message;
    // The jclass carries its class name in message, which becomes the new object's className. The
    // string argument is kept as UTF-8, ready to compare with an expected message.
    return self.newLocal(Object{className, {}, {}, {}, utf8(object(message)->text)});
}

jint JNICALL CheckingJniEnv::throwObject(JNIEnv* env, jthrowable throwable)
{
    CheckingJniEnv& self = of(env);
    // Not counted as fallible, so failure injection skips it, but a throw over a pending exception
    // is noted.
    self.enter("Throw", false);
    if (!throwable) {
        self.violations_.emplace_back("Throw of null");
        return -1;
    }
    // Points at the existing object. Deleting its local reference afterwards does no harm, as
    // objects_ still holds it.
    self.pending_ = const_cast<Object*>(object(throwable));
    return 0;
}

jint JNICALL CheckingJniEnv::throwNew(JNIEnv* env, jclass clazz, const char* message)
{
    CheckingJniEnv& self = of(env);
    self.enter("ThrowNew", false);
    self.raise(object(clazz)->message, message ? message : "");
    return 0;
}

jstring JNICALL CheckingJniEnv::newStringUTF(JNIEnv* env, const char* utf)
{
    CheckingJniEnv& self = of(env);
    if (!self.enter("NewStringUTF", true)) {
        self.raise("java/lang/OutOfMemoryError", "NewStringUTF");
        return nullptr;
    }
    return static_cast<jstring>(self.newLocal(Object{"java/lang/String", fromModifiedUtf8(utf), {}, {}, {}}));
}

jstring JNICALL CheckingJniEnv::newString(JNIEnv* env, const jchar* units, jsize length)
{
    CheckingJniEnv& self = of(env);
    if (!self.enter("NewString", true)) {
        self.raise("java/lang/OutOfMemoryError", "NewString");
        return nullptr;
    }
    // Copies by length, not up to a terminator, so zero units and lone surrogates are kept as they
    // are.
    std::u16string text(units, units + length);
    return static_cast<jstring>(self.newLocal(Object{"java/lang/String", text, {}, {}, {}}));
}

jobjectArray JNICALL CheckingJniEnv::newObjectArray(JNIEnv* env, jsize length, jclass elementClass, jobject initial)
{
    CheckingJniEnv& self = of(env);
    if (!elementClass || length < 0) {
        self.violations_.emplace_back("NewObjectArray with a bad class or length");
    }
    if (!self.enter("NewObjectArray", true)) {
        self.raise("java/lang/OutOfMemoryError", "NewObjectArray");
        return nullptr;
    }
    // An array's class is named for its element class, as a descriptor.
    const std::string elementName = elementClass ? object(elementClass)->message : "java/lang/Object";
    Object array{"[L" + elementName + ";", {}, {}, {}, {}};
    array.elements.assign(static_cast<std::size_t>(length), const_cast<Object*>(object(initial)));
    // The initial value fills the elements but does not mark them as set; only a later
    // SetObjectArrayElement does.
    array.elementSet.assign(static_cast<std::size_t>(length), false);
    return static_cast<jobjectArray>(self.newLocal(std::move(array)));
}

void JNICALL CheckingJniEnv::setObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value)
{
    CheckingJniEnv& self = of(env);
    if (!self.enter("SetObjectArrayElement", true)) {
        self.raise("java/lang/ArrayStoreException", "SetObjectArrayElement");
        return;
    }
    auto* target = const_cast<Object*>(object(array));
    // Real errors are checked after the injected one, index before element type, and each leaves
    // the array unchanged.
    if (index < 0 || static_cast<std::size_t>(index) >= target->elements.size()) {
        self.raise("java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
        return;
    }
    if (value && !storableIn(object(value)->className, target->className)) {
        self.raise("java/lang/ArrayStoreException", object(value)->className);
        return;
    }
    target->elements[static_cast<std::size_t>(index)] = const_cast<Object*>(object(value));
    target->elementSet[static_cast<std::size_t>(index)] = true;
}

void JNICALL CheckingJniEnv::deleteLocalRef(JNIEnv* env, jobject ref)
{
    CheckingJniEnv& self = of(env);
    self.enter("DeleteLocalRef", false, true);
    if (!ref) {
        return;
    }
    // Comparing addresses is enough to catch a second delete, because no object is freed and so no
    // address is used again.
    if (std::find(self.deletedRefs_.begin(), self.deletedRefs_.end(), ref) != self.deletedRefs_.end()) {
        self.violations_.emplace_back("DeleteLocalRef twice");
        return;
    }
    self.deletedRefs_.push_back(ref);
    --self.liveLocalRefs_;
}

jboolean JNICALL CheckingJniEnv::exceptionCheck(JNIEnv* env)
{
    CheckingJniEnv& self = of(env);
    self.enter("ExceptionCheck", false, true);
    return self.pending_ ? JNI_TRUE : JNI_FALSE;
}

jthrowable JNICALL CheckingJniEnv::exceptionOccurred(JNIEnv* env)
{
    CheckingJniEnv& self = of(env);
    self.enter("ExceptionOccurred", false, true);
    // Hands out the pending object itself and leaves it pending; null when there is none.
    return reinterpret_cast<jthrowable>(self.pending_);
}
