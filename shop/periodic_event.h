#pragma once
// A timer that posts one named event with its payload each time more than a
// number of seconds has passed on the monotonic clock. Its owner keeps up
// to eight in a fixed list and steps them every frame on the game thread.
// A long stall fires once, not once per missed period.
#include "core/base/types.h"
#include "core/time/ticks.h"

class IObject;
class CPeriodicEvent;

struct SPeriodicEventList {
    static constexpr u32 kCapacity = 8;
    CPeriodicEvent* m_apEvents[kCapacity] = {};
    u32 m_uCount = 0;
};

class CPeriodicEvent {
public:
    // Owns the payload. Ticks from the monotonic clock unless given.
    CPeriodicEvent(u32 periodSeconds, const char* eventName, IObject* payload, ITickSource* ticks = nullptr);
    virtual ~CPeriodicEvent();
    CPeriodicEvent(const CPeriodicEvent&) = delete;
    CPeriodicEvent& operator=(const CPeriodicEvent&) = delete;

    // Creates a timer and appends it to the list; a full list takes none and
    // the timer goes at once with its payload (null then).
    static CPeriodicEvent* Create(SPeriodicEventList& list, u32 periodSeconds, const char* eventName,
                                  IObject* payload, ITickSource* ticks = nullptr);
    // Destroys every timer of the list and empties it.
    static void DestroyAll(SPeriodicEventList& list);

    void Update();
    // A paused timer accumulates nothing; an elapsed time already past the
    // period still fires on the next update, which resumes the timer.
    void SetPaused(bool paused) { m_bPaused = paused; }
    bool IsPaused() const { return m_bPaused; }
    f64 GetElapsed() const { return m_dElapsed; }
    u32 GetPeriod() const { return m_uPeriod; }
    const char* GetEventName() const { return m_pszEvent; }

private:
    u32 m_uPeriod;
    const char* m_pszEvent;
    IObject* m_pPayload;
    f64 m_dElapsed = 0.0;
    bool m_bPaused = false;
    ITickSource& m_rTicks;
    u64 m_uTicksPerSecond;
    u64 m_uLastTick;
};
