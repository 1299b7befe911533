// pluvenor-inspect: shows a support engineer what pluvenor.dll sees on this
// machine, and why each Velmor service is or is not reported.
//
//   pluvenor-inspect.exe [--dll PATH] [--json] [--help]
//
// Its "why" part is the library's own scan and derivation, linked in from the
// same sources as the DLL, and shown only when the DLL itself loaded.
//
// Exit code: 0 when Java would get an array, 1 when it would get
// XublNativeException, 2 when the tool cannot run (no DLL, wrong bitness, a
// VM error).

#include "inspect_text.h"
#include "inspection.h"
#include "loaded_library.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const usage = R"(Usage: pluvenor-inspect.exe [--dll PATH] [--json]

Calls pluvenor.dll (the one beside this program, or PATH) as a JVM does and
prints what the Java caller gets; then lists every subkey of
HKLM\SYSTEM\CurrentControlSet\Services whose name begins with "velmor" in any
case, with the library's own decision about it:

  reported             reported, in the group of its prefix
  prefixCase           not reported: the name is "VelmorService..." or
                       "VelmorQMXService..." in another case (they match exactly)
  otherVelmorName      not reported: the name begins with "velmor" but with
                       neither prefix
  nameTooLong          not reported: the name takes more than 127 bytes in the
                       ANSI code page (a Japanese character takes two on 932)
  nameHasNul           not reported: the name holds a NUL (made by the native API)
  nameNotInCodePage    the ANSI code page cannot hold the name: the library sees
                       a look-alike or '?'s, which open another key or none
  nameHasBackslash     not reported: the code page turned a character of the
                       name into a backslash, so the name would open a subkey
  duplicateName        not reported again: the same name, ignoring case, came
                       earlier in the walk; the code page made another key's
                       name look like it
  keyNotOpened         not reported: the service's key cannot be opened (error shown)
  imagePathMissing     not reported: the key has no ImagePath value
  imagePathUnreadable  not reported: ImagePath cannot be read (error shown)
  imagePathTooLong     not reported: ImagePath takes more than 127 bytes in the
                       ANSI code page (its size shown)
  outOfMemory          no memory for the record: the whole call raises
                       PluvenorGetAllServicesException
  enumerationFailed    listing the subkeys failed here (error shown): the whole
                       call raises PluvenorGetAllServicesException
  noBin                ImagePath holds no \BIN\: the whole call raises
                       PluvenorUnexpectedImagePathException

An ImagePath of a type that is not text (REG_DWORD, REG_BINARY, ...) is
taken as the bytes it holds, up to the first NUL, as if they were text in
the code page; REG_MULTI_SZ gives its first string. Such rows say so.

Also shown: the ANSI code page names and paths are decoded with, and the
bitness of this process (a 32-bit JVM needs the 32-bit DLL and inspect).
In a console the text is written as UTF-16, so every character shows as
itself; redirected to a file or a pipe it is UTF-8.

  --dll PATH   the DLL to call instead of the one beside this program
  --json       one JSON object, for a support ticket
  --help       this text

Exit code: 0 Java gets an array, 1 Java gets XublNativeException, 2 the tool
cannot run.
)";

const char shortUsage[] = "usage: pluvenor-inspect.exe [--dll PATH] [--json]\n"
                          "       pluvenor-inspect.exe --help   explains every line it prints\n";

std::string resultKind(const JavaResult& java)
{
    switch (java.kind) {
    case JavaResult::Kind::array:
        return "array";
    case JavaResult::Kind::exception:
        return "exception";
    case JavaResult::Kind::vmError:
        return "vmError";
    case JavaResult::Kind::notLoaded:
        return "notLoaded";
    }
    return "unknown";
}

// Everything the tool prints, gathered as UTF-8 and written at the end.
class Output {
  public:
    void add(const std::string& text) { text_ += text; }
    template <typename... Args> void format(const char* pattern, Args... args)
    {
        char buffer[1024];
        const int length = std::snprintf(buffer, sizeof buffer, pattern, args...);
        if (length > 0) {
            text_.append(buffer, static_cast<std::size_t>(length) < sizeof buffer ? static_cast<std::size_t>(length)
                                                                                    : sizeof buffer - 1);
        }
    }

    // A console gets UTF-16, which it draws whatever its code page; a file
    // or a pipe gets the UTF-8 bytes.
    void writeTo(DWORD stream) const
    {
        HANDLE handle = GetStdHandle(stream);
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode) != FALSE) {
            const std::wstring text = wideOf(text_);
            DWORD written = 0;
            WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            return;
        }
        DWORD written = 0;
        WriteFile(handle, text_.data(), static_cast<DWORD>(text_.size()), &written, nullptr);
    }

    // The text without the spaces that padding left at its end.
    std::string trimmed() const { return text_.substr(0, text_.find_last_not_of(' ') + 1); }

  private:
    std::string text_;
};

