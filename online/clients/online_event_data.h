#pragma once
// The payloads of what the online service pushes to the game (a connection
// made, coins, items or a generic reward granted, a session invitation, a
// player leaving a session) and of a finished online file download, with
// the online user id value class. Consumers test a payload's class through
// the type registry before they read it.
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "game/rules/player_entries.h"

// One element of a pair array: two 32-bit words (currency kind and amount,
// or item id and quantity). Plain data: the array's element kind names no
// registered class.
struct SCorventPair {
    u32 m_uFirst = 0;
    u32 m_uSecond = 0;
    bool operator==(const SCorventPair& o) const { return m_uFirst == o.m_uFirst && m_uSecond == o.m_uSecond; }
};

// At most N pairs, then their count.
template <u32 N>
struct TCorventPairArray {
    static constexpr u32 kCapacity = N;
    SCorventPair m_aItems[N];
    u32 m_uCount = 0;

    u32 Count() const { return m_uCount; }
    const SCorventPair& operator[](u32 i) const { return m_aItems[i]; }
    SCorventPair& operator[](u32 i) { return m_aItems[i]; }
};

// A declared pair-array field: elements read and written by index, removed
// and appended. Each class that declares one gets its own kind.
template <typename C, u32 N>
class TCorventPairArrayBinder final : public CCollectionField {
public:
    using Array = TCorventPairArray<N>;
    using Setter = bool (C::*)(u32 index, const SCorventPair& value);

    TCorventPairArrayBinder(const char* name, Array C::*member, u32 flags = 0, Setter setter = nullptr)
        : CCollectionField(name, AttributeDetail::Options(flags)), m_member(member), m_setter(setter),
          m_uFlags(flags) {}

    u32 Flags() const { return m_uFlags; }
    // Elements are plain data: no registered element class.
    u32 GetElementKind() const override { return kFieldRecordElements; }
    HashName GetElementClass() const override { return HashName(); }
    u32 GetCount(const IObject* object) const override { return Get(object).m_uCount; }

    // False when i is not below the count.
    bool GetPair(const IObject* object, u32 i, SCorventPair& value) const {
        const Array& a = Get(object);
        if (i >= a.m_uCount) return false;
        value = a.m_aItems[i];
        return true;
    }
    // False when the field is not writable or i is beyond the capacity;
    // an index at or past the count first zeroes the elements up to it.
    bool SetPair(IObject* object, u32 i, const SCorventPair& value) const {
        if ((m_uFlags & ATTRFLAG_READONLY) || i > N - 1) return false;
        Array& a = Get(object);
        if (i >= a.m_uCount) {
            for (u32 k = a.m_uCount; k <= i; ++k) a.m_aItems[k] = SCorventPair();
            a.m_uCount = i + 1;
        }
        if (m_setter) return (static_cast<C*>(object)->*m_setter)(i, value);
        a.m_aItems[i] = value;
        return true;
    }
    // False when the array is full.
    bool AppendPair(IObject* object, const SCorventPair& value) const {
        Array& a = Get(object);
        if (a.m_uCount > N - 1) return false;
        a.m_aItems[a.m_uCount] = SCorventPair();
        a.m_aItems[a.m_uCount] = value;
        ++a.m_uCount;
        return true;
    }
    // Later elements move down by one place; false when i is not below the
    // count.
    bool RemoveAt(IObject* object, u32 i) const {
        Array& a = Get(object);
        if (i >= a.m_uCount) return false;
        --a.m_uCount;
        for (u32 k = i; k < a.m_uCount; ++k) a.m_aItems[k] = a.m_aItems[k + 1];
        return true;
    }

    bool GetElement(const IObject* object, u32 i, void* value) const override {
        return GetPair(object, i, *static_cast<SCorventPair*>(value));
    }
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        return SetPair(object, i, *static_cast<const SCorventPair*>(value));
    }

private:
    Array& Get(IObject* object) const { return static_cast<C*>(object)->*m_member; }
    const Array& Get(const IObject* object) const { return static_cast<const C*>(object)->*m_member; }

    Array C::*m_member;
    Setter m_setter;
    u32 m_uFlags;
};

