/*
 * Supplies the player session model with entries from three sources: the local player's
 * statistics, the multiplayer roster with its live samples, and the timelines of the zeruzevura
 * records. MakeProvider creates one provider per kind; SongBegin prepares it and Fill appends its
 * entries to a list the providers share. For the local and zeruzevura providers SongEnd freezes
 * the result that later fills repeat. The zeruzevura provider leaves out records whose player is
 * already listed, so it depends on being filled after the others. In a connected session a
 * permitted local provider adds nothing and the remote one adds the local player instead.
 */
#include "app/session_model_providers.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/session/game_time.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/track/track.h"
#include "game/track/track_events.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/options_model.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/registry_lookup.h"
#include "telemetry/records/customisation_change.h"
#include "telemetry/records/guitar_modifier_change.h"

#include <algorithm>
#include <vector>

namespace {
constexpr u32 kKey = MultiplayerController::kSessionKey;
constexpr const char* kModifiersPublished = CGameponentGuitarModifiersData::kPublishName;
constexpr const char* kPlayerLeave = "EVENT_MULTIPLAYER_SESSION_PLAYER_LEAVE";

bool Connected() {
    const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
    return mp && mp->IsSessionConnected(kKey);
}

// The id of the primary user; the callers here read 0 as no online user known.
u64 LocalOnlineId() {
    CPlayerServices& services = CPlayerServices::Get();
    return services.GetOnlineUserId(services.GetPrimaryUser());
}

bool Append(SessionPlayerEntryList& list, const PlayerEntry& entry) { return list.Add(entry) != 0; }

// Entry order of the modifiers: max multiplier, streak per multiplier
// level, base score, vanta section; the levels' order: base score, vanta
// power, max multiplier, streak counter.
void ModifiersFromLevels(const SGuitarModifierLevels& levels, i32 (&out)[4]) {
    // Levels of {2, 3, 4, 5} come out as {4, 5, 2, 3}: the two arrays hold the same four figures
    // in different orders, so a plain copy would mix them up.
    out[0] = i32(levels.levels[2]);
    out[1] = i32(levels.levels[3]);
    out[2] = i32(levels.levels[0]);
    out[3] = i32(levels.levels[1]);
}

// The options a player announced; a kind never announced leaves the entry.
void FillFromOptions(PlayerEntry& entry) {
    const OptionsModel* options = MultiplayerRegistry::Feature<OptionsModel>();
    if (!options) return;
    const u64 id = entry.m_playerId.m_uId;
    // Each kind is looked up by itself and written over the sampled entry, so an announced option
    // wins over the sample's value while the other fields stay as sampled.
    if (const auto* c = options->FindUserOption<CEventDataCustomiastionChange>(id)) {
        entry.m_iHighwayId = i32(c->m_uHighwayID);
        entry.m_iPlayerCardId = i32(c->m_uPlayercardID);
    }
    if (const auto* v = options->FindUserOption<CEventDataVantaPowerChange>(id)) entry.m_iVantaPowerId = i32(v->VantaPowerID);
    if (const auto* s = options->FindUserOption<CEventDataSkillChange>(id)) {
        entry.m_uSuperstarStatus = s->SuperstarStatus;
        entry.m_fRating = s->PlayerSkill;
    }
    if (const auto* m = options->FindUserOption<CEventDataGuitarModifierChange>(id)) {
        entry.m_aiGuitarModifiers[0] = i32(m->m_uMaxMultiplier);
        entry.m_aiGuitarModifiers[1] = i32(m->m_uStreakPerMultiplierLevel);
        entry.m_aiGuitarModifiers[2] = i32(m->m_uBaseScore);
        entry.m_aiGuitarModifiers[3] = i32(m->m_uVantaSection);
    }
}

// Keeps the last published guitar modifiers of the local player.
class CModifiersCopy {
public:
    // The delegate carries this object's address. The destructor has to unsubscribe with an equal
    // delegate, and copying is deleted because a copy at another address would not be the
    // subscriber.
    CModifiersCopy() { EventManager::Instance().Subscribe(kModifiersPublished, EventDelegate(this, &CModifiersCopy::On)); }
    ~CModifiersCopy() { EventManager::Instance().Unsubscribe(kModifiersPublished, EventDelegate(this, &CModifiersCopy::On)); }
    CModifiersCopy(const CModifiersCopy&) = delete;
    CModifiersCopy& operator=(const CModifiersCopy&) = delete;
    // 1 each when none was published.
    void Fill(i32 (&out)[4]) const {
        if (!m_bPublished) {
            std::fill(std::begin(out), std::end(out), 1);
            return;
        }
        ModifiersFromLevels(m_levels, out);
    }

private:
    void On(u32, u32 kind, u32, uptr payload) {
        const auto* data = PayloadAs<CGameponentGuitarModifiersData>(kind, payload);
        // A payload of another type or without levels keeps the earlier copy, so Fill does not
        // fall back to the ones after a first good publication.
        if (!data || data->levelCount == 0) return;
        m_levels = data->levels[0];
        m_bPublished = true;
    }
    SGuitarModifierLevels m_levels;
    bool m_bPublished = false;
};

// Between SongBegin and SongEnd each Fill that gets past the session check reads the statistics
// afresh and caches the entry. After SongEnd the cached entry is repeated, so the last figures
// read during the song remain on show.
class CLocalPlayerProvider final : public IPlayerSessionProvider {
public:
    explicit CLocalPlayerProvider(bool permitted) : m_bPermitted(permitted) {}
    void SongBegin() override { m_bDirty = true; }
    void SongEnd() override { m_bDirty = false; }
    void Fill(SessionPlayerEntryList& list) override {
        // In a session the local player comes from the real-time totem.
        if (m_bPermitted && Connected()) return;
        // Not dirty means no song is running: the cache is replayed, and it is empty if no song
        // has filled it yet.
        if (!m_bDirty) {
            for (u32 i = 0; i < m_cache.Count(); ++i) Append(list, m_cache[i]);
            return;
        }
        // Cleared before the player is looked up, so a missing player leaves an empty cache rather
        // than an old entry.
        m_cache.Clear();
        const CGamePlayers* players = CGamePlayers::Get();
        const CPlayer* player = players ? players->GetPlayerAtIndex(0) : nullptr;
        if (!player) return;
        PlayerEntry entry;
        entry.m_playerId = CCorventUserID(player->CopyUserID());
        entry.m_iUserIndex = i32(player->GetUserID());
        SSessionPlayer record;
        const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
        // The name comes from the session's record of the player; without a controller or a match
        // the entry keeps its default name.
        if (mp && mp->FindPlayerByUserId(record, entry.m_playerId, kKey)) entry.m_szName.Assign(record.m_name.c_str());
        if (const PlayerRating* rating = MultiplayerRegistry::Service<PlayerRating>()) entry.m_fRating = rating->GetRating();
        const CPlayerStatistics* stats = CPlayerStatistics::Of(player);
        const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
        // Statistics that are missing or not ready yet count as status 0.
        entry.m_uSuperstarStatus = superstar && superstar->IsReady() ? superstar->GetStatus() : 0;
        if (const CGuitarTrackScoreState* score = stats ? stats->GetGuitarStatistics() : nullptr) {
            // The figures the real-time samples and the zeruzevuras carry.
            const IGuitarStatsRecord& r = score->Record();
            // The slots are score, highest streak, notes hit percentage and stars. The zeruzevura
            // entries fill the same slots, so both sides must change together.
            entry.m_aiValues[0] = r.GetScore();
            entry.m_aiValues[1] = i32(r.GetHighestStreak());
            entry.m_aiValues[2] = i32(score->GetNotesHitPercentage());
            entry.m_aiValues[3] = i32(r.GetStars());
        }
        m_modifiers.Fill(entry.m_aiGuitarModifiers);
        entry.m_iPlayerCardId = -1;
        entry.m_iHighwayId = -1;
        entry.m_iVantaPowerId = 0;
        entry.m_bLocal = 1;
        Append(list, entry);
        // The cache is filled whether or not the shared list had room, so a full list now does not
        // lose the entry for later fills.
        m_cache.Add(entry);
    }

private:
    bool m_bPermitted;
    bool m_bDirty = false;
    CModifiersCopy m_modifiers;
    SessionPlayerEntryList m_cache;
};

// The roster is fixed at SongBegin and Fill only refreshes it, so a player who joins during the
// song is not listed. Entries outlive the connection: when it drops, the last samples are still
// appended. A player recorded as having left stays listed with the last sample taken before that.
class CRemotePlayerProvider final : public IPlayerSessionProvider {
public:
    static constexpr u32 kBuckets = 10;
    static constexpr u32 kMaxLeft = 10;
    CRemotePlayerProvider() { EventManager::Instance().Subscribe(kPlayerLeave, EventDelegate(this, &CRemotePlayerProvider::OnLeave)); }
    ~CRemotePlayerProvider() override {
        EventManager::Instance().Unsubscribe(kPlayerLeave, EventDelegate(this, &CRemotePlayerProvider::OnLeave));
    }
    CRemotePlayerProvider(const CRemotePlayerProvider&) = delete;
    CRemotePlayerProvider& operator=(const CRemotePlayerProvider&) = delete;

