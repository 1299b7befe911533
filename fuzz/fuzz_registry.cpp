#include "fuzz_registry.h"

#include "platform/standin/registry_standin_control.h"
#include "platform/standin/winnls_standin.h"
#include "platform/standin/winreg_standin.h"

#include <map>

namespace {

constexpr char servicesPath[] = "SYSTEM\\CurrentControlSet\\Services";

class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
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

const char* const namePrefixes[] = {"", "VelmorService", "VelmorQMXService", "velmorservice"};
const std::uint32_t valueTypes[] = {REG_SZ,       REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                                    REG_MULTI_SZ, REG_NONE,      REG_SZ,     REG_SZ};

const std::uint32_t codePages[] = {1252, 932, 936, 949, 950};

// Key names compare as the stand-in compares them, which is as the registry does.
std::u16string folded(const std::string& name)
{
    std::u16string key(name.size(), u'\0');
    key.resize(standinFoldName(name.data(), name.size(), reinterpret_cast<std::uint16_t*>(key.data()), key.size()));
    return key;
}



} // namespace

FuzzRegistry parseFuzzRegistry(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    FuzzRegistry registry{1252, false, 0, {}};
    const std::uint8_t header = in.byte();
    registry.servicesKeyFails = header == 0xFF;
    registry.codePage = codePages[(header & 0x7) % (sizeof codePages / sizeof codePages[0])];
    registry.failingJniCall = in.byte();
    while (!in.empty()) {
        const std::uint8_t flags = in.byte();
        FuzzService service;
        std::size_t nameLength = in.byte() + ((flags & 0x80) != 0 ? 128U : 0U);
        nameLength = nameLength > 300 ? 300 : nameLength;
        // A key name holds any byte but the path separator and the terminator.
        std::string name = in.bytes(nameLength);
        for (char& c : name) {
            if (c == '\\' || c == '\0') {
                c = '_';
            }
        }
        service.name = namePrefixes[flags & 0x3] + name;
        service.hasImagePath = (flags & 0x4) != 0;
        service.type = valueTypes[(flags >> 3) & 0x7];
        std::size_t valueLength = in.byte();
        valueLength |= static_cast<std::size_t>(in.byte()) << 8;
        service.imagePath = in.bytes(valueLength % 301);
        if ((flags & 0x40) != 0) {
            service.imagePath += '\0';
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
        if (service.name.empty()) {
            continue;
        }
        const std::string path = std::string(servicesPath) + "\\" + service.name;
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
    // Key names compare as the registry compares them (in the registry's code
    // page, installed by installFuzzRegistry): the first spelling names the
    // key, the last value written wins; enumeration is in folded order.
    struct Key {
        std::string name;
        const FuzzService* value;
    };
    std::map<std::u16string, Key> keys;
    for (const FuzzService& service : registry.services) {
        if (service.name.empty()) {
            continue;
        }
        Key& key = keys.emplace(folded(service.name), Key{service.name, nullptr}).first->second;
        if (service.hasImagePath) {
            key.value = &service;
        }
    }
    ExpectedRecords records;
    if (registry.servicesKeyFails) {
        return records;
    }
    for (const std::string prefix : {"VelmorService", "VelmorQMXService"}) {
        for (const auto& entry : keys) {
            const Key& key = entry.second;
            if (key.name.size() > 127 || key.name.compare(0, prefix.size(), prefix) != 0 || !key.value) {
                continue;
            }
            // Up to 128 stored bytes are read: a string without its terminator
            // gets one where there is room, and comes back whole where there is not.
            const std::string& stored = key.value->imagePath;
            if (stored.size() > 128) {
                continue;
            }
            const std::string text = stored.substr(0, stored.find('\0'));
            if (text.size() > 127) {
                continue;
            }
            records.emplace_back(key.name, text);
        }
    }
    return records;
}
