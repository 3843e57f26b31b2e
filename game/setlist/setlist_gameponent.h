#pragma once
// The gameponent that runs a song session's set list: it owns the set-list
// manager, takes the tracks the populator publishes, runs the ring of four
// tracks, and publishes the current track, the set list and the video
// transition commands received since the last publish.
#include "core/thread/lock.h"
#include "game/component/gameponent.h"
#include "game/component/rock_meter_data.h"
#include "game/session/game_clock.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_manager.h"
#include "game/setlist/setlist_populator.h"
#include "game/setlist/setlist_track_ring.h"

// What a game mode hands the set-list gameponent.
struct SSetlistGameponentSetup {
    static constexpr u32 kMaxTracks = 20;
    CFixedString<32> m_szName;
    u32 m_auTrackIds[kMaxTracks] = {};
    u32 m_uTrackCount = 0;
    // 0 the channel's own schedule, 1 an unscheduled online set list, 2 a
    // concert set list.
    i32 m_iKind = 0;
    // Kind 2: above 1 means no set list is assigned.
    i32 m_iConcertSetlistType = 0;
};

// Where the session's gameplay data takes the set-list type.
class ISetlistTypeTarget {
public:
    virtual ~ISetlistTypeTarget() = default;
    virtual void SetSetlistType(u32 type, const char* name) = 0;
};

// The persistent game data's gameplay data as the set list's type target.
class CGameplayData;
class CGameplaySetlistTarget final : public ISetlistTypeTarget {
public:
    void Bind(CGameplayData* data) { m_pData = data; }
    CGameplayData* GetData() const { return m_pData; }
    void SetSetlistType(u32 type, const char* name) override;

private:
    CGameplayData* m_pData = nullptr;
};

class CGameponentSetlist : public CGameponent_Base {
    ENGINE_TYPE(CGameponentSetlist)
public:
    static constexpr u32 kGemReservation = 38975;

    CGameponentSetlist() : CGameponentSetlist(SSetlistGameponentSetup()) {}
    explicit CGameponentSetlist(const SSetlistGameponentSetup& setup);
    ~CGameponentSetlist() override;
    CGameponentSetlist(const CGameponentSetlist&) = delete;
    CGameponentSetlist& operator=(const CGameponentSetlist&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 ResetDataStreams() override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    u32 GetInputStreamSize() const override { return 4; }
    u32 GetOutputStreamSize() const override { return 3; }
    // Sets up the ring's four tracks and stops any current song.
    virtual void SetUpTracks();

    void SetGameplayData(ISetlistTypeTarget* data) { m_pGameplayData = data; }
    CSetlistManager* GetManager() const { return m_pManager; }
    ISetlistTrackRing* GetTrackRing() const { return m_pRing; }
    i32 GetKind() const { return m_iKind; }
    CSetlistPopulatorGameponentData& GetSetlistTracksInput() { return m_setlistTracks; }
    CGameponentDataTransition& GetTransitionInput() { return m_transition; }
    CGameponentDateTimeData& GetDateTimeInput() { return m_dateTime; }
    CGameponentRockMeterData& GetRockMeterInput() { return m_rockMeter; }
    const CGameponentDataTrack& GetTrackData() const { return m_trackData; }
    const CGameponentDataSetlist& GetSetlistData() const { return m_setlistData; }
    const CGameponentDataTransitionCommands& GetTransitionCommands() const { return m_commands; }

    // Names of the set-list types as the gameplay data keeps them; empty
    // for an unknown type.
    static const char* SetlistTypeName(u32 type);

private:
    void OnIncreasedTrack(u32, u32, u32, uptr);
    void OnVideoTransition(u32, u32 kind, u32, uptr value);
    void Subscribe(bool on);

    ISetlistTypeTarget* m_pGameplayData = nullptr;
    CFixedString<32> m_szName;
    u32 m_auTrackIds[SSetlistGameponentSetup::kMaxTracks] = {};
    u32 m_uTrackCount = 0;
    i32 m_iKind = 0;
    i32 m_iConcertSetlistType = 0;
    CSetlistManager* m_pManager = nullptr;
    CGameponentDataTrack m_trackData;
    CSetlistPopulatorGameponentData m_setlistTracks;
    CGameponentDataTransition m_transition;
    CGameponentDateTimeData m_dateTime;
    CGameponentRockMeterData m_rockMeter;
    CGameponentDataSetlist m_setlistData;
    ISetlistTrackRing* m_pRing = nullptr;
    // Made here when no ring was installed; removed with this gameponent.
    ISetlistTrackRing* m_pOwnRing = nullptr;
    CGameponentDataTransitionCommands m_commands;
    // Serialises the command queue's append with its publish and emptying.
    CMutex m_queueLock;
    bool m_bSubscribed = false;
};