    void SongBegin() override {
        m_pending.Clear();
        m_left.clear();
        const u64 local = LocalOnlineId();
        const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
        // Without a controller, a known local id or a connection there is no roster, and the map
        // stays empty until the next SongBegin.
        const SessionPlayerList* players = mp && local != 0 && Connected() ? mp->GetSessionPlayers(kKey) : nullptr;
        if (!players) return;
        for (u32 i = 0; i < players->Count(); ++i) {
            const SSessionPlayer& p = (*players)[i];
            // Leaves out the local player, whom Fill adds from the totem, as well as players
            // without an id and repeated ids.
            if (p.m_userId.m_uId == local || p.m_userId.m_uId == 0 || Find(p.m_userId.m_uId)) continue;
            // The entry keeps the defaults (its own id 0) and the name; the
            // map keys it by the player's id.
            PlayerEntry pending;
            pending.m_szName.Assign(p.m_name.c_str());
            m_pending.Insert(CCorventUserID(p.m_userId.m_uId), pending);
        }
    }
    void SongEnd() override {}
    void Fill(SessionPlayerEntryList& list) override {
        // A full list ends the call before the samples are read, so the kept entries are not
        // refreshed by this fill either.
        if (list.Count() >= SessionPlayerEntryList::kCapacity) return;
        if (Connected()) {
            const RealTimeTotem* totem = MultiplayerRegistry::Feature<RealTimeTotem>();
            const u64 local = LocalOnlineId();
            for (RealTimeTotemIterator it = totem ? totem->FirstPlayer() : RealTimeTotemIterator(); it.IsValid();
                 it.Next()) {
                PlayerEntry entry = it.GetPlayerEntry();
                const u64 id = entry.m_playerId.m_uId;
                // The local player's sample goes straight to the list, ahead of the roster, and is
                // not kept for a later fill.
                if (id == local) {
                    FillFromOptions(entry);
                    Append(list, entry);
                    continue;
                }
                PlayerEntry* pending = Find(id);
                // Samples of players outside the roster are ignored, and those of a player who
                // left no longer overwrite the kept entry.
                if (!pending || HasLeft(id)) continue;
                FillFromOptions(entry);
                *pending = entry;
            }
        }
        // The visitor returns nothing and cannot end ForEach, so after the first refused entry
        // this flag turns the remaining visits into no-ops.
        bool room = true;
        m_pending.ForEach([&](const CCorventUserID&, const PlayerEntry& entry) {
            if (room) room = Append(list, entry);
        });
    }

private:
    PlayerEntry* Find(u64 id) { return m_pending.Find(CCorventUserID(id)); }
    bool HasLeft(u64 id) const { return std::find(m_left.begin(), m_left.end(), id) != m_left.end(); }
    void OnLeave(u32, u32 kind, u32, uptr payload) {
        const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kind, payload);
        if (!player) return;
        const u64 id = player->m_tPlayer.m_userId.m_uId;
        // Records a roster player once, and no more than kMaxLeft ids in a song; SongBegin empties
        // the list.
        if (Find(id) && !HasLeft(id) && m_left.size() < kMaxLeft) m_left.push_back(id);
    }
    TPlayerEntryMap<PlayerEntry> m_pending{kBuckets};
    std::vector<u64> m_left;
};

