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

#include "home/service_prefixes.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const usage = R"(Usage: pluvenor-inspect.exe [--dll PATH] [--json]

Calls pluvenor.dll (the one beside this program, or PATH) as a JVM does and
prints what the Java caller gets; then lists every subkey of
HKLM\SYSTEM\CurrentControlSet\Services whose name begins with "velmor" in any
case, with the library's own decision about it. Names and ImagePaths are the
keys' own text, read as the library reads them, in any script:

  reported             reported, in the group of its prefix; "would be
                       reported" when the call raises for another key
  prefixCase           not reported: the name is "VelmorService..." or
                       "VelmorQMXService..." in another case (they match exactly)
  otherVelmorName      not reported: the name begins with "velmor" but with
                       neither prefix
  nameTooLong          not reported: longer than the registry allows
  nameHasNul           not reported: the name holds a NUL (made by the native API)
  keyNotOpened         not reported: the service's key is not found, was
                       deleted, or may not be opened (error shown)
  imagePathMissing     not reported: the key has no ImagePath value
  readFailed           the key or its ImagePath failed to be read for any other
                       reason (error shown): the whole call raises
                       PluvenorGetAllServicesException
  imagePathTooLong     not reported: ImagePath holds more than 32,767
                       characters, the longest command line Windows starts
  outOfMemory          no memory for the record: the whole call raises
                       PluvenorGetAllServicesException
  enumerationFailed    listing the subkeys failed here (error shown): the whole
                       call raises PluvenorGetAllServicesException
  noBin                ImagePath holds no \BIN\: the whole call raises
                       PluvenorUnexpectedImagePathException

A REG_EXPAND_SZ ImagePath is taken as it is, %...% unexpanded. An ImagePath
of a type that is not text (REG_DWORD, REG_BINARY, ...) is taken as the bytes
it holds, up to the first NUL, decoded from the ANSI code page; REG_MULTI_SZ
gives its first string. Such rows say so. When Java gets an exception, the
last line names the key that made the call fail, and why.

Also shown: the ANSI code page that values which are not text are decoded
with, and the bitness of this process (a 32-bit JVM needs the 32-bit DLL and
inspect). In a console the text is written as UTF-16, so every character
shows as itself; redirected to a file or a pipe it is UTF-8.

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
    case JavaResult::Kind::noExport:
        return "noExport";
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

// A JNI class name as a Java developer reads it: velmor.drevis.xub.xubl.XublNativeException.
std::string dotted(std::string className)
{
    for (char& c : className) {
        c = c == '/' ? '.' : c;
    }
    return className;
}

std::string codePage()
{
    return std::to_string(GetACP());
}

// The decision as the row shows it: a service the call would have reported
// had it not raised says so.
std::string shownDecision(const SubkeyFinding& f, const JavaResult& java)
{
    if (f.decision == "reported" && java.kind != JavaResult::Kind::array) {
        return java.kind == JavaResult::Kind::exception ? "would be reported" : "reported";
    }
    return f.decision;
}

std::string errorText(const SubkeyFinding& f)
{
    return "error " + std::to_string(f.status) + ": " + f.statusText;
}

// Why the row is what it is, in words.
std::string reason(const SubkeyFinding& f)
{
    std::string why;
    if (f.decision == "reported") {
        why = f.group + ": SID " + shown(f.sid) + ", home " + shown(f.home);
    } else if (f.decision == "prefixCase") {
        why = "not reported: the prefixes match with case significant";
    } else if (f.decision == "otherVelmorName") {
        why = "not reported: begins with neither VelmorService nor VelmorQMXService";
    } else if (f.decision == "nameTooLong") {
        why = "not reported: the name is longer than the registry allows";
    } else if (f.decision == "nameHasNul") {
        why = "not reported: no registry function can open a name with a NUL inside";
    } else if (f.decision == "imagePathMissing") {
        why = "not reported: the key has no ImagePath value";
    } else if (f.decision == "imagePathTooLong") {
        why = "not reported: ImagePath is " + std::to_string(f.valueBytes) + " bytes, more than 32,767 characters";
    } else if (f.decision == "noBin") {
        why = shown(f.imagePath) + " holds no \\BIN\\: the call raises PluvenorUnexpectedImagePathException";
    } else if (f.decision == "outOfMemory") {
        why = "no memory for it: the call raises PluvenorGetAllServicesException";
    } else if (f.decision == "enumerationFailed") {
        why = "listing the subkeys failed, " + errorText(f) + ": the call raises PluvenorGetAllServicesException";
    } else if (f.decision == "readFailed") {
        why = "reading it failed, " + errorText(f) + ": the call raises PluvenorGetAllServicesException";
    } else {
        why = "not reported, " + errorText(f);
    }
    if (f.hasValue && f.valueType == REG_EXPAND_SZ) {
        why += " (REG_EXPAND_SZ: %...% stays unexpanded)";
    } else if (f.hasValue && f.valueType != REG_SZ) {
        why += " (ImagePath of type " + registryTypeName(f.valueType) +
               (f.valueType == REG_MULTI_SZ ? ": its first string)"
                                            : ", taken as its bytes decoded from code page " + codePage() + ")");
    }
    return why;
}

// The key whose decision made the call raise: the walk stops at the first
// that leaves the set unknown; a missing \BIN\ is met afterwards, in the
// array's order, every VelmorService record ahead of every VelmorQMXService one.
const SubkeyFinding* culprit(const ScanFindings& scan, const JavaResult& java)
{
    if (java.message == "PluvenorUnexpectedImagePathException") {
        for (const char* group : servicePrefixesInOrder) {
            for (const SubkeyFinding& f : scan.subkeys) {
                if (f.group == group && f.decision == "noBin") {
                    return &f;
                }
            }
        }
        return nullptr;
    }
    for (const SubkeyFinding& f : scan.subkeys) {
        if (f.decision == "outOfMemory" || f.decision == "enumerationFailed" || f.decision == "readFailed") {
            return &f;
        }
    }
    return nullptr;
}

