#include "fuzz_registry.h"

#include "checking_jni_env.h"
#include "platform/standin/registry_standin_control.h"
#include "platform/standin/winnls_standin.h"
#include "platform/standin/winreg_standin.h"
#include "stored_text_types.h"

#include <map>

namespace {

constexpr char servicesPath[] = "SYSTEM\\CurrentControlSet\\Services";
// The registry's limit for a key name; the stand-in holds longer ones too.
constexpr std::size_t longestName = 255;

// A cursor over borrowed bytes, which must outlive it. position_ never passes size_, and this
// keeps the subtraction in bytes() from wrapping.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    // Gives fewer bytes when the input runs short: with 3 left, a request for 10 returns 3 and
    // leaves the reader empty.
    std::string bytes(std::size_t count)
    {
        const std::size_t available = size_ - position_;
        const std::size_t taken = count < available ? count : available;
        std::string out(reinterpret_cast<const char*>(data_ + position_), taken);
        position_ += taken;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Indexed 0 to 5. Entry 3 differs from a scanned prefix only in case and entry 4 only in a
// fullwidth first letter, so neither matches; entry 5 matches and leaves a fullwidth letter behind
// the prefix.
const char16_t* const namePrefixes[] = {
    u"", u"VelmorService", u"VelmorQMXService", u"velmorservice", u"\uff36elmorService", u"VelmorService\uff38"};
// Three flag bits choose one of the eight; REG_SZ is repeated to come up more often.
const std::uint32_t valueTypes[] = {REG_SZ,       REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                                    REG_MULTI_SZ, REG_NONE,      REG_SZ,     REG_SZ};

const std::uint32_t codePages[] = {1252, 932, 936, 949, 950};

// Characters beyond ASCII that names are made of: accented and other-case
// letters, fullwidth look-alikes, the yen sign, kana and CJK.
const char16_t wideCharacters[] = {u'\u00e9', u'\u00c9', u'\u0142', u'\u0131', u'\u0130', u'\u00df',
                                   u'\u00a5', u'\uff22', u'\uff42', u'\uff3c', u'\u30c6', u'\u8868',
                                   u'\u4e00', u'\u0101', u'\u03b1', u'\u0391'};

// A key name holds any character but the path separator and the terminator.
char16_t nameUnit(std::uint8_t byte)
{
    // The table has 16 entries, so 0x8B (139) picks index 11, U+8868.
    if (byte >= 0x80) {
        return wideCharacters[byte % (sizeof wideCharacters / sizeof wideCharacters[0])];
    }
    // Install joins the name to a path and passes it as a C string: a backslash would start a
    // nested key and a NUL would cut the path short.
    return byte == '\\' || byte == '\0' ? u'_' : static_cast<char16_t>(byte);
}

// Key names compare as the stand-in compares them, which is as the registry does.
std::u16string folded(const std::u16string& name)
{
    std::u16string key(name.size(), u'\0');
    // LCMapStringW treats a source length of zero as an error.
    if (!name.empty()) {
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const WCHAR*>(name.data()),
                     static_cast<int>(name.size()), reinterpret_cast<WCHAR*>(key.data()), static_cast<int>(key.size()));
    }
    return key;
}

// What the scan reads from a stored value: text up to its first NUL unit, an
// odd byte left over; other bytes up to their first NUL, decoded.
std::u16string valueText(const FuzzService& service)
{
    const std::string& stored = service.imagePath;
    std::u16string text;
    if (storedAsUtf16(service.type)) {
        // A lone last byte is dropped: 41 00 42 00 43 reads as "AB".
        for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
            const auto unit = static_cast<char16_t>(static_cast<unsigned char>(stored[i]) |
                                                    (static_cast<unsigned char>(stored[i + 1]) << 8));
            if (unit == 0) {
                break;
            }
            text += unit;
        }
        return text;
    }
    const std::string bytes = stored.substr(0, stored.find('\0'));
    if (bytes.empty()) {
        return text;
    }
    // One unit per byte is room enough, as a double-byte character in these code pages yields a
    // single unit.
    text.resize(bytes.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                          reinterpret_cast<WCHAR*>(text.data()), static_cast<int>(text.size()));
    // A failed conversion returns 0 and so leaves empty text.
    text.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
    return text;
}

} // namespace

