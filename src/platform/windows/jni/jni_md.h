/* The machine-dependent part of jni.h for Windows, for building the DLL with
 * a JDK that ships only another platform's jni_md.h. The VM calls native
 * methods with __stdcall on 32-bit Windows; x64 has one convention. */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
