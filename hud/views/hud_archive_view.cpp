/*
 * Keeps the highway and vanta power archives of each guitar role loaded, and announces their
 * coming and going by events. The view turns a game event into a pending name or id on a role's
 * record and then calls that record's load, which copies the pending values, builds a batch and
 * submits it. The batch's completion hands the result to the highway assets, posts the load events
 * and settles what is pending. Unloading goes through a batch too, and a game mode can wait for
 * its end on a counter. The records share their state with the loading thread under m_lock, and a
 * token and a request number per kind tell a stale completion from a current one. Pending values
 * must be set before the load, which reads them once at its start.
 */
#include "hud/views/hud_archive_view.h"

#include "core/device/device.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/thread/thread.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/payload/content_location.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "hud/hud_config.h"
#include "hud/hud_render_sync.h"
#include "hud/hud_types.h"

#include <cstring>

namespace {

// The low bit of a callback's user value holds the archive kind, so a kind has to be 0 or 1;
// KindOf's mask must change along with this width.
constexpr u32 kKindBits = 1;

// Packs kind and token into the one number a batch callback carries: kind 1 with token 5 gives 11,
// from which KindOf reads 1 and TokenOf 5.
u32 UserValue(u32 kind, u32 token) { return (token << kKindBits) | kind; }
u32 KindOf(u32 user) { return user & 1u; }
u32 TokenOf(u32 user) { return user >> kKindBits; }

// Submitted and not yet finished: its callback may still run. A batch that
// fails or is cancelled on the loading thread changes state before its
// callback, and finishes only after it.
bool IsPending(const CBatchPtr& b) {
    // A batch still in STATE_CREATED was not submitted, so no callback is on its way; counting it
    // would make the destructor wait for nothing.
    return b && b->GetState() != CAssetManager::STATE_CREATED && !b->IsFinished();
}

// Without a running event manager the event is dropped. The payloads handed in are locals of the
// completion that posts them, so a listener must not keep the pointer.
void Post(const char* name, IObject* payload) {
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload, 5));
}

