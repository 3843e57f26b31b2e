/*
 * Moves the records of the current schedule ring through load, start, stop and unload by comparing
 * their times with the channel clock. The ring arrives through the published channel input and
 * through the channel-changed event, and that event must have come once before Update touches a
 * record. Update turns the clock and the cloud margins into one SFrameContext;
 * UpdateScheduledAsset then weighs a record's load job against its timeline state and takes at
 * most one step. The loader hook gates the whole pass and sees a record before its load is queued.
 * Rings are borrowed: loads in them are cancelled, but no ring is freed.
 */
#include "game/rules/asset_timeline.h"

#include "core/event/event_manager.h"
#include "core/memory/alloc_pool.h"
#include "game/config/config_document.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/rivals_season_ui_resolver.h"
#include "game/session/online_errors.h"
#include "game/util/event_table.h"

#include <new>

using namespace ConfigXml;

namespace {

// The load-job state words, as the asset manager's batches keep them.
enum : i32 {
    // Same values as the asset manager's own, so UpdateScheduledAsset can switch directly on what
    // GetState() returns; a state not listed here lands in its default case.
    kJobNone = CAssetManager::STATE_CREATED,
    kJobLoading = CAssetManager::STATE_SUBMITTED,
    kJobLoaded = CAssetManager::STATE_LOADED,
    kJobCancelRequested = CAssetManager::STATE_CANCEL_REQUESTED,
    kJobCancelled = CAssetManager::STATE_CANCELLED,
    kJobFailed = CAssetManager::STATE_FAILED,
};

// Writes out only after a successful parse, so a missing or malformed element leaves the margin
// held before in force.
void ReadUnsigned(u32& out, const XmlElement* parent, const char* name) {
    if (const XmlElement* e = Child(parent, name)) {
        u32 v = 0;
        if (XmlValue::GetUInt(e, v)) out = v;
    }
}

void ReadSigned(i32& out, const XmlElement* parent, const char* name) {
    if (const XmlElement* e = Child(parent, name)) {
        i32 v = 0;
        if (XmlValue::GetInt(e, v)) out = v;
    }
}

template <class Payload>
void PostRecord(const char* name, const CScheduledContentRecord& asset) {
    EventManager& events = EventManager::Instance();
    // Without a running event manager the announcement is dropped, not kept for later, while the
    // caller's state change stands.
    if (!events.IsInitialised()) return;
    Payload payload;
    payload.m_tRecord.CopyForEvent(asset);
    events.Post(CEventName(name), SEventArg::Payload(&payload));
}

void PostLoadFailureDialog() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CEventDataOnlineError error;
    error.m_iSource = kOnlineErrorScheduledAsset;
    error.m_iCode = 0;
    error.m_iValueC = kOnlineErrorFatal;
    error.m_iValueD = kOnlineErrorQuitToFEM;
    error.m_szOptionKey.Assign(AssetTimelineEvents::kErrorTitle);
    error.m_szDescriptionKey.Assign(AssetTimelineEvents::kErrorMessage);
    events.Post(CEventName(AssetTimelineEvents::kOnlineError), SEventArg::Payload(&error, kEventArgPayload2));
}

// The due asset's precache request replaces the job of its load handle.
void QueueLoad(CScheduledContentRecord& asset) { asset.m_Load.Request(asset.m_szAssetPath); }

void UnloadNormally(CScheduledContentRecord& asset) {
    // The state is set before the post, so the payload is copied from a record already marked
    // unloaded; the track info is cleared only once that copy has been taken.
    asset.m_eTimelineState = kAssetUnloaded;
    PostRecord<CEventScheduledAssetUnloaded>(AssetTimelineEvents::kUnloaded, asset);
    ClearScheduledTrackInfo(asset);
}

// Announced once: a record the timeline has already failed keeps its job,
// and would otherwise report the failure (and raise the dialog) each frame.
void UnloadAfterFailure(CScheduledContentRecord& asset, bool dialog) {
    if (asset.m_eTimelineState == kAssetFailed) return;
    asset.m_eTimelineState = kAssetFailed;
    PostRecord<CEventScheduledAssetUnloaded>(AssetTimelineEvents::kUnloaded, asset);
    if (dialog) PostLoadFailureDialog();
}

