#pragma once
// The payloads with which the session layer tells that a peer joined, came
// back or left, that a session changed state, or that a peer sent a message.
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/rules/player_entries.h"
#include "multiplayer/session/session_player.h"

class CEventDataSessionPeerAction : public IObject {
    ENGINE_TYPE(CEventDataSessionPeerAction)
public:
    SSessionPlayer m_tPlayer;
};

// The session model moved from one state to another; 12 to 18 are the
// joined states, 12 the one just after joining.
class CEventDataSessionStateChange : public IObject {
    ENGINE_TYPE(CEventDataSessionStateChange)
public:
    u32 m_uPreviousState = 0;
    u32 m_uNewState = 0;
};

// A message as it arrived from a peer. Its type picks the handler.
class ISessionMessage {
public:
    virtual ~ISessionMessage() = default;
    virtual u32 GetMessageType() const = 0;
};

// A peer's message: who sent it (online id), its size in bytes and the
// message itself, which the session layer owns: only listeners served at
// the post see it.
class CEventDataSessionUserMessage : public IObject {
    ENGINE_TYPE(CEventDataSessionUserMessage)
public:
    CCorventUserID m_tSender;
    u32 m_uSize = 0;
    const ISessionMessage* m_pMessage = nullptr;
};
