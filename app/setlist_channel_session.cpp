/*
 * Answers the set list from the schedule feature and the session record, looking both up on each
 * call and caching nothing. One path copies the current channel's tracks into the caller's array;
 * the other searches the requested channel's queue by time. Both hold the channel's track lock
 * while they read and turn items into entries through FillEntry.
 */
#include "app/setlist_channel_session.h"

#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "game/setlist/setlist_record.h"
#include "game/setlist/setlist_track_ring.h"

namespace {

// A programme item becomes a set-list entry under its track id text (the
// set list finds streamed tracks by it); an item without one cannot be
// filled.
bool FillEntry(const SScheduledTrack& track, SSetlistEntry& out) {
    // Tested before anything is written, so a refused item leaves the entry untouched.
    if (track.m_szTrackId.IsEmpty()) return false;
    out.m_tTrack = track;
    out.m_szName.Assign(track.m_szTrackId.c_str());
    out.m_uKind = 1;
    return true;
}

class CSetlistChannelSession final : public ISetlistChannelSession {
public:
    bool IsScheduleLoaded() override {
        const CSchedule* schedule = CSchedule::Find();
        return schedule && schedule->IsLoaded();
    }
    // The schedule selector's current schedule is the schedule feature's.
    bool IsSelectorScheduleLoaded() override { return IsScheduleLoaded(); }
    u32 GetSessionSetlistType() override {
        const i32 type = CQBTVSessionState::Get().GetSetlistType();
        // Negative types become 0 instead of wrapping to large unsigned values.
        return type > 0 ? u32(type) : 0u;
    }
    i32 GetChannelTracks(SSetlistEntry* out, u32 capacity) override {
        CSchedule* schedule = CSchedule::Find();
        // -1 means no loaded schedule or no current channel; 0 means a channel without a usable
        // track.
        if (!schedule || !schedule->IsLoaded()) return -1;
        CQBTVChannel* channel = schedule->GetCurrentChannelObject();
        if (!channel) return -1;
        CScopedLock hold(channel->GetTrackLock());
        const ScheduledTrackArray& tracks = channel->GetTrackArray();
        u32 n = 0;
        // The count moves on only for a filled entry. If the second of three tracks has no id, the
        // others land in places 0 and 1 and the result is 2.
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
            // Both ends are inclusive. When one item ends at 1000 and the next starts there, time
            // 1000 gives the earlier one, as Find stops at the first match.
            return t.m_tStart.GetMs() <= time && time <= t.m_tEnd.GetMs();
        });
    }
    bool FindItemAfter(i64 time, SSetlistEntry& out) override {
        // Strictly later: an item starting exactly at the time is passed over.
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
        // The first match decides: if it has no track id the answer is false, and later items are
        // not tried.
        for (u32 i = 0; i < store.QueueCount(); ++i)
            if (match(store.Queued(i))) return FillEntry(store.Queued(i), out);
        return false;
    }
};

CSetlistChannelSession g_session;
}  // namespace

namespace AppSetlistChannelSession {
ISetlistChannelSession& View() { return g_session; }
void Install() { ISetlistChannelSession::Install(&g_session); }
void Uninstall() {
    if (&ISetlistChannelSession::Get() == &g_session) ISetlistChannelSession::Install(nullptr);
}
}  // namespace AppSetlistChannelSession
