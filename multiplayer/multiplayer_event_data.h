#pragma once
// The registered payloads of the multiplayer session: the abstract bases of
// its event data and options, and the player record of the session's join
// and leave events.
#include "core/type/attribute_binder.h"
#include "core/type/object.h"
#include "core/type/type_info.h"

class CMultiplayerEventData : public IObject {
    ENGINE_TYPE(CMultiplayerEventData)
};

// One option a player announces. Its kind is its class name's hash.
class COptionsEventData : public CMultiplayerEventData {
    ENGINE_TYPE(COptionsEventData)
public:
    // Whether the option is remembered and sent again later; one-shot kinds
    // answer false.
    virtual bool KeepAsState() const { return true; }
    u32 GetKind() const { return GetTypeInfo()->NameHash().Value(); }

    u64 m_uOnlinePlayerID = 0;  // the player who owns the option; 0 for none
};

// A player who joined or left the session, by online id.
class CMultiplayerEventDataPlayer : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataPlayer)
public:
    u64 m_uPlayerID = 0;
};
