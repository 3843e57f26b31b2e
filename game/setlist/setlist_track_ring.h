#pragma once
// What the set list needs of the ring of four tracks that load and play its
// songs, and of the channel session around it. The tracks install the real
// ring; until then (and in a session without tracks) CSetlistTrackSlots
// keeps the four load states itself.
#include "core/base/types.h"
#include "game/payload/payload_records.h"

struct SSetlistEntry;
class CGameponent_Data;
class CGameponentDataTrack;
class CGameponentDataTransition;
class CGameponentDateTimeData;

// The song state machine's queue, where it is built: a request by state
// name (false when not taken), and whether that state is current.
bool RequestSongState(const char* name);
bool IsSongStateCurrent(const char* name);
// The song session is paused, or about to be.
bool IsSongSessionPaused();


// A load request for one ring slot.
struct SSetlistLoadRequest {
    const char* m_pszName = nullptr;
    // The current game type's state value (0 without one).
    i32 m_iGameTypeValue = 0;
    u32 m_uSetlistType = 0;
    u32 m_uSlot = 0;
    const SScheduledTrack* m_pRecord = nullptr;  // null for concert tracks
    bool m_bFirst = false;                       // no track is current yet
};

class ISetlistTrackRing {
public:
    static constexpr u32 kSlots = 4;
    // Load states: -1 none, 0 requested, 1 assets loaded, 2 waiting for its
    // start point, 3 loaded and active, 4 stopping, 5 music failed, 6 markup
    // failed, 7 video failed.
    static constexpr i32 kConcertMode = 2;

    virtual ~ISetlistTrackRing() = default;
    virtual i32 GetLoadState(u32 slot) const = 0;
    virtual const char* GetTrackName(u32 slot) const = 0;
    // Null for concert tracks and empty slots.
    virtual const SScheduledTrack* GetScheduledTrack(u32 slot) const = 0;
    virtual i32 GetTrackMode(u32 slot) const = 0;
    // Song seconds.
    virtual f32 GetEndTime(u32 slot) const = 0;
    virtual f32 GetEndTolerance(u32 slot) const = 0;
    // -1 while no track is current.
    virtual i32 GetCurrentSlot() const = 0;
    virtual void RequestLoad(const SSetlistLoadRequest& request) = 0;
    // Starts the song of the current slot (the song-begin announcement).
    virtual void StartCurrentSong() = 0;
    // Releases the current slot and makes the next of the four current.
    virtual void ReleaseCurrentAndAdvance() = 0;
    virtual void StopCurrentSong() = 0;
    // Ends the current song only when it has played, and unloads the four
    // tracks: what the set list does when it goes or sets the ring up.
    virtual void EndAndUnload() { StopCurrentSong(); }
    virtual void Update(f32 step) = 0;
    // The track's own values for the published track data (play state,
    // timings, loaded objects); a failed asset reports itself as it is read.
    virtual void FillTrackData(u32 /*slot*/, CGameponentDataTrack& /*data*/) {}
    // The set-list gameponent's track set-up: the ring's four tracks for
    // the set-list kind, with the session's clock and rock-meter data.
    virtual void SetUpTracks(i32 /*kind*/, const CGameponentDateTimeData* /*dateTime*/,
                             const CGameponent_Data* /*rockMeter*/) {}
    virtual void SetTransitionData(const CGameponentDataTransition* /*data*/) {}
    // Stops the four loading threads.
    virtual void Shutdown() {}

    // The ring the session uses; null when none is installed.
    static ISetlistTrackRing* Get();
    static void Install(ISetlistTrackRing* ring);
};

// The ring a set-list gameponent makes when none is installed: the real
// tracks where they are built, else the in-memory slots below.
ISetlistTrackRing* CreateDefaultSetlistTrackRing();

// The four load states kept in memory: what a session without real tracks
// runs on. A load request marks its slot requested; Complete() and Fail()
// move it on as a loading thread would.
class CSetlistTrackSlots : public ISetlistTrackRing {
public:
    struct SSlot {
        i32 m_iLoadState = -1;
        char m_szName[32] = {};
        SScheduledTrack m_tRecord;
        bool m_bHasRecord = false;
        i32 m_iMode = kConcertMode;
        // The last request's game-type value, set-list type and first flag.
        i32 m_iGameTypeValue = 0;
        u32 m_uSetlistType = 0;
        bool m_bFirst = false;
        f32 m_fEndTime = 0.0f;
        f32 m_fEndTolerance = 0.0f;
    };

