/*
 * Supplies the timeline with the channel id and asset ring it should work on. Both providers add
 * one CGameponentAssetChannelData to their output in Initialise and refresh that same object in
 * every Update. The scheduled provider borrows its ring from the installed IAssetChannelSource,
 * while the tutorial provider owns a ring and fills it from the first usable markup event. On
 * activation the tutorial provider also announces its ring, requests a pause and blocks track
 * changes; the song-begin and movie-loaded events later undo the last two.
 */
#include "game/rules/asset_timeline_providers.h"

#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/util/event_table.h"
#include "platform/display_host.h"

#include <cmath>

namespace {

// Borrowed, not owned: Install replaces the pointer and deletes nothing. It is read anew in every
// scheduled Update, so after an uninstall the next one publishes channel -1 with no ring.
IAssetChannelSource* s_pSource = nullptr;

void ResetPublished(CGameponentAssetChannelData& data) {
    data.m_iChannel = -1;
    data.m_pAssets = nullptr;
    data.SetPublishName("");
}

void Post(const char* name, IObject* payload) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    // A null payload is sent as EventArgNone, which is how the pause and resume requests travel.
    events.Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
}

void PostBlockTrackChanges(bool block) {
    CEventDataBlockTrackChanges blocked;
    blocked.m_bBlock = block;
    Post(CGameponentTutorialAssetTimelineProvider::kBlockTrackChanges, &blocked);
}

// Seconds to a whole count of milliseconds; what no u32 holds (negative,
// not a number, too long) is cut to its nearest end.
u32 DurationMs(f32 seconds) {
    // Computed in f64 so the upper limit can be compared exactly. 2.5 seconds gives 2500, and a
    // fraction of a millisecond is dropped.
    const f64 ms = f64(seconds) * 1000.0;
    // Written as a negated test because a comparison with NaN is false; ms <= 0.0 would let NaN
    // through to the cast.
    if (!(ms > 0.0)) return 0;
    // Has to precede the cast, since converting a floating value beyond the u32 range is
    // undefined.
    if (ms >= 4294967295.0) return 0xFFFFFFFFu;
    return u32(ms);
}

const SEventHandler<CGameponentTutorialAssetTimelineProvider> kTutorialEvents[] = {
    {CGameponentTutorialAssetTimelineProvider::kPostMarkupLoaded,
     &CGameponentTutorialAssetTimelineProvider::OnPostMarkupLoaded},
    {CGameponentTutorialAssetTimelineProvider::kSongBegin, &CGameponentTutorialAssetTimelineProvider::OnSongBegin},
    {CGameponentTutorialAssetTimelineProvider::kMovieLoaded, &CGameponentTutorialAssetTimelineProvider::OnMovieLoaded},
};

}  // namespace

void IAssetChannelSource::Install(IAssetChannelSource* source) { s_pSource = source; }

IAssetChannelSource* IAssetChannelSource::Current() { return s_pSource; }

// ---------------------------------------------------------------------------

CGameponentScheduledAssetTimelineProvider::CGameponentScheduledAssetTimelineProvider() {
    m_AssetChannelData.SetPublishName(CGameponentAssetChannelData::kPublishName);
}

CGameponentScheduledAssetTimelineProvider::~CGameponentScheduledAssetTimelineProvider() {
    ResetPublished(m_AssetChannelData);
}

u32 CGameponentScheduledAssetTimelineProvider::Initialise(IAllocPool* pool) {
    const u32 result = CGameModeGameponentBase::Initialise(pool);
    if (result != 0) return result;
    m_AssetChannelData.SetPublishName(CGameponentAssetChannelData::kPublishName);
    return m_pOutput->Add(&m_AssetChannelData);
}

// An on-demand set list prefers the premium show, even without a schedule, and falls back on the
// current channel when there is none. With nothing to offer, the result keeps its defaults of -1
// and null.
IAssetChannelSource::SChannel CGameponentScheduledAssetTimelineProvider::ChooseChannel(IAssetChannelSource* source) {
    IAssetChannelSource::SChannel chosen;
    if (!source) return chosen;
    IAssetChannelSource::SChannel current;
    const bool hasSchedule = source->GetCurrentChannel(current);
    if (source->GetSetlistType() >= 1) {
        IAssetChannelSource::SChannel premium;
        if (source->GetPremiumShowChannel(premium)) return premium;
    }
    // What current holds is used only if the source reported success.
    if (hasSchedule) chosen = current;
    return chosen;
}

u32 CGameponentScheduledAssetTimelineProvider::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    const IAssetChannelSource::SChannel chosen = ChooseChannel(IAssetChannelSource::Current());
    // Either difference counts, so a new ring under an unchanged channel id is published too.
    if (chosen.m_iChannel != m_AssetChannelData.m_iChannel || chosen.m_pAssets != m_AssetChannelData.m_pAssets) {
        m_AssetChannelData.m_iChannel = chosen.m_iChannel;
        m_AssetChannelData.m_pAssets = chosen.m_pAssets;
    }
    return result;
}

// ---------------------------------------------------------------------------

