#pragma once

#include <cstddef>
#include <cstdint>

// The key names one walk has met, compared as the registry compares them:
// decoded and upper-cased. Two such names in one walk are one key, seen
// twice through a code page that turned another key's name into its
// look-alike. The memory is the C heap's, given back when the object ends.
class SeenNames {
  public:
    enum class Outcome { first, seenBefore, outOfMemory };

    SeenNames() = default;
    ~SeenNames();
    SeenNames(const SeenNames&) = delete;
    SeenNames& operator=(const SeenNames&) = delete;

    // Notes an upper-cased name and says whether it was met before.
    Outcome note(const std::uint16_t* upperName, std::size_t length);

  private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t offset; // into units_
        std::uint32_t length;
        bool used;
    };

    bool reserveSlots();
    bool reserveUnits(std::size_t more);
    std::size_t slotFor(std::uint32_t hash, const std::uint16_t* name, std::size_t length, bool& found) const;

    Slot* slots_ = nullptr;
    std::size_t slotCount_ = 0; // a power of two, or 0
    std::size_t usedSlots_ = 0;
    std::uint16_t* units_ = nullptr;
    std::size_t unitCount_ = 0;
    std::size_t unitCapacity_ = 0;
};
