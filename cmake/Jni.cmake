# jni.h comes from an installed JDK; the library links nothing of it, since
# every JNI function is reached through the JNIEnv the VM passes in.
if(NOT JNI_HEADER_DIR)
  set(jdk_hints "$ENV{JAVA_HOME}/include")
  file(GLOB jdk_dirs LIST_DIRECTORIES true "/usr/lib/jvm/java-*-openjdk-*/include" "/usr/lib/jvm/default-java/include")
  find_path(JNI_HEADER_DIR jni.h HINTS ${jdk_hints} PATHS ${jdk_dirs} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endif()

add_library(jni_headers INTERFACE)
target_include_directories(jni_headers SYSTEM INTERFACE "${JNI_HEADER_DIR}")
if(WIN32)
  # A Linux JDK ships only its own jni_md.h: Windows types and calling
  # convention come from ours.
  target_include_directories(jni_headers SYSTEM BEFORE INTERFACE "${PROJECT_SOURCE_DIR}/src/platform/windows/jni")
else()
  target_include_directories(jni_headers SYSTEM INTERFACE "${JNI_HEADER_DIR}/linux")
endif()
