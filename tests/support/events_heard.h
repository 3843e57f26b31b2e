#pragma once
// A test's ear on a fixed list of events: every delivery is kept, in order,
// as one record whose event name is set here and whose other fields the
// owner's note fills from the payload.
#include "core/event/event_manager.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

template <class TSeen>
class CEventsHeard {
public:
    using Note = std::function<void(TSeen& seen, u32 kind, uptr value)>;
    CEventsHeard(std::initializer_list<const char*> events, Note note) : m_events(events), m_note(std::move(note)) {
        for (u32 i = 0; i < m_events.size(); ++i)
            EventManager::Instance().Subscribe(m_events[i], EventDelegate(this, &CEventsHeard::On), i);
    }
    ~CEventsHeard() {
        for (const char* e : m_events) EventManager::Instance().Unsubscribe(e, EventDelegate(this, &CEventsHeard::On));
    }
    CEventsHeard(const CEventsHeard&) = delete;
    CEventsHeard& operator=(const CEventsHeard&) = delete;

    std::vector<TSeen> Of(const std::string& event) const {
        std::vector<TSeen> out;
        for (const TSeen& s : seen)
            if (s.event == event) out.push_back(s);
        return out;
    }
    size_t Count(const std::string& event) const { return Of(event).size(); }

    std::vector<TSeen> seen;

private:
    void On(u32 context, u32 kind, u32, uptr value) {
        TSeen s;
        s.event = m_events[context];
        if (m_note) m_note(s, kind, value);
        seen.push_back(std::move(s));
    }
    std::vector<const char*> m_events;
    Note m_note;
};
