#pragma once
// The long-lived records inside the game-data block: the channel-mode
// session flag, the rivals-arena seasons and ranks, the gameplay record
// with its two telemetry values, and the A/B-test group.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_value_items.h"

#include <new>

// Set once a song of the channel mode has ended or been quit in this run.
class CPersistentQBTVSessionData : public IObject {
    ENGINE_TYPE(CPersistentQBTVSessionData)
public:
    // Whether the current game type is the channel mode's (false with none);
    // the session code installs it.
    using ChannelTypeQuery = bool (*)();
    static void SetChannelTypeQuery(ChannelTypeQuery query);

    // Made subscribed to "EVENT_SONG_END" and "EVENT_QUIT_SONG".
    static CPersistentQBTVSessionData* Create();

    CPersistentQBTVSessionData() = default;
    ~CPersistentQBTVSessionData() override;
    CPersistentQBTVSessionData(const CPersistentQBTVSessionData&) = delete;
    CPersistentQBTVSessionData& operator=(const CPersistentQBTVSessionData&) = delete;

    // The factory's subscriptions, for a record built into its owner.
    void Subscribe();
    void OnSongFinished(u32, u32, u32, uptr);

    bool m_bPlayedChannelSong = false;

private:
    bool m_bSubscribed = false;
};

// One rivals-arena season, named and filled by the rivals-arena code.
class CSeasonData : public IObject {
    ENGINE_TYPE(CSeasonData)
public:
    CSeasonData() = default;
    ~CSeasonData() override { m_tContent.Release(); }

    u32 m_uFirstWord = 0;
    CFixedString<64> m_szFirstName;
    CFixedString<64> m_szSecondName;
    i32 m_iSeasonId = -1;
    // The season runs from start to end inclusive, in server milliseconds.
    i64 m_iStartTimeMs = 0;
    i64 m_iEndTimeMs = 0;
    u8 m_auSeasonValues[16] = {};
    ContentHandle m_tContent;
};

// At most three seasons; those below the count are live.
class CPersistentRivalsArenaSeasonsData : public IObject {
    ENGINE_TYPE(CPersistentRivalsArenaSeasonsData)
public:
    static constexpr u32 kCapacity = 3;
    CPersistentRivalsArenaSeasonsData() = default;
    // Destroys the live seasons in index order; the count goes to 0.
    ~CPersistentRivalsArenaSeasonsData() override;
    CPersistentRivalsArenaSeasonsData(const CPersistentRivalsArenaSeasonsData&) = delete;
    CPersistentRivalsArenaSeasonsData& operator=(const CPersistentRivalsArenaSeasonsData&) = delete;

    // A fresh season past the live ones; null when three are live.
    CSeasonData* AddSeason();
    CSeasonData* GetSeason(u32 i) { return i < m_uCount ? Slot(i) : nullptr; }
    u32 GetCount() const { return m_uCount; }

private:
    CSeasonData* Slot(u32 i) { return std::launder(reinterpret_cast<CSeasonData*>(m_aStorage[i])); }
    alignas(CSeasonData) unsigned char m_aStorage[kCapacity][sizeof(CSeasonData)];
    u32 m_uCount = 0;
};

// Plain rank entries owned by the rivals-arena code.
class CPersistentRivalsArenaRankData : public IObject {
    ENGINE_TYPE(CPersistentRivalsArenaRankData)
public:
    static constexpr u32 kCapacity = 32;
    struct SRank {
        i32 m_iRank = 0;
        i32 m_iScore = 0;
    };
    CPersistentRivalsArenaRankData() = default;
    ~CPersistentRivalsArenaRankData() override { m_uCount = 0; }
    SRank m_aRanks[kCapacity] = {};
    u32 m_uCount = 0;
};

class CABTestGroupData : public IObject {
    ENGINE_TYPE(CABTestGroupData)
public:
    enum EState : u32 { STATE_NOT_STARTED = 0, STATE_ASKING = 1, STATE_ANSWERED = 2, STATE_COMPLETE = 3 };
    u32 m_uState = STATE_NOT_STARTED;
    CFixedString<64> m_szGroupName;
    i32 m_iGroupValue = -1;
    bool m_bAnswered = false;
};

class CGameplayData : public IObject {
    ENGINE_TYPE(CGameplayData)
public:
    static constexpr const char* kSetlistTypeKey = "TELEMETRY_SETLIST_TYPE";
    static constexpr const char* kOnDemandTypeKey = "TELEMETRY_ONDEMAND_TYPE";
    static constexpr const char* kSession = "SESSION_GAME";

    // Both values registered under the session context's key; false when
    // either was refused (then neither stays registered).
    bool RegisterTelemetry(const char* contextKey);
    void UnregisterTelemetry();
    // The set list's type and its name ("ESETLISTTYPE_SET", ...; empty for a
    // type without one). The value is written first; the name then goes in
    // under the telemetry value's lock, which marks it changed for every
    // reader.
    void SetSetlistType(u32 type, const char* name);
    // The on-demand mode's type and its name ("EQBTVOnDemandType_Tracks", ...;
    // empty for a value without exactly one name), which the telemetry
    // readers see changed.
    void SetOnDemandType(i32 type);

    bool m_bRegistered = false;
    bool m_bSecondFlag = false;
    u32 m_uModeWord = 2;
    // As an unassigned set list has it: unknown.
    u32 m_uSetlistType = 2;
    CPayloadTextItem<32> m_tSetlistType;
    i32 m_iOnDemandType = -1;
    CPayloadTextItem<32> m_tOnDemandType;
};
