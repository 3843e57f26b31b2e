/*
 * Answers per-frame style queries about the track manager's current track by gathering chart
 * statistics, the listing record, asset status and game time into small result structures. Each
 * query looks the current track up afresh and fails when there is none. Data made by the loading
 * thread is read only after the load state is ready, while asset status can be reported earlier.
 * Several results point into members of the source object, so a later query overwrites what an
 * earlier one handed out. Installing registers one object behind three interfaces and a totem
 * hook, and uninstalling withdraws only the registrations it still holds.
 */
#include "game/track/track_score_sources.h"

#include "game/config/track_listing.h"
#include "game/session/game_time.h"
#include "game/session/song_data.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "game/track/track_events.h"

#include <atomic>
#include <cfloat>

namespace TrackScoreFigures {

// The difficulty sits in bits 11 to 13 of the flags: 0x1000 >> 11 is 2, so that event belongs to
// difficulty 2. The range is half-open: a section from 10 to 14 matches time 10 but not 14. The
// first match wins, and sectionEnd is left untouched when nothing matches.
bool FindVantaSection(const CTrackEventQueues& queues, f32 time, i32 difficulty, f32& sectionEnd) {
    for (const STrackEvent& e : queues.Queue(kVantaSectionQueue)) {
        if (i32((e.flags >> 11) & 7) != difficulty) continue;
        if (e.time <= time && time < e.end) {
            sectionEnd = e.end;
            return true;
        }
    }
    return false;
}

void Fill(STrackScoreFigures& out, const CTrack& track, const STrackRecord* record, bool ready) {
    // The chord statistics are filled on the game thread when the markup
    // loads; the points stay 0 until the chord points are installed.
    const STrackChordStatistics& s = track.GetChordStatistics();
    out.hasStatistics = s.m_uChordCountCount == STrackChordStatistics::kDifficulties;
    // The output is reused between calls, so a difficulty beyond a filled count is written as 0
    // rather than skipped, which would leave an old figure standing.
    for (u32 d = 0; d < STrackScoreFigures::D; ++d) {
        out.maxScore[d] = d < s.m_uMaxScoreCount ? i32(s.m_auMaxScore[d]) : 0;
        out.noteCount[d] = d < s.m_uChordCountCount ? s.m_auChordCount[d] : 0;
    }
    // The gem range is made by the loading thread: read once the load is done.
    const SGemRangeInfo* range = ready ? track.GetGemRange() : nullptr;
    // A firstGem still at FLT_MAX counts as no gem and is reported as 0, the same as a range that
    // is not ready.
    out.firstGemTime = range && range->firstGem != FLT_MAX ? range->firstGem : 0.0f;
    out.hasRecord = record != nullptr;
    out.trackingEnabled = record != nullptr;
    for (u32 k = 0; k < STrackScoreFigures::D; ++k) out.starThreshold[k] = record ? record->starOverride[k] : -1;
    // A concert's set list lets the difficulty change mid-song.
    out.setlistFlag = track.GetMode() == kTrackModeConcert;
}

}  // namespace TrackScoreFigures

namespace {

// The listing held by the track's loader takes precedence; the lookup by name is the fallback.
// Null when neither has a record, so callers must check.
const STrackRecord* ListingOf(const CTrack& track) {
    if (const STrackRecord* r = track.GetLoaderListing()) return r;
    CTrackListing* listing = TrackListing::Get();
    return listing ? listing->FindTrack(track.GetName()) : nullptr;
}

bool IsReady(const CTrack& track) { return track.GetLoadState() == kLoadReady; }

}  // namespace

// Entries are keyed by track name, not by track object, so a song played again gets its earlier
// entry back, accumulated state included.
CTrackScoreSources::SEntry* CTrackScoreSources::Current(CTrack*& track) {
    CTrackManager* ring = CTrackManager::Get();
    track = ring ? ring->GetCurrentTrack() : nullptr;
    if (!track) return nullptr;
    return &m_entries[track->GetName()];
}

STrackScoreFigures* CTrackScoreSources::GetTrackFigures() {
    CTrack* track = nullptr;
    SEntry* e = Current(track);
    if (!e) return nullptr;
    TrackScoreFigures::Fill(e->figures, *track, ListingOf(*track), IsReady(*track));
    return &e->figures;
}

bool CTrackScoreSources::GetCurrentEntry(SCrowdTrackEntry& out) {
    CTrack* track = nullptr;
    SEntry* e = Current(track);
    if (!e) return false;
    const STrackAssetRecord video = track->PeekRecord(kAssetVideo);
    // The result carries a bare character pointer, so the path is kept in a member that outlives
    // the local record. It holds until the next call.
    m_crowdPath = video.path;
    out.assetState = video.status == kAssetLoaded ? 0 : video.status;
    out.assetName = m_crowdPath.c_str();
    // A new song, or the same one started again, counts its positive time
    // from nothing.
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    const f32 now = clock ? clock->GetTime() : 0.0f;
    // The object, the name and the clock are all compared, since a restart can keep the first two.
    // With a last time of 95 and a time now of 2, the clock has run backwards and the total
    // restarts.
    if (track != m_pLastTrack || !(m_lastName == track->GetName()) || now < m_fLastTime) e->transition.positiveTime = 0.0f;
    m_pLastTrack = track;
    m_lastName.Assign(track->GetName());
    m_fLastTime = now;
    const CTrackVideo* player = track->GetVideo();
    e->transition.state = player && player->GetTransitionState() == 1 ? 1u : 0u;
    out.transition = player ? &e->transition : nullptr;
    return true;
}