// EVENT_FILE_DOWNLOADED: a requested online file has arrived.
class COnlineFileDownloadedEventData : public IObject {
    ENGINE_TYPE(COnlineFileDownloadedEventData)
public:
    static constexpr u32 kNameCapacity = 1024;
    COnlineFileDownloadedEventData() = default;
    // Copies at most 1023 characters of the name.
    explicit COnlineFileDownloadedEventData(const CString& fileName);
    const CFixedString<kNameCapacity>& GetFileName() const { return m_szFileName; }

    CFixedString<kNameCapacity> m_szFileName;
};

// Registered by name only; it is never created.
class CActionData : public IObject {
    ENGINE_TYPE(CActionData)
};

// EVENT_CORVENT_CONNECTED: the local peer's NAT type.
class CCorventProcessorEventData : public IObject {
    ENGINE_TYPE(CCorventProcessorEventData)
public:
    u32 m_uNATType = 0;  // "NATType"
};

// What a currency grant push carries per currency.
struct SCorventCurrencyGrant {
    u8 m_uCurrency = 0;
    u32 m_uAmount = 0;
};

// EVENT_CORVENT_LOBBY_COINS_GRANTED.
class CCoinGrantedEvent : public IObject {
    ENGINE_TYPE(CCoinGrantedEvent)
public:
    static constexpr u32 kMaxAmounts = 4;
    // The push's user and its first four grants, in order.
    void Fill(u64 userId, const SCorventCurrencyGrant* grants, u32 count);

    u64 m_uUserId = 0;                              // "UserId"
    TCorventPairArray<kMaxAmounts> m_amountsIssued;  // "AmountsIssued": {currency kind, amount}
};

// EVENT_CORVENT_LOBBY_ITEM_GRANTED.
class CItemsGrantedEvent : public IObject {
    ENGINE_TYPE(CItemsGrantedEvent)
public:
    static constexpr u32 kMaxItems = 64;
    // The push's user, context (empty when none) and first 64 items, taken
    // from its two parallel lists (ids, quantities).
    void Fill(u64 userId, const char* context, const u32* itemIds, const u32* quantities, u32 count);

    u64 m_uUserId = 0;                             // "UserId"
    CFixedString<16> m_szContext;                  // "Context"
    TCorventPairArray<kMaxItems> m_itemsGranted;   // "ItemsGranted": {item id, quantity}
};

// EVENT_CORVENT_LOBBY_GENERIC_REWARD: a reward as a JSON text.
class CGenericRewardEvent : public IObject {
    ENGINE_TYPE(CGenericRewardEvent)
public:
    static constexpr u32 kPayloadCapacity = 2048;
    // Context empty when none; the text cut to 2047 characters.
    void Fill(u64 userId, const char* context, const char* json);

    u64 m_uUserId = 0;                                // "UserId"
    CFixedString<16> m_szContext;                     // "Context"
    CFixedString<kPayloadCapacity> m_szJSONPayload;   // "JSONPayload"
};

// The 8-byte id the server gives a session.
struct SCorventSessionId {
    static constexpr u32 kSize = 8;
    u8 m_auBytes[kSize] = {};
    u32 m_uSize = 0;
    bool operator==(const SCorventSessionId& o) const;
};

// A session invitation as the lobby pushes it: sender, session, attachment.
struct SCorventSessionInvite {
    static constexpr u32 kNameCapacity = 65;
    static constexpr u32 kAttachmentCapacity = 1024;
    u64 m_uSenderId = 0;
    CFixedString<kNameCapacity> m_szSenderName;
    SCorventSessionId m_sessionId;
    u8 m_auAttachment[kAttachmentCapacity] = {};
    u32 m_uAttachmentSize = 0;
};

// EVENT_CORVENT_SESSION_INVITE_RECEIVED: a whole copy of the invitation.
class CEventDataCorventSessionInvite : public IObject {
    ENGINE_TYPE(CEventDataCorventSessionInvite)
public:
    SCorventSessionInvite m_invite;
};

// EVENT_CORVENT_SESSION_PLAYER_LEFT: the push's two words, in the order it
// delivers them, and the session.
class CEventDataCorventSessionPlayer : public IObject {
    ENGINE_TYPE(CEventDataCorventSessionPlayer)
public:
    u32 m_auWords[2] = {0, 0};
    SCorventSessionId m_sessionId;
};

namespace OnlineEventData {
// Registers the nine classes, in order, none with a parent. Runs once at
// program start; later calls do nothing. True when every registration took.
bool RegisterTypes();
// The no-user id that look-ups return when they find nothing.
const CCorventUserID& NoUser();
}  // namespace OnlineEventData
