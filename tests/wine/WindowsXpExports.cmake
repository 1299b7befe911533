# Functions that the system DLLs of the oldest Windows the DLLs and the tool
# run on export: Windows XP SP3 (x86) and XP x64 / Server 2003 SP2 (x64).
# Kernel32, advapi32 and version as Microsoft's documentation dates them
# (Windows 2000 or XP; the Rtl* unwinding and __C_specific_handler are x64's
# own, there since XP x64); msvcrt the functions of XP's msvcrt.dll that
# mingw-w64's start-up code, libstdc++ and winpthreads call. A function of
# Vista or later (GetTickCount64, CreateEventExW, RegGetValueW, the SRW locks
# or InitializeCriticalSectionEx) is not among them.
set(xp_KERNEL32 AddVectoredExceptionHandler CloseHandle CreateEventA CreateEventW CreateFileW CreateSemaphoreA
    DeleteCriticalSection DuplicateHandle EnterCriticalSection FormatMessageW FreeLibrary GetACP GetConsoleMode
    GetCurrentProcess GetCurrentProcessId GetCurrentThread GetCurrentThreadId GetFileAttributesW GetFileSizeEx
    GetFullPathNameW GetHandleInformation GetLastError GetModuleFileNameW GetModuleHandleA GetModuleHandleW
    GetProcAddress GetProcessAffinityMask GetStartupInfoW GetStdHandle GetSystemTimeAsFileTime GetThreadContext
    GetThreadPriority GetTickCount InitializeCriticalSection IsDBCSLeadByteEx IsDebuggerPresent
    LeaveCriticalSection LoadLibraryA LoadLibraryExW LoadLibraryW MultiByteToWideChar OpenProcess
    OutputDebugStringA QueryPerformanceCounter QueryPerformanceFrequency RaiseException ReadFile ReleaseSemaphore
    RemoveVectoredExceptionHandler ResetEvent ResumeThread RtlCaptureContext RtlLookupFunctionEntry RtlUnwindEx
    RtlVirtualUnwind SetEvent SetLastError SetProcessAffinityMask SetThreadContext SetThreadPriority
    SetUnhandledExceptionFilter Sleep SuspendThread TlsAlloc TlsGetValue TlsSetValue TryEnterCriticalSection
    VirtualProtect VirtualQuery WaitForMultipleObjects WaitForSingleObject WideCharToMultiByte WriteConsoleW
    WriteFile __C_specific_handler)
set(xp_ADVAPI32 RegCloseKey RegEnumKeyExA RegEnumKeyExW RegEnumValueW RegNotifyChangeKeyValue RegOpenKeyExA
    RegOpenKeyExW RegQueryValueExA RegQueryValueExW)
set(xp_VERSION GetFileVersionInfoSizeW GetFileVersionInfoW VerQueryValueW)
set(xp_MSVCRT ___lc_codepage_func ___mb_cur_max_func __iob_func __mb_cur_max __p__commode __p__fmode __p__wcmdln
    __set_app_type __setusermatherr __wgetmainargs __winitenv _amsg_exit _beginthreadex _cexit _close _commode
    _endthreadex _errno _fmode _initterm _iob _onexit _read _setjmp _setjmp3 _strdup _ultoa _wcmdln abort atoi
    calloc exit fprintf fputc fputs free fwrite localeconv longjmp malloc memchr memcmp memcpy memmove memset
    printf realloc setlocale signal strchr strcmp strerror strlen strncmp towlower vfprintf wcslen)

# XP's loader refuses an image that asks for a later system: 5.1 is XP,
# 5.2 XP x64 and Server 2003.
set(xp_oldest_minor_pei-i386 1)
set(xp_oldest_minor_pei-x86-64 2)