// Archive paths built from ids arrive whole from payloads: they may name
// folders, but never climb out of the bundle.
bool IsSafeArchivePath(const char* path) {
    // Refuses a null or empty path, a leading slash of either kind, and ".." anywhere, even inside
    // a file name such as "a..b".
    if (!path || !*path) return false;
    if (path[0] == '/' || path[0] == '\\' || std::strstr(path, "..")) return false;
    // Control characters are refused too. The cast matters where char is signed: bytes from 0x80
    // up would compare as negative and be refused with them.
    for (const char* p = path; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

CHUDRoleArchives::~CHUDRoleArchives() {
    // Holds its own references to the four batches a kind can have, so their states can be polled
    // after the lock is released.
    CBatchPtr all[HUD_ARCHIVE_KINDS * 4];
    {
        CScopedLock hold(m_lock);
        for (u32 k = 0; k < HUD_ARCHIVE_KINDS; ++k) {
            if (m_load[k]) m_load[k]->Cancel();
            all[k * 4 + 0] = m_load[k];
            all[k * 4 + 1] = m_unload[k];
            all[k * 4 + 2] = m_loaded[k];
            all[k * 4 + 3] = m_cancelled[k];
        }
    }
    // Their completions call this record: wait until none is on its way.
    if (CAssetManager::Exists()) {
        // Polls every 10 ms, up to kDestroyWaitMs, and without m_lock: a completion needs that
        // lock to finish, so holding it here would stall the very batches being waited for.
        for (u32 waited = 0; waited < kDestroyWaitMs; waited += 10) {
            bool busy = false;
            for (const CBatchPtr& b : all) busy = busy || IsPending(b);
            if (!busy) break;
            Thread::SleepMs(10);
        }
    }
}

// Leaves out null when the manager gives no batch, which both callers test. The heap's name counts
// roles from one, so role 0 uses "HUD (Role 1)"; if no such heap exists the batch keeps the one it
// has.
void CHUDRoleArchives::MakeBatch(CBatchPtr& out) {
    CAssetManager::CreateBatch(out, 1);
    if (!out) return;
    char heap[32];
    std::snprintf(heap, sizeof heap, "HUD (Role %d)", m_iRole + 1);
    if (HeapManager* heaps = HeapManager::Instance())
        if (IAllocPool* pool = heaps->FindHeap(heap)) out->SetHeap(pool);
}

// Ends a load that will get no completion. The failed flag is what HasLoadFailed reports until the
// next Load of this kind clears it; no event is posted.
void CHUDRoleArchives::ReportRefused(u32 kind, const char* why) {
    Log::Print(1, "HUD", "Role %d %s archive load refused: %s\n", m_iRole, kind == HUD_ARCHIVE_VIEW ? "highway" : "vanta-power",
               why);
    CScopedLock hold(m_lock);
    m_load[kind].Reset();
    m_abLoadFailed[kind] = true;
}

// The caller holds m_lock. The batch moves to m_cancelled so that the destructor can still wait
// for it. With token 4 in its user value and the count now at 5, its completion fails the
// comparison in FinishLoad.
void CHUDRoleArchives::CancelLoad(u32 kind) {
    // The cancelled batch still completes on the loading thread; its token
    // is no longer the current one, so that completion changes nothing.
    if (!m_load[kind]) return;
    m_load[kind]->Cancel();
    m_cancelled[kind] = m_load[kind];
    m_load[kind].Reset();
    ++m_auToken[kind];
}

// Starts loading what is pending for the kind, replacing a load under way and unloading what is
// loaded. True means the batch was submitted; the outcome comes later through FinishLoad. Every
// refusal after the first check is recorded as a failed load.
bool CHUDRoleArchives::Load(u32 kind, CHUDHighwayAssets* assets, bool announce, bool useRoleFolder) {
    if (kind >= HUD_ARCHIVE_KINDS || !CAssetManager::Exists()) return false;
    bool hadLoaded = false;
    CFixedString<128> name;
    i32 id = -1, vantaPower = 0;
    ContentHandle content;
    u32 request = 0;
    {
        // Takes name, id, content and request number in one go, so they belong to the same
        // request; the path building and manager calls below then run without the lock.
        CScopedLock hold(m_lock);
        name = m_pendingName;
        id = m_iPendingId;
        vantaPower = m_iPendingVantaPower;
        content = m_content;
        request = m_auRequest[kind];
        m_pAssets = assets;
        m_abUseRoleFolder[kind] = useRoleFolder;
        m_abLoadFailed[kind] = false;
        if (m_load[kind]) {
            CancelLoad(kind);
            CHUDHighwayAssets::Clear(assets, m_iRole);
        }
        hadLoaded = bool(m_loaded[kind]);
    }
    // Called after the lock is released and before the new batch is submitted, so the old
    // archive's unload goes into the queue ahead of its successor.
    if (hadLoaded) Unload(kind);

    CBatchPtr batch;
    MakeBatch(batch);
    if (!batch) {
        ReportRefused(kind, "no batch could be made");
        return false;
    }
    const u32 tier = Device::GetTier();
    CFixedString<260> path;
    CFixedString<32> folder, gpuHeap;
    bool addRequest = false;
    if (kind == HUD_ARCHIVE_VIEW) {
        if (!name.IsEmpty()) {
            CFixedString<260> entity;
            // Id -1 marks a highway known by a plain name, from which the path is built: "Flame"
            // on tier 2 gives "low/FAR/Highways/Flame.FAR", on tier 3 "FAR/Highways/Flame.FAR".
            // With another id the name already is the archive's path.
            if (id == -1) {
                if (!IsSafeHighwayName(name.c_str())) {
                    ReportRefused(kind, "the highway name is not a plain name");
                    return false;
                }
                path.Format("%sFAR/Highways/%s.FAR", tier < 3 ? "low/" : "", name.c_str());
                FormatNamedHighwayEntityPath(entity, name.c_str(), 0, tier);
            } else {
                // A streamed highway's location is rooted at the streamed
                // data; past that it must stay inside it like a bundle path.
                const char* kStreamed = ContentLocation::kStreamedDataMount;
                const bool streamed = std::strncmp(name.c_str(), kStreamed, std::strlen(kStreamed)) == 0;
                // For a streamed location the check starts one character in, so the mount's own
                // first character is not judged as a leading slash; ".." and control characters
                // are still refused.
                if (!IsSafeArchivePath(streamed ? name.c_str() + 1 : name.c_str())) {
                    ReportRefused(kind, "the highway archive path leaves the bundle");
                    return false;
                }
                // Streamed, it opens deciphered with the key its location names.
                if (!ContentLocation::OpenedPath(path, name.c_str())) {
                    ReportRefused(kind, "the highway archive path is too long");
                    return false;
                }
                FormatHighwayEntityPath(entity, id, tier);
            }
            // The entity is filed before the batch is submitted, because FinishLoad passes the
            // loaded batch to this same entry. The array is indexed by role, hence the range test.
            if (assets) {
                CHUDHighwayAssets::Clear(assets, m_iRole);
                if (m_iRole == 0 || m_iRole == 1) assets[m_iRole].RequestEntity(entity.c_str());
            }
        }
        gpuHeap.Format("HUDGPU (Role %d)", m_iRole + 1);
        if (useRoleFolder) folder.Format("HUDRole%d/", m_iRole + 1);
        addRequest = true;  // an empty name adds an empty path
    } else {
        CVantaPowerHUDConfig* config = VantaPowerHUDConfig::Get();
        // The no-power id, a missing config or an id unknown to it gives null here. No request is
        // added then, yet the batch is still submitted and runs through the same completion.
        const SVantaPowerHUD* power =
            vantaPower != kNoVantaPower && config ? config->FindVantaPowerHUD(u32(vantaPower)) : nullptr;
        if (power) {
            // The id becomes part of a file path, so it has to be a plain name, as for named
            // highways.
            if (!IsSafeHighwayName(power->id.c_str())) {
                ReportRefused(kind, "the vanta power's name is not a plain name");
                return false;
            }
            // Into the full path: an id may be 63 characters, more than a
            // short string holds with its folder and extension.
            path.Format("FAR/VantaPowers/%s.FAR", power->id.c_str());
            gpuHeap.Format("VantaPowerGPU (Role %d)", m_iRole + 1);
            folder.Format("VPRole%d/", m_iRole + 1);
            addRequest = true;
        }
    }
    if (addRequest) {
        HeapManager* heaps = HeapManager::Instance();
        IAllocPool* gpu = heaps ? heaps->FindHeap(gpuHeap.c_str()) : nullptr;
        // Lives to the end of this block so that AddRequest runs under the role's GPU heap; the
        // thread's heap must not stay changed for the code after it.
        CScopedThreadHeap onGpu(gpu);
        // The item count tells whether AddRequest took the request: if it has not grown, the load
        // is refused instead of submitting a batch that lacks its archive.
        const u32 before = batch->GetItemCount();
        CFixedString<260> prefix(folder.c_str());
        batch->AddRequest(path, 0, 0, folder.IsEmpty() ? nullptr : &prefix);
        if (batch->GetItemCount() == before) {
            // The entity filed for this highway goes with the refused load.
            if (kind == HUD_ARCHIVE_VIEW && !name.IsEmpty()) CHUDHighwayAssets::Clear(assets, m_iRole);
            ReportRefused(kind, "the batch takes no further request");
            return false;
        }
    }
    u32 token;
    {
        // Batch and token are stored before the submit, since the callback may run on the loading
        // thread at once and FinishLoad discards a completion whose token or batch it does not
        // find here.
        CScopedLock hold(m_lock);
        token = ++m_auToken[kind];
        m_load[kind] = batch;
        // The number read at the start, not the current one. If a new highway was named meanwhile,
        // say 8 after 7, FinishLoad sees the difference and keeps the newer pending name.
        m_auLoadRequest[kind] = request;
        if (kind == HUD_ARCHIVE_VANTAPOWER) m_iLoadingVantaPower = vantaPower;
        if (kind == HUD_ARCHIVE_VIEW) {
            m_loadingName = name;
            m_iLoadingId = id;
            m_loadingContent = content;
            m_lastArchive.Assign(path.c_str());
            m_lastFolder.Assign(folder.c_str());
            m_lastGpuHeap.Assign(gpuHeap.c_str());
            m_lastCpuHeap.Format("HUD (Role %d)", m_iRole + 1);
        }
    }
    batch->SetCallback(CAssetManager::BatchCallback(this, announce ? &CHUDRoleArchives::OnLoadDone
                                                                   : &CHUDRoleArchives::OnQuietLoadDone),
                       UserValue(kind, token));
    CAssetManager::Get()->SubmitBatch(batch);
    if (batch->GetState() == CAssetManager::STATE_REFUSED) {
        // A refused batch never completes: the load ends here, failed.
        CScopedLock hold(m_lock);
        // Another call may have replaced this load in the meantime; its batch and entity must then
        // be left alone. ReportRefused takes m_lock again under this hold, so the mutex has to be
        // one the same thread can lock twice.
        if (m_load[kind] == batch) {
            if (kind == HUD_ARCHIVE_VIEW && !name.IsEmpty()) CHUDHighwayAssets::Clear(assets, m_iRole);
            ReportRefused(kind, "the loading thread's queue is full or stopping");
        }
        return false;
    }
    return true;
}

void CHUDRoleArchives::OnLoadDone(bool success, u32 user) { FinishLoad(success, user, true); }
void CHUDRoleArchives::OnQuietLoadDone(bool success, u32 user) { FinishLoad(success, user, false); }

// Works in three steps: claim the result under the lock, tell the assets and listeners without it,
// then settle the record under it again. Listeners can therefore call back into this record, and
// the last step has to allow for what they changed.
void CHUDRoleArchives::FinishLoad(bool success, u32 user, bool announce) {
    const u32 kind = KindOf(user);
    CEventDataHUDGuitarArchive view;
    CEventDataHUDVantaPowerArchive vanta;
    CBatchPtr batch;
    CHUDHighwayAssets* assets = nullptr;
    bool roleFolder = false;
    {
        CScopedLock hold(m_lock);
        if (TokenOf(user) != m_auToken[kind] || !m_load[kind]) {
            // A cancelled batch ending after its successor started.
            m_cancelled[kind].Reset();
            return;
        }
        batch = m_load[kind];
        // A failed load posts no event and leaves the pending name or id in place; HasLoadFailed
        // is how others learn of it.
        if (!success) {
            m_load[kind].Reset();
            m_abLoadFailed[kind] = true;
            return;
        }
        // m_load stays set beside m_loaded until the last step, so IsLoadPending remains true
        // while the listeners run.
        m_loaded[kind] = batch;
        assets = m_pAssets;
        roleFolder = m_abUseRoleFolder[kind];
        if (kind == HUD_ARCHIVE_VIEW) {
            view.m_szArchiveName.Assign(m_loadingName.c_str());
            view.m_iHighwayId = m_iLoadingId;
            view.m_iRole = m_iRole;
            view.m_tContent = m_loadingContent;
        } else {
            vanta.m_iRole = m_iRole;
            vanta.m_iVantaPowerId = m_iLoadingVantaPower;
        }
    }
    if (kind == HUD_ARCHIVE_VIEW && assets && (m_iRole == 0 || m_iRole == 1)) assets[m_iRole].OnBatchLoaded(*batch);
    if (announce) {
        // The listeners look the role's assets up under the role's folder.
        CAssetManager* manager = CAssetManager::Get();
        CFixedString<32> folder;
        if (kind == HUD_ARCHIVE_VIEW) {
            if (roleFolder && manager) {
                folder.Format("HUDRole%d/", m_iRole + 1);
                // The prefix belongs to the manager, not to this role, so it is set just around
                // the posts and set again after them; otherwise later lookups would go to this
                // role's folder.
                manager->SetPathPrefix(folder.c_str());
            }
            // Both events are posted here, after the batch has finished: the "requested" one does
            // not mark the start of loading.
            Post(HUDArchiveEvents::kViewLoadRequested, &view);
            Post(HUDArchiveEvents::kViewLoaded, &view);
            if (roleFolder && manager) manager->SetPathPrefix("");
        } else {
            // Powers do not ask roleFolder, because Load files them under the role's folder
            // whatever useRoleFolder says.
            if (manager) {
                folder.Format("VPRole%d/", m_iRole + 1);
                manager->SetPathPrefix(folder.c_str());
            }
            Post(HUDArchiveEvents::kVantaLoadRequested, &vanta);
            Post(HUDArchiveEvents::kVantaLoaded, &vanta);
            if (manager) manager->SetPathPrefix("");
        }
    }
    // The listeners ran unlocked: a request may have come meanwhile. What
    // loaded is what the load was started for; a newer request, started or
    // only named so far, keeps its own pending name and id for its own load.
    CScopedLock hold(m_lock);
    // Both numbers must match: the token changes when a load is cancelled or started, the request
    // number as soon as something new is named. Clearing the pending value on a mismatch would
    // lose the newer request.
    const bool current = TokenOf(user) == m_auToken[kind] && m_auRequest[kind] == m_auLoadRequest[kind];
    if (kind == HUD_ARCHIVE_VIEW) {
        m_loadedName.Assign(view.m_szArchiveName.c_str());
        m_iLoadedId = view.m_iHighwayId;
        if (current) m_pendingName.Assign("");
    } else {
        m_iLoadedVantaPower = vanta.m_iVantaPowerId;
        if (current) m_iPendingVantaPower = 0;
    }
    // A listener may have started another load, whose batch is now in m_load; the comparison keeps
    // that one from being dropped.
    if (m_load[kind] == batch) m_load[kind].Reset();
    // Cancelled while its listeners ran, it comes back no more: the record
    // keeps it only as the loaded archive, which the unload lets go.
    if (m_cancelled[kind] == batch) m_cancelled[kind].Reset();
}

// Cancels a load under way and queues a batch whose completion, OnUnloadDone, does the actual
// release. One unload per kind is outstanding at a time. A load cancelled with nothing loaded
// still gets an unload, so WatchUnloads has something to wait for.
void CHUDRoleArchives::Unload(u32 kind) {
    if (kind >= HUD_ARCHIVE_KINDS || !CAssetManager::Exists()) return;
    {
        CScopedLock hold(m_lock);
        // A load queued behind an unload already on its way (a new highway
        // asked for while the old one unloads) goes too: that unload's end
        // would otherwise leave it to load after everything was unloaded.
        const bool loading = bool(m_load[kind]);
        if (loading) CancelLoad(kind);
        if (m_unload[kind]) return;
        if (!loading && !m_loaded[kind]) return;
    }
    // No request is added to this batch; it exists for its callback.
    CBatchPtr batch;
    MakeBatch(batch);
    if (!batch) return;
    u32 token;
    {
        CScopedLock hold(m_lock);
        // The token just fills the user value, as OnUnloadDone reads the kind alone.
        token = m_auToken[kind];
        m_unload[kind] = batch;
    }
    batch->SetCallback(CAssetManager::BatchCallback(this, &CHUDRoleArchives::OnUnloadDone), UserValue(kind, token));
    CAssetManager::Get()->SubmitBatch(batch);
    // Refused, it will never come back from the loading thread: finish here.
    if (batch->GetState() == CAssetManager::STATE_REFUSED) OnUnloadDone(false, UserValue(kind, token));
}

// Releases the archive and posts the two unload events around a render sync, then marks the unload
// ended and lets the waiting game modes go. The success flag is ignored, so a refused unload takes
// the same path.
void CHUDRoleArchives::OnUnloadDone(bool, u32 user) {
    const u32 kind = KindOf(user);
    CEventDataHUDGuitarArchive view;
    CEventDataHUDVantaPowerArchive vanta;
    bool announce = true;
    {
        CScopedLock hold(m_lock);
        m_loaded[kind].Reset();
        if (kind == HUD_ARCHIVE_VIEW) {
            // An empty loaded name means no highway finished loading, as after a cancelled first
            // load, so there is nothing to tell the listeners. Power unloads are announced in
            // either case.
            announce = !m_loadedName.IsEmpty();
            view.m_szArchiveName.Assign(m_loadedName.c_str());
            view.m_iHighwayId = m_iLoadedId;
            view.m_iRole = m_iRole;
            view.m_tContent = m_content;
        } else {
            vanta.m_iRole = m_iRole;
            vanta.m_iVantaPowerId = m_iLoadedVantaPower;
        }
    }
    IObject* payload = kind == HUD_ARCHIVE_VIEW ? static_cast<IObject*>(&view) : static_cast<IObject*>(&vanta);
    if (announce)
        Post(kind == HUD_ARCHIVE_VIEW ? HUDArchiveEvents::kViewUnloadRequested : HUDArchiveEvents::kVantaUnloadRequested,
             payload);
    if (announce) {
        // Stands between the two events so that releases made in answer to the first are flushed,
        // and the frame has ended, before the second says the archive is gone.
        HUDRenderSync::FlushReleases();
        HUDRenderSync::WaitForFrameEnd();
        Post(kind == HUD_ARCHIVE_VIEW ? HUDArchiveEvents::kViewUnloaded : HUDArchiveEvents::kVantaUnloaded, payload);
    }
    u32* counters[kMaxUnloadWatchers] = {};
    u32 count = 0;
    {
        CScopedLock hold(m_lock);
        // Outstanding until its end is announced: whoever waits for the
        // unload sees the listeners done with the archive.
        m_unload[kind].Reset();
        if (kind == HUD_ARCHIVE_VIEW) m_loadedName.Assign("");
        else m_iLoadedVantaPower = 0;
        // A watcher waits for both kinds. If the highway ends first while the power is still
        // unloading, the counters stay put, and the power's end lowers them. Emptying the list
        // under the lock keeps a counter from being lowered twice.
        if (!m_unload[0] && !m_unload[1]) {
            count = m_uUnloadCounters;
            for (u32 i = 0; i < count; ++i) counters[i] = m_apUnloadCounters[i];
            m_uUnloadCounters = 0;
        }
    }
    for (u32 i = 0; i < count; ++i) std::atomic_ref<u32>(*counters[i]).fetch_sub(1);
}

// Adds one to the counter for this role's outstanding unloads, which OnUnloadDone takes off again;
// with two busy roles it rises by 2. False means nothing was added and there is nothing to wait
// for here. The counter must outlive the unloads, as its address is kept.
bool CHUDRoleArchives::WatchUnloads(u32* counter) {
    CScopedLock hold(m_lock);
    if (!counter || (!m_unload[0] && !m_unload[1])) return false;
    // A second unload event while these unloads run: its counter waits for
    // the same ends, and the first keeps its own.
    for (u32 i = 0; i < m_uUnloadCounters; ++i)
        if (m_apUnloadCounters[i] == counter) return true;
    if (m_uUnloadCounters == kMaxUnloadWatchers) {
        Log::Print(1, "HUD", "Role %d: too many game modes wait for the archives' unload; one more goes on at once\n",
                   m_iRole);
        return false;
    }
    // Raised while m_lock is held: OnUnloadDone needs the lock to read the list, so it cannot
    // subtract before this addition.
    std::atomic_ref<u32>(*counter).fetch_add(1);
    m_apUnloadCounters[m_uUnloadCounters++] = counter;
    return true;
}

// Records what the next view Load will fetch, without starting it. The request number rises even
// for the same name, and a null name is stored as empty.
void CHUDRoleArchives::SetPendingHighway(const char* name, i32 id, u32 tier) {
    CScopedLock hold(m_lock);
    ++m_auRequest[HUD_ARCHIVE_VIEW];
    m_pendingName.Assign(name ? name : "");
    m_iPendingId = id;
    // Named highways are left alone, since Load picks their reduced folder itself.
    if (id == -1 || tier >= 3) return;
    // Low and mid tier devices read the reduced art of an id's path.
    for (;;) {
        // Replaces every "/ios/" with "/ioslow/", so "a/ios/b.far" becomes "a/ioslow/b.far". Each
        // pass adds three characters, and the string holds 127 besides its terminator: a name of
        // 124 can still grow, one of 125 stays as it is. The loop ends because the replacement
        // does not itself contain "/ios/".
        if (m_pendingName.Length() < 5) break;
        const char* text = m_pendingName.c_str();
        const char* at = std::strstr(text, "/ios/");
        if (!at) break;
        if (m_pendingName.Length() + 3 > 127) break;
        CFixedString<128> next;
        next.Assign(text, u32(at - text));
        next.Append("/ioslow/");
        next.Append(at + 5);
        m_pendingName = next;
    }
}

// Load copies this into the values for its events, so it has to be set before the load it belongs
// to.
void CHUDRoleArchives::SetContent(const ContentHandle& content) {
    CScopedLock hold(m_lock);
    m_content = content;
}

// Raising the request number keeps a load already running for an earlier id from clearing this one
// when it finishes.
void CHUDRoleArchives::SetPendingVantaPower(i32 id) {
    CScopedLock hold(m_lock);
    ++m_auRequest[HUD_ARCHIVE_VANTAPOWER];
    m_iPendingVantaPower = id;
}

// As in the other queries by kind, the range is tested before the array is touched, so an unknown
// kind reads as false.
bool CHUDRoleArchives::IsLoadPending(u32 kind) const {
    CScopedLock hold(m_lock);
    return kind < HUD_ARCHIVE_KINDS && bool(m_load[kind]);
}
bool CHUDRoleArchives::IsUnloadPending(u32 kind) const {
    CScopedLock hold(m_lock);
    return kind < HUD_ARCHIVE_KINDS && bool(m_unload[kind]);
}
bool CHUDRoleArchives::IsLoaded(u32 kind) const {
    CScopedLock hold(m_lock);
    return kind < HUD_ARCHIVE_KINDS && bool(m_loaded[kind]);
}
bool CHUDRoleArchives::HasLoadFailed(u32 kind) const {
    CScopedLock hold(m_lock);
    return kind < HUD_ARCHIVE_KINDS && m_abLoadFailed[kind];
}
i32 CHUDRoleArchives::GetPendingVantaPower() const {
    CScopedLock hold(m_lock);
    return m_iPendingVantaPower;
}
i32 CHUDRoleArchives::GetLoadedVantaPower() const {
    CScopedLock hold(m_lock);
    return m_iLoadedVantaPower;
}
// Returns a counted reference, so the batch stays valid for the caller even if a completion clears
// m_load right after the lock is released.
CBatchPtr CHUDRoleArchives::GetLoadBatch(u32 kind) const {
    CScopedLock hold(m_lock);
    return kind < HUD_ARCHIVE_KINDS ? m_load[kind] : CBatchPtr();
}
CBatchPtr CHUDRoleArchives::GetLoadedBatch(u32 kind) const {
    CScopedLock hold(m_lock);
    return kind < HUD_ARCHIVE_KINDS ? m_loaded[kind] : CBatchPtr();
}
void CHUDRoleArchives::GetPendingHighway(CFixedString<128>& name, i32& id) const {
    CScopedLock hold(m_lock);
    name = m_pendingName;
    id = m_iPendingId;
}
// Go by the name to see whether a highway is loaded: the unload empties it but leaves the id at
// its old value.
void CHUDRoleArchives::GetLoadedHighway(CFixedString<128>& name, i32& id) const {
    CScopedLock hold(m_lock);
    name = m_loadedName;
    id = m_iLoadedId;
}
// Describes the last view load that got as far as being submitted. Power loads and loads refused
// earlier leave these strings unchanged.
void CHUDRoleArchives::GetLastRequest(CFixedString<260>& archive, CFixedString<32>& folder, CFixedString<32>& cpuHeap,
                                      CFixedString<32>& gpuHeap) const {
    CScopedLock hold(m_lock);
    archive = m_lastArchive;
    folder = m_lastFolder;
    cpuHeap = m_lastCpuHeap;
    gpuHeap = m_lastGpuHeap;
}

// ---------------------------------------------------------------------------

CHUDArchiveView::CHUDArchiveView(CHUDHighwayAssets* assets, bool* systemInUse)
    : m_pSystemInUse(systemInUse), m_pAssets(assets) {}

// Stops listening before the role records are destroyed, so no event can reach them afterwards.
CHUDArchiveView::~CHUDArchiveView() {
    Shutdown();
    // m_role1 is declared after m_role0: it is destroyed first.
}

// Does nothing while the events are not ready, and can be called again later; the flag keeps a
// repeated call from listening twice.
void CHUDArchiveView::Initialise() {
    if (m_bSubscribed || !EventsReady()) return;
    for (const char* name : HUDArchiveEvents::kUnloadEvents) Listen(name, &CHUDArchiveView::OnUnloadStarted);
    Listen(HUDArchiveEvents::kCustomGuitarRequested, &CHUDArchiveView::OnCustomGuitarRequested);
    m_bSubscribed = true;
}

void CHUDArchiveView::Shutdown() {
    if (!m_bSubscribed) return;
    for (const char* name : HUDArchiveEvents::kUnloadEvents) Unlisten(name, &CHUDArchiveView::OnUnloadStarted);
    Unlisten(HUDArchiveEvents::kCustomGuitarRequested, &CHUDArchiveView::OnCustomGuitarRequested);
    m_bSubscribed = false;
}

bool CHUDArchiveView::IsArchiveLoadPending(u32 kind, u32 role) const {
    return role < kRoles && GetRole(role).IsLoadPending(kind);
}

// Gives back the batch already loading or loaded if the same id is still pending. A finished load
// sets the pending id to 0, so asking for that id later loads it afresh. The result is null for an
// unknown role or a refused load, and can be null if the load has already ended.
CBatchPtr CHUDArchiveView::RequestVantaPowerArchive(u32 role, i32 id, bool announce) {
    if (role >= kRoles) return CBatchPtr();
    CHUDRoleArchives& r = GetRole(role);
    if (r.GetPendingVantaPower() == id && id != 0) {
        if (CBatchPtr b = r.GetLoadBatch(HUD_ARCHIVE_VANTAPOWER)) return b;
        if (CBatchPtr b = r.GetLoadedBatch(HUD_ARCHIVE_VANTAPOWER)) return b;
    }
    r.SetPendingVantaPower(id);
    r.Load(HUD_ARCHIVE_VANTAPOWER, m_pAssets, announce, true);
    return r.GetLoadBatch(HUD_ARCHIVE_VANTAPOWER);
}

// Starts the unloads of both roles before any counter is attached, because WatchUnloads takes a
// counter only while an unload is outstanding. Without a mode the archives still go, but nobody
// waits for them.
void CHUDArchiveView::UnloadAll(CEventDataGameMode* mode) {
    for (u32 role = 0; role < kRoles; ++role) {
        m_abInUse[role] = false;
        if (m_pSystemInUse) m_pSystemInUse[role] = false;
        CHUDHighwayAssets::Clear(m_pAssets, i32(role));
        m_apRoles[role]->Unload(HUD_ARCHIVE_VIEW);
        CHUDHighwayAssets::Clear(m_pAssets, i32(role));
        m_apRoles[role]->Unload(HUD_ARCHIVE_VANTAPOWER);
    }
    if (!mode) return;
    u32* counter = &mode->m_uGameModeValue;
    for (u32 role = 0; role < kRoles; ++role) m_apRoles[role]->WatchUnloads(counter);
}

void CHUDArchiveView::OnUnloadStarted(u32, u32 kind, u32, uptr value) {
    const CEventDataGameMode* mode = PayloadAs<CEventDataGameMode>(kind, value);
    // The game mode waits on its own counter: the payload is its object.
    UnloadAll(const_cast<CEventDataGameMode*>(mode));
}

// Ignores a request whose player is gone or has no guitar role, which gives -1.
void CHUDArchiveView::OnCustomGuitarRequested(u32, u32 kind, u32, uptr value) {
    const CEventDataCustomGuitar* request = PayloadAs<CEventDataCustomGuitar>(kind, value);
    if (!request) return;
    CPlayer* player = ResolveHandle(*request);
    const i32 role = player && player->HasRole(kRoleGuitar) ? player->GetRoleIndex(kRoleGuitar) : -1;
    if (role != 0 && role != 1) return;
    CHUDRoleArchives& r = GetRole(u32(role));
    // Content, name and id go in before Load, which copies them at its start; set afterwards, they
    // would count as a newer request.
    r.SetContent(request->m_tContent);
    r.SetPendingHighway(request->m_pszGuitarName.c_str(), request->m_iGuitarID, Device::GetTier());
    // An equipped guitar loads under the role's own folder, "HUDRole1/" for role 0; otherwise the
    // archive gets no folder prefix.
    r.Load(HUD_ARCHIVE_VIEW, m_pAssets, true, request->m_bEquipped);
}
