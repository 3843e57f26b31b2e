#pragma once
// The registered payloads of the multiplayer session: the abstract bases of
// its event data and options, the player record of the session's join and
// leave events, the session of its connected, disconnected and failed
// events, and the session's averaged sort values.
#include "core/containers/fixed_array.h"
#include "core/hash/hash_name.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/option_payloads.h"
#include "game/rules/player_entries.h"
#include "multiplayer/session/session_player.h"
#include "multiplayer/session/session_serializer.h"
#include "multiplayer/zeruzevuras/zeruzevura_id_list.h"

#include <new>

// A player who joined or left the session. The record is a copy of the
// session layer's, so that a listener served later still reads that player.
class CMultiplayerEventDataPlayer : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataPlayer)
public:
    const SSessionPlayer& GetPlayer() const { return m_tPlayer; }
    u64 GetPlayerID() const { return m_tPlayer.m_userId.m_uId; }
    SSessionPlayer m_tPlayer;
};

// The session, by its key, that connected, ended or failed.
class CMultiplayerEventDataSession : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataSession)
public:
    u32 m_uSessionKey = 0;
};

class CEventDataSortValueDetails : public COptionsEventData {
    ENGINE_TYPE(CEventDataSortValueDetails)
public:
    CFixedSizeArray<f32, 4> m_sortValues;
    u32 m_uPlayerCount = 0;
};

// ---- The session's further records. None declares fields: they are made by
// name when a message arrives and tested by class; what they carry travels
// through the messages' own serialisation.

// Control values, made only by name.
class CMultiplayerEventDataControl : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataControl)
public:
    u32 m_auWords[5] = {0, 2, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u8 m_auBytes[32] = {};
};

// The options of one player as the controller gathered them.
class COptionsEvent : public CMultiplayerEventData {
    ENGINE_TYPE(COptionsEvent)
public:
    CCorventUserID m_userId;
    Pointer<COptionsEventData> m_pOption;
    f64 m_dValue = 0.0;
    // The snapshot's zeruzevura list: set once the host took one, with the
    // low 32 bits of its wall-clock milliseconds.
    u8 m_bZeruzevuraIds = 0;
    ZeruzevuraIdList m_zeruzevuraIds;
    u32 m_uTimeStamp = 0;
};

class CZeruzevuraIDsGeneratedEvent : public CMultiplayerEventData {
    ENGINE_TYPE(CZeruzevuraIDsGeneratedEvent)
public:
    static constexpr u32 kMaxIds = 16;
    CFixedArray<u32, kMaxIds> m_ids;
    // The list the host's selection made.
    ZeruzevuraIdList m_zeruzevuraIds;
};

class CFirstPartySessionIDAvailable : public CMultiplayerEventData {
    ENGINE_TYPE(CFirstPartySessionIDAvailable)
public:
    CFixedString<512> m_szSessionId;
};

class CRoundStartEvent : public CMultiplayerEventData {
    ENGINE_TYPE(CRoundStartEvent)
public:
    u32 m_uValue = 0;
};

class CMultiplayerEventDataRealTimeBase : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataRealTimeBase)
};

class CMultiplayerEventDataRealTime : public CMultiplayerEventDataRealTimeBase {
    ENGINE_TYPE(CMultiplayerEventDataRealTime)
public:
    u32 m_uValue = 0;
};

// One entry of a real-time sample: a value and two counts.
struct SRealTimeSampleEntry {
    f32 m_fValue = 0.0f;
    u32 m_uFirst = 0;
    u32 m_uSecond = 0;
    bool operator==(const SRealTimeSampleEntry&) const = default;
};
// What a peer samples of its play, as the real-time message carries it.
struct SRealTimeSample {
    SRealTimeSampleEntry m_aEntries[2];
    u8 m_uFlags = 0;
    bool operator==(const SRealTimeSample&) const = default;
};

// A peer's sample with the session it came through (held while the sample
// lives; released with it).
class CMultiplayerEventDataRealTimeSample : public CMultiplayerEventDataRealTimeBase {
    ENGINE_TYPE(CMultiplayerEventDataRealTimeSample)
public:
    Pointer<CRefCounted> m_pSession;
    CCorventUserID m_sender;
    SRealTimeSample m_sample;
};

class CMultiplayerEventDataRealTimeSampleSet : public CMultiplayerEventDataRealTimeBase {
    ENGINE_TYPE(CMultiplayerEventDataRealTimeSampleSet)
public:
    static constexpr u32 kMaxSamples = 3;
    struct SEntry {
        Pointer<CRefCounted> m_pSession;
        CCorventUserID m_sender;
        SRealTimeSample m_sample;
    };
    ~CMultiplayerEventDataRealTimeSampleSet() override;
    CFixedArray<SEntry, kMaxSamples> m_samples;
};

class CEventDataRivals : public CMultiplayerEventData {
    ENGINE_TYPE(CEventDataRivals)
public:
    CCorventUserID m_rival;
    u32 m_uFirst = 0;
    u32 m_uSecond = 0;
};

class CEventDataRivalsSample : public CEventDataRivals {
    ENGINE_TYPE(CEventDataRivalsSample)
public:
    u32 m_uSampleFirst = 0;
    u32 m_uSampleSecond = 0;
};

// ---- Hosted play list.

