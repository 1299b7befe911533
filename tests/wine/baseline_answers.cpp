// The same answers as the DLL built before the wide registry functions, on
// every registry whose text that DLL could read whole: random Services keys
// of ASCII and of characters the ANSI code page holds exactly, within its
// limits of 127 bytes, with every ImagePath type and the names it left out
// for reasons of their own.
//
//   pluvenor_baseline_answers.exe --record OLD.dll   prints one answer a registry
//   pluvenor_baseline_answers.exe --check ANSWERS    compares pluvenor.dll beside it
//
// Each line is "codePage<TAB>seed<TAB>answer"; --check takes the lines of the
// process's own code page and fails if there are none.

#include "checking_jni_env.h"
#include "loaded_library.h"
#include "native_entry.h"
#include "services_fixture.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Seeds run from 1 to this number when recording. Checking replays the seeds it finds in the
// answers file, so a change here takes effect with the next recording.
constexpr int registriesPerCodePage = 400;

// Deterministic on every compiler: the standard distributions are not.
class Random {
  public:
    // A zero state would stay zero through every shift and xor of next(). The + 1 keeps seed 0
    // away from it. The multiplication, which wraps at 32 bits, sets neighbouring seeds far apart:
    // seed 1 starts from 2654435762.
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761U + 1U) {}
    std::uint32_t next()
    {
        // The three shifts and their order fix the whole sequence. Recorded answers belong to the
        // registries this sequence builds, so any change here makes them useless for --check.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Gives 0 to bound - 1 and uses up one draw. The bound must not be 0, which would divide by
    // zero.
    std::size_t below(std::size_t bound) { return next() % bound; }
    // chance(20) holds for the draws 0 to 19 of 0 to 99. It uses up one draw whichever way it
    // falls.
    bool chance(std::size_t percent) { return below(100) < percent; }

  private:
    std::uint32_t state_;
};

// Characters the code page holds exactly, as UTF-8, with their size in it.
struct Character {
    const char* utf8;
    // Given by hand, not measured, so a new character needs its true size here or the 127-byte
    // limits below no longer hold.
    std::size_t bytes;
};

std::vector<Character> alphabet(unsigned codePage)
{
    std::vector<Character> characters;
    // No backslash is among them, so a folder or program name cannot form a marker of its own. The
    // letters of "bin" are there to come close to one.
    for (const char* ascii : {"a", "Z", "0", "7", "_", "-", ".", " ", "b", "I", "n", "B"}) {
        characters.push_back({ascii, 1});
    }
    // Any code page but 932 gets the Latin list, so it has to hold all six of those characters in
    // one byte each, as 1252 does.
    if (codePage == 932) {
        // Trail bytes 0x5C and letters among them.
        for (const char* wide : {u8"\u30c6", u8"\u30b9", u8"\u30c8", u8"\u8868", u8"\u30bd", u8"\u80fd"}) {
            characters.push_back({wide, 2});
        }
        characters.push_back({u8"\uff71", 1});
    } else {
        for (const char* latin : {u8"\u00e9", u8"\u00fc", u8"\u00df", u8"\u20ac", u8"\u0152", u8"\u00c9"}) {
            characters.push_back({latin, 1});
        }
    }
    return characters;
}

// Both members must grow together: the limits are counted in code page bytes, which the UTF-8 size
// does not tell. U+30C6 is three bytes in UTF-8 and two in code page 932.
struct Text {
    std::string utf8;
    std::size_t bytes = 0; // in the code page
};

void append(Text& text, const std::string& ascii)
{
    text.utf8 += ascii;
    // Right for ASCII alone, where a character is one byte in UTF-8 and in the code page alike.
    text.bytes += ascii.size();
}

Text randomText(Random& random, const std::vector<Character>& characters, std::size_t maxBytes)
{
    Text text;
    // Draws the length first, 0 to maxBytes, then adds characters until the next one would pass
    // it. With 3 wanted and two two-byte characters drawn, the text ends at 2 bytes. The loop ends
    // because no character has size 0.
    const std::size_t wanted = random.below(maxBytes + 1);
    while (true) {
        const Character& c = characters[random.below(characters.size())];
        if (text.bytes + c.bytes > wanted) {
            return text;
        }
        text.utf8 += c.utf8;
        text.bytes += c.bytes;
    }
}