    i32 GetLoadState(u32 slot) const override { return slot < kSlots ? m_aSlots[slot].m_iLoadState : -1; }
    const char* GetTrackName(u32 slot) const override { return slot < kSlots ? m_aSlots[slot].m_szName : ""; }
    const SScheduledTrack* GetScheduledTrack(u32 slot) const override {
        return slot < kSlots && m_aSlots[slot].m_bHasRecord ? &m_aSlots[slot].m_tRecord : nullptr;
    }
    i32 GetTrackMode(u32 slot) const override { return slot < kSlots ? m_aSlots[slot].m_iMode : -1; }
    f32 GetEndTime(u32 slot) const override { return slot < kSlots ? m_aSlots[slot].m_fEndTime : 0.0f; }
    f32 GetEndTolerance(u32 slot) const override { return slot < kSlots ? m_aSlots[slot].m_fEndTolerance : 0.0f; }
    i32 GetCurrentSlot() const override { return m_iCurrent; }
    void RequestLoad(const SSetlistLoadRequest& request) override;
    void StartCurrentSong() override;
    void ReleaseCurrentAndAdvance() override;
    void StopCurrentSong() override { ++m_uStops; }
    void Update(f32) override {}

    // A requested slot becomes loaded and active (3) or waits for its start
    // point (2).
    void Complete(u32 slot, i32 state = 3, f32 endTime = 0.0f);
    void Set(u32 slot, i32 state) {
        if (slot < kSlots) m_aSlots[slot].m_iLoadState = state;
    }
    SSlot& Slot(u32 slot) { return m_aSlots[slot % kSlots]; }
    u32 GetLoadRequests() const { return m_uLoadRequests; }
    u32 GetSongStarts() const { return m_uSongStarts; }
    u32 GetStops() const { return m_uStops; }

private:
    SSlot m_aSlots[kSlots];
    i32 m_iCurrent = -1;
    u32 m_uLoadRequests = 0;
    u32 m_uSongStarts = 0;
    u32 m_uStops = 0;
};

// What the channel kinds ask of the channel session and its schedule. The
// channel mode installs its own answers; without it no schedule is loaded.
class ISetlistChannelSession {
public:
    virtual ~ISetlistChannelSession() = default;
    // The schedule feature's schedule is loaded (kind 1).
    virtual bool IsScheduleLoaded() { return false; }
    // The schedule selector's schedule is loaded (kind 0).
    virtual bool IsSelectorScheduleLoaded() { return false; }
    // The song state machine is changing channels.
    virtual bool IsChangingChannel() { return IsSongStateCurrent("QBTV_ChangingChannel"); }
    // The session record's set-list type (0 the channel's own schedule).
    virtual u32 GetSessionSetlistType() { return 0; }
    // The set list moved on at this date-time (milliseconds).
    virtual void TakeDateTime(i64) {}
    // The current channel's track list, copied into out (at most capacity
    // entries); -1 without a loaded schedule or a current channel.
    virtual i32 GetChannelTracks(SSetlistEntry* /*out*/, u32 /*capacity*/) { return -1; }
    // The schedule selector's schedule has at least one channel loaded.
    virtual bool HasChannelLoaded() { return false; }
    // The requested channel's item on air at the time (milliseconds), and
    // the item after the time; false when there is none or it cannot be
    // filled.
    virtual bool FindItemAt(i64 /*time*/, SSetlistEntry& /*out*/) { return false; }
    virtual bool FindItemAfter(i64 /*time*/, SSetlistEntry& /*out*/) { return false; }

    // Never null: a session that answers as above when none is installed.
    static ISetlistChannelSession& Get();
    static void Install(ISetlistChannelSession* session);
};

// The song flow that a concert set list asks for the lead-in of each new
// track; the song state machine installs it.
class ISetlistSongFlow {
public:
    virtual ~ISetlistSongFlow() = default;
    // False when the request was not taken.
    virtual bool RequestLeadIn() = 0;

    // Null when none is installed (the song state machine's queue is then
    // asked directly).
    static ISetlistSongFlow* Get();
    static void Install(ISetlistSongFlow* flow);
};