FuzzRegistry parseFuzzRegistry(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    FuzzRegistry registry{1252, false, 0, {}};
    // This byte serves twice: 0xFF makes the services key fail, and the low three bits choose the
    // code page modulo five, so 0xFF also selects 936.
    const std::uint8_t header = in.byte();
    registry.servicesKeyFails = header == 0xFF;
    registry.codePage = codePages[(header & 0x7) % (sizeof codePages / sizeof codePages[0])];
    registry.failingJniCall = in.byte();
    while (!in.empty()) {
        const std::uint8_t flags = in.byte();
        const std::uint8_t nameFlags = in.byte();
        FuzzService service;
        // Seven bits give 0 to 127 units and the top bit adds 200, so 0xBC asks for 260, beyond
        // longestName.
        std::size_t nameLength = (nameFlags & 0x7F) + ((nameFlags & 0x80) != 0 ? 200U : 0U);
        service.name = namePrefixes[(flags & 0x3) + ((flags & 0x80) != 0 ? 2 : 0)];
        for (const char byte : in.bytes(nameLength)) {
            service.name += nameUnit(static_cast<std::uint8_t>(byte));
        }
        service.hasImagePath = (flags & 0x4) != 0;
        service.type = valueTypes[(flags >> 3) & 0x7];
        std::size_t valueLength = in.byte();
        valueLength |= static_cast<std::size_t>(in.byte()) << 8;
        // The two length bytes, low one first, reduce to 0 to 1500: DC 05 gives 1500 and DD 05
        // gives 0.
        service.imagePath = in.bytes(valueLength % 1501);
        // Adds a terminator as wide as the stored units; without this flag the value may be
        // unterminated.
        if ((flags & 0x40) != 0) {
            service.imagePath += std::string(storedAsUtf16(service.type) ? 2 : 1, '\0');
        }
        registry.services.push_back(std::move(service));
    }
    return registry;
}

void installFuzzRegistry(const FuzzRegistry& registry)
{
    standinReset();
    standinSetAnsiCodePage(registry.codePage);
    standinCreateKey(servicesPath);
    for (const FuzzService& service : registry.services) {
        // An empty name has no key of its own. expectedRecords skips it too, and the two must
        // agree.
        if (service.name.empty()) {
            continue;
        }
        const std::string path = std::string(servicesPath) + "\\" + CheckingJniEnv::utf8(service.name);
        standinCreateKey(path.c_str());
        if (service.hasImagePath) {
            standinSetValue(path.c_str(), "ImagePath", service.type,
                            reinterpret_cast<const unsigned char*>(service.imagePath.data()), service.imagePath.size());
        }
    }
    if (registry.servicesKeyFails) {
        standinFailOpen(servicesPath, ERROR_ACCESS_DENIED);
    }
}

ExpectedRecords expectedRecords(const FuzzRegistry& registry)
{
    // Key names compare as the registry compares them: the first spelling
    // names the key, the last value written wins; enumeration is in folded
    // order.
    struct Key {
        std::u16string name;
        // Points into registry.services; null while no service of this name has carried an
        // ImagePath.
        const FuzzService* value;
    };
    std::map<std::u16string, Key> keys;
    for (const FuzzService& service : registry.services) {
        if (service.name.empty()) {
            continue;
        }
        // emplace leaves an existing entry alone, so VelmorServiceAb followed by VelmorServiceaB
        // is one key under the first spelling.
        Key& key = keys.emplace(folded(service.name), Key{service.name, nullptr}).first->second;
        // A later duplicate without a value keeps the earlier one, just as install writes nothing
        // for it.
        if (service.hasImagePath) {
            key.value = &service;
        }
    }
    ExpectedRecords records;
    if (registry.servicesKeyFails) {
        return records;
    }
    for (const std::u16string prefix : {u"VelmorService", u"VelmorQMXService"}) {
        for (const auto& entry : keys) {
            const Key& key = entry.second;
            // The prefix test is case-sensitive although keys fold case. A key without a value
            // gives no record, but an empty value gives one with empty text.
            if (key.name.size() > longestName || key.name.compare(0, prefix.size(), prefix) != 0 || !key.value) {
                continue;
            }
            records.emplace_back(key.name, valueText(*key.value));
        }
    }
    return records;
}
