#include "app/channel_panels_hooks.h"

#include "channel/session/session_state.h"
#include "core/user/user_profile_registry.h"
#include "game/services/persistent_records.h"
#include "multiplayer/rivals/season_query.h"
#include "online/clients/service_kill_switch.h"
#include "ui/frontend/channel_nonplaying_model.h"
#include "ui/frontend/channel_panels.h"
#include "ui/frontend/rivals_arena_ui_state.h"

namespace {

class CServices final : public NonPlayingHooks::IServices {
public:
    // The award rows come from the results' standings once they publish
    // them; until then the totems show the defaults.
    u32 ReadAwardRows(NonPlayingHooks::SAwardRow*, u32) override { return 0; }
    bool IsGameTypeActive() override { return CQBTVSessionState::Instance() != nullptr; }
    bool ReadFeedMessage(NonPlayingHooks::SFeedMessage&) override { return false; }
    bool ReadCurrentTrack(NonPlayingHooks::SCurrentTrack& out) override {
        CQBTVSessionState* session = CQBTVSessionState::Instance();
        const SScheduledTrack* track = session ? session->GetCurrentScheduledTrack() : nullptr;
        if (!track) return false;
        out.m_szTitle.Assign(track->m_szTitle.c_str());
        out.m_szArtist.Assign(track->m_szArtist.c_str());
        out.m_uMode = track->m_bIsRivalsMarker ? 3 : 0;
        out.m_uTrackId = track->m_uTrackId;
        out.m_uLeaderboardId = u32(track->m_iLeaderboardId);
        out.m_bFlag = track->m_bNoContent;
        out.m_uImageRevision = track->m_uCoverImageRevision;
        return true;
    }
    void OpenSongDialog() override {
        if (CQBTVSessionState* session = CQBTVSessionState::Instance()) session->OpenSongDialog();
    }
    void AddToFavourites() override {
        if (CQBTVSessionState* session = CQBTVSessionState::Instance()) session->AddOfferedSongToFavourites();
    }
    void ReloadFavourites() override {
        if (CQBTVSessionState* session = CQBTVSessionState::Instance()) session->LoadFavourites();
    }
    bool IsServiceAvailable(u32 index) override {
        const CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        return !kill || kill->IsServiceAvailable(index);
    }
};

// A signed-in user may take rival challenges; one who is not gets the
// refusal, a user the registry does not know starts no check.
class CPermissions final : public RivalsArenaHooks::IPermissionSource {
public:
    bool HasUser(u32 user) override { return UserProfileRegistry::Get().FindById(user) != nullptr; }
    void StartPermissionTask(u32) override {}
    SAsyncResult ReadPermissionTask(u32 user) override {
        SAsyncResult r;
        const SUserProfileEntry* entry = UserProfileRegistry::Get().FindById(user);
        if (!entry) {
            r.m_uState = SAsyncResult::kFailed;
            r.m_iError = 1;
            return r;
        }
        r.m_uState = SAsyncResult::kDone;
        r.m_iValue = entry->m_bSignedIn ? 0 : 1;
        return r;
    }
};

bool CurrentSeason(i32& id) {
    const CSeasonData* season = RivalsSeasonQuery::GetCurrentSeason();
    if (!season) return false;
    id = season->m_iSeasonId;
    return true;
}

CServices g_services;
CPermissions g_permissions;

}  // namespace

namespace AppChannelPanels {
void Install() {
    NonPlayingHooks::SetServices(&g_services);
    RivalsArenaHooks::SetPermissionSource(&g_permissions);
    RivalsArenaHooks::SetSeasonQuery(&CurrentSeason);
    ChannelFrontEndPanels::Install();
}
void Uninstall() {
    ChannelFrontEndPanels::Uninstall();
    RivalsArenaHooks::SetSeasonQuery(nullptr);
    RivalsArenaHooks::SetPermissionSource(nullptr);
    NonPlayingHooks::SetServices(nullptr);
}
}  // namespace AppChannelPanels
