/*
 * Ties a player's score states, session figures and telemetry recorders to the song events and the
 * frame update. A container enters itself in a fixed table when built, and Of finds it there by
 * its player. Begin and End enclose a session and choose its figures; within it the song handlers
 * attach and detach the score states by role, and Update advances those that are attached. For
 * touch, the score becomes a percentage and the percentage becomes stars, one at a time. The
 * channel's results start separately, through ProcessResults, once Begin has set channel mode.
 */
#include "game/rules/score/player_statistics.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/config/score_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/rivals_stats.h"
#include "game/rules/score/setlist_stats.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

#include <atomic>

namespace {
// Read by the zeruzevura simulations on their worker while the game loop
// makes and ends players.
std::atomic<CPlayerStatistics*> g_containers[CPlayerStatistics::kMaxContainers] = {};
std::atomic<ITouchTrackSource*> g_touchSource{nullptr};
std::atomic<IPlayerTelemetryMaker*> g_telemetryMaker{nullptr};

void PostSystem(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg{});
}

}  // namespace

// The acquire pairs with the release in Install, so a caller that sees the pointer also sees the
// object as it was built before being installed.
ITouchTrackSource* ITouchTrackSource::Get() { return g_touchSource.load(std::memory_order_acquire); }
void ITouchTrackSource::Install(ITouchTrackSource* s) { g_touchSource.store(s, std::memory_order_release); }
IPlayerTelemetryMaker* IPlayerTelemetryMaker::Get() { return g_telemetryMaker.load(std::memory_order_acquire); }
void IPlayerTelemetryMaker::Install(IPlayerTelemetryMaker* m) { g_telemetryMaker.store(m, std::memory_order_release); }

CPlayerStatistics* CPlayerStatistics::Of(const CPlayer* player) {
    if (!player) return nullptr;
    for (const std::atomic<CPlayerStatistics*>& slot : g_containers) {
        CPlayerStatistics* c = slot.load(std::memory_order_acquire);
        if (c && c->m_pPlayer == player) return c;
    }
    return nullptr;
}

CPlayerStatistics::CPlayerStatistics(CPlayer* player)
    : m_pPlayer(player) {
    // Made before this container subscribes: their own song-end handlers
    // (the track's end reason) run before the data sets are posted.
    if (IPlayerTelemetryMaker* maker = IPlayerTelemetryMaker::Get()) {
        // Each of the three may come back null, as they all are without a maker, so every later
        // call through them tests its pointer first.
        m_pTrackStatsRecorder = maker->MakeTrackStats(player);
        m_pVantaPowerRecorder = maker->MakeVantaPower(player);
        m_pTrackResults = maker->MakeTrackResults(player);
    }
    EventManager& events = EventManager::Instance();
    // m_bSubscribed remembers that the handlers were added, so the destructor removes them only
    // then. A container built before the manager is initialised hears no song events, because
    // nothing subscribes it later.
    if (events.IsInitialised()) {
        events.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CPlayerStatistics::OnSongBegin));
        events.Subscribe("EVENT_SETLIST_ASSIGNED", EventDelegate(this, &CPlayerStatistics::OnSetlistAssigned));
        events.Subscribe("EVENT_SETLIST_TRACK_ADDED", EventDelegate(this, &CPlayerStatistics::OnSetlistTrackAdded));
        events.Subscribe("EVENT_SONG_END", EventDelegate(this, &CPlayerStatistics::OnSongEnd));
        m_bSubscribed = true;
    }
    // The player's statistics live on the players' heap, as the player does.
    m_pGuitar = PlayerHeap::New<CGuitarTrackScoreState>(player);
    m_pVocal = PlayerHeap::New<CVocalStatistics>(player);
    m_pTouch = PlayerHeap::New<CGuitarScoreState>(player);
    if (IsRealPlayer()) {
        m_pSuperstar = PlayerHeap::New<CSuperstarStats>(player);
        m_pRivalsResults = PlayerHeap::New<CRivalsResultsStats>(player);
        m_pRivalsArena = PlayerHeap::New<CRivalsArenaStats>(player);
    }
    // The exchange succeeds only on a null slot, so two containers cannot take the same one. A
    // failed try writes the occupant into empty, hence the fresh null on each pass. The score
    // states are made above, so a container found through Of already has them. With all 16 slots
    // taken the loop just ends, and Of returns null for this player.
    for (std::atomic<CPlayerStatistics*>& slot : g_containers) {
        CPlayerStatistics* empty = nullptr;
        if (slot.compare_exchange_strong(empty, this, std::memory_order_acq_rel)) break;
    }
    Reset();
}

