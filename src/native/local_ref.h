#pragma once

#include <jni.h>

// A JNI local reference, deleted when the scope ends. DeleteLocalRef is one of
// the calls JNI allows with an exception pending, so this is safe on every path.
template <typename Ref> class LocalRef {
  public:
    LocalRef(JNIEnv* env, Ref ref) : env_(env), ref_(ref) {}
    ~LocalRef()
    {
        if (ref_) {
            env_->DeleteLocalRef(ref_);
        }
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    Ref get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

    // Hands the reference to the caller, who then owns it: ignoring it would leak it.
    [[nodiscard]] Ref release()
    {
        Ref ref = ref_;
        ref_ = nullptr;
        return ref;
    }

  private:
    JNIEnv* env_;
    Ref ref_;
};
