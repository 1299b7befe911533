# The library's layers and what each may include, checked over the sources
# by cmake/CheckIncludes.cmake before anything of src/ is compiled. A layer
# may include its own headers, the public headers of the layers it uses, and
# the system headers its SYSTEM kind allows; a header it marks PRIVATE no
# other layer may include. Each folder of tools/ is held to the same: its own
# headers, the public headers of the layers it uses, and the headers of the
# hosts (folders of the repository) and other tools it names. Tests and fuzz
# targets are not layers: they may include what they test.
#
#   pluvenor_include_rule(LAYER FILES path... PUBLIC header... USES layer... SYSTEM kind REASON text)
#   pluvenor_tool_rule(FOLDER USES layer... HOSTS folder... REASON text)
#
# FILES and headers are relative to src/. SYSTEM: std (the C++ standard
# library only, headers without an extension), native (std, <jni.h> and
# <windows.h>), platform (std and <windows.h>) or any.
set(pluvenor_layers "")
macro(pluvenor_include_rule layer)
  cmake_parse_arguments(rule "" "SYSTEM;REASON" "FILES;PUBLIC;USES" ${ARGN})
  list(APPEND pluvenor_layers ${layer})
  set(layer_${layer}_files ${rule_FILES})
  set(layer_${layer}_public ${rule_PUBLIC})
  set(layer_${layer}_uses ${rule_USES})
  set(layer_${layer}_system ${rule_SYSTEM})
  set(layer_${layer}_reason "${rule_REASON}")
endmacro()

pluvenor_include_rule(home
  FILES home/home_derivation.h home/home_derivation.cpp home/service_prefixes.h
  PUBLIC home/home_derivation.h home/service_prefixes.h
  SYSTEM std
  REASON "home is pure text derivation: it knows no registry, no JNI, no Windows and no record list")

pluvenor_include_rule(records
  FILES records/service_records.h records/service_records.cpp records/service_list_owner.h
        records/block_allocation.h records/block_allocation.cpp records/unit_buffer.h records/unit_buffer.cpp
  PUBLIC records/service_records.h records/service_list_owner.h records/unit_buffer.h
  SYSTEM std
  REASON "the record list is plain data on the C heap: it knows no registry, no scan, no JNI and no Windows, and its allocation seam (block_allocation.h) is its own")

pluvenor_include_rule(standin
  FILES platform/standin/registry_standin.cpp platform/standin/code_page_standin.cpp
        platform/standin/code_page_standin.h platform/standin/event_standin.cpp platform/standin/event_standin.h
        platform/standin/registry_standin_control.h platform/standin/standin_export.h
        platform/standin/windows_types_standin.h platform/standin/synchapi_standin.h
        platform/standin/winreg_standin.h platform/standin/winnls_standin.h
  PUBLIC platform/standin/standin_export.h platform/standin/windows_types_standin.h
         platform/standin/synchapi_standin.h platform/standin/winreg_standin.h platform/standin/winnls_standin.h
  SYSTEM any
  REASON "the stand-in plays advapi32 and kernel32: the library sees only the functions Windows has, and its test control (registry_standin_control.h) is for tests and tools alone")

pluvenor_include_rule(platform
  FILES platform/registry_api.h platform/registry_types.h platform/nls_api.h platform/ansi_text.h
        platform/ansi_text.cpp platform/windows/jni/jni_md.h
  PUBLIC platform/registry_api.h platform/registry_types.h platform/nls_api.h platform/ansi_text.h
  USES standin
  SYSTEM platform
  REASON "the platform layer is the one door to Windows or its stand-in")

pluvenor_include_rule(services
  FILES services/service_scan.h services/service_scan.cpp services/scan_observer.h services/registry_key.h
        services/subkey_change_watch.h services/wide_literal.h services/service_walk.h services/service_walk.cpp
        services/image_path_read.h services/image_path_read.cpp services/read_failure.h
        services/units_before_nul.h services/services_key_path.h
  PUBLIC services/service_scan.h services/scan_observer.h services/services_key_path.h
  USES home records platform
  SYSTEM std
  REASON "the scan reads the registry through the platform layer, keeps records and matches names by home's prefix rule, and its walk, reads, handles, watch and literals are its own")

pluvenor_include_rule(native
  FILES native/w32_locate_sid_home.cpp native/java_exception.h native/java_exception.cpp native/local_ref.h
        native/native_exception.h native/native_exception.cpp native/stack_guard.h native/stack_guard.cpp
        native/fortify_checks.cpp native/dll_main.cpp
  PUBLIC native/native_exception.h
  USES home services records
  SYSTEM native
  REASON "the JNI boundary uses the scan, the records and the derivation through their public headers only")

# FOLDER is relative to the repository; HOSTS are folders whose headers the
# tool includes by bare name, as their targets export them.
set(pluvenor_tools "")
macro(pluvenor_tool_rule folder)
  cmake_parse_arguments(rule "" "REASON" "USES;HOSTS" ${ARGN})
  list(APPEND pluvenor_tools ${folder})
  set(tool_${folder}_uses ${rule_USES})
  set(tool_${folder}_hosts ${rule_HOSTS})
  set(tool_${folder}_reason "${rule_REASON}")
endmacro()

pluvenor_tool_rule(tools/inspect
  USES home services records native platform
  HOSTS jni_host
  REASON "the support tool explains the library with the library's own definitions, through its layers' public headers, and calls DLLs through the JNI host")

pluvenor_tool_rule(tools/demo
  HOSTS jni_host test_support tools/inspect
  REASON "the demo calls the DLL through the JNI host on the test fixtures' registry, and prints as the support tool does")

pluvenor_tool_rule(tools/benchmark
  HOSTS jni_host test_support
  REASON "the benchmark times the DLL through the JNI host and the test fixtures")