// During a song the score shown is interpolated between two timeline values at the current game
// time; SongEnd replaces this with a list built once from the last values. The model is held by
// reference and must outlive the provider.
class CZeruzevuraProvider final : public IPlayerSessionProvider {
public:
    explicit CZeruzevuraProvider(CGameponentPlayerSessionModel& model) : m_model(model) {}
    void SongBegin() override {
        // -1 stands for no checkpoint time reached yet, and Fill adds nothing while it holds.
        m_iSample = -1;
        m_bLive = true;
        m_final.Clear();
    }
    void SongEnd() override {
        m_bLive = false;
        m_final.Clear();
        const ZeruzevuraRecordList* records = m_model.m_zeruzevura.m_pRecords;
        if (!records) return;
        for (u32 k = 0; k < records->Count(); ++k) {
            const CZeruzevuraRecord& r = (*records)[k];
            // A record without a timeline has no last value to show. Listed compares with the
            // snapshot of the latest Fill, so players listed then are left out here too.
            if (r.m_uTimelineCount == 0 || Listed(r)) continue;
            m_final.Add(Entry(r, k, i32(r.m_auTimeline[r.m_uTimelineCount - 1])));
        }
    }
    void Fill(SessionPlayerEntryList& list) override {
        // Taken before this provider appends anything, so records are compared only with entries
        // that were already there and not with each other.
        m_before = list;
        if (!m_bLive) {
            for (u32 i = 0; i < m_final.Count(); ++i) Append(list, m_final[i]);
            return;
        }
        const ZeruzevuraRecordList* records = m_model.m_zeruzevura.m_pRecords;
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        if (!records || !clock) return;
        const f32 t = clock->GetGameTimeWithOffset(1);
        // The times must be current before the cursor moves. The cursor then stops at the last
        // time not after t: with times 0, 10 and 20 and t at 12 it rests on index 1. It only moves
        // forward until SongBegin resets it.
        Times();
        while (m_iSample + 1 < i32(m_times.size()) && m_times[u32(m_iSample + 1)] <= t) ++m_iSample;
        if (m_iSample < 0) return;
        const u32 i = u32(m_iSample);
        for (u32 k = 0; k < records->Count() && list.Count() < SessionPlayerEntryList::kCapacity; ++k) {
            const CZeruzevuraRecord& r = (*records)[k];
            // Interpolation reads value i and the one after it, so both the record's timeline and
            // the times need an index i + 1.
            if (Listed(r) || i + 1 >= r.m_uTimelineCount || i + 1 >= m_times.size()) continue;
            const f32 s0 = f32(r.m_auTimeline[i]), s1 = f32(r.m_auTimeline[i + 1]);
            const f32 span = m_times[i + 1] - m_times[i];
            // With times 10 and 20, t at 12.5 and values 1000 and 3000, the share is 0.25 and the
            // score 1500. Two equal times would divide by zero, so they take the later value, and
            // the cap keeps the score from passing it.
            const f32 share = span > 0.0f ? std::min(1.0f, (t - m_times[i]) / span) : 1.0f;
            Append(list, Entry(r, k, i32(s0 + (s1 - s0) * share)));
        }
    }

private:
    // The timeline's times: the track's checkpoint starts, then its end.
    void Times() {
        // Index n here must match index n of a record's timeline. The loop leaves one place free,
        // so with the end time added there are at most kTimeline times; without a track or
        // sections the end time stands alone.
        m_times.clear();
        const CTrackManager* tracks = CTrackManager::Get();
        const CTrack* track = tracks ? tracks->GetCurrentTrack() : nullptr;
        if (const CSectionTracker* sections = track ? track->GetSectionTracker() : nullptr)
            for (u32 s = 0; s < sections->GetSectionCount() && m_times.size() + 1 < CZeruzevuraRecord::kTimeline; ++s)
                m_times.push_back(sections->GetSection(s)->start);
        m_times.push_back(m_model.m_track.m_fEndGameTime);
    }
    bool Listed(const CZeruzevuraRecord& r) const {
        const u64 local = LocalOnlineId();
        // A record under the local user's own id does not count as listed, so it is shown beside
        // the local player's entry.
        for (u32 i = 0; i < m_before.Count(); ++i)
            if (m_before[i].m_playerId == r.m_userId && r.m_userId.m_uId != local) return true;
        return false;
    }
    static PlayerEntry Entry(const CZeruzevuraRecord& r, u32 index, i32 score) {
        PlayerEntry e;
        e.m_playerId = r.m_userId;
        e.m_szName.Assign(r.m_szName.c_str());
        e.m_uSuperstarStatus = r.m_uLevel;
        e.m_fRating = r.m_fSkill;
        e.m_iPlayerCardId = r.m_iPlayerCardId;
        e.m_iHighwayId = r.m_iHighwayId;
        e.m_aiGuitarModifiers[0] = r.m_aiModifiers[CZeruzevuraRecord::kMaxMultiplier];
        e.m_aiGuitarModifiers[1] = r.m_aiModifiers[CZeruzevuraRecord::kStreakCounter];
        e.m_aiGuitarModifiers[2] = r.m_aiModifiers[CZeruzevuraRecord::kBaseScore];
        e.m_aiGuitarModifiers[3] = r.m_aiModifiers[CZeruzevuraRecord::kVantaPower];
        e.m_aiValues[0] = score;
        e.m_aiValues[1] = i32(r.m_uStreakValue);
        e.m_aiValues[2] = i32(r.m_uNotesHitPercentage);
        e.m_aiValues[3] = i32(r.m_uResultValue);
        e.m_bBuiltIn = r.m_uBuiltIn != 0 ? 1 : 0;
        // The position in the record list, not in the filled list: if record 1 is skipped, records
        // 0 and 2 keep the indices 0 and 2.
        e.m_iZeruzevuraIndex = i32(index);
        e.m_bZeruzevura = 1;
        return e;
    }
    CGameponentPlayerSessionModel& m_model;
    i32 m_iSample = -1;
    bool m_bLive = false;
    SessionPlayerEntryList m_final;
    SessionPlayerEntryList m_before;
    std::vector<f32> m_times;
};

// The local online user is known: the check has its value.
u32 CheckLocalUser() { return LocalOnlineId() != 0 ? 1u : 2u; }

// Nothing here keeps the new provider, so the caller owns it. A kind outside the three cases gives
// null.
IPlayerSessionProvider* MakeProvider(PlayerSessionModelHooks::EProvider kind, CGameponentPlayerSessionModel& model,
                                     bool permitted) {
    switch (kind) {
        case PlayerSessionModelHooks::kRemote:
            return new CRemotePlayerProvider();
        case PlayerSessionModelHooks::kLocal:
            return new CLocalPlayerProvider(permitted);
        case PlayerSessionModelHooks::kZeruzevura:
            return new CZeruzevuraProvider(model);
    }
    return nullptr;
}
}  // namespace

namespace AppSessionModelProviders {
void Install() { PlayerSessionModelHooks::Set(&CheckLocalUser, &MakeProvider); }
void Uninstall() { PlayerSessionModelHooks::Set(nullptr, nullptr); }
}  // namespace AppSessionModelProviders
