/*
 * Carries out the game's service steps: choosing the lighting palette, the sequence after a save
 * game loads, the overlay state, timed notices, dialog definitions and the awards manifest. Most
 * of the work goes through a host object, and steps that need an absent host or game-data object
 * are skipped. The overlay state, reward state and countdowns persist between calls, so that each
 * change is acted on once. The loaders log a file they cannot read and return false.
 */
#include "game/services/game_services.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/time/ticks.h"
#include "core/xml/xml_value.h"
#include "game/payload/lighting_palette.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "storage/asset/data_file_cache.h"

#include <cstring>
#include <strings.h>

namespace {
void Post(const char* name, const SEventArg& arg) {
    EventManager& events = EventManager::Instance();
    // An event raised before the event manager is initialised is dropped, not kept for later.
    if (events.IsInitialised()) events.Post(CEventName(name), arg);
}
}  // namespace

// --- lighting palettes

bool VideoBasedLighting::LoadPalette(const char* file, const char* name, SVideoBasedLightingData& out) {
    CVideoBasedLightingCache cache;
    cache.SetName(kCacheName);
    cache.Init();
    if (!cache.Load(file)) {
        Log::Print(1, "Game", "The lighting palettes \"%s\" could not be read\n", file);
        return false;
    }
    const u32 wanted = HashName(name ? name : "").Value();
    // An empty name has a hash too, so the IsEmpty test below keeps it from picking an unnamed
    // palette.
    const SVideoBasedLightingData* found = nullptr;
    for (const SVideoBasedLightingData* p : cache.GetPalettes())
        if (p && p->GetNameHash() == wanted && !p->m_szName.IsEmpty()) found = p;  // the last of that name wins
    if (!found) {
        Log::Print(1, "Game", "No lighting palette \"%s\" in \"%s\"\n", name ? name : "", file);
        return false;
    }
    // The match points into the local cache, so it is copied out before the cache goes. The output
    // is untouched on every failure path.
    out.CopyFrom(*found);
    return true;
}

bool VideoBasedLighting::SelectPalette(CPersistentGameData* block, IGameServicesHost* host) {
    if (!block) return false;
    if (CGameData* data = CGameData::Get())
        data->InitGameTelemetry(block->GetTelemetry(), &block->GetGameplay());
    else
        block->GetTelemetry().bInitialised = true;
    SVideoBasedLightingData& current = block->GetPalette();
    // The same record supplies the name and receives the result, so a failed load leaves the
    // current palette as it was.
    const bool chosen = LoadPalette(kPaletteFile, current.GetName(), current);
    // The catalogue of local copies the asset timeline falls back on: read
    // once, a later load would add its pairs again.
    CScheduledContentOverrideSystem& overrides = block->GetScheduledContentOverrides();
    if (!overrides.m_bFlag) CScheduledContentOverrideSystem::Load(overrides, kContentManifest);
    if (host) host->LoadContentManifest(kContentManifest);
    return chosen;
}

// --- the game services

CGameServices::CGameServices() = default;
CGameServices::~CGameServices() {
    // The dialogs outlive the game: they must not read a source gone with it.
    if (m_pInputSource)
        if (IGameDialogs* dialogs = CGameTransitions::GetDialogs()) dialogs->RemoveInputSource(m_pInputSource.get());
}

// The palette is selected and the block activated before the event is posted, so its handlers find
// both done. Without a host the user is -1, and only the block and event steps remain.
void CGameServices::OnSaveGameLoaded() {
    IGameServicesHost* host = m_pHost;
    const i32 user = host ? host->GetPrimaryUser() : -1;
    if (host) host->MarkSaveGameLoaded();
    if (host) host->StartTelemetryDataSetClient();
    CGameData* data = CGameData::Get();
    CPersistentGameData* block = data ? data->GetGameDataBlock() : nullptr;
    VideoBasedLighting::SelectPalette(block, host);
    if (block) block->Activate(user);
    if (host && !host->IsSetlistManagerBound()) host->BindSetlistManager(user);
    if (host) host->BindSettingsInput(user);
    Post("EVENT_SAVEGAME_LOADED", EventArgNone);
    if (host) {
        const f32 lower = host->GetLowerLayerLimit(), upper = host->GetUpperLayerLimit();
        // The setting places the value between the two limits: with limits 2 and 10, a setting of
        // 0.25 gives 2 + 8 * 0.25 = 4.
        host->SetSceneLayerValue(lower + (upper - lower) * host->GetDisplaySetting());
    }
}

