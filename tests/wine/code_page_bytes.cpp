// Prints how MultiByteToWideChar decodes, under MB_ERR_INVALID_CHARS, every
// single byte of each code page named and, after each of its lead bytes,
// every pair: "CODEPAGE HEXBYTES UNIT..." in hex, or "-" when refused. The
// support engineer's export reader is held to it.
//
//   code_page_bytes.exe CODEPAGE...

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

void printDecoded(UINT codePage, const char* bytes, int count)
{
    WCHAR units[4];
    const int written = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count, units, 4);
    std::printf("%u ", codePage);
    for (int i = 0; i < count; ++i) {
        std::printf("%02x", static_cast<unsigned char>(bytes[i]));
    }
    if (written <= 0) {
        std::printf(" -\n");
        return;
    }
    for (int i = 0; i < written; ++i) {
        std::printf(" %04x", static_cast<unsigned>(units[i]));
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    for (int argument = 1; argument < argc; ++argument) {
        const auto codePage = static_cast<UINT>(std::strtoul(argv[argument], nullptr, 10));
        for (int lead = 0; lead < 256; ++lead) {
            char bytes[2] = {static_cast<char>(lead), 0};
            if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(lead))) {
                for (int trail = 0; trail < 256; ++trail) {
                    bytes[1] = static_cast<char>(trail);
                    printDecoded(codePage, bytes, 2);
                }
            }
            printDecoded(codePage, bytes, 1);
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
