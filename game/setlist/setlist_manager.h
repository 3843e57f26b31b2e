#pragma once
// The set-list manager of a song session: it holds the set list, knows the
// current track, asks its policies when to pre-load and when to move on,
// and ends the list once it is used up. Two states run it: idle until a
// set list may play, playing while it does.
#include "core/string/string.h"
#include "game/setlist/setlist_policies.h"
#include "game/setlist/setlist_record.h"

class CGameponentDateTimeData;
class CSetlistManager;

namespace SetlistEvents {
constexpr const char* kAssigned = "EVENT_SETLIST_ASSIGNED";
constexpr const char* kTrackAdded = "EVENT_SETLIST_TRACK_ADDED";
constexpr const char* kIncreasedTrack = "EVENT_SETLIST_INCREASED_TRACK";
constexpr const char* kExhausted = "EVENT_SETLIST_EXHAUSTED";
constexpr const char* kDestroyed = "EVENT_SETLIST_DESTROYED";
constexpr const char* kStarted = "EVENT_SETLIST_STARTED";
constexpr const char* kFinished = "EVENT_SETLIST_FINISHED";
constexpr const char* kVideoTransitionCommanded = "EVENT_VIDEO_TRANSITION_COMMANDED";
constexpr const char* kIdleState = "ESetlistManagerState_Idle";
constexpr const char* kPlayingState = "ESetlistManagerState_Playing";
}  // namespace SetlistEvents

// Whether the last song of an exhausted set list is over.
class ISetlistEndPolicy {
public:
    virtual ~ISetlistEndPolicy() = default;
    // slot: the ring slot of the current track.
    virtual u32 IsSetlistFinished(u32 slot) = 0;
};

// Both end policies may finish only between the song flow's permission to
// move on (EVENT_CAN_INCREASE_TRACK) and the next song's begin.
class CSetlistEndPolicyBase : public ISetlistEndPolicy {
public:
    CSetlistEndPolicyBase();
    ~CSetlistEndPolicyBase() override;
    u8 m_bCanFinish = 1;

private:
    void OnSongBegin(u32, u32, u32, uptr) { m_bCanFinish = 0; }
    void OnCanIncrease(u32, u32, u32, uptr) { m_bCanFinish = 1; }
    bool m_bSubscribed = false;
};

class CConcertSetlistEndPolicy final : public CSetlistEndPolicyBase {
public:
    u32 IsSetlistFinished(u32 slot) override;
};

class CChannelSetlistEndPolicy final : public CSetlistEndPolicyBase {
public:
    explicit CChannelSetlistEndPolicy(const CGameponentDateTimeData* dateTime) : m_pDateTime(dateTime) {}
    u32 IsSetlistFinished(u32 slot) override;

private:
    const CGameponentDateTimeData* m_pDateTime;
};

class CSetlistManagerState {
public:
    explicit CSetlistManagerState(CSetlistManager* manager) : m_pManager(manager) {}
    virtual ~CSetlistManagerState() = default;
    virtual void Update(f32 step) = 0;
    virtual void Enter() {}
    virtual void Exit() {}

protected:
    CSetlistManager* m_pManager;
};

class CSetlistManagerState_Idle final : public CSetlistManagerState {
public:
    using CSetlistManagerState::CSetlistManagerState;
    void Update(f32 step) override;
};

class CSetlistManagerState_Playing final : public CSetlistManagerState {
public:
    using CSetlistManagerState::CSetlistManagerState;
    void Update(f32 step) override;
    void Enter() override;
    void Exit() override;
};

class CSetlistManager {
public:
    static constexpr u32 kMaxPendingRequests = 2;

    // kind: 0 the channel's own schedule, 1 an unscheduled online set list,
    // 2 a concert set list.
    CSetlistManager(i32 kind, const CGameponentDateTimeData* dateTime);
    ~CSetlistManager();
    CSetlistManager(const CSetlistManager&) = delete;
    CSetlistManager& operator=(const CSetlistManager&) = delete;