std::string culpritLine(const ScanFindings& scan, const JavaResult& java)
{
    if (java.kind != JavaResult::Kind::exception) {
        return {};
    }
    if (scan.servicesStatus != 0 && scan.subkeys.empty()) {
        return "the Services key cannot be read: error " + std::to_string(scan.servicesStatus) + ": " +
               systemMessage(scan.servicesStatus);
    }
    if (const SubkeyFinding* f = culprit(scan, java)) {
        return shown(f->name) + ": " + reason(*f);
    }
    if (scan.servicesStatus == ERROR_RETRY) {
        return "services kept being added, removed or renamed for a second: the walk ran " +
               std::to_string(scan.walks) + " times";
    }
    return "error " + std::to_string(scan.servicesStatus) + ": " + systemMessage(scan.servicesStatus);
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
        out.add(", \"class\": " + jsonString(dotted(java.exceptionClass)) +
                ", \"message\": " + jsonString(java.message));
    }
    if (!scan) {
        // Nothing of the DLL ran, so no decision of it is known.
        out.add("}\n}\n");
        return;
    }
    out.add("},\n");
    const std::string because = culpritLine(*scan, java);
    if (!because.empty()) {
        out.add("  \"failedBecause\": " + jsonString(because) + ",\n");
    }
    out.format("  \"servicesStatus\": %d,\n  \"walks\": %d,\n  \"subkeys\": [\n", scan->servicesStatus, scan->walks);
    for (std::size_t i = 0; i < scan->subkeys.size(); ++i) {
        const SubkeyFinding& f = scan->subkeys[i];
        out.add("    {\"name\": " + jsonString(f.name) + ", \"decision\": " + jsonString(shownDecision(f, java)) +
                ", \"reason\": " + jsonString(reason(f)) + ", \"group\": " + jsonString(f.group));
        out.format(", \"status\": %d", f.status);
        out.add(", \"statusText\": " + jsonString(f.statusText));
        if (f.hasValue) {
            out.format(", \"imagePathBytes\": %u, \"valueType\": %u", f.valueBytes, f.valueType);
            out.add(", \"valueTypeName\": " + jsonString(registryTypeName(f.valueType)));
            out.add(", \"imagePath\": " + jsonString(f.imagePath));
            if (!f.valueHex.empty() ||
                (f.valueType != REG_SZ && f.valueType != REG_EXPAND_SZ && f.valueType != REG_MULTI_SZ)) {
                out.add(", \"valueBytes\": " + jsonString(f.valueHex));
            }
        }
        out.add(", \"sid\": " + jsonString(f.sid) + ", \"home\": " + jsonString(f.home) + "}" +
                (i + 1 < scan->subkeys.size() ? "," : "") + "\n");
    }
    out.add("  ]\n}\n");
}

void printTable(Output& out, const std::string& dll, const JavaResult& java, const ScanFindings* scan)
{
    out.format("pluvenor-inspect: %u-bit process, ANSI code page %u\n", static_cast<unsigned>(sizeof(void*) * 8),
               GetACP());
    out.add("DLL: " + dll + (java.dllVersion.empty() ? "" : ", version " + java.dllVersion) + "\n\n");
    out.add("What Java gets:\n");
    switch (java.kind) {
    case JavaResult::Kind::array: {
        out.format("  String[%zu]\n", java.strings.size());
        std::size_t sidWidth = 20;
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            sidWidth = std::max(sidWidth, displayWidth(shown(java.strings[i])));
        }
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            out.add("  SID " + padded(shown(java.strings[i]), sidWidth) + " home " + shown(java.strings[i + 1]) + "\n");
        }
        break;
    }
    case JavaResult::Kind::exception:
    case JavaResult::Kind::vmError:
        out.add("  " + dotted(java.exceptionClass) + ": " + java.message + "\n");
        break;
    case JavaResult::Kind::notLoaded:
    case JavaResult::Kind::noExport:
        out.add("  nothing: " + java.message + "\n");
        break;
    }
    if (!scan) {
        out.add(java.kind == JavaResult::Kind::noExport
                    ? "\nWhy: not shown. The DLL loaded but has nothing to call, so none of its decisions are known.\n"
                    : "\nWhy: not shown. The DLL did not load, so none of its decisions are known.\n");
        return;
    }
    out.add("\nWhy (subkeys of Services beginning with \"velmor\", in enumeration order):\n");
    if (scan->subkeys.empty()) {
        out.add("  none\n");
    }
    std::size_t nameWidth = 30;
    for (const SubkeyFinding& f : scan->subkeys) {
        nameWidth = std::max(nameWidth, displayWidth(shown(f.name)));
    }
    for (const SubkeyFinding& f : scan->subkeys) {
        Output row;
        row.add("  " + padded(shown(f.name), nameWidth) + " " + padded(shownDecision(f, java), 20) + " " + reason(f));
        out.add(row.trimmed() + "\n");
    }
    if (scan->walks > 1) {
        out.format("  (services were added, removed or renamed meanwhile: the walk ran %d times)\n", scan->walks);
    }
    const std::string because = culpritLine(*scan, java);
    if (!because.empty()) {
        out.add("\nJava gets no array because of " + because + "\n");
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
            if (i + 1 >= argc || argv[i + 1][0] == L'\0') {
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
    const bool loaded = java.kind != JavaResult::Kind::notLoaded && java.kind != JavaResult::Kind::noExport;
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
