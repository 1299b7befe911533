// How pluvenor-inspect prints text, held against Unicode's own data and
// against a JSON reader and a width table of the test's own.

#include "inspect_text.h"
#include "loaded_library.h"
#include "normalization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of input and wanted output, used by both the printable table and the printableName
// table. The label becomes part of the test's name, so within a table it has to be unique and hold
// nothing but ASCII letters, digits or underscores.
struct PrintCase {
    const char* label;
    std::u16string text;
    // Filled from u8 literals, which convert to const char* only while char8_t is not a separate
    // type, as in C++17.
    const char* printed; // UTF-8
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be reported as a dump of the struct's bytes.
void PrintTo(const PrintCase& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
const PrintCase printCases[] = {
    // Canonically equivalent texts: what NFC would change is shown by number.
    {"DecomposedAcute", u"Ge\u0301", u8"Ge\u27e8U+0301\u27e9"},
    {"PrecomposedAcute", u"G\u00e9", u8"G\u00e9"},
    {"AngstromSign", u"\u212b", u8"\u27e8U+212B\u27e9"},
    {"RingAboveOnA", u"A\u030a", u8"A\u27e8U+030A\u27e9"},
    {"LetterAWithRing", u"\u00c5", u8"\u00c5"},
    {"OhmSign", u"\u2126", u8"\u27e8U+2126\u27e9"},
    {"GraveToneMark", u"a\u0340", u8"a\u27e8U+0340\u27e9"},
    {"MarksOutOfOrder", u"a\u0301\u0316", u8"a\u27e8U+0301\u27e9\u27e8U+0316\u27e9"},
    {"MarksComposedAndInOrder", u"\u00e1\u0316", u8"\u00e1\u0316"},
    {"PrecomposedTakingAnotherMark", u"\u1e0b\u0323", u8"\u27e8U+1E0B\u27e9\u27e8U+0323\u27e9"},
    {"ExcludedFromComposition", u"\u0958", u8"\u27e8U+0958\u27e9"},
    {"ExclusionsDecomposedForm", u"\u0915\u093c", u8"\u0915\u093c"},
    {"HangulJamo", u"\u1100\u1161", u8"\u1100\u27e8U+1161\u27e9"},
    {"HangulSyllable", u"\uac00", u8"\uac00"},
    {"HangulSyllableAndTrailingJamo", u"\uac00\u11a8", u8"\u27e8U+AC00\u27e9\u27e8U+11A8\u27e9"},
    {"VowelSignsThatCompose", u"\u0b47\u0b3e", u8"\u0b47\u27e8U+0B3E\u27e9"},
    {"MarkWithNoPrecomposedForm", u"X\u0301", u8"X\u0301"},
    {"KaithiOutsideTheBmp", u"\U000110A5\U000110BA", u8"\U000110A5\u27e8U+110BA\u27e9"},
    // Draws nothing, whatever its category.
    {"BrailleBlank", u"A\u2800", u8"A\u27e8U+2800\u27e9"},
    {"BrailleDot", u"A\u2801", u8"A\u2801"},
    {"NullNotehead", u"A\U0001D159", u8"A\u27e8U+1D159\u27e9"},
    {"KhitanFiller", u"A\U00016FE4", u8"A\u27e8U+16FE4\u27e9"},
    {"HangulChoseongFiller", u"A\u115f", u8"A\u27e8U+115F\u27e9"},
    {"HalfwidthHangulFiller", u"A\uffa0", u8"A\u27e8U+FFA0\u27e9"},
    {"MongolianVariationSelector", u"A\u180b", u8"A\u27e8U+180B\u27e9"},
    {"SoftHyphen", u"A\u00adB", u8"A\u27e8U+00AD\u27e9B"},
    {"CombiningGraphemeJoiner", u"A\u034f", u8"A\u27e8U+034F\u27e9"},
    {"KhmerInherentVowel", u"\u1780\u17b4", u8"\u1780\u27e8U+17B4\u27e9"},
    {"MusicalFormatting", u"A\U0001D173", u8"A\u27e8U+1D173\u27e9"},
    {"TagLetter", u"A\U000E0041", u8"A\u27e8U+E0041\u27e9"},
    {"UnassignedIgnorable", u"A\ufff0", u8"A\u27e8U+FFF0\u27e9"},
    // A mark with nothing drawn before it, a prepended letter with nothing drawn after it.
    {"MarkAfterANumberedCharacter", u"A\u200b\u0334", u8"A\u27e8U+200B\u27e9\u27e8U+0334\u27e9"},
    {"MarkOnASpace", u"A \u0334B", u8"A \u27e8U+0334\u27e9B"},
    {"MarkOnAMark", u"X\u0334\u0335", u8"X\u0334\u0335"},
    {"PrependedAtTheEnd", u"A\u0d4e", u8"A\u27e8U+0D4E\u27e9"},
    {"PrependedBeforeASpace", u"\u0d4e B", u8"\u27e8U+0D4E\u27e9 B"},
    {"PrependedBeforeANumberedCharacter", u"\u0d4e\u200bB", u8"\u27e8U+0D4E\u27e9\u27e8U+200B\u27e9B"},
    {"PrependedBeforeALetter", u"\u0d4e\u0d30", u8"\u0d4e\u0d30"},
    {"PrependedOutsideTheBmp", u"\U00011D46", u8"\u27e8U+11D46\u27e9"},
    // What was already so.
    {"Plain", u"PROD1", "PROD1"},
    {"ZeroWidthSpace", u"\u200bPROD1", u8"\u27e8U+200B\u27e9PROD1"},
    {"LeadingMark", u"\u0334X", u8"\u27e8U+0334\u27e9X"},
    {"Empty", u"", u8"\u27e8empty\u27e9"},
};
// clang-format on

class PrintedText : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintedText, ShowsByNumberWhatWouldLookLikeAnotherText)
{
    // How much of a text is numbered depends on what NFC would touch. In "Ge" plus U+0301 the e
    // stays as a letter and the mark alone is numbered, but U+1E0B U+0323 turns into U+1E0D
    // U+0307, so there both code points are numbered.
    EXPECT_EQ(GetParam().printed, printable(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(InspectText, PrintedText, testing::ValuesIn(printCases),
                         [](const testing::TestParamInfo<PrintCase>& c) { return c.param.label; });

// clang-format off
const PrintCase nameCases[] = {
    // A mark right after the prefix would sit on its last letter.
    {"MarkAfterThePrefix", u"VelmorService\u0334X", u8"VelmorService\u27e8U+0334\u27e9X"},
    {"MarkAfterTheQmxPrefix", u"VelmorQMXService\u0334X", u8"VelmorQMXService\u27e8U+0334\u27e9X"},
    {"MarkAfterThePrefixInAnotherCase", u"velmorservice\u0334", u8"velmorservice\u27e8U+0334\u27e9"},
    {"AcuteAfterThePrefix", u"VelmorService\u0301X", u8"VelmorService\u27e8U+0301\u27e9X"},
    {"MarkOnTheSidsOwnLetter", u"VelmorServiceX\u0334", u8"VelmorServiceX\u0334"},
    {"MarkAfterAnotherName", u"VelmorOther\u0334", u8"VelmorOther\u0334"},
    // Names that mix scripts say which, run by run.
    {"CyrillicSid", u"VelmorService\u0430\u0435",
     u8"VelmorService\u0430\u0435 \u27e8mixed scripts: Latin 13, Cyrillic 2\u27e9"},
    {"LatinSid", u"VelmorServiceae", "VelmorServiceae"},
    {"CyrillicAndLatinSid", u"VelmorService\u0430e",
     u8"VelmorService\u0430e \u27e8mixed scripts: Latin 13, Cyrillic 1, Latin 1\u27e9"},
    {"GreekOmicron", u"VelmorServiceB\u03bf",
     u8"VelmorServiceB\u03bf \u27e8mixed scripts: Latin 14, Greek 1\u27e9"},
    {"KatakanaSid", u"VelmorService\u30c6\u30b9\u30c8",
     u8"VelmorService\u30c6\u30b9\u30c8 \u27e8mixed scripts: Latin 13, Katakana 3\u27e9"},
    {"HanAndKanaAreJapanese", u"VelmorService\u65e5\u672c\u30c6",
     u8"VelmorService\u65e5\u672c\u30c6 \u27e8mixed scripts: Latin 13, Japanese 3\u27e9"},
    {"DigitsAndPunctuationAreAnyScript", u"VelmorService-1.2", "VelmorService-1.2"},
    {"ProlongedSoundMarkIsKana", u"VelmorService\u30fc",
     u8"VelmorService\u30fc \u27e8mixed scripts: Latin 13, Hiragana 1\u27e9"},
    {"AccentedLatin", u"VelmorServiceCaf\u00e9", u8"VelmorServiceCaf\u00e9"},
};
// clang-format on

class PrintedName : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintedName, ShowsWhereThePrefixEndsAndWhichScriptsItMixes)
{
    // The script counts are of consecutive runs, not totals. "VelmorService" has 13 letters, so a
    // following Latin B makes the first run 14, while Cyrillic a and then Latin e give "Latin 13,
    // Cyrillic 1, Latin 1" with Latin listed twice. Digits, hyphen and full stop add no run of
    // their own.
    EXPECT_EQ(GetParam().printed, printableName(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(InspectText, PrintedName, testing::ValuesIn(nameCases),
                         [](const testing::TestParamInfo<PrintCase>& c) { return c.param.label; });

// Columns as East Asian Width gives them, counted here by hand.
TEST(InspectText, DisplayWidthCountsWideAsTwoAndMarksAsNone)
{
    // Widths are in columns, not bytes or code points: three katakana are 9 bytes but 6 columns.
    // The bracketed number is 8, from six ASCII characters and two brackets of one column each.
    const std::pair<const char*, std::size_t> widths[] = {
        {"abc", 3},      {u8"\u30c6\u30b9\u30c8", 6}, {u8"\uff21", 2}, {u8"\U0002000B", 2}, {u8"e\u0301", 1},
        {u8"\u00e9", 1}, {u8"\u27e8U+200B\u27e9", 8}, {"", 0},
    };
    for (const auto& [text, width] : widths) {
        EXPECT_EQ(width, displayWidth(text)) << text;
        // The width is unsigned, so the comparison comes first: 10 - width would wrap to a huge
        // count for a text wider than the field. The katakana row needs 4 spaces, which padding by
        // byte length would get wrong.
        EXPECT_EQ(std::string(text) + std::string(width < 10 ? 10 - width : 0, ' '), padded(text, 10)) << text;
    }
}

// A strict reader of one JSON string (RFC 8259): its UTF-16 units, or none
// when the text is no such string.
std::optional<std::u16string> readJsonString(const std::string& json)
{
    // The size is tested first, because front and back must not be called on an empty string and a
    // lone quote would otherwise pass as both its own opening and closing.
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
        return std::nullopt;
    }
    std::u16string units;
    // Stops before the last character, which is already known to be the closing quote.
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        // Plain char may be signed, and then a UTF-8 byte such as 0xC3 would be negative and be
        // rejected below as a control character.
        const auto c = static_cast<unsigned char>(json[i]);
        // Control characters and inner quotes are valid only when escaped, so meeting one raw
        // means the writer failed to escape it.
        if (c < 0x20 || c == '"') {
            return std::nullopt;
        }
        if (c >= 0x80) {
            // UTF-8 of the tool's own making: decoded into UTF-16.
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
            // three, 0x07 for four. For U+00E9, bytes C3 A9, that gives 3, and the loop then makes
            // (3 << 6) | 0x29 = 0xE9.
            char32_t point = c & (0x7FU >> length);
            for (std::size_t k = 1; k < length; ++k) {
                point = (point << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3FU);
            }
            if (point >= 0x10000) {
                // Split into a surrogate pair. For U+1F600 the offset is 0xF600, whose upper bits
                // are 0x3D and lower ten bits 0x200, giving D83D DE00.
                units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(point);
            }
            // One less than the length, because the loop's own increment steps over the last byte.
            i += length - 1;
            continue;
        }
        if (c != '\\') {
            units += static_cast<char16_t>(c);
            continue;
        }
        // Moves on to the character after the backslash. If that is the closing quote, the escape
        // has nothing to stand for and the string is malformed.
        if (++i + 1 >= json.size()) {
            return std::nullopt;
        }
        // The two strings run in parallel: the position of an escape letter here is the position
        // of its character in the next one. The letter n is at index 5, where the other holds a
        // newline. Both must keep the same order.
        const std::string simple = "\"\\/bfnrt";
        const std::u16string meaning = u"\"\\/\b\f\n\r\t";
        if (simple.find(json[i]) != std::string::npos) {
            units += meaning[simple.find(json[i])];
        } else if (json[i] == 'u' && i + 5 < json.size() &&
                   json.find_first_not_of("0123456789abcdefABCDEF", i + 1) >= i + 5) {
            // The condition above guarantees four hex digits with the closing quote still to come.
            // Each escape yields one UTF-16 unit and pairs are not checked, so an escaped pair
            // comes back as its two units and an unpaired surrogate survives as it is.
            units += static_cast<char16_t>(std::stoul(json.substr(i + 1, 4), nullptr, 16));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return units;
}

// The reader returns an optional, and an empty one is unequal to any text, so output that is not
// valid JSON fails here just as a wrong character does.
TEST(InspectText, JsonStringsReadBackAsTheirTextWhateverTheyHold)
{
    // Each ASCII character, in the tool's own text and in a key's text.
    for (char16_t c = 0; c < 0x80; ++c) {
        const std::u16string unit(1, c);
        // Built with an explicit length of one, so that the null character is a text of one
        // character. Passed as a C string it would be empty.
        EXPECT_EQ(unit, readJsonString(jsonString(std::string(1, static_cast<char>(c))))) << int(c);
        EXPECT_EQ(unit, readJsonString(jsonString(unit))) << int(c);
    }
    const std::u16string texts[] = {
        u"Caf\u00e9",
        u"\u200bPROD1",
        u"A\u2800",
        u"Ge\u0301",
        u"\U0001F600",
        u"A\U0001FFFF",
        std::u16string{u'A', char16_t(0xD800), u'B'},
        u"c:\\x\\bin\\\"q\"",
    };
    for (const std::u16string& text : texts) {
        EXPECT_EQ(text, readJsonString(jsonString(text))) << jsonString(text);
    }
    // What draws nothing, or NFC would change, is escaped, so that the raw JSON shows it.
    EXPECT_EQ("\"A\\u2800\"", jsonString(u"A\u2800"));
    EXPECT_EQ("\"Ge\\u0301\"", jsonString(u"Ge\u0301"));
    EXPECT_EQ(u8"\"G\u00e9\"", jsonString(u"G\u00e9"));
}

// One text with the form it should take in each conversion. Each row is the letter A followed by
// the single code point under test, so a fault in that code point's length also shows against a
// known neighbour.
struct BoundaryCase {
    const char* label;
    std::u16string text;
    const char* printed; // UTF-8
    const char* json;
    // Written as hex bytes, so the wanted value does not depend on how the compiler encodes a u8
    // literal.
    const char* utf8; // the text's own UTF-8, as the tool writes it
};

void PrintTo(const BoundaryCase& c, std::ostream* out)
{
    *out << c.label;
}

// Where UTF-8 takes another byte and UTF-16 a second unit: the last and
// first code point of each length, and the pairs whose high unit is the last.
// clang-format off
const BoundaryCase boundaryCases[] = {
    {"LastOfTwoBytes", u"A\u07ff", u8"A\u07ff", u8"\"A\u07ff\"", "A\xDF\xBF"},
    {"FirstOfThreeBytes", u"A\u0800", u8"A\u0800", u8"\"A\u0800\"", "A\xE0\xA0\x80"},
    {"LastOfTheBmp", u"A\uffff", u8"A\u27e8U+FFFF\u27e9", "\"A\\uffff\"", "A\xEF\xBF\xBF"},
    {"FirstPair", u"A\U00010000", u8"A\U00010000", u8"\"A\U00010000\"", "A\xF0\x90\x80\x80"},
    {"LastHighUnitFirstLowUnit", u"A\U0010FC00", u8"A\u27e8U+10FC00\u27e9", "\"A\\udbff\\udc00\"",
     "A\xF4\x8F\xB0\x80"},
    {"LastCodePoint", u"A\U0010FFFF", u8"A\u27e8U+10FFFF\u27e9", "\"A\\udbff\\udfff\"", "A\xF4\x8F\xBF\xBF"},
};
// clang-format on

class TextBoundaries : public testing::TestWithParam<BoundaryCase> {};

TEST_P(TextBoundaries, EachConversionTakesTheCodePointWhole)
{
    const BoundaryCase& c = GetParam();
    EXPECT_EQ(c.printed, printable(c.text));
    EXPECT_EQ(c.json, jsonString(c.text));
    EXPECT_EQ(c.text, readJsonString(jsonString(c.text)));
    // Copied unit by unit, which keeps surrogate pairs intact because wchar_t is 16 bits on
    // Windows, the same as char16_t.
    const std::wstring wide(c.text.begin(), c.text.end());
    EXPECT_EQ(c.utf8, utf8(wide));
    EXPECT_EQ(wide, wideOf(c.utf8));
    // Measured on the raw UTF-8, not on the printed form: one column for A and one for the code
    // point, even where printable would show a long bracketed number.
    EXPECT_EQ(2u, displayWidth(c.utf8)) << "each code point of the UTF-8 read whole";
}

INSTANTIATE_TEST_SUITE_P(InspectText, TextBoundaries, testing::ValuesIn(boundaryCases),
                         [](const testing::TestParamInfo<BoundaryCase>& c) { return c.param.label; });

TEST(InspectText, RegistryTypesAreNamedAndOthersShownInHex)
{
    // Unnamed types are wanted in uppercase hex without padding, so 12 is "0xC". The largest value
    // shows that the number is treated as unsigned.
    const std::pair<std::uint32_t, const char*> types[] = {
        {0, "REG_NONE"},     {1, "REG_SZ"},     {2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"},  {4, "REG_DWORD"},
        {7, "REG_MULTI_SZ"}, {11, "REG_QWORD"}, {12, "0xC"},          {0x4242, "0x4242"}, {0xFFFFFFFF, "0xFFFFFFFF"},
    };
    for (const auto& [type, name] : types) {
        EXPECT_EQ(name, registryTypeName(type)) << type;
    }
}

// Returns the file's bytes unchanged. A file that cannot be opened gives the same empty string as
// an empty file, so the caller has to check for that.
std::string fileText(const std::wstring& path)
{
    std::string text;
    if (FILE* const file = _wfopen(path.c_str(), L"rb")) {
        char buffer[1 << 16];
        // A count of zero ends the loop at the end of the file and on a read error alike.
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, read);
        }
        std::fclose(file);
    }
    return text;
}

// Turns a field such as "0044 0307" into two code points. Extraction skips the blanks, and a blank
// field gives an empty string.
std::u32string codePointsOf(const std::string& field)
{
    std::u32string points;
    std::istringstream numbers(field);
    for (std::string number; numbers >> number;) {
        points += static_cast<char32_t>(std::stoul(number, nullptr, 16));
    }
    return points;
}

// Leaves a space after each number, the last included; the failure messages below rely on it and
// put their next word straight after.
std::string hex(const std::u32string& points)
{
    std::ostringstream out;
    for (const char32_t point : points) {
        out << std::hex << std::uppercase << static_cast<unsigned long>(point) << ' ';
    }
    return out.str();
}

// NFC worked out one segment at a time, as the printing does.
std::u32string nfcBySegments(const std::u32string& text)
{
    std::u32string out;
    for (std::size_t start = 0; start < text.size();) {
        // The first code point is taken without asking whether it starts a segment, so a text that
        // opens with a mark still moves forward.
        std::size_t end = start + 1;
        while (end < text.size() && !startsNormalizationSegment(text[end])) {
            ++end;
        }
        // Joining the pieces equals NFC of the whole only if no segment start can combine with, or
        // be reordered before, what precedes it. U+11A8 after U+AC00 composes with it, so it must
        // not be reported as a start.
        out += toNfc(std::u32string_view(text).substr(start, end - start));
        start = end;
    }
    return out;
}

// Unicode's conformance test of normalization, every line of it, and every
// code point it does not list as one that NFC leaves alone.
TEST(InspectText, NfcPassesUnicodesNormalizationTest)
{
    // Unpacked beside this program from the unicode-data package's copy.
    std::istringstream file(fileText(besideThisProgram(L"NormalizationTest.txt")));
    // Stops the test at once, since without the data the loop below would have no line to check.
    ASSERT_FALSE(file.str().empty()) << "no NormalizationTest.txt beside the test program";
    std::vector<bool> listed(0x110000, false);
    bool partOne = false;
    int lines = 0;
    int failures = 0;
    // The limit is looked at between lines, and a line can add up to five failures, so the count
    // can leave this loop as high as 24.
    for (std::string line; std::getline(file, line) && failures < 20;) {
        if (line.rfind("@Part", 0) == 0) {
            // Part 1 lists single code points, and the flag stays set until the next part's
            // heading.
            partOne = line.rfind("@Part1", 0) == 0;
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::u32string> c;
        std::istringstream fields(line);
        // The size is tested before the read, so the comment after the fifth field is left alone.
        for (std::string field; c.size() < 5 && std::getline(fields, field, ';');) {
            c.push_back(codePointsOf(field));
        }
        ASSERT_EQ(5u, c.size()) << line;
        if (partOne) {
            listed[c[0][0]] = true;
        }
        ++lines;
        // Columns from zero: the source, its NFC, NFD, NFKC and NFKD. The first three must all
        // normalize to c[1], and the two compatibility forms to c[3].
        const std::pair<std::u32string, std::u32string> expected[] = {
            {c[0], c[1]}, {c[1], c[1]}, {c[2], c[1]}, {c[3], c[3]}, {c[4], c[3]}};
        for (const auto& [source, nfc] : expected) {
            // The whole text and the segment by segment result are both compared, so a wrong
            // segment boundary shows even when toNfc itself is right.
            if (toNfc(source) != nfc || nfcBySegments(source) != nfc) {
                ADD_FAILURE() << "NFC of " << hex(source) << "is " << hex(toNfc(source)) << "by segments "
                              << hex(nfcBySegments(source)) << "not " << hex(nfc);
                ++failures;
            }
        }
    }
    // Guards against a cut-off file, which would otherwise pass on the few lines it has.
    EXPECT_GT(lines, 10000);
    // The failures of the first loop still count towards this higher limit, which leaves room for
    // at least 16 more reports here.
    for (char32_t point = 0; point < 0x110000 && failures < 40; ++point) {
        const std::u32string alone(1, point);
        // Surrogates are left out because they are not characters on their own and normalization
        // is not defined for them.
        if (!listed[point] && (point < 0xD800 || point > 0xDFFF) && toNfc(alone) != alone) {
            ADD_FAILURE() << "NFC changes " << hex(alone) << "to " << hex(toNfc(alone));
            ++failures;
        }
    }
}

} // namespace
