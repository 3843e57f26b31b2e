#pragma once
// The abstract bases of the multiplayer session's payloads and options.
// They sit here, below the play rules, because the rules own some of the
// options (vanta power, rivals statistics) and post them themselves.
#include "core/ref/ref_counted.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"
#include "core/type/type_info.h"

class CMultiplayerEventData : public IObject {
    ENGINE_TYPE(CMultiplayerEventData)
};

// One option a player announces. Its kind is its class name's hash. Shared
// by count while it is relayed: the last release frees the whole record.
class COptionsEventData : public CMultiplayerEventData, public CRefCounted {
    ENGINE_TYPE(COptionsEventData)
public:
    // Whether the option is remembered and sent again later; one-shot kinds
    // answer false.
    virtual bool KeepAsState() const { return true; }
    u32 GetKind() const { return GetTypeInfo()->NameHash().Value(); }
    // The base part of every kind's change test.
    bool UserIdDiffers(const COptionsEventData& other) const { return m_uOnlinePlayerID != other.m_uOnlinePlayerID; }

    u64 m_uOnlinePlayerID = 0;  // the player who owns the option; 0 for none
    // What the record keeps alive while it is relayed; released with it.
    Pointer<CRefCounted> m_pHeld;
};