CPlayerStatistics::~CPlayerStatistics() {
    // Leaves the table before anything is deleted, so a lookup from here on misses it. Slots that
    // hold other containers fail the exchange and stay as they are.
    for (std::atomic<CPlayerStatistics*>& slot : g_containers) {
        CPlayerStatistics* self = this;
        slot.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
    delete m_pTrackResults;
    delete m_pSetlist;
    delete m_pTrackStats;
    delete m_pGuitar;
    m_pVocal->EndTelemetry();
    delete m_pVocal;
    delete m_pTouch;
    delete m_pSuperstar;
    delete m_pRivalsResults;
    delete m_pRivalsArena;
    if (m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CPlayerStatistics::OnSongBegin));
        events.Unsubscribe("EVENT_SETLIST_ASSIGNED", EventDelegate(this, &CPlayerStatistics::OnSetlistAssigned));
        events.Unsubscribe("EVENT_SETLIST_TRACK_ADDED", EventDelegate(this, &CPlayerStatistics::OnSetlistTrackAdded));
        events.Unsubscribe("EVENT_SONG_END", EventDelegate(this, &CPlayerStatistics::OnSongEnd));
    }
    delete m_pVantaPowerRecorder;
    delete m_pTrackStatsRecorder;
}

CGuitarScoreState* CPlayerStatistics::GetScoreState(u32 role) const {
    switch (role) {
        case kRoleGuitar: return m_pGuitar;
        case kRoleVocals: return &m_pVocal->ScoreState();
        case kRoleTouchGuitar:
        case kRoleTouchDrum: return m_pTouch;
        default: return nullptr;
    }
}

void CPlayerStatistics::Reset() {
    m_pGuitar->Reset();
    m_pVocal->Reset();
    m_pTouch->Reset();
    m_auFlags[0] = m_auFlags[1] = 1;
    if (m_pTrackStatsRecorder) m_pTrackStatsRecorder->Reset();
}

void CPlayerStatistics::InGameReset() {
    m_pGuitar->InGameReset();
    m_pVocal->ScoreState().InGameReset();
    m_pTouch->InGameReset();
    m_pGuitar->NoteRecord().ResetStreak(m_pPlayer);
}

// Reads m_bChannelMode, so Begin has to store that flag first. Outside channel mode a non-zero
// selection word or BootSetlist is enough, and a missing data or config object counts as a no.
bool CPlayerStatistics::UsesTrackStats() const {
    if (m_bChannelMode) return false;
    const CGameData* data = CGameData::Get();
    const CGameConfig* config = GameConfig::Get();
    return (data && data->GetSelectionWord() != 0) || (config && config->BootSetlist);
}

bool CPlayerStatistics::IsRealPlayer() const { return m_pPlayer && m_pPlayer->PostsEvents(); }

// Stop runs before each delete, and the pointers go back to null, so a second call finds nothing
// to do.
void CPlayerStatistics::StopFigures() {
    if (m_pSetlist) m_pSetlist->Stop();
    delete m_pSetlist;
    m_pSetlist = nullptr;
    if (m_pTrackStats) m_pTrackStats->Stop();
    delete m_pTrackStats;
    m_pTrackStats = nullptr;
}

void CPlayerStatistics::Begin(bool channelMode) {
    m_bChannelMode = channelMode;
    if (IsRealPlayer()) {
        // A second Begin without an End replaces whatever the first one made,
        // of either kind: a left-over set list would keep its sessions open.
        StopFigures();
        if (UsesTrackStats()) {
            m_pTrackStats = PlayerHeap::New<CTrackSessionStats>(this);
            m_pTrackStats->Start(m_pPlayer, channelMode);
        } else {
            m_pSetlist = PlayerHeap::New<CSetlistStats>(this);
            m_pSetlist->Start(m_pPlayer, channelMode);
        }
    }
    m_pGuitar->Reset();
    m_pVocal->Reset();
}

void CPlayerStatistics::End() {
    // The menus may change the selection word between Begin and End, so the
    // object Begin made is ended, not the one the word now chooses.
    if (IsRealPlayer()) StopFigures();
    // The flag from Begin still tells whether ProcessResults could have started these. The arena
    // is asked first whether it is active; the results object makes that test in its own End.
    if (m_bChannelMode) {
        if (m_pSuperstar) m_pSuperstar->End();
        if (m_pRivalsResults) m_pRivalsResults->End();
        if (m_pRivalsArena && m_pRivalsArena->IsActive()) m_pRivalsArena->End();
    }
}