// Looks for a local entry matching the record's file name and path. Without an override system or
// a match the record keeps its job and state, and just loses its right to fall back.
void SwitchToLocalCopy(CScheduledContentRecord& asset, const CGameponentAssetTimeline::SFrameContext& frame) {
    const SLocalAssetEntry* entry =
        frame.m_pOverrides ? CScheduledContentOverrideSystem::FindAsset(*frame.m_pOverrides, asset.m_szAssetFileName.c_str(),
                                                                        asset.m_szAssetPath.c_str())
                           : nullptr;
    if (entry) {
        // Applied before the request, so that both the hook and the queued load see the record as
        // the fallback left it.
        ApplyLocalAssetFallback(asset, *entry);
        if (frame.m_pLoader) frame.m_pLoader->Request(asset);
        asset.m_eTimelineState = kAssetLoadRequested;
        QueueLoad(asset);
    }
    // Cleared whether or not a copy was found. This limits the fallback to one try: the next
    // failure goes to UnloadAfterFailure, and a slow load is simply waited for.
    asset.m_bLocalFallbackAllowed = 0;
}

const SEventHandler<CGameponentAssetTimeline> kTimelineEvents[] = {
    {AssetTimelineEvents::kChannelChanged, &CGameponentAssetTimeline::OnScheduledAssetChannelChanged},
};

