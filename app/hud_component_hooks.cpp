#include "app/hud_component_hooks.h"

#include "game/front/player_card_data.h"
#include "game/game.h"
#include "game/rules/score/stats_payloads.h"
#include "game/session/programme_session.h"
#include "game/setlist/setlist_track_ring.h"
#include "game/track/track.h"
#include "hud/components/challenge_totem_component.h"
#include "hud/components/online_totem_component.h"
#include "hud/components/vanta_power_slots_component.h"
#include "hud/widgets/guitar_score_widget.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/options_model.h"
#include "multiplayer/registry_lookup.h"
#include "online/users/online_user_service.h"
#include "telemetry/records/customisation_change.h"

#include <vector>

namespace {
bool StartupTrackSet() {
    const CGame* game = CGame::GetInstance();
    return game && game->IsStartupTrackSet();
}

i32 ChannelSetlistType() { return i32(ISetlistChannelSession::Get().GetSessionSetlistType()); }

// The totem asks for the players every frame on the game thread: the copy
// goes into storage kept from the last call, which grows only with the list.
// Given back at uninstall, while the heap it came from still stands.
std::vector<STotemSourceEntry> g_totemPlayers;

// The real-time totem feature, looked up at each use.
u32 RealTimeTotemPlayers(STotemSourceEntry* out, u32 capacity) {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    auto* totem = registry ? dynamic_cast<RealTimeTotem*>(registry->GetFeature(RealTimeTotem::kKey)) : nullptr;
    if (!totem || !out) return 0;
    totem->GetPlayerList(g_totemPlayers);
    const u32 n = u32(g_totemPlayers.size()) < capacity ? u32(g_totemPlayers.size()) : capacity;
    for (u32 i = 0; i < n; ++i) out[i] = g_totemPlayers[i];
    return n;
}

// The session record of the song that plays, from the track ring's current
// track: a channel song (scheduled or on demand) is a programme item with
// its slot's identifier, title and artist; a concert song, or a slot that
// holds no song, is none. The schedule's rows name no kind of item (the
// "sting" and "results" kinds), so the kind text stays empty; the song flag
// is the slot's playable flag, the one the track ring's song begin counts.
bool ProgrammeRecord(SProgrammeSessionRecord& out) {
    const CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    if (!track) return false;
    out = SProgrammeSessionRecord();
    const SScheduledTrack& slot = track->GetScheduledTrack();
    if (track->GetMode() == kTrackModeConcert || slot.m_uTrackId == 0) {
        out.m_iKind = SProgrammeSessionRecord::kNoProgrammeItem;
        return true;
    }
    out.m_iProgramme = 1;
    out.m_track.m_iId = i32(slot.m_uTrackId);
    out.m_track.m_szTitle.Assign(slot.m_szTitle.c_str());
    out.m_track.m_szArtist.Assign(slot.m_szArtist.c_str());
    out.m_track.m_iSongFlag = slot.m_ePlayable == SScheduledTrack::PLAYABLE_YES ? 1 : 0;
    return true;
}

// The game's card store as the challenge totem reads it. A card that is not
// complete yet reads as none, so the totem sets the cards up again (its
// identifier changes) once they are.
class CGameCardSource final : public ChallengeTotemHooks::IPlayerCardSource {
public:
    i32 GetNeededCardType() override { return i32(CPlayerCardData::GetNeededPlayerCardType()); }
    bool GetCardByType(i32 type, SPlayerCardRecord& out) override {
        const CPlayerCardData* store = Store();
        if (!store || type < 0) return false;
        const CPlayerCardData::SRecord& r = store->GetPlayerCardDataByType(u32(type));
        if (r.m_uProgress != CPlayerCardData::PROGRESS_READY) return false;
        out.m_bZeruzevura = r.m_bZeruzevura;
        out.m_iCardType = i32(r.m_uType);
        out.m_uStatusType0 = r.m_tValues.m_uLevel;
        out.m_uStatusType1 = u32(r.m_tValues.m_iRank);
        out.m_szGamerTag = r.m_tValues.m_szName;
        out.m_szGamerImage = r.m_szLargeImage;
        out.m_uIdentifier = r.m_uCardId;
        return true;
    }
    void RequestCards(i32 type) override {
        if (CPlayerCardData* store = Store(); store && type >= 0) {
            store->RequestRecord(0, u32(type));
            store->RequestRecord(1, u32(type));
        }
    }

private:
    static CPlayerCardData* Store() {
        const CGame* game = CGame::GetInstance();
        return game ? game->GetPlayerCards() : nullptr;
    }
};
CGameCardSource g_cards;

// What the services above the game object know for the cards: the local
// user's name from the online user service, the rival's card, level and
// arena rank from the options the rival announced (its level badge shows
// its superstar status), and the rival's name from the multiplayer
// controller's session players.
class CServiceCardProfiles final : public PlayerCardHooks::IProfileSource {
public:
    bool ReadLocalName(u32 user, CFixedString<64>& out) override {
        const OnlineUserService* users = OnlineUserService::Find();
        return users && users->GetUserName(user, out);
    }
    bool ReadRivalCard(u64 rival, u32& cardId) override {
        const auto* option = Option<CEventDataCustomiastionChange>(rival);
        if (!option) return false;
        cardId = option->m_uPlayercardID;
        return true;
    }
    bool ReadRival(u64 rival, u32 type, SPlayerCardValues& out) override {
        // The name is no value of the answer: a rival who left the session
        // keeps the values it announced, shown without a name.
        SSessionPlayer player;
        const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
        if (mp && mp->FindPlayerByUserId(player, CCorventUserID(rival), MultiplayerController::kSessionKey))
            out.m_szName.Assign(player.m_name.c_str());
        const auto* skill = Option<CEventDataSkillChange>(rival);
        if (skill) out.m_uLevel = skill->SuperstarStatus;
        if (type != 1) return skill != nullptr;
        const auto* arena = Option<CEventDataRivalArenaStatsChange>(rival);
        if (!arena) return false;
        out.m_iRank = i32(arena->RivalRank);
        out.m_uExtra = arena->TokenTotal;
        return true;
    }

private:
    template <class T>
    static const T* Option(u64 rival) {
        const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
        return model ? model->FindUserOption<T>(rival) : nullptr;
    }
};
CServiceCardProfiles g_profiles;
}  // namespace

namespace AppHUDComponentHooks {
void Install() {
    GuitarScoreHooks::SetStartupTrackQuery(&StartupTrackSet);
    VantaSlotHooks::SetChannelSetlistTypeQuery(&ChannelSetlistType);
    OnlineTotemHooks::SetPlayerListQuery(&RealTimeTotemPlayers);
    ChallengeTotemHooks::SetPlayerCardSource(&g_cards);
    PlayerCardHooks::SetProfileSource(&g_profiles);
    ProgrammeSession::SetQuery(&ProgrammeRecord);
}

void Uninstall() {
    GuitarScoreHooks::SetStartupTrackQuery(nullptr);
    VantaSlotHooks::SetChannelSetlistTypeQuery(nullptr);
    OnlineTotemHooks::SetPlayerListQuery(nullptr);
    std::vector<STotemSourceEntry>().swap(g_totemPlayers);
    ChallengeTotemHooks::SetPlayerCardSource(nullptr);
    PlayerCardHooks::SetProfileSource(nullptr);
    ProgrammeSession::SetQuery(nullptr);
}
}  // namespace AppHUDComponentHooks
