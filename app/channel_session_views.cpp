#include "app/channel_session_views.h"

#include "channel/data/channel.h"
#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "game/setlist/setlist_manager.h"
#include "game/setlist/setlist_record.h"
#include "game/session/song_session_host.h"
#include "game/stage/channel_mode_host.h"
#include "game/setlist/setlist_track_ring.h"

namespace {

// A programme item becomes a set-list entry under its track id text (the
// set list finds streamed tracks by it); an item without one cannot be
// filled.
bool FillEntry(const SScheduledTrack& track, SSetlistEntry& out) {
    if (track.m_szTrackId.IsEmpty()) return false;
    out.m_tTrack = track;
    out.m_szName.Assign(track.m_szTrackId.c_str());
    out.m_uKind = 1;
    return true;
}

// The process's channel session record: the one the composition installed
// as the channel modes' host, else the one created at boot; null without.
CQBTVSessionState* Record() {
    if (auto* installed = dynamic_cast<CQBTVSessionState*>(IChannelModeHost::Installed())) return installed;
    return CQBTVSessionState::Instance();
}

class CSetlistChannelSession final : public ISetlistChannelSession {
public:
    // The set list moved on: the session takes its current and following
    // entries. The time itself is not needed, the entries carry theirs.
    void TakeDateTime(i64) override {
        CQBTVSessionState* record = Record();
        const CSetlistManager* setlist = CSetlistManager::GetCurrent();
        if (!record || !setlist) return;
        // A ring slot after the current one may still hold an item already
        // played: only a following entry counts as next.
        const i32 current = setlist->GetCurrentIndex();
        const SScheduledTrack* next =
            setlist->HasNextTrack(current) ? setlist->GetTrack(setlist->NextIndex(current)) : nullptr;
        record->AdvanceTrack(setlist->GetTrack(current), next);
    }
    bool IsScheduleLoaded() override {
        const CSchedule* schedule = CSchedule::Find();
        return schedule && schedule->IsLoaded();
    }
    // The schedule selector's current schedule is the schedule feature's.
    bool IsSelectorScheduleLoaded() override { return IsScheduleLoaded(); }
    u32 GetSessionSetlistType() override {
        const i32 type = CQBTVSessionState::Get().GetSetlistType();
        return type > 0 ? u32(type) : 0u;
    }
    i32 GetChannelTracks(SSetlistEntry* out, u32 capacity) override {
        CSchedule* schedule = CSchedule::Find();
        if (!schedule || !schedule->IsLoaded()) return -1;
        CQBTVChannel* channel = schedule->GetCurrentChannelObject();
        if (!channel) return -1;
        CScopedLock hold(channel->GetTrackLock());
        const ScheduledTrackArray& tracks = channel->GetTrackArray();
        u32 n = 0;
        for (u32 i = 0; i < tracks.Count() && n < capacity && out; ++i)
            if (FillEntry(tracks[i], out[n])) ++n;
        return i32(n);
    }
    bool HasChannelLoaded() override {
        const CSchedule* schedule = CSchedule::Find();
        return schedule && schedule->GetChannelCount() > 0;
    }
    bool FindItemAt(i64 time, SSetlistEntry& out) override {
        return Find(out, [time](const SScheduledTrack& t) {
            return t.m_tStart.GetMs() <= time && time <= t.m_tEnd.GetMs();
        });
    }
    bool FindItemAfter(i64 time, SSetlistEntry& out) override {
        return Find(out, [time](const SScheduledTrack& t) { return t.m_tStart.GetMs() > time; });
    }

private:
    // The first queued item of the session's requested channel that
    // matches; the queue is in start order.
    template <class Match>
    bool Find(SSetlistEntry& out, Match match) {
        CSchedule* schedule = CSchedule::Find();
        if (!schedule) return false;
        const u32 requested = CQBTVSessionState::Get().GetRequestedChannelId();
        if (requested == QBTVSession::kNoChannel) return false;
        CQBTVChannel* channel = schedule->FindChannel(i32(requested));
        if (!channel) return false;
        CScopedLock hold(channel->GetTrackLock());
        const CChannelTrackStore& store = channel->GetTrackStore();
        for (u32 i = 0; i < store.QueueCount(); ++i)
            if (match(store.Queued(i))) return FillEntry(store.Queued(i), out);
        return false;
    }
};

class CSongChannelSession final : public ISongChannelSession {
public:
    bool HasChannelSession() override { return Record() != nullptr; }
    i32 RequestScheduledChannel() override {
        CQBTVSessionState* record = Record();
        if (!record) return -1;
        const u32 requested = record->GetRequestedChannelId();
        if (requested == QBTVSession::kNoChannel) return -1;
        if (CSchedule* schedule = CSchedule::Find())
            schedule->ChangeChannel(i32(requested), u32(record->GetChangeReason()));
        return i32(requested);
    }
    // The schedule selector's schedule as the channel-change event carries
    // it: the asset list of the schedule's current channel, the one just
    // asked for (the event's readers walk it as an asset list).
    const void* GetScheduleSelectorSchedule() override {
        CSchedule* schedule = CSchedule::Find();
        CQBTVChannel* channel = schedule ? schedule->GetCurrentChannelObject() : nullptr;
        return channel ? &channel->GetAssetRing() : nullptr;
    }
    i32 GetScheduleCurrentChannel() override {
        const CSchedule* schedule = CSchedule::Find();
        return schedule ? schedule->GetCurrentChannelId() : -1;
    }
    // What is on air is the playability of the scheduled track the session
    // took last (0 until one is taken); a session counts only while a
    // channel game mode runs, which is while it holds its publishers.
    i32 GetOnAirState() override {
        const CQBTVSessionState* record = Record();
        if (!record || !record->HasTrackPublishers()) return 0;
        return i32(record->GetCurrentTrack().m_ePlayable);
    }
};

CSetlistChannelSession g_setlist;
CSongChannelSession g_song;
}  // namespace

namespace AppChannelSessionViews {
ISetlistChannelSession& SetlistView() { return g_setlist; }
ISongChannelSession& SongView() { return g_song; }
void Install() {
    ISetlistChannelSession::Install(&g_setlist);
    ISongChannelSession::Install(&g_song);
}
void Uninstall() {
    if (&ISetlistChannelSession::Get() == &g_setlist) ISetlistChannelSession::Install(nullptr);
    if (ISongChannelSession::Get() == &g_song) ISongChannelSession::Install(nullptr);
}
}  // namespace AppChannelSessionViews