template <class T>
IScheduledAssetLoader* MakeLoader(IAllocPool* pool) {
    // Where the memory comes from must match ReleaseLoader: no pool means new and delete, a pool
    // means placement new and Free. A failed pool allocation gives null, and Update then returns
    // 1.
    if (!pool) return new T();
    void* at = pool->Alloc(sizeof(T), alignof(T), 0, 0, "CGameponentAssetTimeline");
    return at ? new (at) T() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

void CAssetTimelineChannelInput::Receive(u32, u32 kind, u32, uptr payload) {
    // The data class registers no type of its own: any gameponent data
    // passes the kind check, so the class is asked of the object itself.
    const auto* data = dynamic_cast<const CGameponentAssetChannelData*>(PayloadAs<CGameponent_Data>(kind, payload));
    if (!data || data == this) return;
    // Must run while m_pAssets still points at the old ring. The channel id decides: a provider
    // that publishes the same id every frame does not cancel the loads in progress.
    if (data->m_iChannel != m_iChannel && m_pAssets)
        CGameponentAssetTimeline::CancelScheduledAssetLoads(*const_cast<CScheduleRing*>(m_pAssets));
    m_iChannel = data->m_iChannel;
    m_pAssets = data->m_pAssets;
}

// Forgets the ring without touching it, so the destructor can call this even when the ring's owner
// has already gone.
void CAssetTimelineChannelInput::Empty() {
    m_iChannel = -1;
    m_pAssets = nullptr;
}

// ---------------------------------------------------------------------------

CGameponentAssetTimeline::CGameponentAssetTimeline()
    : m_listener(this, [](void* owner, const XmlElement* e) {
          static_cast<CGameponentAssetTimeline*>(owner)->ApplyCloudSection(e);
      }) {}

CGameponentAssetTimeline::CGameponentAssetTimeline(const SSettings& settings) : CGameponentAssetTimeline() {
    m_uLoaderKind = settings.m_uLoaderKind;
    m_uShowLoadFailureDialog = settings.m_uShowLoadFailureDialog;
    // Update reads this 0 or 1 form; the setting itself is kept as it was given.
    m_bShowLoadFailureDialog = settings.m_uShowLoadFailureDialog != 0 ? 1 : 0;
}

void CGameponentAssetTimeline::ReleaseLoader() {
    if (!m_pLoader) return;
    // m_pLoaderPool tells how the hook was made, so it has to keep its value until the hook is
    // released. Clearing m_pLoader afterwards lets the destructor call this again after Shutdown.
    if (m_pLoaderPool) {
        m_pLoader->~IScheduledAssetLoader();
        m_pLoaderPool->Free(m_pLoader, 0, 0, "CGameponentAssetTimeline");
    } else {
        delete m_pLoader;
    }
    m_pLoader = nullptr;
}

CGameponentAssetTimeline::~CGameponentAssetTimeline() {
    // The listener holds a raw pointer to this object, so it is removed before anything it could
    // reach is torn down.
    m_listener.Remove();
    EventTable::Subscribe(this, kTimelineEvents, false, m_bSubscribed);
    // Destroyed without a shutdown: the hook goes with it all the same.
    ReleaseLoader();
    m_AssetChannelInput.Empty();
    m_DateTimeInput.Reset();
}

u32 CGameponentAssetTimeline::Initialise(IAllocPool* pool) {
    const u32 result = CGameModeGameponentBase::Initialise(pool);
    if (result != 0) return result;
    EventTable::Subscribe(this, kTimelineEvents, true, m_bSubscribed);
    u32 added = m_pInput->Add(&m_DateTimeInput);
    // Tried only when the clock input went in; the first non-zero result is what Initialise
    // returns, though the loader is still created.
    if (added == 0) added = m_pInput->Add(&m_AssetChannelInput);
    // A hook that already exists is kept together with its pool. A kind other than the two below
    // creates none, which leaves Update returning 1.
    if (!m_pLoader) {
        m_pLoaderPool = pool;
        if (m_uLoaderKind == kNullLoader)
            m_pLoader = MakeLoader<CNullScheduledAssetLoader>(pool);
        else if (m_uLoaderKind == kRivalsLoader)
            m_pLoader = MakeLoader<RivalsSeasonUIResolver>(pool);
    }
    return added;
}

u32 CGameponentAssetTimeline::Shutdown() {
    EventTable::Subscribe(this, kTimelineEvents, false, m_bSubscribed);
    // Cancelled while the input still holds the ring; the base shutdown comes last, after this
    // class has let go of its own resources.
    if (CScheduleRing* list = GetAssetList()) CancelScheduledAssetLoads(*list);
    ReleaseLoader();
    m_pLoaderPool = nullptr;
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentAssetTimeline::OnActivate() { m_listener.Add(kCloudKey); }

void CGameponentAssetTimeline::OnDeactivate() { m_listener.Remove(); }

void CGameponentAssetTimeline::ApplyCloudSection(const XmlElement* element) {
    if (!element) return;
    ReadUnsigned(m_CloudSettings.m_uLoadToleranceMs, element, "LoadTimeToleranceMilliseconds");
    ReadUnsigned(m_CloudSettings.m_uLocalFallbackMs, element, "LoadTimeLocalFallbackMilliseconds");
    ReadSigned(m_CloudSettings.m_iOverlapToleranceMs, element, "ScheduledAssetOverlapToleranceMilliseconds");
}

CScheduleRing* CGameponentAssetTimeline::GetAssetList() const {
    return const_cast<CScheduleRing*>(m_AssetChannelInput.m_pAssets);
}

void CGameponentAssetTimeline::OnScheduledAssetChannelChanged(u32, u32 kind, u32, uptr payload) {
    const auto* changed = PayloadAs<CEventScheduledAssetChannelChanged>(kind, payload);
    if (!changed) return;
    // Unlike the published input, the event cancels even when the channel id stays the same.
    if (CScheduleRing* held = GetAssetList()) CancelScheduledAssetLoads(*held);
    m_AssetChannelInput.m_iChannel = changed->m_iChannel;
    m_AssetChannelInput.m_pAssets = static_cast<const CScheduleRing*>(changed->m_pChannelData);
    // Opens the gate in Update. A ring received through the published input alone is not worked on
    // until this has been set.
    m_bHasAssetList = 1;
}

void CGameponentAssetTimeline::InitSlots(CScheduleRing& list) { list.InitSlots(); }

void CGameponentAssetTimeline::CancelScheduledAssetLoads(CScheduleRing& list) { list.CancelScheduledAssetLoads(); }

u32 CGameponentAssetTimeline::Update(f32) {
    if (!m_pLoader) return 1;
    // Runs before the list and ready checks, so a hook that is not ready yet still gets its turn
    // each frame to become so.
    m_pLoader->Update();
    CScheduleRing* list = GetAssetList();
    if (!list) return 0;
    if (m_pLoader->IsReady() != 1) return 0;
    if (!m_bHasAssetList) return 0;

    SFrameContext frame;
    IObject* context = GetModeContext();
    // The type check is what makes the static_cast below valid; with any other context
    // m_pOverrides stays null and no local copy is found.
    if (context && IsKindOf(context->GetTypeInfo(), CScheduledContentOverrideSystem::s_TypeInfo.NameHash()))
        frame.m_pOverrides = static_cast<const CScheduledContentOverrideSystem*>(context);
    const i64 now = m_DateTimeInput.m_iCurrent;
    // Widened to i64 before adding, so large margins cannot wrap. With the defaults of 15000 and
    // 5000, an asset starting at 100000 enters the load window once now passes 80000 and is due
    // for its fallback once now passes 95000.
    frame.m_iLoadHorizon = now + i64(m_CloudSettings.m_uLoadToleranceMs) + i64(m_CloudSettings.m_uLocalFallbackMs);
    frame.m_iFallbackHorizon = now + i64(m_CloudSettings.m_uLocalFallbackMs);
    frame.m_iNow = now;
    frame.m_bShowLoadFailureDialog = m_bShowLoadFailureDialog != 0;
    frame.m_pLoader = m_pLoader;

    list->ForEachInRingOrder([&frame](u32, CScheduledContentRecord& asset) {
        if (!asset.m_szAssetPath.IsEmpty()) UpdateScheduledAsset(asset, frame);
    });
    return 0;
}

// Takes one step per frame, which keeps the events in order. An asset whose load completes after
// its end still reports loaded, then stop, then unloaded over three frames, without a start.
void CGameponentAssetTimeline::UpdateScheduledAsset(CScheduledContentRecord& asset, const SFrameContext& frame) {
    const i64 start = asset.m_tStart.GetMs();
    const i64 end = asset.m_tEnd.GetMs();
    const bool inLoadWindow = start < frame.m_iLoadHorizon;
    const bool fallbackDue = start < frame.m_iFallbackHorizon && asset.m_bLocalFallbackAllowed;
    // The comparisons are strict: an asset starting at 5000 has not started at 5000, but has at
    // 5001.
    const bool started = start < frame.m_iNow;
    const bool ended = end < frame.m_iNow;

    const i32 job = asset.m_Load.m_pLoadJob ? asset.m_Load.m_pLoadJob->GetState() : kJobNone;
    switch (job) {
        case kJobLoading:
            // The end is tested before the fallback, so no local copy is requested for an asset
            // whose time is already over.
            if (ended)
                UnloadNormally(asset);
            else if (fallbackDue)
                SwitchToLocalCopy(asset, frame);
            else
                asset.m_eTimelineState = kAssetLoadRequested;
            return;
        case kJobLoaded:
            // Holds for idle (0) and load requested (1). Loaded is announced on a frame of its
            // own, even when the start has already passed.
            if (asset.m_eTimelineState < kAssetLoaded) {
                asset.m_eTimelineState = kAssetLoaded;
                PostRecord<CEventScheduledAssetLoaded>(AssetTimelineEvents::kLoaded, asset);
            } else if (ended) {
                // The first frame past the end announces the stop; the next finds kAssetStopped,
                // which is above kAssetPlaying, and unloads.
                if (asset.m_eTimelineState <= kAssetPlaying) {
                    asset.m_eTimelineState = kAssetStopped;
                    PostRecord<CEventScheduledAssetStop>(AssetTimelineEvents::kStop, asset);
                } else {
                    UnloadNormally(asset);
                }
            } else if (started) {
                // The start event goes out once: the following frame finds kAssetStarted and moves
                // on to kAssetPlaying without an event.
                if (asset.m_eTimelineState <= kAssetLoaded) {
                    asset.m_eTimelineState = kAssetStarted;
                    PostRecord<CEventScheduledAssetStart>(AssetTimelineEvents::kStart, asset);
                } else {
                    asset.m_eTimelineState = kAssetPlaying;
                }
            }
            return;
        case kJobFailed:
            // With the fallback still allowed a failure stays silent. If no local copy exists, the
            // job remains failed and the next frame, with the flag now cleared, reports it.
            if (asset.m_bLocalFallbackAllowed)
                SwitchToLocalCopy(asset, frame);
            else
                UnloadAfterFailure(asset, frame.m_bShowLoadFailureDialog);
            return;
        case kJobNone:
        // A cancelled job counts as no job, so a ring that becomes current again has its due
        // assets requested afresh below.
        case kJobCancelRequested:
        case kJobCancelled:
            break;
        default:  // finished without a usable result
            UnloadAfterFailure(asset, false);
            return;
    }

    // Reached without a live job: an asset that was never loaded in time is still announced as
    // unloaded.
    if (ended) {
        UnloadNormally(asset);
    } else if (!inLoadWindow) {
        return;
    } else if (asset.m_bLocalOnly) {
        SwitchToLocalCopy(asset, frame);
    } else {
        // The hook takes the record by non-const reference, so it comes before QueueLoad reads the
        // path.
        if (frame.m_pLoader) frame.m_pLoader->Request(asset);
        asset.m_eTimelineState = kAssetLoadRequested;
        QueueLoad(asset);
    }
}
