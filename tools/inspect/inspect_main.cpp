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
#include <cwctype>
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
  imagePathMissing     not reported: the key has no ImagePath value; the
                       names of the values it has are listed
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

Every name and text shows its letters, digits, marks, punctuation, symbols
and inner spaces as themselves, and every other character by number, as
⟨U+200B⟩: controls, format and direction marks, other spaces and separators,
characters that draw nothing (default ignorable code points, and blank
symbols such as U+2800), a space at either end, private-use, unassigned and
lone surrogate code units, and the opening bracket itself. So is a mark with
nothing drawn before it to sit on (at the start, after a space or a number,
right after a name's prefix), a letter that joins the next one with nothing
drawn after it, and whatever NFC would change: e followed by U+0301 shows
as e⟨U+0301⟩, not as é. A name that mixes scripts ends with its runs of
them, as ⟨mixed scripts: Latin 13, Cyrillic 2⟩. An empty text is ⟨empty⟩.
The characters are Unicode 15.0.0's. Two different texts never print alike;
--json holds their exact UTF-16. A home taken from a \BIN\ that lies after the program's path, in its
arguments, says so.

When the DLL answers otherwise than the library built into this tool, the
first line says so and names both builds (version and commit): the "Why"
part is this tool's reading, and describes the tool's build.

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
    case JavaResult::Kind::nullWithoutException:
        return "nullWithoutException";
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

// A key's name, or, for one that could not even be listed, its place.
std::string shownName(const SubkeyFinding& f)
{
    return f.nameKnown ? printableName(f.name) : "\xE2\x9F\xA8subkey " + std::to_string(f.index) + "\xE2\x9F\xA9";
}

// A version as the tool prints it: a build of ours carries its commit after "+".
std::string shownVersion(const std::string& version)
{
    if (version.empty()) {
        return "no version resource";
    }
    return version.find('+') == std::string::npos ? version + ", no commit recorded" : version;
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

// Where the program's path ends, as Windows starts it: at the closing quote,
// or after the first ".exe" that a space or the end follows; else the end.
std::size_t programPathEnd(const std::u16string& imagePath)
{
    if (!imagePath.empty() && imagePath[0] == u'"') {
        const std::size_t close = imagePath.find(u'"', 1);
        return close == std::u16string::npos ? imagePath.size() : close + 1;
    }
    for (std::size_t at = 0; at + 4 <= imagePath.size(); ++at) {
        const std::size_t end = at + 4;
        const bool exe = imagePath[at] == u'.' && std::towlower(imagePath[at + 1]) == L'e' &&
                         std::towlower(imagePath[at + 2]) == L'x' && std::towlower(imagePath[at + 3]) == L'e';
        if (exe && (end == imagePath.size() || imagePath[end] == u' ')) {
            return end;
        }
    }
    return imagePath.size();
}

std::string valueNamesText(const std::vector<std::u16string>& names)
{
    if (names.empty()) {
        return "; it has no values";
    }
    std::string text = "; its values: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i != 0 ? ", " : "") + printable(names[i]);
    }
    return text;
}

// Why the row is what it is, in words.
std::string reason(const SubkeyFinding& f)
{
    std::string why;
    if (f.decision == "reported") {
        why = f.group + ": SID " + printable(f.sid) + ", home " + printable(f.home);
        // The home is the text before its \BIN\, so its length is where that lies.
        const std::size_t program = programPathEnd(f.imagePath);
        if (f.home.size() >= program) {
            why += " (its \\BIN\\ lies after the program's path " + printable(f.imagePath.substr(0, program)) +
                   ", in the arguments)";
        }
    } else if (f.decision == "prefixCase") {
        why = "not reported: the prefixes match with case significant";
    } else if (f.decision == "otherVelmorName") {
        why = "not reported: begins with neither VelmorService nor VelmorQMXService";
    } else if (f.decision == "nameTooLong") {
        why = "not reported: the name is longer than the registry allows";
    } else if (f.decision == "nameHasNul") {
        why = "not reported: no registry function can open a name with a NUL inside";
    } else if (f.decision == "imagePathMissing") {
        why = "not reported: the key has no ImagePath value" + valueNamesText(f.valueNames);
    } else if (f.decision == "imagePathTooLong") {
        why = "not reported: ImagePath is " + std::to_string(f.valueBytes) + " bytes, more than 32,767 characters";
    } else if (f.decision == "noBin") {
        why = printable(f.imagePath) + " holds no \\BIN\\: the call raises PluvenorUnexpectedImagePathException";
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
        return shownName(*f) + ": " + reason(*f);
    }
    if (scan.servicesStatus == ERROR_RETRY) {
        return "services kept being added, removed or renamed for a second: the walk ran " +
               std::to_string(scan.walks) + " times";
    }
    return "error " + std::to_string(scan.servicesStatus) + ": " + systemMessage(scan.servicesStatus);
}

// The line that comes first when the DLL and this tool's build answer
// differently: the "Why" part is the tool's.
std::string buildsDifferLine(const JavaResult& java, const JavaResult& own)
{
    return "The DLL (version " + shownVersion(java.version) +
           ") answers otherwise than the library built into this tool (version " + shownVersion(own.version) +
           "): the \"Why\" part describes the tool's build.";
}

std::string jsonResult(const JavaResult& java)
{
    std::string json = "{\"kind\": " + jsonString(resultKind(java));
    if (java.kind == JavaResult::Kind::array) {
        json += ", \"strings\": [";
        for (std::size_t i = 0; i < java.strings.size(); ++i) {
            json += (i != 0 ? ", " : "") + (java.strings[i] ? jsonString(*java.strings[i]) : std::string("null"));
        }
        json += "]";
    } else if (java.kind != JavaResult::Kind::nullWithoutException) {
        json += ", \"class\": " + jsonString(dotted(java.exceptionClass)) +
                ", \"message\": " + jsonString(printable(text16(wideOf(java.message))));
    }
    return json + "}";
}

void printJson(Output& out, const std::wstring& dll, const JavaResult& java, const JavaResult& own,
               const ScanFindings* scan)
{
    out.add("{\n");
    if (scan != nullptr && !(java == own)) {
        out.add("  \"warning\": " + jsonString(buildsDifferLine(java, own)) + ",\n");
    }
    out.format("  \"ansiCodePage\": %u,\n  \"processBits\": %u,\n", GetACP(), static_cast<unsigned>(sizeof(void*) * 8));
    out.add("  \"tool\": {\"version\": " + jsonString(own.version) + "},\n");
    out.add("  \"dll\": {\"path\": " + jsonString(text16(dll)) + ", \"version\": " + jsonString(java.version) + "},\n");
    out.add("  \"result\": " + jsonResult(java));
    if (!scan) {
        // Nothing of the DLL ran, so no decision of it is known.
        out.add("\n}\n");
        return;
    }
    out.add(",\n");
    if (!(java == own)) {
        out.add("  \"toolResult\": " + jsonResult(own) + ",\n");
    }
    const std::string because = culpritLine(*scan, java);
    if (!because.empty()) {
        out.add("  \"failedBecause\": " + jsonString(because) + ",\n");
    }
    out.format("  \"servicesStatus\": %d,\n  \"walks\": %d,\n  \"subkeys\": [\n", scan->servicesStatus, scan->walks);
    for (std::size_t i = 0; i < scan->subkeys.size(); ++i) {
        const SubkeyFinding& f = scan->subkeys[i];
        out.add("    {\"name\": " + (f.nameKnown ? jsonString(f.name) : std::string("null")));
        out.format(", \"index\": %u", f.index);
        out.add(", \"decision\": " + jsonString(shownDecision(f, java)) + ", \"reason\": " + jsonString(reason(f)) +
                ", \"group\": " + jsonString(f.group));
        out.format(", \"status\": %d", f.status);
        out.add(", \"statusText\": " + jsonString(f.statusText));
        if (f.decision == "imagePathMissing") {
            out.add(", \"valueNames\": [");
            for (std::size_t k = 0; k < f.valueNames.size(); ++k) {
                out.add((k != 0 ? ", " : "") + jsonString(f.valueNames[k]));
            }
            out.add("]");
        }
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

void printAnswer(Output& out, const JavaResult& java)
{
    switch (java.kind) {
    case JavaResult::Kind::array: {
        out.format("  String[%zu]\n", java.strings.size());
        const auto element = [&java](std::size_t i) {
            return java.strings[i] ? printable(*java.strings[i]) : "\xE2\x9F\xA8null\xE2\x9F\xA9";
        };
        std::size_t sidWidth = 20;
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            sidWidth = std::max(sidWidth, displayWidth(element(i)));
        }
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            Output line;
            line.add("  SID " + padded(element(i), sidWidth) + " home " + element(i + 1));
            out.add(line.trimmed() + "\n");
        }
        break;
    }
    case JavaResult::Kind::exception:
    case JavaResult::Kind::vmError:
        out.add("  " + dotted(java.exceptionClass) + ": " + printable(text16(wideOf(java.message))) + "\n");
        break;
    case JavaResult::Kind::nullWithoutException:
        out.add("  null, and no exception: the DLL returned null without throwing, which no Java caller expects\n");
        break;
    case JavaResult::Kind::notLoaded:
    case JavaResult::Kind::noExport:
        out.add("  nothing: " + java.message + "\n");
        break;
    }
}

void printTable(Output& out, const std::wstring& dll, const JavaResult& java, const JavaResult& own,
                const ScanFindings* scan)
{
    const bool differ = scan != nullptr && !(java == own);
    if (differ) {
        out.add(buildsDifferLine(java, own) + "\n");
    }
    out.format("pluvenor-inspect: %u-bit process, ANSI code page %u, version ",
               static_cast<unsigned>(sizeof(void*) * 8), GetACP());
    out.add(shownVersion(own.version) + "\n");
    out.add("DLL: " + printable(text16(dll)) + ", version " + shownVersion(java.version) + "\n\n");
    out.add("What Java gets:\n");
    printAnswer(out, java);
    if (differ) {
        out.add("\nWhat the library built into this tool gets:\n");
        printAnswer(out, own);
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
        nameWidth = std::max(nameWidth, displayWidth(shownName(f)));
    }
    for (const SubkeyFinding& f : scan->subkeys) {
        Output row;
        row.add("  " + padded(shownName(f), nameWidth) + " " + padded(shownDecision(f, java), 20) + " " + reason(f));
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
            return usageError("unknown argument \"" + printable(text16(argument)) + "\"");
        }
    }
    dll = absolutePath(dll);
    const JavaResult java = callDll(dll);
    // The decisions are the library's only when the DLL itself ran.
    ScanFindings scan;
    JavaResult own;
    const bool loaded = java.kind != JavaResult::Kind::notLoaded && java.kind != JavaResult::Kind::noExport;
    if (loaded) {
        own = callOwnBuild();
        scan = inspectServices();
    }
    own.version = toolVersion();
    Output out;
    if (json) {
        printJson(out, dll, java, own, loaded ? &scan : nullptr);
    } else {
        printTable(out, dll, java, own, loaded ? &scan : nullptr);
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