CGameponentTutorialAssetTimelineProvider::CGameponentTutorialAssetTimelineProvider() {
    CGameponentAssetTimeline::InitSlots(m_Assets);
    m_AssetChannelData.SetPublishName(CGameponentAssetChannelData::kPublishName);
}

CGameponentTutorialAssetTimelineProvider::~CGameponentTutorialAssetTimelineProvider() {
    EventTable::Subscribe(this, kTutorialEvents, false, m_bSubscribed);
    // The published pointer to m_Assets is dropped before the slots it leads to are emptied.
    ResetPublished(m_AssetChannelData);
    m_DateTimeInput.Reset();
    // Covers the whole slot array, not just the m_uCount records in use, so content handles left
    // in other slots are released as well.
    for (CScheduledContentRecord& r : m_Assets.m_aSlots) {
        r.Clear();
        r.m_hContent.Release();
    }
    m_Assets.m_uCount = 0;
    m_Assets.m_uStart = 0;
}

u32 CGameponentTutorialAssetTimelineProvider::Initialise(IAllocPool* pool) {
    const u32 result = CGameModeGameponentBase::Initialise(pool);
    if (result != 0) return result;
    // The clock input is added before the events are subscribed, because building the asset in
    // OnPostMarkupLoaded reads it.
    m_pInput->Add(&m_DateTimeInput);
    m_AssetChannelData.SetPublishName(CGameponentAssetChannelData::kPublishName);
    const u32 added = m_pOutput->Add(&m_AssetChannelData);
    EventTable::Subscribe(this, kTutorialEvents, true, m_bSubscribed);
    return added;
}

u32 CGameponentTutorialAssetTimelineProvider::Shutdown() {
    EventTable::Subscribe(this, kTutorialEvents, false, m_bSubscribed);
    return CGameModeGameponentBase::Shutdown();
}

u32 CGameponentTutorialAssetTimelineProvider::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    // Published even while the ring is still empty; the record appears in it once the markup event
    // has arrived.
    m_AssetChannelData.m_iChannel = 0;
    m_AssetChannelData.m_pAssets = &m_Assets;
    return result;
}

// The event is needed besides the published data, because the timeline ignores its ring until a
// channel-changed event has come. Its id 0 matches the one Update publishes, so the timeline sees
// no channel change afterwards and cancels nothing.
void CGameponentTutorialAssetTimelineProvider::OnActivate() {
    CEventScheduledAssetChannelChanged changed;
    changed.m_iChannel = 0;
    changed.m_pChannelData = &m_Assets;
    Post(AssetTimelineEvents::kChannelChanged, &changed);
    Post(kPauseRequested, nullptr);
    PostBlockTrackChanges(true);
}

void CGameponentTutorialAssetTimelineProvider::OnPostMarkupLoaded(u32, u32 kind, u32, uptr payload) {
    // The flag is set only after a build, so a payload of another type does not use up the single
    // chance. This class does not reset it, and a second activation keeps the first record.
    if (m_bTutorialAssetBuilt) return;
    const auto* markup = PayloadAs<CEventDataPostMarkupLoaded>(kind, payload);
    if (!markup) return;
    // The length of range A becomes the asset's duration: a range from 1.0 to 31.0 gives 30
    // seconds.
    BuildTutorialAsset(markup->m_fRangeAEnd - markup->m_fRangeAStart);
    m_bTutorialAssetBuilt = 1;
}

// Answers the pause requested in OnActivate.
void CGameponentTutorialAssetTimelineProvider::OnSongBegin(u32, u32, u32, uptr) { Post(kResumeRequested, nullptr); }

// Lifts the block on track changes set in OnActivate.
void CGameponentTutorialAssetTimelineProvider::OnMovieLoaded(u32, u32, u32, uptr) { PostBlockTrackChanges(false); }

u32 CGameponentTutorialAssetTimelineProvider::TutorialPlatformItemId() {
    // An external display takes precedence over the device kind. Without the idiom hook the phone
    // item is chosen.
    if (DisplayHost::IsExternalDisplayActive()) return kExternalDisplayItem;
    const auto idiom = Platform::GetShell().getUserInterfaceIdiom;
    return idiom && idiom() == 1 ? kTabletItem : kPhoneItem;
}

void CGameponentTutorialAssetTimelineProvider::BuildTutorialAsset(f32 durationSeconds) {
    // One millisecond ahead of the clock. At 5000 a 30 second asset runs from 5001 to 35001, and
    // by the timeline's strict comparison it counts as started from 5002.
    const i64 start = m_DateTimeInput.m_iCurrent + 1;
    const u32 item = TutorialPlatformItemId();
    CFixedString<32> key;
    ContentKeyName::Make(key, kTutorialContentKind, 0);
    CScheduledContentRecord record;
    const CTimeValue from = CTimeValue::FromMs(start);
    record.Init(CScheduledContentRecord::kInterfaceItemKind, from,
                CTimeValue::Add(from, CTimeValue::FromMs(i64(DurationMs(durationSeconds)))), item, 0, "", 0, 0,
                key.c_str(), 0, 0, nullptr, nullptr, true);
    m_Assets.NextAvailable(m_Assets.m_uStart, record);
}
