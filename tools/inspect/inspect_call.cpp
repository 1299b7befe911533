// The "what Java gets" half: the DLL loaded and called as a JVM does, through
// the checking JNIEnv.

#include "inspect_call.h"

#include "inspect_text.h"

#include "checking_jni_env.h"
#include "loaded_library.h"

#include "native/native_exception.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// Loads a DLL by path, calls its export through a CheckingJniEnv and turns the outcome into a
// JavaResult; the same call can be made on the build linked into this program. callDll goes from
// cheap checks to the real load: file attributes, version resource, PE headers, bitness,
// LoadLibraryW, export lookup, then the call itself. A check that fails returns early with a
// message, and the kind stays notLoaded until a library has loaded. Only a file that imageKindOf
// accepts is loaded as code.
enum class ImageKind { notValid, x86, x64, otherMachine };

// What the file's PE headers say it is; a file too short for them, or without
// them, is no DLL at all.
ImageKind imageKindOf(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened also counts as notValid; callDll then takes the reason from the
    // loader's own error.
    if (file == INVALID_HANDLE_VALUE) {
        return ImageKind::notValid;
    }
    // One read of at most 4096 bytes has to hold all the headers, so the bounds checks below
    // compare with read, the bytes obtained, and not with the buffer size.
    std::vector<BYTE> header(4096);
    DWORD read = 0;
    const BOOL ok = ReadFile(file, header.data(), static_cast<DWORD>(header.size()), &read, nullptr);
    LARGE_INTEGER fileSize{};
    GetFileSizeEx(file, &fileSize);
    CloseHandle(file);
    if (ok == FALSE || read < 0x40 || header[0] != 'M' || header[1] != 'Z') {
        return ImageKind::notValid;
    }
    // The four bytes at 0x3C end at 0x40, the minimum checked above. That minimum also keeps read
    // - 26 from wrapping; 26 is 4 for the signature, 20 for the file header and 2 for the magic.
    // With a full buffer, peOffset may be at most 4070.
    DWORD peOffset = 0;
    std::memcpy(&peOffset, header.data() + 0x3C, sizeof peOffset);
    // Signature, file header (20 bytes) and the optional header's magic.
    if (peOffset > read - 26 || std::memcmp(header.data() + peOffset, "PE\0\0", 4) != 0) {
        return ImageKind::notValid;
    }
    // Fields are copied with memcpy because peOffset comes from the file and need not be aligned.
    // The file header starts at peOffset + 4 and the optional header at peOffset + 24.
    WORD machine = 0;
    WORD characteristics = 0;
    WORD optionalSize = 0;
    WORD magic = 0;
    std::memcpy(&machine, header.data() + peOffset + 4, sizeof machine);
    std::memcpy(&optionalSize, header.data() + peOffset + 20, sizeof optionalSize);
    std::memcpy(&characteristics, header.data() + peOffset + 22, sizeof characteristics);
    std::memcpy(&magic, header.data() + peOffset + 24, sizeof magic);
    if ((characteristics & IMAGE_FILE_DLL) == 0 || (magic != 0x10B && magic != 0x20B) || optionalSize < 96) {
        return ImageKind::notValid;
    }
    // The headers the loader maps must all be in the file.
    DWORD headersSize = 0;
    // This field sits 60 bytes into the optional header for both magics. If it lies past the bytes
    // read, headersSize stays 0 and the file is rejected below.
    if (peOffset + 24 + 60 + sizeof headersSize <= read) {
        std::memcpy(&headersSize, header.data() + peOffset + 24 + 60, sizeof headersSize);
    }
    if (headersSize == 0 || static_cast<LONGLONG>(headersSize) > fileSize.QuadPart) {
        return ImageKind::notValid;
    }
    // And so must every section's bytes: a truncated DLL loses its last ones.
    WORD sections = 0;
    std::memcpy(&sections, header.data() + peOffset + 6, sizeof sections);
    // The section table follows the optional header, whose size varies. With peOffset 128 and
    // optionalSize 240 it starts at 392, and the third 40-byte entry at 472.
    const std::size_t table = peOffset + 24 + optionalSize;
    for (WORD i = 0; i < sections; ++i) {
        const std::size_t entry = table + 40U * i;
        if (entry + 40 > read) {
            return ImageKind::notValid;
        }
        DWORD rawSize = 0;
        DWORD rawOffset = 0;
        std::memcpy(&rawSize, header.data() + entry + 16, sizeof rawSize);
        std::memcpy(&rawOffset, header.data() + entry + 20, sizeof rawOffset);
        // The sum is made in 64 bits: 0xFFFFFE00 + 0x400 would wrap to 0x200 in a DWORD and pass.
        if (static_cast<LONGLONG>(rawOffset) + rawSize > fileSize.QuadPart) {
            return ImageKind::notValid;
        }
    }
    // The machine is judged last, so any kind but notValid means that the header and section
    // checks passed.
    if (machine == IMAGE_FILE_MACHINE_I386) {
        return ImageKind::x86;
    }
    if (machine == IMAGE_FILE_MACHINE_AMD64) {
        return ImageKind::x64;
    }
    return ImageKind::otherMachine;
}

// LoadLibraryW appends ".dll" to a name without an extension; a trailing dot
// stops that, so that the file named is the file loaded.
std::wstring asLoaded(const std::wstring& path)
{
    // Only a dot after the last separator belongs to the file name. In C:\new.dir\tool the dot is
    // at 6 and the separator at 10, so a dot is appended; C:\dir\a.dll is returned as it is.
    const std::size_t name = path.find_last_of(L"\\/");
    const std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) {
        return path + L".";
    }
    return path;
}

