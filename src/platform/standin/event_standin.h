#pragma once

// Inside the stand-in only: events the registry holds on to while it watches
// a key, even after the caller closed its handle, as the kernel does.

#include "platform/standin/windows_types_standin.h"

#include <memory>

struct StandinEvent;

// The event behind an open handle, or null.
std::shared_ptr<StandinEvent> standinEventOf(HANDLE handle);
void signalStandinEvent(StandinEvent& event);

// Events can be created, and GetTickCount follows the steady clock, again.
void resetStandinEventsAndClock();