// One song of the host's play list. Every entry made, copies included, takes
// the next number of a process-wide counter; a copy then keeps the serial of
// its source.
class CHostedPlaylistEntry : public IObject, public ISessionSerializable {
    ENGINE_TYPE(CHostedPlaylistEntry)
public:
    static constexpr u32 kMaxUsers = 10;
    CHostedPlaylistEntry();
    CHostedPlaylistEntry(const CHostedPlaylistEntry& other);
    CHostedPlaylistEntry& operator=(const CHostedPlaylistEntry& other);
    ~CHostedPlaylistEntry() override = default;

    // Id, name, then each user list as its count and ids; the serial stays
    // with the process.
    bool Serialize(ISessionSerializer& serializer) override;
    // The number the last entry made took.
    static u32 LastSerial();

    u32 m_uEntryId = 0xFFFFFFFFu;
    CFixedString<32> m_szName;
    CFixedArray<CCorventUserID, kMaxUsers> m_firstUsers;
    CFixedArray<CCorventUserID, kMaxUsers> m_secondUsers;
    u32 m_uSerial = 0;
};

// At most ten entries, made in place when appended.
class CHostedPlaylist {
public:
    static constexpr u32 kMaxEntries = 10;
    CHostedPlaylist() = default;
    CHostedPlaylist(const CHostedPlaylist& other);
    CHostedPlaylist& operator=(const CHostedPlaylist& other);
    ~CHostedPlaylist() { Clear(); }

    // False, nothing added, when the list is full.
    bool Append(const CHostedPlaylistEntry& entry);
    // Destroys every entry.
    void Clear();
    u32 Count() const { return m_uCount; }
    CHostedPlaylistEntry& operator[](u32 i) { return *Slot(i); }
    const CHostedPlaylistEntry& operator[](u32 i) const { return *Slot(i); }

private:
    CHostedPlaylistEntry* Slot(u32 i) { return std::launder(reinterpret_cast<CHostedPlaylistEntry*>(m_aStorage[i])); }
    const CHostedPlaylistEntry* Slot(u32 i) const {
        return std::launder(reinterpret_cast<const CHostedPlaylistEntry*>(m_aStorage[i]));
    }
    alignas(CHostedPlaylistEntry) unsigned char m_aStorage[kMaxEntries][sizeof(CHostedPlaylistEntry)];
    u32 m_uCount = 0;
};

class CEventData_HostedPlaylist_OutgoingPeerReadiness : public CMultiplayerEventData {
    ENGINE_TYPE(CEventData_HostedPlaylist_OutgoingPeerReadiness)
public:
    u32 m_uValue = 0;
};

class CEventData_HostedPlaylist_OutgoingPeerSongVote : public CMultiplayerEventData {
    ENGINE_TYPE(CEventData_HostedPlaylist_OutgoingPeerSongVote)
public:
    u32 m_uFirst = 0;
    u32 m_uSecond = 0;
};

class CEventData_HostedPlaylist_OutgoingHostPlaylist : public CMultiplayerEventData {
    ENGINE_TYPE(CEventData_HostedPlaylist_OutgoingHostPlaylist)
public:
    CHostedPlaylist m_playlist;
};

class CEventData_HostedPlaylist_IncomingHostUpdate : public CMultiplayerEventData {
    ENGINE_TYPE(CEventData_HostedPlaylist_IncomingHostUpdate)
public:
    u32 m_uFirst = 0;
    u32 m_uSecond = 0;
};

// ---- Broadcast records.

class CBroadcastEventData : public IObject {
    ENGINE_TYPE(CBroadcastEventData)
};

class CBroadcastEventDataPlaylist : public CBroadcastEventData {
    ENGINE_TYPE(CBroadcastEventDataPlaylist)
public:
    u32 m_uValue = 0;
};

// ---- Relays and collectors: the records the multiplayer controller keeps
// of what peers send on each stream.

// Per-peer state of a relay: the peers it has heard from.
struct SRelayPeerTable {
    static constexpr u32 kMaxPeers = 10;
    CFixedArray<CCorventUserID, kMaxPeers> m_peers;
};

class CRelayRTTIBase : public IObject {
    ENGINE_TYPE(CRelayRTTIBase)
public:
    u32 m_auWords[3] = {0, 0, 0};
    u32 m_uState = 2;
    u32 m_uWord = 0;
    u32 m_uFirstId = 0xFFFFFFFFu;
    u32 m_uSecondId = 0xFFFFFFFFu;
    SRelayPeerTable m_aPeerTables[2];
    u32 m_uChannelId = 0xFFFFFFFFu;
    CFixedString<32> m_szName;
    HashName m_nameHash{""};
    bool m_bActive = false;
    bool m_bBound = false;
};

class CRelay : public CRelayRTTIBase {
    ENGINE_TYPE(CRelay)
};

class COptionsCollector : public CRelayRTTIBase {
    ENGINE_TYPE(COptionsCollector)
};

class CRealTimeSampleCollector : public CRelayRTTIBase {
    ENGINE_TYPE(CRealTimeSampleCollector)
};

class CRivalsRelay : public CRelayRTTIBase {
    ENGINE_TYPE(CRivalsRelay)
};

class CLobbyCollector : public CRelayRTTIBase {
    ENGINE_TYPE(CLobbyCollector)
public:
    SRelayPeerTable m_aLobbyTables[2];
};