// The order counts: fill() draws mostly from the first two, the prefixes in their usual case. The
// others differ in case, lack the last letter or are unrelated.
const char* const namePrefixes[] = {"VelmorService",    "VelmorQMXService", "velmorservice",
                                    "VELMORQMXSERVICE", "VelmorServic",     "Other"};
// The first four are one marker in different case. The last two have no backslash right after
// "bin" and must stay last, since the draw below picks them by position.
const char* const binMarkers[] = {"\\bin\\", "\\BIN\\", "\\Bin\\", "\\bIn\\", "\\bin.", "\\binaries\\"};

// An ImagePath of at most 127 bytes in the code page.
Text randomImagePath(Random& random, const std::vector<Character>& characters)
{
    Text path;
    if (random.chance(20)) {
        append(path, "\"");
    }
    append(path, random.chance(50) ? "c:\\" : "%SystemRoot%\\");
    const std::size_t folders = random.below(3);
    for (std::size_t i = 0; i < folders; ++i) {
        const Text folder = randomText(random, characters, 20);
        path.utf8 += folder.utf8 + "\\";
        path.bytes += folder.bytes + 1;
    }
    // The last two markers come up in about 1 path of 100: 3 in 100 draw from all six, and a third
    // of those hit them.
    append(path, binMarkers[random.chance(97) ? random.below(4) : random.below(6)]);
    // Up to here the path has at most 1 + 13 + 2 * 21 + 10 = 66 bytes, so the subtraction cannot
    // wrap below zero. The 12 bytes held back leave room for " -f " and an argument.
    const Text program = randomText(random, characters, 127 - path.bytes - (path.bytes < 110 ? 12 : 0));
    path.utf8 += program.utf8;
    path.bytes += program.bytes;
    if (path.bytes + 10 <= 127 && random.chance(30)) {
        append(path, " -f ");
        const Text argument = randomText(random, characters, 127 - path.bytes);
        path.utf8 += argument.utf8;
        path.bytes += argument.bytes;
    }
    return path;
}

std::string codePageBytes(const std::string& utf8)
{
    const std::wstring wide = [&] {
        // Windows converts between code pages by way of UTF-16. Each conversion runs twice, first
        // without a buffer to learn the size. The lengths are passed explicitly, so no terminator
        // is counted in.
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring text(static_cast<std::size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), units);
        return text;
    }();
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// One random Services key's Velmor-like services, written to the registry.
void fill(ServicesFixture& registry, std::uint32_t seed, unsigned codePage)
{
    // The order of the draws is part of the recorded answers. One draw more or less anywhere below
    // shifts all that follow and gives the seed another registry.
    Random random(seed);
    const std::vector<Character> characters = alphabet(codePage);
    const std::size_t services = 1 + random.below(10);
    for (std::size_t i = 0; i < services; ++i) {
        const char* prefix = namePrefixes[random.chance(80) ? random.below(2) : random.below(6)];
        Text name;
        append(name, prefix);
        // A number keeps the names apart: the registry ignores case.
        append(name, std::to_string(i));
        // At most 10 services are made, so the number is a single digit right after the prefix,
        // and names differ there whatever follows. With two digits, "1" followed by "0" could meet
        // "10".
        const Text rest = randomText(random, characters, 127 - name.bytes);
        name.utf8 += rest.utf8;
        // Of 100 keys about 5 have no ImagePath, 3 have a NUL inside their name, and the rest are
        // services with a value of some type.
        const std::size_t kind = random.below(100);
        if (kind < 5) {
            registry.addKey(name.utf8);
            continue;
        }
        if (kind < 8) {
            registry.addServiceWithNulInName(name.utf8 + "\0x"s, randomImagePath(random, characters).utf8);
            continue;
        }
        const Text path = randomImagePath(random, characters);
        const std::size_t type = random.below(100);
        if (type < 55) {
            registry.addService(name.utf8, path.utf8);
        } else if (type < 65) {
            // The s suffix keeps the NUL, which a plain literal would lose on its way into a
            // string.
            registry.addService(name.utf8, REG_EXPAND_SZ, path.utf8 + "\0"s);
        } else if (type < 72 && path.bytes + 9 <= 127) {
            // The second string with its NULs takes 9 bytes. A path too long for them falls
            // through to the next branch and is stored as REG_SZ.
            registry.addService(name.utf8, REG_MULTI_SZ, path.utf8 + "\0second\0\0"s);
        } else if (type < 77) {
            // Stored without its terminator.
            registry.addService(name.utf8, REG_SZ, path.utf8);
        } else if (type < 96) {
            std::string bytes = codePageBytes(path.utf8);
            if (random.chance(50)) {
                bytes += "\0tail"s;
            }
            // The path itself has at most 127 bytes, so the cut can take bytes from the tail but
            // none from the path.
            registry.addService(name.utf8, REG_BINARY, bytes.substr(0, 127));
        } else if (type < 98) {
            // Four bytes with the NUL, the size of a DWORD.
            registry.addService(name.utf8, REG_DWORD, "a\\b\0"s);
        } else {
            registry.addService(name.utf8, REG_NONE, "");
        }
    }
}

