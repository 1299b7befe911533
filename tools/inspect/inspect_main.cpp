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

#include "inspect_report.h"
#include "inspect_text.h"
#include "loaded_library.h"

#include <windows.h>

#include <string>

namespace {

const char* const usage = R"(Usage: pluvenor-inspect.exe [--dll PATH] [--json]

Calls pluvenor.dll (the one beside this program, or PATH) as a JVM does and
prints what the Java caller gets; then lists every subkey of
HKLM\SYSTEM\CurrentControlSet\Services whose name begins with "velmor" in any
case, with the library's own decision about it. Names and ImagePaths are the
keys' own text, read as the library reads them, in any script:

  collected            reported, in the group of its prefix; its reason says
                       "would be reported" when the call raises for another key
  prefixCase           not reported: the name is "VelmorService..." or
                       "VelmorQMXService..." in another case (they match exactly)
  notMatched           not reported: the name begins with "velmor" but with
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
them, as ⟨mixed scripts: Latin 13, Cyrillic 2⟩. An empty text is ⟨empty⟩,
and a key's unnamed default value ⟨the unnamed default value⟩. The
characters are Unicode 15.0.0's. Two different texts never print alike;
--json holds their exact UTF-16, and null for a SID or home that was not
derived. A home taken from a \BIN\ that lies after the program's path, in its
arguments, says so.

The tool reads three times: the DLL's answer, the answer of the library built
into it, and the scan behind the "Why" part. Should keys or values below
Services change meanwhile and the three not agree, it reads them again, up to
5 times. When the DLL is another build (its commit differs from the tool's),
the first line says so, names both versions and says whether their answers
agree. When the answers differ, the first line says why: the registry changed
between the reads, the builds differ (the "Why" part then describes the
tool's build), or, for two builds of one commit on a registry that held
still, that one of them is not what the commit builds. --json says the same
in "sameCommit", "answersAgree" and "answersDifferBecause" (registryChanged,
anotherBuild or unexplained), with "readings" and "registryChanged".

A REG_EXPAND_SZ ImagePath is taken as it is, %...% unexpanded. An ImagePath
of a type that is not text (REG_DWORD, REG_BINARY, ...) is taken as the bytes
it holds, up to the first NUL, decoded from the ANSI code page; REG_MULTI_SZ
gives its first string. Such rows say so. When Java gets an exception, the
last line names the key that made the call fail, and why, from the read that
failed; when the tool's own read met no failure, it says so and why not.

Also shown: the ANSI code page that values which are not text are decoded
with, and the bitness of this process (a 32-bit JVM needs the 32-bit DLL and
inspect). In a console the text is written as UTF-16, so every character
shows as itself; redirected to a file or a pipe it is UTF-8.

  --dll PATH   the DLL to call instead of the one beside this program (once)
  --json       one JSON object, for a support ticket
  --help       this text

Exit code: 0 Java gets an array, 1 Java gets XublNativeException, 2 the tool
cannot run.
)";

// usageError puts this after its own sentence, so it ends with a newline and does not begin with
// one.
const char shortUsage[] = "usage: pluvenor-inspect.exe [--dll PATH] [--json]\n"
                          "       pluvenor-inspect.exe --help   explains every line it prints\n";

// Everything the tool prints, gathered as UTF-8 and written at the end.
class Output {
  public:
    void add(const std::string& text) { text_ += text; }

    // A console gets UTF-16, which it draws whatever its code page; a file
    // or a pipe gets the UTF-8 bytes.
    void writeTo(DWORD stream) const
    {
        HANDLE handle = GetStdHandle(stream);
        DWORD mode = 0;
        // GetConsoleMode succeeds for a console handle and fails for a file or a pipe, so its
        // result is the test; the mode it stores is not used.
        if (GetConsoleMode(handle, &mode) != FALSE) {
            const std::wstring text = wideOf(text_);
            DWORD written = 0;
            // The count is in UTF-16 units, so a character held as a surrogate pair counts as two.
            WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            return;
        }
        DWORD written = 0;
        // The bytes go out as they are: no byte order mark is put before them, and a line feed is
        // not turned into carriage return and line feed, as a C runtime stream in text mode would
        // do.
        WriteFile(handle, text_.data(), static_cast<DWORD>(text_.size()), &written, nullptr);
    }

  private:
    std::string text_;
};

// A relative path is resolved against the current directory, without a check that the file exists.
// When Windows cannot resolve it, the path comes back as it was given, so the report can still
// name it.
std::wstring absolutePath(const std::wstring& path)
{
    // Without a buffer the call returns the size it needs, closing NUL included; 0 means that it
    // failed.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // The second call returns the length without the NUL, so the string is cut to it. For
    // C:\t\a.dll the first call gives 11 and the second 10; without the cut the path would end in
    // a NUL character.
    full.resize(length);
    return full;
}

// Writes to standard error, so that a caller reading JSON from standard output does not get this
// text there, and returns the code wmain exits with. The reason is added as it stands, so it must
// already be printable UTF-8.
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
    // Empty stands for "not given": the default path and the check for a second --dll both rest on
    // it, which is why an empty path is refused below.
    std::wstring dll;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        // Help is given as soon as it is met, so what follows it is not looked at, while a bad
        // argument before it has already ended the run with a usage error.
        if (argument == L"--help" || argument == L"-h") {
            Output out;
            out.add(usage);
            out.writeTo(STD_OUTPUT_HANDLE);
            return 0;
        }
        if (argument == L"--json") {
            json = true;
        } else if (argument == L"--dll") {
            // The count is tested first, because argv[argc] is a null pointer and has no first
            // character to read.
            if (i + 1 >= argc || argv[i + 1][0] == L'\0') {
                return usageError("--dll needs a path");
            }
            if (!dll.empty()) {
                return usageError("--dll given twice; name one DLL");
            }
            // Steps over the path as well, or the next round of the loop would take it for an
            // unknown argument.
            dll = argv[++i];
        } else {
            return usageError("unknown argument \"" + printable(text16(argument)) + "\"");
        }
    }
    Inspection inspection;
    // The default lies beside the program, while a relative path from --dll starts at the current
    // directory. It is made absolute before the reading, so that the path called and the path
    // reported are the same.
    inspection.dllPath = absolutePath(dll.empty() ? besideThisProgram(L"pluvenor.dll") : dll);
    // A DLL that does not load or has no export does not end the run here: it comes back as a kind
    // of JavaResult and is reported like the other answers.
    inspection.reading = readInspection(inspection.dllPath);
    inspection.toolVersion = toolVersion();
    inspection.codePage = GetACP();
    // Pointers of 4 bytes give 32, pointers of 8 bytes give 64.
    inspection.processBits = static_cast<unsigned>(sizeof(void*) * 8);
    Output out;
    out.add(json ? jsonReport(inspection) : tableReport(inspection));
    out.writeTo(STD_OUTPUT_HANDLE);
    // The DLL's answer alone sets the exit code. A difference from the tool's own build is told in
    // the report and does not change it.
    return exitCodeOf(inspection.reading.java);
}
