/*
 * Emulates auto-reset events and the tick count in memory. A handle is the address of an event
 * that one mutex-guarded table shares ownership of. Closing the handle drops only the table's
 * share, so whoever got the event from standinEventOf can still signal it. Each event's own mutex
 * guards its signal, while the clock and failure switches are atomics read without a lock.
 */
#include "platform/standin/event_standin.h"
#include "platform/standin/synchapi_standin.h"

#include "platform/standin/registry_standin_control.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

// Auto-reset events only: a wait that sees the signal takes it.
struct StandinEvent {
    std::mutex mutex;
    bool signalled = false;
};

namespace {

struct EventTable {
    std::mutex mutex;
    std::map<HANDLE, std::shared_ptr<StandinEvent>> open;
};

EventTable& events()
{
    static EventTable table;
    return table;
}

std::atomic<bool> eventCreationFails{false};

// While held, GetTickCount answers heldTicks alone.
std::atomic<bool> tickCountHeld{false};
std::atomic<DWORD> heldTicks{0};

} // namespace

std::shared_ptr<StandinEvent> standinEventOf(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(events().mutex);
    auto found = events().open.find(handle);
    // Copied while the lock is held, so a CloseHandle on another thread cannot free the event in
    // between.
    return found == events().open.end() ? nullptr : found->second;
}

void signalStandinEvent(StandinEvent& event)
{
    std::lock_guard<std::mutex> lock(event.mutex);
    event.signalled = true;
}

extern "C" {

HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, const WCHAR* name)
{
    if (attributes || name || manualReset != FALSE || eventCreationFails) {
        return nullptr;
    }
    auto event = std::make_shared<StandinEvent>();
    event->signalled = initialState != FALSE;
    // Taken before the move below empties event; no other event can get this address while this
    // one lives.
    HANDLE handle = event.get();
    std::lock_guard<std::mutex> lock(events().mutex);
    events().open.emplace(handle, std::move(event));
    return handle;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    std::shared_ptr<StandinEvent> event = standinEventOf(handle);
    // A nonzero timeout fails at once, even on a signalled event, and leaves the signal in place.
    if (!event || milliseconds != 0) {
        return WAIT_FAILED;
    }
    std::lock_guard<std::mutex> lock(event->mutex);
    if (!event->signalled) {
        return WAIT_TIMEOUT;
    }
    event->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(events().mutex);
    return events().open.erase(handle) != 0 ? TRUE : FALSE;
}

std::size_t standinOpenEventCount()
{
    std::lock_guard<std::mutex> lock(events().mutex);
    return events().open.size();
}

DWORD GetTickCount()
{
    if (tickCountHeld) {
        return heldTicks;
    }
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void standinHoldTickCount(std::uint32_t ticks)
{
    // Set before the flag, so a reader that sees the clock held never gets an older count.
    heldTicks = ticks;
    tickCountHeld = true;
}

void standinAdvanceTickCount(std::uint32_t milliseconds)
{
    // Unsigned, so it wraps: held at 0xFFFFFFFF, an advance of 2 gives 1.
    heldTicks += milliseconds;
}

void standinFailEventCreation(int fail)
{
    eventCreationFails = fail != 0;
}

} // extern "C"

void resetStandinEventsAndClock()
{
    eventCreationFails = false;
    tickCountHeld = false;
    heldTicks = 0;
}