std::string quoted(const std::string& text)
{
    return "\"" + escaped(text) + "\"";
}

void printJson(Output& out, const std::string& dll, const JavaResult& java, const ScanFindings* scan)
{
    out.format("{\n  \"ansiCodePage\": %u,\n  \"processBits\": %u,\n", GetACP(),
               static_cast<unsigned>(sizeof(void*) * 8));
    out.add("  \"dll\": {\"path\": " + jsonString(dll) + ", \"version\": " + jsonString(java.dllVersion) + "},\n");
    out.add("  \"result\": {\"kind\": " + jsonString(resultKind(java)));
    if (java.kind == JavaResult::Kind::array) {
        out.add(", \"strings\": [");
        for (std::size_t i = 0; i < java.strings.size(); ++i) {
            out.add((i != 0 ? ", " : "") + jsonString(java.strings[i]));
        }
        out.add("]");
    } else {
        out.add(", \"class\": " + jsonString(java.exceptionClass) + ", \"message\": " + jsonString(java.message));
    }
    if (!scan) {
        // Nothing of the DLL ran, so no decision of it is known.
        out.add("}\n}\n");
        return;
    }
    out.format("},\n  \"servicesStatus\": %d,\n  \"walks\": %d,\n  \"subkeys\": [\n", scan->servicesStatus,
               scan->walks);
    for (std::size_t i = 0; i < scan->subkeys.size(); ++i) {
        const SubkeyFinding& f = scan->subkeys[i];
        out.add("    {\"name\": " + jsonString(f.name) + ", \"decision\": " + jsonString(f.decision) +
                ", \"group\": " + jsonString(f.group));
        out.format(", \"status\": %d", f.status);
        out.add(", \"statusText\": " + jsonString(f.statusText) + ", \"seenAs\": " + jsonString(f.seenAs));
        if (!f.libraryDecision.empty()) {
            out.add(", \"libraryDecision\": " + jsonString(f.libraryDecision));
        }
        out.format(", \"nameBytes\": %zu", f.nameBytes);
        out.add(", \"imagePath\": " + jsonString(f.imagePath));
        out.add(", \"libraryImagePath\": " + jsonString(f.libraryImagePath));
        out.format(", \"imagePathBytes\": %u, \"valueType\": %u", f.imagePathBytes, f.valueType);
        out.add(", \"valueTypeName\": " + jsonString(f.valueType ? registryTypeName(f.valueType) : ""));
        out.add(std::string(", \"unexpectedType\": ") + (f.unexpectedType ? "true" : "false"));
        out.add(std::string(", \"homeLostCharacters\": ") + (f.homeLostCharacters ? "true" : "false"));
        out.add(", \"sid\": " + jsonString(f.sid) + ", \"home\": " + jsonString(f.home) + "}" +
                (i + 1 < scan->subkeys.size() ? "," : "") + "\n");
    }
    out.add("  ]\n}\n");
}

// What the library made of a name the code page could not hold.
std::string codePageLoss(const SubkeyFinding& f)
{
    const std::string page = std::to_string(GetACP());
    const std::string seen = quoted(f.seenAs);
    if (f.libraryDecision == "keyNotOpened") {
        return "name not in code page " + page + ": the library sees " + seen +
               " and cannot open it; Java does not get this service";
    }
    if (f.libraryDecision == "duplicateName") {
        return "name not in code page " + page + ": the library sees " + seen +
               ", another key's name, and reports that key once; Java does not get this service";
    }
    if (f.libraryDecision == "nameHasBackslash") {
        return "name not in code page " + page + ": the library sees " + seen +
               ", which would open a subkey, and leaves it out; Java does not get this service";
    }
    if (f.libraryDecision == "reported" || f.libraryDecision == "noBin") {
        return "name not in code page " + page + ": the library sees " + seen + ", which opens the key " + seen +
               " and reports its data";
    }
    return "name not in code page " + page + ": the library sees " + seen + " (" + f.libraryDecision +
           "); Java does not get this service";
}

std::string tooLong(const char* what, std::size_t bytes)
{
    return std::string(what) + " is " + std::to_string(bytes) + " bytes in code page " + std::to_string(GetACP()) +
           "; the library reads at most " + std::to_string(libraryTextLimit);
}

