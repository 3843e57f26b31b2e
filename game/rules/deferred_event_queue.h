#pragma once
// Remote players' events wait here: queued when they are produced and
// posted, in queue order, at the game loop's next update of the queue.
#include "core/string/string.h"
#include "game/payload/ui_payloads.h"

class CDeferredEventQueue {
public:
    static constexpr u32 kCapacity = 100;
    static constexpr u32 kNameCapacity = 128;

    struct SEntry {
        CFixedString<kNameCapacity> m_szEventName;
        CEventDataRemotePlayerUpdateData m_payload;
        f32 m_fDueTime = 0.0f;
    };

    CDeferredEventQueue() = default;
    virtual ~CDeferredEventQueue();
    CDeferredEventQueue(const CDeferredEventQueue&) = delete;
    CDeferredEventQueue& operator=(const CDeferredEventQueue&) = delete;

    // Advances the clock by the step and posts every entry due, in order.
    virtual void Update(f32 step);
    // Keeps a copy of the payload under the name (cut to 127 characters),
    // due at the clock's present value. A full queue, a missing payload or
    // one of another class is refused and logged.
    virtual void Queue(const char* eventName, const IObject* payload);

    u32 GetCount() const { return m_uCount; }
    f32 GetClock() const { return m_fClock; }
    const SEntry& GetEntry(u32 i) const { return m_aEntries[i < kCapacity ? i : 0]; }
    // Events refused because the queue was full.
    u32 GetDroppedCount() const { return m_uDropped; }

private:
    SEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
    f32 m_fClock = 0.0f;
    u32 m_uDropped = 0;
};
