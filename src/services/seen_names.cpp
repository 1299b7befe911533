/*
 * Keeps a set of names in two growing heap arrays: a hash table of slots, and one run of units
 * holding the names end to end. A name is looked up by hash and then by content, and is stored
 * only when new. Slots refer to names by offset, so the units can move to a larger block without
 * the table being touched.
 */
#include "services/seen_names.h"

#include "services/block_allocation.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t initialSlots = 64;
constexpr std::size_t initialUnits = 2048;

std::uint32_t hashOf(const std::uint16_t* name, std::size_t length)
{
    std::uint32_t hash = 2166136261U; // FNV-1a
    for (std::size_t i = 0; i < length; ++i) {
        hash = (hash ^ name[i]) * 16777619U;
    }
    return hash;
}

} // namespace

SeenNames::~SeenNames()
{
    std::free(slots_);
    std::free(units_);
}

SeenNames::Outcome SeenNames::note(const std::uint16_t* upperName, std::size_t length)
{
    // Room comes before the lookup: slotFor needs a free slot to stop at, and growing afterwards
    // would make the slot it returned stale.
    if (!reserveSlots() || !reserveUnits(length)) {
        return Outcome::outOfMemory;
    }
    const std::uint32_t hash = hashOf(upperName, length);
    bool found = false;
    const std::size_t slot = slotFor(hash, upperName, length, found);
    if (found) {
        return Outcome::seenBefore;
    }
    std::memcpy(units_ + unitCount_, upperName, length * sizeof(std::uint16_t));
    slots_[slot] = Slot{hash, static_cast<std::uint32_t>(unitCount_), static_cast<std::uint32_t>(length), true};
    unitCount_ += length;
    ++usedSlots_;
    return Outcome::first;
}

// Keeps the table at most half full, so that probes stay short.
bool SeenNames::reserveSlots()
{
    // Counts the name about to come: of 64 slots, 31 used still leaves room, while 32 used doubles
    // the table to 128.
    if (2 * (usedSlots_ + 1) <= slotCount_) {
        return true;
    }
    const std::size_t newCount = slotCount_ ? 2 * slotCount_ : initialSlots;
    auto* newSlots = static_cast<Slot*>(allocateBlock(newCount * sizeof(Slot)));
    if (!newSlots) {
        return false;
    }
    for (std::size_t i = 0; i < newCount; ++i) {
        newSlots[i].used = false;
    }
    for (std::size_t i = 0; i < slotCount_; ++i) {
        if (slots_[i].used) {
            // The count is a power of two, so the mask gives the remainder. Names are placed anew
            // because the wider mask takes in one more bit: hash 70 moves from slot 6 of 64 to
            // slot 70 of 128.
            std::size_t slot = slots_[i].hash & (newCount - 1);
            while (newSlots[slot].used) {
                slot = (slot + 1) & (newCount - 1);
            }
            newSlots[slot] = slots_[i];
        }
    }
    std::free(slots_);
    slots_ = newSlots;
    slotCount_ = newCount;
    return true;
}

bool SeenNames::reserveUnits(std::size_t more)
{
    if (unitCount_ + more <= unitCapacity_) {
        return true;
    }
    std::size_t newCapacity = unitCapacity_ ? 2 * unitCapacity_ : initialUnits;
    // One doubling may not be enough: with 2,000 units held and 3,000 to come, 2,048 grows past
    // 4,096 to 8,192.
    while (newCapacity < unitCount_ + more) {
        newCapacity *= 2;
    }
    auto* newUnits = static_cast<std::uint16_t*>(allocateBlock(newCapacity * sizeof(std::uint16_t)));
    if (!newUnits) {
        return false;
    }
    if (unitCount_) {
        std::memcpy(newUnits, units_, unitCount_ * sizeof(std::uint16_t));
    }
    std::free(units_);
    units_ = newUnits;
    unitCapacity_ = newCapacity;
    return true;
}

// The slot holding this name (found), or the free slot where it belongs.
std::size_t SeenNames::slotFor(std::uint32_t hash, const std::uint16_t* name, std::size_t length, bool& found) const
{
    std::size_t slot = hash & (slotCount_ - 1);
    while (slots_[slot].used) {
        const Slot& candidate = slots_[slot];
        if (candidate.hash == hash && candidate.length == length &&
            std::memcmp(units_ + candidate.offset, name, length * sizeof(std::uint16_t)) == 0) {
            found = true;
            return slot;
        }
        slot = (slot + 1) & (slotCount_ - 1);
    }
    found = false;
    return slot;
}
