#include "core/event/event_manager.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/channel_gameponents.h"
#include "game/util/event_table.h"

namespace {
const SEventHandler<CGameponentCreditsAssetTimelineProvider> kCreditsEvents[] = {
    {CGameponentCreditsAssetTimelineProvider::kPlayRequested, &CGameponentCreditsAssetTimelineProvider::OnPlayCredits},
    {CGameponentCreditsAssetTimelineProvider::kStopRequested, &CGameponentCreditsAssetTimelineProvider::OnStopCredits},
};
}  // namespace

CGameponentCreditsAssetTimelineProvider::CGameponentCreditsAssetTimelineProvider(i32 channel) : m_iChannel(channel) {
    m_output.SetPublishName(CGameponentAssetChannelData::kPublishName);
}

CGameponentCreditsAssetTimelineProvider::~CGameponentCreditsAssetTimelineProvider() {
    EventTable::Subscribe(this, kCreditsEvents, false, m_bSubscribed);
    for (CScheduledContentRecord& slot : m_assets.m_aSlots) slot.Clear();
    m_assets.m_uCount = 0;
    m_assets.m_uStart = 0;
}

u32 CGameponentCreditsAssetTimelineProvider::Initialise(IAllocPool* heap) {
    const u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result != 0) return result;
    m_pInput->Add(&m_dateTime);
    m_pOutput->Add(&m_output);
    EventTable::Subscribe(this, kCreditsEvents, true, m_bSubscribed);
    return result;
}

u32 CGameponentCreditsAssetTimelineProvider::Shutdown() {
    EventTable::Subscribe(this, kCreditsEvents, false, m_bSubscribed);
    return CGameModeGameponentBase::Shutdown();
}

u32 CGameponentCreditsAssetTimelineProvider::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    m_output.m_iChannel = 0;
    m_output.m_pAssets = &m_assets;
    return result;
}

void CGameponentCreditsAssetTimelineProvider::AnnounceChannelChanged() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CEventScheduledAssetChannelChanged changed;
    changed.m_iChannel = 0;
    changed.m_pChannelData = &m_assets;
    events.Post(CEventName(kChannelChanged), SEventArg::Payload(&changed));
}

void CGameponentCreditsAssetTimelineProvider::OnPlayCredits(u32, u32 kind, u32, uptr payload) {
    const auto* request = PayloadAs<CEventDataPlayCreditsRequested>(kind, payload);
    if (!request) return;
    const i64 start = m_dateTime.m_iCurrent;
    const i64 end = start + i64(request->m_uDurationMs);
    // The timeline never visits an entry without an asset, so nothing else
    // frees the slot of one whose time is over: without this, entries that
    // ran to their end would fill the ring over many plays.
    for (CScheduledContentRecord& slot : m_assets.m_aSlots)
        if (slot.m_bAvailable && slot.m_tEnd.GetMs() < start) slot.m_bAvailable = 0;
    CScheduledContentRecord entry;
    entry.Clear();
    entry.m_uKind = 1;
    entry.m_tStart = CTimeValue::FromMs(start);
    entry.m_tEnd = CTimeValue::FromMs(end);
    entry.m_iChannel = m_iChannel;
    entry.m_szTitle.Assign("");
    ContentKeyName::Make(entry.m_szKeyName, kCreditsContentKind, 0);
    entry.m_bFinal = 1;
    // The entry has no asset of its own to load, so it holds its slot by
    // its flag while it runs; otherwise the next request or the stop would
    // not see it.
    entry.m_bAvailable = 1;
    m_assets.NextAvailable(m_assets.m_uStart, entry);
}

void CGameponentCreditsAssetTimelineProvider::OnStopCredits(u32, u32, u32, uptr) {
    const u32 n = m_assets.m_uCount < CScheduleRing::kSlots ? m_assets.m_uCount : CScheduleRing::kSlots;
    for (u32 step = 0; step < n; ++step) {
        CScheduledContentRecord& slot = m_assets.m_aSlots[(m_assets.m_uStart + step) % n];
        if (!slot.m_bAvailable) continue;
        // Ended now: the entry stays for what reads it, its slot is free.
        slot.m_tEnd = CTimeValue();
        slot.m_bAvailable = 0;
    }
}
