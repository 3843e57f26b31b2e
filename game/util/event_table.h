#pragma once
// Subscribing an object's handlers to a table of events in one go, and
// taking them all off again with the same table.
#include "core/event/event_manager.h"

template <class T>
struct SEventHandler {
    const char* name;
    void (T::*fn)(u32 context, u32 kind, u32 reserved, uptr value);
};

namespace EventTable {
// Does nothing when `on` already matches `subscribed` or there is no event
// manager; otherwise subscribes (or unsubscribes) each entry and records it.
template <class T, size_t N>
void Subscribe(T* self, const SEventHandler<T> (&table)[N], bool on, bool& subscribed) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == subscribed) return;
    for (const SEventHandler<T>& e : table) {
        if (on)
            events.Subscribe(e.name, EventDelegate(self, e.fn));
        else
            events.Unsubscribe(e.name, EventDelegate(self, e.fn));
    }
    subscribed = on;
}
}  // namespace EventTable
