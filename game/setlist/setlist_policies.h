#pragma once
// How a set list moves through its tracks: the pre-load policy says whether
// the next track may start loading into a ring slot now, the advance policy
// whether the set list moves on to the next track now. The channel pair
// follows the schedule's clock; the concert pair follows the songs.
#include "core/base/types.h"

class CSetlistRecord;
class CGameponentDateTimeData;
class ISetlistTrackRing;

namespace SetlistEvents {
constexpr const char* kCanIncreaseTrack = "EVENT_CAN_INCREASE_TRACK";
constexpr const char* kChannelChangeRequested = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kChannelLoaded = "EVENT_QBTV_LOADED";
constexpr const char* kXmkAllocated = "EVENT_MARKUP_XMK_ALLOCATED";
constexpr const char* kXmkDeallocated = "EVENT_MARKUP_XMK_DEALLOCATED";
constexpr const char* kBlockTrackChanges = "EVENT_SETLIST_BLOCK_TRACK_CHANGES";
constexpr const char* kOnLeadOutFrame = "EVENT_ON_LEADOUT_FRAME";
constexpr const char* kDateTimeResume = "EVENT_GAMEPLAY_DATE_TIME_RESUME_REQUESTED";
constexpr const char* kDateTimePause = "EVENT_GAMEPLAY_DATE_TIME_PAUSE_REQUESTED";
constexpr const char* kErrorOnline = "ERROR_ONLINE";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
}  // namespace SetlistEvents

class ISetlistPreloadPolicy {
public:
    virtual ~ISetlistPreloadPolicy() = default;
    // 1 when the candidate entry may be loaded now into the slot written.
    virtual u32 CanPreload(const CSetlistRecord& setlist, i32 current, i32& candidate, u32& slot) = 0;
};

class ISetlistAdvancePolicy {
public:
    virtual ~ISetlistAdvancePolicy() = default;
    // 1 when the set list advances to the next track now.
    virtual u32 ShouldAdvance(f32 step, const CSetlistRecord& setlist, i32 current) = 0;
};

namespace SetlistPolicy {
// Seconds ahead of its start at which a channel entry may start loading.
constexpr i64 kPreloadLeadMs = 25000;
// One frame at 59.94 frames per second.
constexpr f64 kFrameSeconds = 0.016683333;
// Whether the slot may take entry i (the channel kinds' slot fit).
bool SlotFits(const ISetlistTrackRing& ring, u32 slot, const CSetlistRecord& setlist, i32 i, i64 now);
// Posts the load-failure error for a track in load state 5, 6 or 7.
void PostLoadFailure(const char* description);
const char* FailureDescription(i32 loadState);
bool IsFailed(i32 loadState);
// Whether the game clock has reached the end of the slot's song, where a
// concert set list moves on.
bool SongReachedEnd(const ISetlistTrackRing& ring, u32 slot);
}  // namespace SetlistPolicy

class CChannelPreloadPolicy final : public ISetlistPreloadPolicy {
public:
    CChannelPreloadPolicy(i32 kind, const CGameponentDateTimeData* dateTime) : m_iKind(kind), m_pDateTime(dateTime) {}
    u32 CanPreload(const CSetlistRecord& setlist, i32 current, i32& candidate, u32& slot) override;

private:
    i32 m_iKind;
    const CGameponentDateTimeData* m_pDateTime;
};

class CChannelAdvancePolicy final : public ISetlistAdvancePolicy {
public:
    CChannelAdvancePolicy(i32 kind, const CGameponentDateTimeData* dateTime);
    ~CChannelAdvancePolicy() override;
    u32 ShouldAdvance(f32 step, const CSetlistRecord& setlist, i32 current) override;

    u8 m_bCanIncrease = 1;
    u8 m_bLeadOutPending = 0;
    u8 m_bErrorShown = 0;
    u8 m_bChannelLoaded = 0;
    u8 m_bDateTimePaused = 0;

private:
    void OnCanIncrease(u32, u32, u32, uptr);
    void OnChannelChange(u32, u32, u32, uptr);
    void OnChannelLoaded(u32, u32, u32, uptr);
    void Subscribe(bool on);
    i32 m_iKind;
    const CGameponentDateTimeData* m_pDateTime;
    bool m_bSubscribed = false;
};

// At most two tracks in memory: the number of occupied slots and the chart
// resources in use (six to a song) must both stay below two.
class CConcertPreloadPolicy final : public ISetlistPreloadPolicy {
public:
    CConcertPreloadPolicy();
    ~CConcertPreloadPolicy() override;
    u32 CanPreload(const CSetlistRecord& setlist, i32 current, i32& candidate, u32& slot) override;

    u32 m_uChartResources = 0;

private:
    void OnChartResources(u32, u32 kind, u32, uptr value);
    bool m_bSubscribed = false;
};

class CConcertAdvancePolicy final : public ISetlistAdvancePolicy {
public:
    CConcertAdvancePolicy();
    ~CConcertAdvancePolicy() override;
    u32 ShouldAdvance(f32 step, const CSetlistRecord& setlist, i32 current) override;

    u8 m_bCanIncrease = 0;
    u8 m_bBlocked = 0;

private:
    void OnCanIncrease(u32, u32, u32, uptr);
    void OnBlock(u32, u32 kind, u32, uptr value);
    bool m_bSubscribed = false;
};
