// pluvenor-inspect: shows a support engineer what pluvenor.dll sees on this
// machine, and why each Velmor service is or is not reported.
//
//   pluvenor-inspect.exe [--dll PATH] [--json] [--help]
//
// Exit code: 0 when Java would get an array, 1 when it would get
// XublNativeException, 2 when the tool cannot run (no DLL, wrong bitness, a
// VM error).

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
  prefixCase           not reported: the name begins with "velmor" but not with
                       "VelmorService" or "VelmorQMXService" in exactly that case
  nameTooLong          not reported: the name has 128 characters or more
  nameHasNul           not reported: the name holds a NUL (made by the native API)
  nameHasBackslash     not reported: the code page turned a character of the
                       name into a backslash, so the name would open a subkey
  duplicateName        not reported again: the same name, ignoring case, came
                       earlier in the walk; the code page made another key's
                       name look like it
  keyNotOpened         not reported: the service's key cannot be opened (error shown)
  imagePathMissing     not reported: the key has no ImagePath value
  imagePathUnreadable  not reported: ImagePath cannot be read (error shown)
  imagePathTooLong     not reported: ImagePath holds 128 bytes or more
  outOfMemory          no memory for the record: the whole call raises
                       PluvenorGetAllServicesException
  enumerationFailed    listing the subkeys failed here (error shown): the whole
                       call raises PluvenorGetAllServicesException
  noBin                ImagePath holds no \BIN\: the whole call raises
                       PluvenorUnexpectedImagePathException
  (unexpected type)    ImagePath is neither REG_SZ nor REG_EXPAND_SZ; it is
                       taken as text anyway, as the library does

Also shown: the ANSI code page names and paths are decoded with, and the
bitness of this process (a 32-bit JVM needs the 32-bit DLL and inspect).

  --dll PATH   the DLL to call instead of the one beside this program
  --json       one JSON object, for a support ticket
  --help       this text