bool CGameServices::UpdateOverlayState(const SOverlayFacts& f) {
    // On a tablet or with an external display the last state is returned unchanged, and no event
    // is posted.
    if (f.bTablet || f.bExternalDisplay) return m_bOverlayUp;
    const bool front = f.uFrontEndState != 0 || f.bOverlayRequested || f.aFrontEndFlags[0] != 0;
    bool cause = f.bDialogShown || f.bGameModePaused || !f.bHasGameType || f.uGameTypeState == 7 ||
                 f.uGameTypeState == 9 || f.bChannelGuideShown || f.aGameFlags[0] || f.aGameFlags[1] ||
                 f.aFrontEndFlags[1] != 0;
    if (f.bConcertStreaming) {
        if (!f.bHasTrack || !f.bTrackHasVideo) cause = true;
        // Posted on each call while the track is in state 2, not just on the first.
        if (f.bHasTrack && f.uTrackState == 2) {
            CEventDataTrackAssetError payload;
            payload.m_szPath.Assign(f.tTrackPath.c_str());
            Post("EVENT_TRACK_ASSET_ERROR", SEventArg::Payload(&payload));
        }
    }
    // Both halves are needed: a dialog alone does not raise the overlay unless the front end is
    // active or the overlay was requested.
    const bool up = front && cause;
    // The host hears only of changes, so calling this every frame does not set the layer modes
    // again.
    if (up != m_bOverlayUp) {
        m_bOverlayUp = up;
        if (m_pHost) {
            if (up)
                m_pHost->SetSceneLayerModes(4, 4);
            else
                m_pHost->SetSceneLayerModes(3, 0);
        }
    }
    return m_bOverlayUp;
}

void CGameServices::UpdateTimedNotices(f32 step) {
    IGameServicesHost* host = m_pHost;
    if (!host) return;
    // State 1 moves to 2 once the inventory is ready, so the reward system is created once. The
    // test below can then pass in the same call.
    if (m_uRewardState == 1 && host->IsInventoryReady()) {
        m_uRewardState = 2;
        host->CreatePlayerRewardSystem();
    }
    // Countdowns stand still while there is no current user.
    if (m_uRewardState == 2 && host->HasCurrentUser()) {
        for (u32 i = 0; i < kCountdowns; ++i) {
            // A countdown at 0 is idle; one that lands on 0 exactly is due as
            // well, or it would stop there without its panel ever shown.
            if (m_afCountdowns[i] <= 0.0f) continue;
            // With 0.5 left and steps of 0.2, the value goes to 0.3, 0.1 and then below 0. It is
            // set to 0 and the panel shows once, since 0 is skipped from then on.
            m_afCountdowns[i] -= step;
            if (m_afCountdowns[i] > 0.0f) continue;
            m_afCountdowns[i] = 0.0f;
            host->ShowNoticePanel(i);
            if (i == 0) host->RefreshFirstNoticeLists();
        }
    }
    host->UpdateOverviewFeed();
}

f64 CGameServices::GetTicksPerSecond() {
    // Read on the first call and reused afterwards.
    static const f64 s_fTicks = f64(Time::GetTicksPerSecond());
    return s_fTicks;
}

void CGameServices::UpdateFrontEndServices(f32 step) {
    (void)GetTicksPerSecond();
    if (m_pHost) m_pHost->UpdateFrontEndServices(step);
}

bool CGameServices::LoadDialogDefinitions(bool externalDisplay, i32 idiom) {
    IGameDialogs* dialogs = CGameTransitions::GetDialogs();
    if (!dialogs) return false;
    if (!m_pInputSource) {
        // Made by the menu layer; none yet, the next load asks again.
        m_pInputSource.reset(IDialogInputSource::Make());
        // Registered once, and before the definitions are considered, so input works even for
        // dialogs that read none.
        if (m_pInputSource) dialogs->AddInputSource(m_pInputSource.get());
    }
    if (!dialogs->ReadsDefinitions()) return false;
    const char* file = CGameTransitions::GetDialogDefinitionsPath(externalDisplay, idiom);
    if (dialogs->LoadDefinitions(file)) return true;
    Log::Print(1, "Game", "The dialog definitions \"%s\" were not loaded\n", file);
    return false;
}

bool CGameServices::LoadAwardsManifest() {
    CGameData* data = CGameData::Get();
    IAwardsManager* awards = data ? data->GetAwardsManager() : nullptr;
    if (!awards) return false;
    HeapManager* heaps = HeapManager::Instance();
    // The heap stays in force until this function returns, so it covers the parsing and the
    // manager's own loading.
    CScopedThreadHeap scope(heaps ? heaps->FindHeap(kAwardsHeap) : nullptr);
    CFixedString<64> path;
    path.Format("%s%s", kAwardsFolder, kAwardsFile);
    // The file a batch loaded, else the file itself.
    DataFileCache cache;
    cache.Init();
    XmlDocument document;
    if (!cache.Load(path.c_str(), document)) {
        Log::Print(1, "Game", "The awards manifest \"%s\" could not be read\n", path.c_str());
        return false;
    }
    // A load can succeed and still give a document with no root node, which is refused here.
    if (!document.first_node()) {
        Log::Print(1, "Game", "The awards manifest \"%s\" is not well-formed\n", path.c_str());
        return false;
    }
    // The document is destroyed when this returns, so nothing the manager keeps may point into its
    // nodes.
    return awards->LoadManifest(document.first_node());
}
