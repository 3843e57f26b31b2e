/*
 * Stays subscribed for exactly its own lifetime, so a test declares one before the posts it wants
 * counted and reads the public fields afterwards.
 */
#pragma once
// Counts the posts of one event, keeping the last payload's kind and value.
#include "core/event/event_manager.h"

#include <string>

class CEventCount {
public:
    explicit CEventCount(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name.c_str(), EventDelegate(this, &CEventCount::On));
    }
    ~CEventCount() { EventManager::Instance().Unsubscribe(m_name.c_str(), EventDelegate(this, &CEventCount::On)); }
    // The subscribed delegate points at this very object, which therefore must not be copied.
    CEventCount(const CEventCount&) = delete;
    CEventCount& operator=(const CEventCount&) = delete;
    u32 count = 0;
    u32 lastKind = 0;
    uptr lastValue = 0;

private:
    void On(u32, u32 kind, u32, uptr value) {
        ++count;
        lastKind = kind;
        lastValue = value;
    }
    std::string m_name;
};
