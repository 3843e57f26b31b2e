/*
 * Loads one vanta power archive at a time and swaps it for another without pulling it from under
 * its users. Slot 0 holds the current request and slot 1 the one waiting; Request stores a record
 * and starts a load or an unload, and Update, called repeatedly, carries the state on from there.
 * A swap goes from unloading through idle to loading, and ends with the completion being called.
 * Listeners share m_iUsers through the event payload, and while it is not zero neither the
 * completion nor the next load goes ahead.
 */
#include "shop/items/vanta_power_archives.h"

#include "core/event/post_event.h"
#include "core/time/frame_clock.h"
#include "game/payload/content_location.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"

void CVantaPowerArchiveLoader::Init() {
    m_uState = STATE_IDLE;
    m_uRequestCount = 0;
    m_batch.Reset();
    m_iUsers = 0;
}

// Drops the batch and both requests without posting an event or calling a completion. Unlike Init
// it leaves m_iUsers as it is.
void CVantaPowerArchiveLoader::Reset() {
    m_uState = STATE_IDLE;
    m_batch.Reset();
    for (SVantaPowerArchiveRequest& request : m_aRequests) {
        request.m_content.Release();
        request = SVantaPowerArchiveRequest();
    }
    m_uRequestCount = 0;
}

// With useDefault set, the id and version play no part: power 7 with useDefault 1 gives the
// built-in kDefaultArchive path. Otherwise the key name is made from the content kind and the id,
// and the location from key and version.
CFixedString<260> CVantaPowerArchiveLoader::ArchivePath(u32 vantaPowerId, u32 useDefault, u32 contentVersion) {
    CFixedString<260> path;
    if (useDefault != 0) {
        path.Assign(kDefaultArchive);
        return path;
    }
    CFixedString<32> key;
    ContentKeyName::Make(key, kContentKind, i32(vantaPowerId));
    ContentLocation::Build(path, kAssetType, vantaPowerId, 0, key, contentVersion);
    return path;
}

void CVantaPowerArchiveLoader::Request(u32 player, u32 vantaPowerId, u32 useDefault, u32 contentVersion,
                                       const ContentHandle& content,
                                       const SVantaPowerArchiveRequest::Completion& completion) {
    SVantaPowerArchiveRequest record;
    record.m_uPlayer = player;
    record.m_uVantaPowerId = vantaPowerId;
    record.m_uUseDefault = useDefault;
    record.m_completion = completion;
    record.m_uContentVersion = contentVersion;
    record.m_content = content;
    // The newest request takes the waiting place; the current one stays.
    if (m_uRequestCount == kMaxRequests) {
        m_uRequestCount = 1;
        m_aRequests[1].m_content.Release();
        m_aRequests[1] = SVantaPowerArchiveRequest();
    }
    m_aRequests[m_uRequestCount++] = record;
    // A batch is held while loading, when loaded, and also in the idle state after the completion,
    // so a new request in any of these first lets the old archive go.
    if (m_batch) {
        StartUnloading();
    } else if (m_uState == STATE_IDLE) {
        StartLoading();
    }
    // While unloading, the new request waits: the unloading step loads it
    // once the old archive is released.
    record.m_content.Release();
}

void CVantaPowerArchiveLoader::StartLoading() {
    if (m_uRequestCount == 0) return;
    const SVantaPowerArchiveRequest& current = m_aRequests[0];
    CFixedString<260> path = ArchivePath(current.m_uVantaPowerId, current.m_uUseDefault, current.m_uContentVersion);
    // A streamed archive arrives enciphered with the power's own key, which
    // the request's content handle has registered under its key name.
    // A location that no longer fits opens nothing and fails as a download.
    if (current.m_uUseDefault == 0) ContentLocation::OpenedPath(path, path.c_str());
    CBatchPtr batch;
    CAssetManager::CreateBatch(batch, 1);
    if (!batch) return;
    // Batch and state are set before the batch is submitted, so the next Update polls this load.
    m_batch = batch;
    m_uState = STATE_LOADING;
    AsyncLoader::QueueLoad(m_batch, path, 0, 0, nullptr);
    if (CAssetManager* assets = CAssetManager::Get()) assets->SubmitBatch(m_batch);
}

void CVantaPowerArchiveLoader::StartUnloading() {
    if (!m_batch) return;
    // A batch still waiting for the loading thread is called off; one being
    // loaded finishes there and is let go here.
    m_batch->Cancel();
    m_batch.Reset();
    m_uState = STATE_UNLOADING;
    // Slot 0 still holds the old request at this point, so the event names the power that is going
    // away. RemoveCurrent must not run before it.
    PostArchiveEvent(kStartedUnloading, kEventArgPayload2);
}