void printTable(Output& out, const std::string& dll, const JavaResult& java, const ScanFindings* scan)
{
    out.format("pluvenor-inspect: %u-bit process, ANSI code page %u\n", static_cast<unsigned>(sizeof(void*) * 8),
               GetACP());
    out.add("DLL: " + dll + (java.dllVersion.empty() ? "" : ", version " + java.dllVersion) + "\n\n");
    out.add("What Java gets:\n");
    switch (java.kind) {
    case JavaResult::Kind::array:
        out.format("  String[%zu]\n", java.strings.size());
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            out.add("  SID " + padded(shown(java.strings[i]), 20) + " home " + shown(java.strings[i + 1]) + "\n");
        }
        break;
    case JavaResult::Kind::exception:
    case JavaResult::Kind::vmError:
        out.add("  " + java.exceptionClass + ": " + java.message + "\n");
        break;
    case JavaResult::Kind::notLoaded:
        out.add("  nothing: " + java.message + "\n");
        break;
    }
    if (!scan) {
        out.add("\nWhy: not shown. The DLL did not load, so none of its decisions are known.\n");
        return;
    }
    out.add("\nWhy (subkeys of Services beginning with \"velmor\", in enumeration order):\n");
    if (scan->servicesStatus != 0 && scan->subkeys.empty()) {
        out.format("  the Services key cannot be read: %d ", scan->servicesStatus);
        out.add(systemMessage(scan->servicesStatus) + "\n");
    }
    if (scan->subkeys.empty()) {
        out.add("  none\n");
    }
    for (const SubkeyFinding& f : scan->subkeys) {
        Output row;
        row.add("  " + padded(shown(f.name), 30) + " " + padded(f.decision, 20));
        if (f.decision == "reported") {
            row.add(" " + f.group + ": SID " + shown(f.sid) + ", home " + shown(f.home));
            if (f.homeLostCharacters) {
                row.add("; the home has look-alikes or '?' where code page " + std::to_string(GetACP()) +
                        " lost characters of " + shown(f.imagePath));
            }
        } else if (f.decision == "noBin") {
            row.add(" " + shown(f.libraryImagePath) + " raises PluvenorUnexpectedImagePathException");
        } else if (f.decision == "nameNotInCodePage") {
            row.add(" " + codePageLoss(f));
        } else if (f.decision == "nameTooLong") {
            row.add(" " + tooLong("the name", f.nameBytes));
        } else if (f.decision == "imagePathTooLong") {
            row.add(" " + tooLong("ImagePath", f.imagePathBytes) + ": " + shown(f.imagePath));
        } else if (f.status != 0) {
            row.format(" error %d: ", f.status);
            row.add(f.statusText);
        }
        if (f.unexpectedType) {
            row.add(" (ImagePath of type " + registryTypeName(f.valueType) + ", taken as its bytes)");
        }
        out.add(row.trimmed() + "\n");
    }
    if (scan->walks > 1) {
        out.format("  (services were added, removed or renamed meanwhile: the walk ran %d times)\n", scan->walks);
    }
}

std::wstring absolutePath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length);
    return full;
}

int usageError(const std::string& why)
{
    Output out;
    out.add("pluvenor-inspect: " + why + "\n" + shortUsage);
    out.writeTo(STD_ERROR_HANDLE);
    return 2;
}

} // namespace

// Wide arguments, so that a path outside the ANSI code page arrives whole.
int wmain(int argc, wchar_t** argv)
{
    std::wstring dll = besideThisProgram(L"pluvenor.dll");
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--help" || argument == L"-h") {
            Output out;
            out.add(usage);
            out.writeTo(STD_OUTPUT_HANDLE);
            return 0;
        }
        if (argument == L"--json") {
            json = true;
        } else if (argument == L"--dll") {
            if (i + 1 >= argc) {
                return usageError("--dll needs a path");
            }
            dll = argv[++i];
        } else {
            return usageError("unknown argument " + quoted(utf8(argument)));
        }
    }
    dll = absolutePath(dll);
    const JavaResult java = callDll(dll);
    // The decisions are the library's only when the DLL itself ran.
    ScanFindings scan;
    const bool loaded = java.kind != JavaResult::Kind::notLoaded;
    if (loaded) {
        scan = inspectServices();
    }
    Output out;
    if (json) {
        printJson(out, utf8(dll), java, loaded ? &scan : nullptr);
    } else {
        printTable(out, utf8(dll), java, loaded ? &scan : nullptr);
    }
    out.writeTo(STD_OUTPUT_HANDLE);
    switch (java.kind) {
    case JavaResult::Kind::array:
        return 0;
    case JavaResult::Kind::exception:
        return 1;
    default:
        return 2;
    }
}
