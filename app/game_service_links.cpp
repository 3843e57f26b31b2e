/*
 * Answers the game's questions about the guide, the front end and the online document by looking
 * up the live objects on each call. Install hands out the addresses of two file-scope objects that
 * hold no state of their own. When there is no front-end controller or no running game to ask, the
 * answer falls back to zero, idle or null.
 */
#include "app/game_service_links.h"

#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "game/game.h"
#include "game/services/config_download.h"
#include "game/services/game_transitions.h"
#include "online/features/online_environments.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_element.h"

namespace {
class CAppTransitionOwners final : public IGameTransitionOwners {
public:
    void ActivateGuideMenu() override {
        CGameUI* ui = CommonCallbacks::GetGameUI();
        if (ui && ui->GetMenuSystem(QBTVGuide::kMenuSystemName)) ui->PushMenuSystem(QBTVGuide::kMenuSystemName, 0);
    }
    i32 GetGuideState() override { return CQBTVSessionState::Get().GetGuide().GetState(); }
    // Player 0's guide at its main menu, as the channel's own openings show it.
    void ShowChannelGuide() override { CQBTVSessionState::Get().GetGuide().SetGuideVisible(true, 0, false, nullptr); }
    u32 GetFrontEndState() override {
        const CFrontEndController* controller = CFrontEndController::Find();
        // Without a controller the answer is 0, the same as for a controller at state index 0, so
        // a caller cannot tell the two apart.
        return controller ? u32(controller->GetCurrentStateIndex()) : 0;
    }
    void HidePreFrontEndSplash() override {
        CGameUI* ui = CommonCallbacks::GetGameUI();
        CGameUIElement* splash = ui ? ui->FindElement("PreFE", "Splash") : nullptr;
        // Only the clip's visibility changes; with no UI, no splash element or an unset member the
        // call does nothing.
        if (splash && splash->GetMember().IsSet()) splash->GetMember().SetMember("_visible", FlashKit::Value(false));
    }
};

// The running game's online-service download; asked each time, so the
// holder outlives any one game object.
class COnlineDocumentHolder final : public IOnlineConfigDocumentHolder {
public:
    u32 GetState() const override {
        const CConfigDownload* d = Download();
        return d ? d->GetState() : CConfigDownload::STATE_IDLE;
    }
    std::shared_ptr<const XmlDocument> GetDocument() const override {
        const CConfigDownload* d = Download();
        return d ? d->GetDocument() : nullptr;
    }

private:
    static const CConfigDownload* Download() {
        const CGame* game = CGame::GetInstance();
        CGameConfigDownloads* downloads = game ? game->GetConfigDownloads() : nullptr;
        // This points into the running game's downloads, so each caller uses it within one call
        // and does not keep it.
        return downloads ? &downloads->GetOnlineServiceConfig() : nullptr;
    }
};

CAppTransitionOwners g_owners;
COnlineDocumentHolder g_onlineDocument;
}  // namespace

namespace AppGameServiceLinks {
void Install() {
    IGameTransitionOwners::Install(&g_owners);
    OnlineEnvironments::Config().SetHolder(&g_onlineDocument);
}
void Uninstall() {
    if (IGameTransitionOwners::Get() == &g_owners) IGameTransitionOwners::Install(nullptr);
    // The config has no getter for its holder: the app's is the only one set.
    OnlineEnvironments::Config().SetHolder(nullptr);
}
}  // namespace AppGameServiceLinks