void CPlayerStatistics::SetRivalsResults(CRivalsResultsStats* stats) {
    // Handing in the object already held must not delete it. Any other pointer, null included,
    // replaces and deletes the old one, so pointers taken from GetRivalsResults earlier become
    // invalid.
    if (stats == m_pRivalsResults) return;
    delete m_pRivalsResults;
    m_pRivalsResults = stats;
}

void CPlayerStatistics::SetRivalsArena(CRivalsArenaStats* stats) {
    if (stats == m_pRivalsArena) return;
    delete m_pRivalsArena;
    m_pRivalsArena = stats;
}

void CPlayerStatistics::ProcessResults(u32 primaryUser) {
    if (!m_bChannelMode || !m_pPlayer || m_pPlayer->GetUserID() != primaryUser) return;
    if (m_pSuperstar) m_pSuperstar->Begin();
    if (m_pRivalsResults && !m_pRivalsResults->IsActive()) m_pRivalsResults->Begin();
    if (m_pRivalsArena && !m_pRivalsArena->IsActive()) m_pRivalsArena->Begin();
    m_bResultsProcessed = true;
}

void CPlayerStatistics::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    PostSystem("EVENT_GAME_UNLOCK_ALL_POOLS");
    // The old track is saved before it is overwritten: with 7 current and a song of value 9,
    // previous becomes 7 and current 9. A payload of another class gives -1 and an empty name.
    m_iPreviousTrack = m_iCurrentTrack;
    m_iCurrentTrack = e ? e->m_iTrackValueA : -1;
    const char* name = e ? e->m_szTrackName.c_str() : "";
    if (m_pTrackStatsRecorder) m_pTrackStatsRecorder->Start(e);
    if (m_pTrackResults) m_pTrackResults->Begin();
    if (m_pVantaPowerRecorder) m_pVantaPowerRecorder->Begin();
    if (m_pPlayer && m_pPlayer->HasRole(kRoleGuitar)) m_pGuitar->AttachToSong(name);
    if (m_pPlayer && m_pPlayer->HasRole(kRoleVocals)) {
        m_pVocal->ScoreState().Attach(name);
        m_pVocal->BeginTelemetry();
        m_pVocal->m_bActive = true;
    }
    if (m_pPlayer && (m_pPlayer->HasRole(kRoleTouchGuitar) || m_pPlayer->HasRole(kRoleTouchDrum))) {
        m_pTouch->Attach(name);
        m_bTouchActive = true;
    }
    PostSystem("EVENT_GAME_LOCK_ALL_POOLS");
}

void CPlayerStatistics::OnSongEnd(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongEnd>(kind, value);
    // Only the primary user's player posts. A song without the stage flag, or a payload of another
    // class, posts the track results; a stage song posts the other two recorders instead. This
    // comes before the states detach and the recorders end, while the song's figures are still in
    // place.
    if (m_pPlayer && m_pPlayer->GetUserID() == CPlayerServices::Get().GetPrimaryUser()) {
        if (!e || !e->m_bStageSong) {
            if (m_pTrackResults) m_pTrackResults->Post();
        } else {
            if (m_pVantaPowerRecorder) m_pVantaPowerRecorder->Post();
            if (m_pTrackStatsRecorder) m_pTrackStatsRecorder->PostDataSets();
        }
    }
    if (m_pPlayer && m_pPlayer->HasRole(kRoleGuitar)) m_pGuitar->DetachFromSong();
    if (m_pPlayer && m_pPlayer->HasRole(kRoleVocals)) {
        m_pVocal->ScoreState().Detach();
        m_pVocal->EndTelemetry();
        m_pVocal->m_bActive = false;
    }
    if (m_pPlayer && (m_pPlayer->HasRole(kRoleTouchGuitar) || m_pPlayer->HasRole(kRoleTouchDrum))) {
        m_pTouch->Detach();
        m_bTouchActive = false;
    }
    if (m_pTrackResults) m_pTrackResults->End();
    if (m_pVantaPowerRecorder) m_pVantaPowerRecorder->End();
    if (m_pTrackStatsRecorder) m_pTrackStatsRecorder->End();
}

void CPlayerStatistics::OnSetlistAssigned(u32, u32 kind, u32, uptr value) {
    if (const auto* e = PayloadAs<CEventDataSetlistInfo>(kind, value)) {
        m_setlistName = e->m_szSetlistName.c_str();
        m_uSetlistCount = e->m_uValue;
    }
}

