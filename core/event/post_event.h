#pragma once
// A post by name, with the payload when there is one, from code that may run
// before the event manager has started (start-up, tests): nothing is posted
// then.
#include "core/event/event_manager.h"

inline bool PostEvent(const char* name, IObject* payload = nullptr) {
    EventManager& events = EventManager::Instance();
    return events.IsInitialised() && events.Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
}