std::string answer(LocateSidHomeFunction entry)
{
    CheckingJniEnv jni;
    jobjectArray result = entry(jni.env(), nullptr);
    // A null result becomes "raised " and the exception's message, or "raised nothing" when none
    // is pending, so that case can be compared as well.
    if (!result) {
        return "raised " + (jni.pendingException() ? jni.pendingException()->message : "nothing");
    }
    std::string joined = "array";
    for (const std::string& element : CheckingJniEnv::strings(result)) {
        // The tab ahead of each element tells an empty array, "array", from one that holds an
        // empty string, "array" and a tab.
        joined += "\t" + element;
    }
    return joined;
}

std::string answerFor(LocateSidHomeFunction entry, std::uint32_t seed, unsigned codePage)
{
    ServicesFixture registry;
    fill(registry, seed, codePage);
    return answer(entry);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const unsigned codePage = GetACP();
    if (argc == 3 && std::wstring(argv[1]) == L"--record") {
        HMODULE old = LoadLibraryW(argv[2]);
        // A library that does not load and one without the function both end as a null entry,
        // reported once below with exit code 2.
        LocateSidHomeFunction entry = old ? findLocateSidHome(old) : nullptr;
        if (!entry) {
            (void)std::fprintf(stderr, "cannot call %ls\n", argv[2]);
            return 2;
        }
        for (std::uint32_t seed = 1; seed <= registriesPerCodePage; ++seed) {
            (void)std::printf("%u\t%u\t%s\n", codePage, seed, answerFor(entry, seed, codePage).c_str());
        }
        return 0;
    }
    if (argc != 3 || std::wstring(argv[1]) != L"--check") {
        (void)std::fprintf(stderr, "usage: pluvenor_baseline_answers.exe --record OLD.dll | --check ANSWERS\n");
        return 2;
    }
    std::ifstream in(argv[2]);
    int compared = 0;
    int differ = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        unsigned lineCodePage = 0;
        std::uint32_t seed = 0;
        fields >> lineCodePage >> seed;
        // One answers file can hold the lines of several code pages. A line that does not begin
        // with a number leaves 0 here and is skipped too.
        if (lineCodePage != codePage) {
            continue;
        }
        // The answer is all that follows the second tab, its own tabs included: a line of 1252, 7,
        // array, A and C:\A gives the last three, still joined by tabs.
        const std::string expected = line.substr(line.find('\t', line.find('\t') + 1) + 1);
        const std::string got = answerFor(locateSidHomeEntry(), seed, codePage);
        ++compared;
        if (got != expected) {
            ++differ;
            (void)std::printf("registry %u of code page %u:\n  baseline %s\n  now      %s\n", seed, codePage,
                              expected.c_str(), got.c_str());
        }
    }
    (void)std::printf("%d registries of code page %u compared, %d differ\n", compared, codePage, differ);
    // An answers file that cannot be opened gives no lines, so compared stays 0 and the check
    // fails instead of passing on nothing.
    return compared > 0 && differ == 0 ? 0 : 1;
}
