#pragma once
// A reward handler waits for one of two reward requests of the player's
// reward system; once the request is done the handler handles it and starts
// over. The second kind's reward is also handed to the game layer.
#include "core/base/types.h"

// A reward request as a handler sees it: done or not, and the value granted
// with it when there is one. The reward system completes it.
class CRewardRequestState {
public:
    void Complete() { m_bDone = true; }
    void Complete(i32 granted) {
        m_bDone = true;
        m_bGranted = true;
        m_iGranted = granted;
    }
    bool IsDone() const { return m_bDone; }
    // False when the request granted nothing.
    bool GetGranted(i32& out) const {
        if (m_bGranted) out = m_iGranted;
        return m_bGranted;
    }
    void Reset() { *this = CRewardRequestState(); }

private:
    bool m_bDone = false;
    bool m_bGranted = false;
    i32 m_iGranted = 0;
};

// The game layer's side of the second request kind: its reward flag and
// its rewards. None installed: nothing is recorded.
namespace GameRewardHooks {
using SetFlag = void (*)();
using Grant = void (*)(i32 value);
void Install(SetFlag setFlag, Grant grant);
}  // namespace GameRewardHooks

class CRewardHandler {
public:
    enum ERequest : i32 { kNone = -1, kFirst = 0, kSecond = 1, kRequests = 2 };

    // Either request may be null; a null request is never done.
    CRewardHandler(CRewardRequestState* first, CRewardRequestState* second) : m_apRequests{first, second} {}
    virtual ~CRewardHandler() = default;
    CRewardHandler(const CRewardHandler&) = delete;
    CRewardHandler& operator=(const CRewardHandler&) = delete;

    // Starts waiting for one of the two requests. False, with nothing
    // changed, for any other index or while the handler is handling.
    bool Wait(i32 request);
    // When the awaited request is done: handles it and resets. True when
    // something was handled; false while the handler is already handling.
    bool Poll();
    // Both requests reset, the flag byte cleared, no request awaited.
    void Reset();

    bool IsPending() const { return m_uPending != 0; }
    bool IsBusy() const { return m_uBusy != 0; }
    i32 GetRequestIndex() const { return m_iRequest; }
    u8 GetFlag() const { return m_uFlag; }
    void SetFlag(u8 flag) { m_uFlag = flag; }

protected:
    // The handler's own work on a done request, run before it is reset.
    virtual void Handle(i32 /*request*/, const CRewardRequestState& /*state*/) {}

private:
    CRewardRequestState* m_apRequests[kRequests];
    i32 m_iRequest = kNone;
    u8 m_uPending = 0;
    u8 m_uBusy = 0;
    u8 m_uFlag = 0;
};