Exit code: 0 Java gets an array, 1 Java gets XublNativeException, 2 the tool
cannot run.
)";

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Left-aligned in a column of width characters (not UTF-8 bytes).
std::string padded(const std::string& text, std::size_t width)
{
    std::size_t characters = 0;
    for (const char byte : text) {
        characters += (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return text + std::string(characters < width ? width - characters : 0, ' ');
}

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

void printJson(const std::string& dll, const JavaResult& java, const ScanFindings& scan)
{
    std::printf("{\n  \"ansiCodePage\": %u,\n  \"processBits\": %u,\n", GetACP(),
                static_cast<unsigned>(sizeof(void*) * 8));
    std::printf("  \"dll\": {\"path\": %s, \"version\": %s},\n", jsonString(dll).c_str(),
                jsonString(java.dllVersion).c_str());
    std::printf("  \"result\": {\"kind\": %s", jsonString(resultKind(java)).c_str());
    if (java.kind == JavaResult::Kind::array) {
        std::printf(", \"strings\": [");
        for (std::size_t i = 0; i < java.strings.size(); ++i) {
            std::printf("%s%s", i != 0 ? ", " : "", jsonString(java.strings[i]).c_str());
        }
        std::printf("]");
    } else {
        std::printf(", \"class\": %s, \"message\": %s", jsonString(java.exceptionClass).c_str(),
                    jsonString(java.message).c_str());
    }
    std::printf("},\n  \"servicesStatus\": %d,\n  \"walks\": %d,\n  \"subkeys\": [\n", scan.servicesStatus, scan.walks);
    for (std::size_t i = 0; i < scan.subkeys.size(); ++i) {
        const SubkeyFinding& f = scan.subkeys[i];
        std::printf("    {\"name\": %s, \"decision\": %s, \"group\": %s, \"status\": %d, \"statusText\": %s, "
                    "\"imagePath\": %s, \"valueType\": %u, \"unexpectedType\": %s, \"sid\": %s, \"home\": %s}%s\n",
                    jsonString(f.name).c_str(), jsonString(f.decision).c_str(), jsonString(f.group).c_str(), f.status,
                    jsonString(f.statusText).c_str(), jsonString(f.imagePath).c_str(), f.valueType,
                    f.unexpectedType ? "true" : "false", jsonString(f.sid).c_str(), jsonString(f.home).c_str(),
                    i + 1 < scan.subkeys.size() ? "," : "");
    }
    std::printf("  ]\n}\n");
}

void printTable(const std::string& dll, const JavaResult& java, const ScanFindings& scan)
{
    std::printf("pluvenor-inspect: %u-bit process, ANSI code page %u\n", static_cast<unsigned>(sizeof(void*) * 8),
                GetACP());
    std::printf("DLL: %s%s%s\n\n", dll.c_str(), java.dllVersion.empty() ? "" : ", version ", java.dllVersion.c_str());
    std::printf("What Java gets:\n");
    switch (java.kind) {
    case JavaResult::Kind::array:
        std::printf("  String[%zu]\n", java.strings.size());
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            std::printf("  SID %-20s home %s\n", java.strings[i].c_str(), java.strings[i + 1].c_str());
        }
        break;
    case JavaResult::Kind::exception:
    case JavaResult::Kind::vmError:
        std::printf("  %s: %s\n", java.exceptionClass.c_str(), java.message.c_str());
        break;
    case JavaResult::Kind::notLoaded:
        std::printf("  nothing: %s\n", java.message.c_str());
        break;
    }
    std::printf("\nWhy (subkeys of Services beginning with \"velmor\", in enumeration order):\n");
    if (scan.servicesStatus != 0) {
        std::printf("  the Services key cannot be read: %d %s\n", scan.servicesStatus,
                    systemMessage(scan.servicesStatus).c_str());
    }
    if (scan.subkeys.empty()) {
        std::printf("  none\n");
    }
    for (const SubkeyFinding& f : scan.subkeys) {
        std::printf("  %s %-20s", padded(f.name, 30).c_str(), f.decision.c_str());
        if (f.decision == "reported") {
            std::printf(" %s: SID %s, home %s", f.group.c_str(), f.sid.c_str(), f.home.c_str());
        } else if (f.decision == "noBin") {
            std::printf(" %s raises PluvenorUnexpectedImagePathException", f.imagePath.c_str());
        } else if (f.status != 0) {
            std::printf(" error %d: %s", f.status, f.statusText.c_str());
        }
        if (f.unexpectedType) {
            std::printf(" (ImagePath of type %u, taken anyway)", f.valueType);
        }
        std::printf("\n");
    }
    if (scan.walks > 1) {
        std::printf("  (services were added or removed meanwhile: the walk ran %d times)\n", scan.walks);
    }
}

} // namespace

std::string utf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string systemMessage(std::int32_t code)
{
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, buffer, 512, nullptr);
    std::string text = utf8(std::wstring(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

int main(int argc, char** argv)
{
    std::wstring dll = besideThisProgram(L"pluvenor.dll");
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            (void)std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--dll") == 0 && i + 1 < argc) {
            const int length = MultiByteToWideChar(CP_ACP, 0, argv[++i], -1, nullptr, 0);
            dll.assign(static_cast<std::size_t>(length > 0 ? length - 1 : 0), L'\0');
            MultiByteToWideChar(CP_ACP, 0, argv[i], -1, dll.data(), length);
        } else {
            (void)std::fputs(usage, stderr);
            return 2;
        }
    }
    const JavaResult java = callDll(dll);
    const ScanFindings scan = inspectServices();
    if (json) {
        printJson(utf8(dll), java, scan);
    } else {
        printTable(utf8(dll), java, scan);
    }
    switch (java.kind) {
    case JavaResult::Kind::array:
        return 0;
    case JavaResult::Kind::exception:
        return 1;
    default:
        return 2;
    }
}
