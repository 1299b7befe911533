/*
 * Hands out the address of the linked-in method; on Windows, a null module name yields the
 * program's own executable.
 */
#include "native_entry.h"

extern "C" JNIEXPORT jobjectArray JNICALL
Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(JNIEnv* env, jobject classOrObject);

LocateSidHomeFunction locateSidHomeEntry()
{
    return &Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome;
}

#if defined(_WIN32)
HMODULE libraryModule()
{
    return GetModuleHandleW(nullptr);
}
#endif
