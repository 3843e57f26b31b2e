#pragma once
// The game object's start-offset request: a quick-start song asks for play
// to begin at an offset into it. The loading threads make and read it while
// the game thread runs, so every access is under its lock.
#include "core/base/types.h"

#include <mutex>

class CStartOffsetRequest {
public:
    static constexpr i32 kNone = -1;
    static constexpr i32 kOffsetGiven = 1;

    // Mode 1 with the offset (seconds), pending.
    void Request(f32 offset);
    bool IsPending() const;
    i32 GetMode() const;
    f32 GetOffset() const;
    // A pending request's offset, the request then cleared; false when none
    // is pending.
    bool Take(f32& offset);
    void Clear();

    // The game object's request; null while there is no game object.
    static CStartOffsetRequest* Current();
    static void Install(CStartOffsetRequest* request);
    // Requests on the current one, when there is one.
    static void RequestCurrent(f32 offset);

private:
    mutable std::mutex m_lock;
    i32 m_iMode = kNone;
    f32 m_fOffset = 0.0f;
    u8 m_uPending = 0;
};
