#include "app/hud_highways.h"

#include "app/hud_gems.h"

#include "core/device/device.h"
#include "game/chart/tempo_map.h"
#include "hud/highway/highway_view.h"
#include "game/chart/xmk_file.h"
#include "game/config/touch_play.h"
#include "game/config/track_listing.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/song_state_machine.h"
#include "game/track/track.h"
#include "hud/scene/hud_scene.h"
#include "render/system/render_system.h"

#include <cmath>

namespace {

class CAppHUDHighwayGame final : public IHUDHighwayGame {
public:
    u32 GetSongStateWord() override;
    u32 GetSongStateId() override;
    f32 GetFrameStep() override;
    f32 GetSongTime() override;
    const CTempoMap* GetTempoMap() override;
    bool HasMarkerAt(u32 type, f32 time) override;
    u32 FindMarkers(u32 type, f32 lo, f32 hi, f32* times, u32 max) override;
    u32 GetDeviceTier() override;
    bool IsTutorialTrack() override;
    i32 GetGameTypeIndex() override;

private:
    // The chart the highway follows: the touch chart under touch play, else
    // the guitar chart; null while no track is ready.
    const SXmkHeaderBlock* Chart();

    CTempoMap m_map;
};

CAppHUDHighwayGame g_game;
SHUDSceneTargets g_targets;
bool g_bTargets = false;

const CTrack* ReadyTrack() {
    const CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    return track && track->GetLoadState() == kLoadReady ? track : nullptr;
}

// The chart's event type (its descriptor's low eleven bits).
u32 TypeOf(const SXmkEvent& e) { return e.m_uDescriptor & 0x7FFu; }


u32 CAppHUDHighwayGame::GetSongStateWord() {
    const CSongStateMachine* machine = CSongStateMachine::Get();
    return machine && machine->GetCurrentIndex() >= 0 ? u32(machine->GetCurrentIndex()) : 0u;
}

u32 CAppHUDHighwayGame::GetSongStateId() { return GetSongStateWord(); }

f32 CAppHUDHighwayGame::GetFrameStep() {
    const CGameTimeRecord* time = CGameTimeRecord::Get();
    return time ? time->GetFrameStep() : -1.0f;
}

f32 CAppHUDHighwayGame::GetSongTime() { return GetGameTimeWithOffset(CGameTimeRecord::Get(), 0); }

const SXmkHeaderBlock* CAppHUDHighwayGame::Chart() {
    const CTrack* track = ReadyTrack();
    if (!track) return nullptr;
    const CXMKFileResource* chart = nullptr;
    if (TouchPlay::IsActive()) chart = track->GetStream(CTrack::kStreamTouch);
    if (!chart) chart = track->GetStream(CTrack::kStreamGuitar);
    return chart ? &chart->GetHeader() : nullptr;
}

const CTempoMap* CAppHUDHighwayGame::GetTempoMap() {
    const SXmkHeaderBlock* chart = Chart();
    if (!chart || !chart->m_pTempos || chart->TempoCount() == 0) return nullptr;
    // Set from the chart's tables on every call, never kept: the next song's
    // chart can come at the address of the freed one, and a map kept by that
    // address would read the freed tables. Setting it is two pointers.
    m_map = CTempoMap();
    m_map.SetTempoTable(chart->m_pTempos, chart->TempoCount());
    m_map.SetTimeSignatureTable(chart->m_pTimeSignatures, chart->TimeSignatureCount());
    return &m_map;
}

bool CAppHUDHighwayGame::HasMarkerAt(u32 type, f32 time) {
    const SXmkHeaderBlock* chart = Chart();
    if (!chart || !chart->m_pEvents) return false;
    for (u32 i = 0; i < chart->EventCount(); ++i) {
        const SXmkEvent& e = chart->m_pEvents[i];
        if (TypeOf(e) == type && std::fabs(e.m_fStart - time) <= 0.0001f) return true;
    }
    return false;
}

u32 CAppHUDHighwayGame::FindMarkers(u32 type, f32 lo, f32 hi, f32* times, u32 max) {
    const SXmkHeaderBlock* chart = Chart();
    if (!chart || !chart->m_pEvents || !times) return 0;
    u32 n = 0;
    for (u32 i = 0; i < chart->EventCount() && n < max; ++i) {
        const SXmkEvent& e = chart->m_pEvents[i];
        if (TypeOf(e) == type && e.m_fStart >= lo && e.m_fStart <= hi) times[n++] = e.m_fStart;
    }
    return n;
}

u32 CAppHUDHighwayGame::GetDeviceTier() { return Device::GetTier(); }

bool CAppHUDHighwayGame::IsTutorialTrack() {
    const CTrack* track = ReadyTrack();
    const STrackRecord* listing = track ? track->GetLoaderListing() : nullptr;
    return listing && listing->tutorialTrack != 0;
}

i32 CAppHUDHighwayGame::GetGameTypeIndex() { return CurrentGameType ? CurrentGameType->GetTypeIndex() : -1; }

}  // namespace

namespace AppHUDHighways {

void Install() {
    IHUDHighwayGame::Set(&g_game);
    AppHUDGems::Install();
    CRenderSystem* render = CRenderSystem::Get();
    CRenderLayerManager* layers = render ? render->GetLayerManager() : nullptr;
    if (!layers) return;
    g_targets = SHUDSceneTargets{};
    g_targets.manager = layers;
    // The game draws its frame into "Scene" and composes that onto "Main"
    // last: the HUD draws into the same target, or into "Main" when the
    // configuration has no scene targets.
    Pointer<CTexture> colour = render->FindRenderTarget("Scene");
    Pointer<CTexture> depth = render->FindRenderTarget("SceneDepth");
    if (!colour || !depth) {
        colour = render->FindRenderTarget("Main");
        depth = render->FindRenderTarget("MainDepth");
    }
    g_targets.colour = colour.Get();
    g_targets.depth = depth.Get();
    CHUDScene::SetTargets(&g_targets);
    g_bTargets = true;
}

void Uninstall() {
    if (g_bTargets) CHUDScene::SetTargets(nullptr);
    g_bTargets = false;
    g_targets = SHUDSceneTargets{};
    if (&IHUDHighwayGame::Get() == &g_game) IHUDHighwayGame::Set(nullptr);
    AppHUDGems::Uninstall();
}

}  // namespace AppHUDHighways