// The ProductVersion string, where Explorer and PowerShell show it: the
// version, and for a build of ours the commit after a "+".
std::string versionOf(const std::wstring& path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<BYTE> info(size);
    wchar_t* value = nullptr;
    UINT length = 0;
    // The order matters: each call needs the one before it to have succeeded. A file without a
    // version resource, or without this language block, gives an empty string.
    if (size == 0 || GetFileVersionInfoW(path.c_str(), 0, size, info.data()) == FALSE ||
        VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&value),
                       &length) == FALSE) {
        return {};
    }
    // value points into info, so the text is converted before info goes away.
    return utf8(value);
}

// The answer of one call, as a JVM would see it.
JavaResult call(LocateSidHomeFunction entry)
{
    JavaResult result;
    CheckingJniEnv jni;
    jobjectArray array = entry(jni.env(), nullptr);
    if (array) {
        result.kind = JavaResult::Kind::array;
        // Texts are copied out while jni still exists; a null element becomes nullopt, which keeps
        // it distinct from an empty string.
        for (const CheckingJniEnv::Object* element : CheckingJniEnv::object(array)->elements) {
            result.strings.push_back(element ? std::optional<std::u16string>(element->text) : std::nullopt);
        }
    } else if (jni.pendingException()) {
        result.exceptionClass = jni.pendingException()->className;
        result.message = jni.pendingException()->message;
        // Only the class the native code raises itself counts as exception; any other pending
        // class is a vmError.
        result.kind =
            result.exceptionClass == nativeExceptionClass ? JavaResult::Kind::exception : JavaResult::Kind::vmError;
    } else {
        result.kind = JavaResult::Kind::nullWithoutException;
    }
    return result;
}

std::wstring thisProgram()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A truncated path returns the full buffer size, so only a smaller length is complete;
        // otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            return std::wstring(path.data(), length);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

extern "C" JNIEXPORT jobjectArray JNICALL
Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome(JNIEnv* env, jobject classOrObject);

bool sameAnswer(const JavaResult& a, const JavaResult& b)
{
    // fileFound is left out of the comparison, as version is.
    return a.kind == b.kind && a.strings == b.strings && a.exceptionClass == b.exceptionClass && a.message == b.message;
}

JavaResult callOwnBuild()
{
    return call(&Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome);
}

std::string toolVersion()
{
    return versionOf(thisProgram());
}

JavaResult callDll(const std::wstring& dllPath)
{
    JavaResult result;
    const DWORD attributes = GetFileAttributesW(dllPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only the two not-found errors mean there is no file. Any other, such as access denied,
        // leaves fileFound true and is reported with its code.
        result.fileFound = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        result.message = result.fileFound
                             ? "cannot read " + printable(text16(dllPath)) + ": error " + std::to_string(error) + ": " +
                                   systemMessage(static_cast<std::int32_t>(error))
                             : "no DLL at " + printable(text16(dllPath));
        return result;
    }
    result.version = versionOf(dllPath);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.message = printable(text16(dllPath)) + " is a directory, not a DLL";
        return result;
    }
    const ImageKind kind = imageKindOf(dllPath);
    // A process can load only DLLs of its own bitness, so pointer size tells which kind fits. An
    // otherMachine file passes this check and gets its error from LoadLibraryW.
    const ImageKind ours = sizeof(void*) == 8 ? ImageKind::x64 : ImageKind::x86;
    if (kind == ImageKind::x86 || kind == ImageKind::x64) {
        if (kind != ours) {
            result.message = std::string("wrong bitness: this is the ") + (ours == ImageKind::x64 ? "64" : "32") +
                             "-bit inspect, and the DLL is " + (kind == ImageKind::x64 ? "64" : "32") +
                             "-bit; use the inspect from the DLL's own folder";
            return result;
        }
    }
    // LoadLibraryW runs the DLL's entry point, so a notValid file never reaches it.
    HMODULE library = kind == ImageKind::notValid ? nullptr : LoadLibraryW(asLoaded(dllPath).c_str());
    if (!library) {
        // Read at once, before another call can replace the error of a failed LoadLibraryW.
        DWORD error = GetLastError();
        if (kind == ImageKind::notValid) {
            // Not run: what the loader says of it as a data file, or that it
            // is no valid image.
            error = ERROR_BAD_EXE_FORMAT;
            // Mapping as a data file runs no code. If it succeeds, the bad-format error set above
            // stands.
            HMODULE data = LoadLibraryExW(asLoaded(dllPath).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            if (data) {
                FreeLibrary(data);
            } else if (GetLastError() != ERROR_SUCCESS) {
                error = GetLastError();
            }
        }
        result.message = std::string(kind == ImageKind::notValid ? "not a valid DLL" : "LoadLibrary failed") +
                         ": error " + std::to_string(error) + ": " +
                         systemMessage(static_cast<std::int32_t>(error), printable(text16(dllPath)));
        return result;
    }
    LocateSidHomeFunction entry = findLocateSidHome(library);
    if (!entry) {
        result.kind = JavaResult::Kind::noExport;
        result.message =
            printable(text16(dllPath)) +
            " loaded, but has no export Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome";
        FreeLibrary(library);
        return result;
    }
    // call returns a fresh JavaResult, so the version read earlier is carried across the
    // assignment.
    const std::string version = result.version;
    result = call(entry);
    result.version = version;
    // The library can go now, since result holds its own copies of the strings.
    FreeLibrary(library);
    return result;
}
