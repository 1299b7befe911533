#pragma once

#include "platform/registry_api.h"

// Tells whether keys below a key were added, removed or renamed since it was
// armed; changes to values, there or in any subkey, do not count.
// RegNotifyChangeKeyValue rather than RegQueryInfoKey's subkey count and last
// write time: one add and one remove leave the count as it was, and the write
// time moves in clock ticks coarse enough to hide both. The whole subtree is
// watched because a rename of a subkey signals the renamed key itself, not its
// parent (so Wine does it; Windows' behaviour is not documented), and leaves
// the parent's count and write time as they were. Keys added or removed deeper
// down cost at most a repeated walk.
class SubkeyChangeWatch {
  public:
    SubkeyChangeWatch() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~SubkeyChangeWatch()
    {
        if (event_) {
            CloseHandle(event_);
        }
    }
    SubkeyChangeWatch(const SubkeyChangeWatch&) = delete;
    SubkeyChangeWatch& operator=(const SubkeyChangeWatch&) = delete;

    // Watches key from now on, once; returns the registry's status. Closing
    // the key ends the watch.
    LONG arm(HKEY key)
    {
        if (!event_) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        return RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME, event_, TRUE);
    }

    // Whether a change came since arm; true at most once per arm.
    bool changed() { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

  private:
    HANDLE event_;
};
