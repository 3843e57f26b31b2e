/*
 * Answers asset queries from the session's current schedule, through one static source that
 * Install makes the current one. The session and schedule are looked up on each call and nothing
 * is cached, so a replaced schedule takes effect at once.
 */
#include "channel/data/asset_channel_source.h"

#include "channel/data/schedule.h"
#include "channel/session/session_state.h"

namespace {
CScheduleAssetChannelSource s_source;
}  // namespace

CScheduleAssetChannelSource::~CScheduleAssetChannelSource() {
    // Clears the slot only if it still holds this object, so a source installed later is left in
    // place.
    if (IAssetChannelSource::Current() == this) IAssetChannelSource::Install(nullptr);
}

i32 CScheduleAssetChannelSource::GetSetlistType() { return CQBTVSessionState::Get().GetSetlistType(); }

bool CScheduleAssetChannelSource::GetCurrentChannel(SChannel& out) {
    CSchedule* schedule = CQBTVSessionState::Get().GetSchedule();
    if (!schedule) return false;
    out.m_iChannel = schedule->GetCurrentChannelId();
    CQBTVChannel* channel = schedule->GetCurrentChannelObject();
    // A schedule without a channel object still counts as an answer: the id is filled in, the
    // assets are null and the result is true. Callers must test the pointer.
    out.m_pAssets = channel ? &channel->GetAssetRing() : nullptr;
    return true;
}

bool CScheduleAssetChannelSource::GetPremiumShowChannel(SChannel& out) {
    CSchedule* schedule = CQBTVSessionState::Get().GetSchedule();
    CQBTVPremiumShowChannel* premium = schedule ? schedule->GetPremiumShowChannel() : nullptr;
    // No schedule and no premium channel both end here, with out untouched.
    if (!premium) return false;
    out.m_iChannel = i32(premium->GetChannelId());
    out.m_pAssets = &premium->GetAssetRing();
    return true;
}

void CScheduleAssetChannelSource::Install() { IAssetChannelSource::Install(&s_source); }

void CScheduleAssetChannelSource::Remove() {
    if (IAssetChannelSource::Current() == &s_source) IAssetChannelSource::Install(nullptr);
}