// Moves the waiting request to the front. With one request, slot 0 takes over the empty record
// from slot 1 and the count drops to 0.
void CVantaPowerArchiveLoader::RemoveCurrent() {
    if (m_uRequestCount == 0) return;
    m_aRequests[0].m_content.Release();
    m_aRequests[0] = m_aRequests[1];
    m_aRequests[1].m_content.Release();
    m_aRequests[1] = SVantaPowerArchiveRequest();
    --m_uRequestCount;
}

void CVantaPowerArchiveLoader::PostArchiveEvent(const char* name, u32 kind) {
    CEventDataVantaPowerFar payload;
    const SVantaPowerArchiveRequest& current = m_aRequests[0];
    // Gives listeners the address of the counter itself, so that they can hold back the unload or
    // the completion.
    payload.m_piUsers = &m_iUsers;
    payload.m_uVantaPowerID = current.m_uVantaPowerId;
    payload.m_iGuitarIndex = i32(current.m_uPlayer);
    payload.m_uUseDefault = current.m_uUseDefault;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(&payload, kind));
}

// Takes plain values because the failed request has already left slot 0. It posts the general
// online error first, then the event that names the power and the guitar.
void CVantaPowerArchiveLoader::ReportFailure(u32 player, u32 vantaPowerId) {
    CEventDataOnlineError error;
    error.m_iSource = 0;
    error.m_iCode = 0;
    error.m_iValueC = 2;
    error.m_iValueD = 0;
    error.m_szOptionKey.Assign(kErrorTitle);
    error.m_szDescriptionKey.Assign(kErrorDescription);
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&error, kEventArgPayload2));
    CEventDataVantaPowerFarDownloadFailed failed;
    failed.m_iVantaPowerID = i32(vantaPowerId);
    failed.m_iGuitarIndex = i32(player);
    events.Post(CEventName(kNotDownloaded), SEventArg::Payload(&failed, kEventArgPayload2));
}

void CVantaPowerArchiveLoader::Update() {
    switch (m_uState) {
        case STATE_LOADING: {
            const CBatchPtr batch = m_batch;
            // A missing batch is treated as a failed one, so the loader cannot stay in the loading
            // state without anything to wait for.
            const i32 status = batch ? batch->GetStatus() : CAssetManager::STATE_FAILED;
            switch (status) {
                case CAssetManager::STATE_LOADED:
                    m_uState = STATE_LOADED;
                    PostArchiveEvent(kDownloaded, kEventArgPayload);
                    break;
                case CAssetManager::STATE_SUBMITTED:
                case CAssetManager::STATE_CANCEL_REQUESTED:
                    break;
                default: {
                    // Refused batches never complete here: they fail as the
                    // cancelled, failed and empty ones do.
                    const SVantaPowerArchiveRequest failed = m_aRequests[0];
                    m_uState = STATE_IDLE;
                    m_batch.Reset();
                    RemoveCurrent();
                    ReportFailure(failed.m_uPlayer, failed.m_uVantaPowerId);
                    break;
                }
            }
            break;
        }
        case STATE_LOADED:
            if (m_iUsers == 0 && m_uRequestCount > 0) {
                // Set before the call so that the completion runs once, and so that a Request made
                // from inside it can move the state to unloading without being overwritten. The
                // batch stays held, which keeps the archive.
                m_uState = STATE_IDLE;
                const SVantaPowerArchiveRequest& current = m_aRequests[0];
                if (current.m_completion.IsBound()) current.m_completion(current.m_uPlayer, current.m_uVantaPowerId);
            }
            break;
        case STATE_UNLOADING:
            // The old request is removed, and the next load begun, only when the frame clock is
            // neither held nor busy and the last user has finished; until then each Update checks
            // again.
            if (!CFrameClock::IsHeld() && CFrameClock::GetBusyCount() == 0 && m_iUsers == 0) {
                m_uState = STATE_IDLE;
                m_batch.Reset();
                RemoveCurrent();
                // After a plain cancel nothing is waiting, and the loader stays idle.
                if (m_uRequestCount > 0) StartLoading();
            }
            break;
        default:
            break;
    }
}

namespace VantaPowerArchives {
namespace {
// Each call makes a new object with its own loader, so requests made here share no slots, batch or
// user count.
IVantaPowerArchiveRequest* MakeRequest() { return new CVantaPowerArchiveRequest(); }
}  // namespace
void Install(bool on) { VantaPowerHooks::SetArchiveRequestFactory(on ? &MakeRequest : nullptr); }
}  // namespace VantaPowerArchives
