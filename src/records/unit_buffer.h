#pragma once

#include <cstddef>
#include <cstdint>

// Room for units UTF-16 units from the records' heap (and its test seam), to
// give back with releaseUnits; null when it cannot be had.
std::uint16_t* allocateUnits(std::size_t units);
void releaseUnits(std::uint16_t* units);

// UTF-16 units on the stack up to StackUnits, on the heap beyond; the heap
// block goes back when the object ends. For text whose length only the
// registry knows, so that the usual text takes no allocation.
template <std::size_t StackUnits> class UnitBuffer {
  public:
    UnitBuffer() = default;
    ~UnitBuffer() { releaseUnits(heap_); }
    UnitBuffer(const UnitBuffer&) = delete;
    UnitBuffer& operator=(const UnitBuffer&) = delete;

    // Room for at least units (what was held is not kept); false when the
    // heap cannot give it.
    bool reserve(std::size_t units)
    {
        if (units <= capacity_) {
            return true;
        }
        releaseUnits(heap_);
        heap_ = allocateUnits(units);
        capacity_ = heap_ ? units : StackUnits;
        return heap_ != nullptr;
    }

    std::uint16_t* data() { return heap_ ? heap_ : stack_; }
    std::size_t capacity() const { return capacity_; }

  private:
    std::uint16_t stack_[StackUnits]{};
    std::uint16_t* heap_ = nullptr;
    std::size_t capacity_ = StackUnits;
};
