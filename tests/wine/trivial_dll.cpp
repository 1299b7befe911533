// The smallest mingw DLL with the library's export: what loading, calling and
// unloading cost when the DLL itself does nothing. The reload figures are
// given next to it.

#include <jni.h>

extern "C" JNIEXPORT jobjectArray JNICALL
Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(JNIEnv* /*env*/, jobject /*classOrObject*/)
{
    return nullptr;
}
