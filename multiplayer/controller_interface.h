#pragma once
// The base every interface of the multiplayer controller shares: a state,
// a target and a value, and notifications that do nothing unless an
// interface overrides them.
#include "core/base/types.h"

class CMultiplayerControllerInterface {
public:
    // The state in which the target is the active one.
    static constexpr u32 kTargetActive = 2;

    virtual ~CMultiplayerControllerInterface() = default;

    virtual void OnSessionCreated() {}
    virtual void OnSessionJoined() {}
    virtual void OnSessionLeft() {}
    virtual void OnPeerJoined() {}
    virtual void OnPeerLeft() {}
    virtual void OnMessage() {}
    virtual u32 GetState() const { return m_uState; }
    virtual u32 GetValue() const { return m_uValue; }
    // The target while GetState answers 2 (a derived state counts), else 0.
    virtual u32 GetActiveTarget() const { return GetState() == kTargetActive ? m_uTarget : 0; }
    virtual void SetTarget(u32 target) { m_uTarget = target; }
    virtual void OnUpdate() {}
    virtual void OnReset() {}

protected:
    u32 m_uState = 0;
    u32 m_uTarget = 0;
    u32 m_uValue = 0;
};