bool CTrackScoreSources::GetCurrentAsset(STouchTrackAsset& out) {
    CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    if (!track) return false;
    const STrackAssetRecord markup = track->PeekRecord(kAssetMarkup);
    m_markupPath = markup.path;
    out = STouchTrackAsset();
    out.loadState = markup.status == kAssetLoaded ? 0 : markup.status;
    out.description = m_markupPath.c_str();
    // A chart that is not loaded still counts as an answer: the caller gets the status and path,
    // with the boundaries and scores left at their defaults.
    if (out.loadState != 0) return true;
    // The star boundaries are the listing record's; the score table is the
    // chart's points per difficulty, an entry only where they are not 0.
    if (const STrackRecord* record = ListingOf(*track)) {
        out.hasStarBoundaries = true;
        for (u32 k = 0; k < 5; ++k) out.starBoundary[k] = record->starOverride[k];
    }
    const STrackChordStatistics& s = track->GetChordStatistics();
    // The table is all or nothing: unless every difficulty has been counted, the loop below does
    // not run.
    out.hasScoreTable = s.m_uMaxScoreCount == STrackChordStatistics::kDifficulties;
    for (u32 d = 0; d < 5 && out.hasScoreTable; ++d) {
        out.maxScore[d] = i32(s.m_auMaxScore[d]);
        out.hasScoreFor[d] = s.m_auMaxScore[d] != 0;
    }
    return true;
}

bool CTrackScoreSources::FindSection(f32 time, i32 difficulty, f32& sectionEnd) {
    CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    // The queues are the loading thread's until the load is done.
    if (!track || !IsReady(*track)) return false;
    return TrackScoreFigures::FindVantaSection(track->GetQueues(), time, difficulty, sectionEnd);
}

// True means only that a track exists. Until its load is ready the record is null, so callers must
// check it as well.
bool CTrackScoreSources::GetCurrentTotemEntry(SPlayerTrackEntry& out) {
    CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    if (!track) return false;
    out.state = track->GetLoadState();
    out.record = nullptr;
    // The statistics are complete once the load is done.
    if (out.state != kLoadReady) return true;
    const STrackChordStatistics& s = track->GetChordStatistics();
    // Starting from a fresh configuration keeps parts of a previous song from surviving beyond the
    // new part count.
    m_totemRecord = CTrackConfig();
    m_totemRecord.partCount = s.m_uMaxScoreCount < 5 ? s.m_uMaxScoreCount : 5;
    for (u32 d = 0; d < m_totemRecord.partCount; ++d) m_totemRecord.parts[d] = s.m_auMaxScore[d];
    out.record = &m_totemRecord;
    return true;
}

namespace {
// The hook is a plain function without an object argument, so it finds its source through this
// pointer.
std::atomic<CTrackScoreSources*> g_totemSource{nullptr};
bool TotemEntryOfTheRing(const CGameponentDataTrack&, SPlayerTrackEntry& out) {
    CTrackScoreSources* s = g_totemSource.load(std::memory_order_acquire);
    return s && s->GetCurrentTotemEntry(out);
}
}  // namespace

void CTrackScoreSources::Install(bool on) {
    if (on) {
        // The source is published before the hook is set, so a call arriving through the new hook
        // already finds it.
        g_totemSource.store(this, std::memory_order_release);
        LocalTotemHooks::SetCurrentEntryQuery(&TotemEntryOfTheRing);
    } else {
        CTrackScoreSources* self = this;
        // The exchange succeeds only while this object is still the registered source, so a later
        // installer's hook stays. A failed exchange overwrites its expected value, hence the local
        // copy of this.
        if (g_totemSource.compare_exchange_strong(self, nullptr)) LocalTotemHooks::SetCurrentEntryQuery(nullptr);
    }
    if (on) {
        ITrackScoreSource::Install(this);
        ITouchTrackSource::Install(this);
        IVantaSectionQuery::Install(this);
        return;
    }
    // Each interface is checked separately, because another object may have replaced this one in
    // some of them.
    if (ITrackScoreSource::Get() == this) ITrackScoreSource::Install(nullptr);
    if (ITouchTrackSource::Get() == this) ITouchTrackSource::Install(nullptr);
    if (IVantaSectionQuery::Get() == this) IVantaSectionQuery::Install(nullptr);
}

namespace TrackScoreSources {
CTrackScoreSources& Instance() {
    // Constructed on the first call and kept until program exit, so pointers into its members do
    // not outlast it during play.
    static CTrackScoreSources sources;
    return sources;
}

void Install(bool on) { Instance().Install(on); }
}  // namespace TrackScoreSources
