/*
 * Answers the movie's channel functions from the current schedule and session. Install hands a
 * table of functions to the handler class by name, and each call then brings its parameters and a
 * handler, whose date-time or arena record some of them read. The programme questions share one
 * backward search of the playing channel's entries, which copies the match out under the lock so
 * that the arithmetic can run after it. The track list takes the channel's programme and track
 * locks together and builds its movie objects once both are released.
 */
#include "channel/session/channel_binder_functions.h"

#include "channel/data/channel.h"
#include "channel/data/schedule.h"
#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "ui/flash/channel_binders.h"

#include <cfloat>

using FlashKit::CallParams;
using FlashKit::Value;

namespace {

// Shared by all the entries that match in one call, not counted anew for each.
constexpr u32 kMaxOverlappingTracks = 10;
constexpr const char* kTrackInfoClass = "tdg.commondynamiccontent.databinders.QBTVTrackInfo";

// Null without a schedule as well as without a current channel object, so callers test the one
// pointer for both.
CQBTVChannel* PlayingChannel() {
    CSchedule* schedule = CSchedule::Find();
    return schedule ? schedule->GetCurrentChannelObject() : nullptr;
}

// Both bounds included, compared as unsigned milliseconds.
bool Contains(const SChannelProgramme& entry, i64 time) {
    return u64(entry.m_tStart.GetMs()) <= u64(time) && u64(time) <= u64(entry.m_tEnd.GetMs());
}

// Callers pass differences between two times, not absolute times.
f64 Seconds(i64 ms) { return f64(CTimeValue::FromMs(ms).GetSeconds()); }

// The entry holding the handler's date-time, searched from the last (the
// later of two entries sharing a boundary wins); -1 when none does.
i32 ContainingEntry(CQBTVChannel& channel, i64 time, SChannelProgramme* out) {
    CScopedLock hold(channel.GetProgrammeLock());
    // The test comes before the decrement, so the body sees count - 1 down to 0 and an empty list
    // skips it. With entries 1000-2000 and 2000-3000, time 2000 lies in both and index 1 is
    // returned.
    for (u32 i = channel.GetProgrammeCount(); i-- > 0;) {
        const SChannelProgramme& entry = channel.GetProgramme(i);
        if (!Contains(entry, time)) continue;
        // Copied while the lock is held; a reference into the channel would not be protected after
        // the return.
        if (out) *out = entry;
        return i32(i);
    }
    return -1;
}

i64 DateTimeOf(const CScaleformFunctionHandler& h) {
    const auto* d = dynamic_cast<const CScaleformDateTimeHandler*>(&h);
    // A handler of another kind gives 0, and then only an entry that starts at 0 can match.
    return d ? d->GetRecord().m_iCurrent : 0;
}

void GetChannel(const CallParams& p, const CScaleformFunctionHandler&) {
    CQBTVSessionState* session = CQBTVSessionState::Instance();
    if (p.pResult) p.pResult->SetInt(session ? session->GetCurrentChannelNumber() : -1);
}

void RequestChannelChange(const CallParams& p, const CScaleformFunctionHandler& h) {
    // The three arguments are read without further checks below, so any other count answers
    // undefined and posts nothing.
    if (p.uArgCount != 3) {
        if (p.pResult) p.pResult->SetUndefined();
        return;
    }
    EventManager& events = EventManager::Instance();
    const i32 channel = p.pArgs[0].GetType() == u32(FlashKit::VT_Int) ? p.pArgs[0].GetInt()
                                                                       : i32(p.pArgs[0].GetNumeric());
    CQBTVSessionState* session = CQBTVSessionState::Instance();
    // The third argument picks the route. True stores the channel in the session and asks for the
    // set list to be left; false asks for the channel change directly. The channel is stored
    // before the post, so a handler that runs inside it already finds the number.
    if (p.pArgs[2].GetBool()) {
        if (session) session->SetRequestedChannelId(u32(channel));
        if (events.IsInitialised()) events.Post(CEventName("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"), EventArgNone);
    } else {
        CEventDataChannelChange change;
        change.m_iChannel = channel;
        // With any other handler kind m_bFlagA keeps the default of the payload.
        if (const auto* arena = dynamic_cast<const CScaleformChannelChangeHandler*>(&h))
            change.m_bFlagA = arena->GetRecord().GetFigures().m_uByte != 0;
        change.m_bFlagB = false;
        if (events.IsInitialised()) events.Post(CEventName("EVENT_QBTV_CHANNEL_CHANGE"), SEventArg::Payload(&change));
    }
    // The second argument also closes the guide, on either route and after the event has been
    // posted.
    if (p.pArgs[1].GetBool() && session) {
        CQBTVGuideState& guide = session->GetGuide();
        if (!guide.IsIdle(false)) guide.LeaveGuide(false);
    }
}

void GetTrackOnChannel(const CallParams& p, const CScaleformFunctionHandler& h) {
    i32 index = -1;
    if (CQBTVChannel* channel = PlayingChannel()) index = ContainingEntry(*channel, DateTimeOf(h), nullptr);
    if (p.pResult) p.pResult->SetInt(index);
}

void GetSecondsFromStart(const CallParams& p, const CScaleformFunctionHandler& h) {
    // Stands for "no entry", because 0 is a real answer for an entry that has just begun. An entry
    // starting at 60000 gives 30 seconds at 90000.
    f64 seconds = -f64(FLT_MAX);
    SChannelProgramme entry;
    const i64 now = DateTimeOf(h);
    if (CQBTVChannel* channel = PlayingChannel(); channel && ContainingEntry(*channel, now, &entry) >= 0)
        seconds = Seconds(now - entry.m_tStart.GetMs());
    if (p.pResult) p.pResult->SetNumber(seconds);
}

void GetContentDuration(const CallParams& p, const CScaleformFunctionHandler& h) {
    f64 seconds = 0.0;
    SChannelProgramme entry;
    if (CQBTVChannel* channel = PlayingChannel()) {
        // A premium-show channel answers a fixed 120 seconds without a look at its entries; on
        // other channels it is the length of the entry, or 0 when none holds the time.
        if (channel->GetChannelKind() == CQBTVChannel::KIND_PREMIUM_SHOW)
            seconds = 120.0;
        else if (ContainingEntry(*channel, DateTimeOf(h), &entry) >= 0)
            seconds = Seconds(entry.m_tEnd.GetMs() - entry.m_tStart.GetMs());
    }
    if (p.pResult) p.pResult->SetNumber(seconds);
}

void GetTimeRemaining(const CallParams& p, const CScaleformFunctionHandler& h) {
    f64 seconds = 0.0;
    SChannelProgramme entry;
    const i64 now = DateTimeOf(h);
    // An entry ending at 240000 leaves 150 seconds at 90000. Exactly at its end the answer is 0,
    // the same as with no entry.
    if (CQBTVChannel* channel = PlayingChannel(); channel && ContainingEntry(*channel, now, &entry) >= 0)
        seconds = Seconds(entry.m_tEnd.GetMs() - now);
    if (p.pResult) p.pResult->SetNumber(seconds);
}

void GetTracksOverlappingCurrentContent(const CallParams& p, const CScaleformFunctionHandler&) {
    if (!p.pResult || !p.pMovie) return;
    u32 movieId = 0;
    if (!CScaleformManager::FindMovieId(p.pMovie, &movieId)) return;
    std::vector<SScheduledTrack> tracks;
    i64 reference = 0;
    // Without a playing channel the answer is an empty list.
    if (CQBTVChannel* channel = PlayingChannel(); channel && channel->GetClock()) {
        // The channel's own clock decides here, not the handler's date-time that the other
        // programme functions use.
        const i64 now = channel->GetClock()->GetTime().GetMs();
        // The programme lock is taken before the track lock; code that needs both must keep this
        // order to avoid a deadlock.
        CScopedLock programmes(channel->GetProgrammeLock());
        // The channel's track records in the order they were received.
        const CChannelTrackStore& list = channel->GetTrackStore();
        CScopedLock hold(channel->GetTrackLock());
        for (u32 e = 0; e < channel->GetProgrammeCount(); ++e) {
            const SChannelProgramme& entry = channel->GetProgramme(e);
            if (!Contains(entry, now)) continue;
            // Each matching entry overwrites this, so at a shared boundary the later entry's start
            // is the zero point of the times below.
            reference = entry.m_tStart.GetMs();
            // Runs from the last received record to the first, so when more than ten fit the
            // latest received are kept.
            for (u32 t = list.RecentCount(); t-- > 0 && tracks.size() < kMaxOverlappingTracks;) {
                const SScheduledTrack& track = list.Recent(t);
                // The track must lie wholly inside the entry: for an entry 0-180000, a track
                // 170000-190000 is left out.
                if (u64(track.m_tStart.GetMs()) >= u64(entry.m_tStart.GetMs()) &&
                    u64(track.m_tEnd.GetMs()) <= u64(entry.m_tEnd.GetMs()))
                    tracks.push_back(track);
            }
        }
    }
    if (!CScaleformManager::CreateArray(&movieId, p.pResult)) return;
    for (const SScheduledTrack& track : tracks) {
        Value info;
        if (!CScaleformManager::CreateObject(&movieId, &info, kTrackInfoClass)) {
            // An empty value takes the place of an object that could not be made, so the later
            // tracks keep their positions.
            p.pResult->PushBack(Value());
            continue;
        }
        info.SetMember("title", Value(track.m_szTitle.c_str()));
        info.SetMember("artist", Value(track.m_szArtist.c_str()));
        // The duration goes out in milliseconds, while the two times below are seconds from the
        // reference: a track starting 30000 ms after it gives 30.
        info.SetMember("duration", Value::Int(i32(track.m_tPlayLength.GetMs())));
        info.SetMember("startTime", Value(Seconds(track.m_tStart.GetMs() - reference)));
        info.SetMember("endTime", Value(Seconds(track.m_tEnd.GetMs() - reference)));
        p.pResult->PushBack(info);
    }
}

struct SRow {
    const char* name;
    void (*fn)(const CallParams&, const CScaleformFunctionHandler&);
};
// Install and Remove both walk this table, so a function added here is also taken away again.
const SRow kRows[] = {
    {"ExtGetChannel", &GetChannel},
    {"ExtRequestChannelChange", &RequestChannelChange},
    {"ExtGetTrackOnChannel", &GetTrackOnChannel},
    {"ExtGetSecondsFromStartOfCurrentContent", &GetSecondsFromStart},
    {"ExtGetContentDuration", &GetContentDuration},
    {"ExtGetTimeRemaining", &GetTimeRemaining},
    {"ExtGetTracksOverlappingCurrentContent", &GetTracksOverlappingCurrentContent},
};

}  // namespace

void ChannelBinderFunctions::Install() {
    for (const SRow& r : kRows) CScaleformFunctionHandler::SetBehaviour(r.name, r.fn);
}

void ChannelBinderFunctions::Remove() {
    for (const SRow& r : kRows) CScaleformFunctionHandler::SetBehaviour(r.name, nullptr);
}