void CPlayerStatistics::OnSetlistTrackAdded(u32, u32 kind, u32, uptr value) {
    // The payload carries the new total, so the count is replaced, not raised by one.
    if (const auto* e = PayloadAs<CEventDataSetlistTrackAdded>(kind, value)) m_uSetlistCount = e->m_uTrackCount;
}

void CPlayerStatistics::Update(f32 frameTime) {
    if (!m_pPlayer) return;
    if (m_pPlayer->HasRole(kRoleGuitar) && m_pGuitar->IsActive() && m_pGuitar->IsAttached())
        m_pGuitar->UpdateHighestMultiplier();
    if (m_pPlayer->HasRole(kRoleVocals) && m_pVocal->m_bActive && m_pVocal->ScoreState().IsAttached())
        m_pVocal->ScoreState().UpdateHighestMultiplier();
    if ((m_pPlayer->HasRole(kRoleTouchGuitar) || m_pPlayer->HasRole(kRoleTouchDrum)) && m_bTouchActive &&
        m_pTouch->IsAttached()) {
        m_pTouch->UpdateHighestMultiplier();
        UpdateTouchStars();
    }
    if (m_bResultsProcessed && m_pSuperstar && m_pSuperstar->IsRegistered()) m_pSuperstar->UpdateXpToNextLevel();
    if (m_pTrackStatsRecorder) m_pTrackStatsRecorder->Update();
    if (m_pTrackResults) m_pTrackResults->Update(frameTime);
    if (m_pVantaPowerRecorder) m_pVantaPowerRecorder->Update();
}

namespace {
void PostAssetError(const STouchTrackAsset& a) {
    CEventDataTrackAssetError e;
    e.m_szPath = a.description ? a.description : "";
    e.m_iErrorKind = 1;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_TRACK_ASSET_ERROR"), SEventArg::Payload(&e));
}
}  // namespace

f32 CPlayerStatistics::GetTouchScorePercent() const {
    // This maximum stands when there is no source, no current asset, no score table, or the asset
    // is not ready; 12500 points then give 25 percent. A failed asset is reported and still scored
    // against it.
    f32 max = 50000.0f;
    STouchTrackAsset a;
    ITouchTrackSource* source = ITouchTrackSource::Get();
    if (source && source->GetCurrentAsset(a)) {
        if (a.loadState == 2) {
            PostAssetError(a);
        } else if (a.loadState == 0 && a.hasScoreTable) {
            const i32 d = m_pPlayer ? m_pPlayer->GetDifficulty() : -1;
            // A ready asset with a score table needs an entry for the player's difficulty; without
            // one the result is 0, not a share of the default maximum. The range test also keeps d
            // inside the arrays.
            if (d < 0 || d > 4 || !a.hasScoreFor[d]) return 0.0f;
            max = f32(a.maxScore[d]);
        }
    }
    if (max <= 0.0f) return 0.0f;
    const f32 p = f32(m_pTouch->Record().GetScore()) / max * 100.0f;
    return p < 100.0f ? p : 100.0f;
}

void CPlayerStatistics::UpdateTouchStars() {
    ITouchTrackSource* source = ITouchTrackSource::Get();
    STouchTrackAsset a;
    if (!source || !source->GetCurrentAsset(a)) return;
    // Returns at once, since GetTouchScorePercent below would report the same failed asset a
    // second time.
    if (a.loadState == 2) {
        PostAssetError(a);
        return;
    }
    if (a.loadState != 0 || !a.hasStarBoundaries) return;
    // The cast drops the fraction, so 59.9 percent counts as 59 and does not reach a boundary of
    // 60.
    const u32 percent = u32(GetTouchScorePercent());
    IGuitarStatsRecord& r = m_pTouch->Record();
    const u32 stars = r.GetStars();
    if (stars >= 5) return;
    const CScoreConfig& c = *ScoreConfig::Create();
    const u32 defaults[5] = {c.OneStar, c.TwoStar, c.ThreeStar, c.FourStar, c.FiveStar};
    // The number of stars held is the index of the next one: with 2 stars, entry 2 is the third
    // star's boundary. A negative boundary falls back to the config's value for that star alone.
    const u32 threshold = a.starBoundary[stars] >= 0 ? u32(a.starBoundary[stars]) : defaults[stars];
    // One star at most is added per call, so a score that jumps past two boundaries gets its
    // second star on the next update.
    if (threshold <= percent) r.SetStars(stars + 1);
}