    // Names the set list and sets its shape; posts EVENT_SETLIST_ASSIGNED.
    void Assign(const char* name, u32 type, u32 capacity, bool looping);
    // Appends entries; EVENT_SETLIST_TRACK_ADDED after each one taken.
    void AddTracks(const SSetlistEntry* entries, u32 count);
    // Not started: indices -1, pre-load and exhausted flags clear.
    void ResetIndices();
    // ResetIndices, and back to the idle state at once.
    void Reset();
    // Reset for a change of channel. The channel's own schedule also lets
    // its items go: they are the channel left's, and the populator fetches
    // the new channel's afresh into the places they would hold.
    void ResetForChannelChange();

    // The slot's scheduled-track record; null when the slot holds no track.
    const SScheduledTrack* GetTrack(i32 index) const {
        return m_setlist.HasRecord(index) ? &m_setlist.GetEntry(index)->m_tTrack : nullptr;
    }
    i32 NextIndex(i32 index) const { return m_setlist.NextIndex(index); }
    bool HasNextTrack(i32 index) const { return m_setlist.HasNext(index); }
    void IncreaseTrack();
    // The active state's update, then the queued state changes.
    void Update(f32 step);
    // The playing state's part: advance, pre-load, or end the set list.
    void TryAdvance(f32 step);
    // Back to not started, and a change to idle unless idle already.
    void RequestIdle();
    // The same, with the queued changes carried out at once.
    void RequestIdleNow();
    // Queues a change to the named state; false (dropped) when two changes
    // are already waiting.
    bool RequestState(const char* name);

    // A track of that name becomes current at the next advance.
    void RequestTrack(const char* name) { m_szRequestedTrack.Assign(name); }

    i32 GetKind() const { return m_iKind; }
    i32 GetCurrentIndex() const { return m_iCurrent; }
    i32 GetPreviousIndex() const { return m_iPrevious; }
    bool IsPreloadRequested() const { return m_bPreloadRequested; }
    bool IsFinished() const { return m_bExhausted; }
    bool IsAssigned() const { return m_bAssigned; }
    const CSetlistRecord& GetSetlist() const { return m_setlist; }
    CSetlistRecord& GetSetlist() { return m_setlist; }
    const char* GetStateName() const;
    u32 GetPendingRequests() const { return m_uPending; }
    ISetlistPreloadPolicy* GetPreloadPolicy() const { return m_pPreload; }
    ISetlistAdvancePolicy* GetAdvancePolicy() const { return m_pAdvance; }
    ISetlistEndPolicy* GetEndPolicy() const { return m_pEnd; }
    // Posts a set-list info payload (name, value, type) under the name.
    void PostInfo(const char* eventName) const;

    // The session's current set-list manager (the set-list gameponent's).
    static CSetlistManager* GetCurrent();
    static void SetCurrent(CSetlistManager* manager);

private:
    struct SRequest {
        u32 m_uCommand = 0;
        const char* m_pszTarget = nullptr;
        u32 m_uValue = 0;
        f32 m_fDelay = 0.0f;
    };
    void RunPending();
    void SwitchTo(u32 state);

    CFixedString<64> m_szRequestedTrack;
    i32 m_iCurrent = -1;
    i32 m_iPrevious = -1;
    bool m_bPreloadRequested = false;
    CFixedString<32> m_szPreviousTrack;
    bool m_bExhausted = false;
    bool m_bAssigned = false;
    CSetlistRecord m_setlist;
    i32 m_iKind;
    const CGameponentDateTimeData* m_pDateTime;
    ISetlistPreloadPolicy* m_pPreload = nullptr;
    ISetlistAdvancePolicy* m_pAdvance = nullptr;
    ISetlistEndPolicy* m_pEnd = nullptr;
    CSetlistManagerState* m_apStates[2] = {};
    u32 m_uState = 0;
    SRequest m_aPending[kMaxPendingRequests];
    u32 m_uPending = 0;
    f32 m_fDelay = 0.0f;
};
