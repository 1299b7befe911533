#pragma once

// Services whose ImagePath is not text (REG_BINARY) but two-byte code-page
// bytes, where a trail byte is an ASCII letter or a backslash. Byte by byte,
// such a trail byte would be upper-cased into another character or taken for
// part of \BIN\; decoded first, it is neither.

#include <ostream>

struct CodePageCase {
    const char* label;
    unsigned codePage;
    const char* name;           // UTF-8
    const char* imagePathBytes; // code-page bytes, stored as REG_BINARY
    const char* imagePath;      // UTF-8: what the bytes decode to
    const char* sid;            // UTF-8
    const char* home;           // UTF-8; null: no \BIN\ directory
};

inline void PrintTo(const CodePageCase& c, std::ostream* out)
{
    *out << c.label;
}

// clang-format off
inline constexpr CodePageCase codePageCases[] = {
    // テスト is 83 65 83 58 83 67: trail bytes 'e' and 'g'.
    {"Cp932TrailLetters", 932, u8"VelmorService\u30c6\u30b9\u30c8", "c:\\\x83\x65\x83\x58\x83\x67\\bin\\x.exe",
     u8"c:\\\u30c6\u30b9\u30c8\\bin\\x.exe", u8"\u30c6\u30b9\u30c8", u8"C:\\\u30c6\u30b9\u30c8"},
    // ソ is 83 5C, フ 83 74: ASCII beside them is still upper-cased.
    {"Cp932TrailBackslashAndLetter", 932, u8"VelmorService\u30bd", "c:\\\x83\x5c\x83\x74\x83\x67\\app\\bin\\x.exe",
     u8"c:\\\u30bd\u30d5\u30c8\\app\\bin\\x.exe", u8"\u30bd", u8"C:\\\u30bd\u30d5\u30c8\\APP"},
    // 表 is 95 5C: its trail byte right before "bin\" is no directory separator.
    {"Cp932TrailBackslashBeforeBin", 932, "VelmorServiceB", "c:\\app\\\x95\x5c" "bin\\x.exe",
     u8"c:\\app\\\u8868bin\\x.exe", "B", nullptr},
    {"Cp932RealBinAfterTwoByteText", 932, u8"VelmorQMXService\u30c6", "c:\\\x95\x5c\x83\x65\\bin\\x.exe",
     u8"c:\\\u8868\u30c6\\bin\\x.exe", u8"\u30c6", u8"C:\\\u8868\u30c6"},
    // 85 40 is a pair CP932 leaves undefined: its default character, not two characters.
    {"Cp932UndefinedPair", 932, "VelmorServiceU", "c:\\\x85\x40\\bin\\x.exe", u8"c:\\\u30fb\\bin\\x.exe", "U",
     u8"C:\\\u30fb"},
    // 軟 is B3 6E, 系 A8 74, 功 A5 5C.
    {"Cp950TrailLetters", 950, u8"VelmorService\u8edf\u9ad4", "c:\\\xb3\x6e\xc5\xe9\\\xa8\x74\xb2\xce\\bin\\x.exe",
     u8"c:\\\u8edf\u9ad4\\\u7cfb\u7d71\\bin\\x.exe", u8"\u8edf\u9ad4", u8"C:\\\u8edf\u9ad4\\\u7cfb\u7d71"},
    {"Cp950TrailBackslashBeforeBin", 950, "VelmorServiceB", "c:\\app\\\xa5\x5c" "bin\\x.exe",
     u8"c:\\app\\\u529fbin\\x.exe", "B", nullptr},
    {"Cp950RealBinAfterTwoByteText", 950, "VelmorServiceC", "c:\\\xa5\x5c\xb3\x6e\\app\\bin\\x.exe",
     u8"c:\\\u529f\u8edf\\app\\bin\\x.exe", "C", u8"C:\\\u529f\u8edf\\APP"},
    // 갵 is 81 61, 걎 81 74; no CP949 trail byte is a backslash.
    {"Cp949TrailLetters", 949, u8"VelmorService\uac35", "c:\\\x81\x61\\app\\bin\\x.exe",
     u8"c:\\\uac35\\app\\bin\\x.exe", u8"\uac35", u8"C:\\\uac35\\APP"},
    {"Cp949RealBinAfterTrailLetter", 949, "VelmorQMXServiceK", "c:\\\xc7\xd1\xb1\xb9\\\x81\x74\\bin\\x.exe",
     u8"c:\\\ud55c\uad6d\\\uac4e\\bin\\x.exe", "K", u8"C:\\\ud55c\uad6d\\\uac4e"},
    // 乤 is 81 61, 乗 81 5C.
    {"Cp936TrailLetters", 936, u8"VelmorService\u4e64", "c:\\\x81\x61\\bin\\x.exe", u8"c:\\\u4e64\\bin\\x.exe",
     u8"\u4e64", u8"C:\\\u4e64"},
    {"Cp936TrailBackslashBeforeBin", 936, "VelmorServiceB", "c:\\app\\\x81\x5c" "bin\\x.exe",
     u8"c:\\app\\\u4e57bin\\x.exe", "B", nullptr},
    {"Cp936RealBinAfterTwoByteText", 936, "VelmorServiceC", "c:\\\xc8\xed\xbc\xfe\\\x81\x5c\x81\x61\\bin\\x.exe",
     u8"c:\\\u8f6f\u4ef6\\\u4e57\u4e64\\bin\\x.exe", "C", u8"C:\\\u8f6f\u4ef6\\\u4e57\u4e64"},
};
// clang-format on
