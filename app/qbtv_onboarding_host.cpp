/*
 * Serves the channel tour by passing its requests on to the schedule, the channel session, the UI
 * and the marketplace queue. Schedule questions go through Schedule() and, where a channel is
 * reported, through Describe(); menu questions go through GuideMenus(). When one of these pieces
 * is absent the answer is false, 0 or no action. The host keeps no pointers between calls, so the
 * schedule and the UI may come and go while it is installed.
 */
#include "app/qbtv_onboarding_host.h"

#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "channel/session/welcome_state.h"
#include "core/service/service_registry.h"
#include "game/rules/qbtv_onboarding.h"
#include "game/services/game_feature_objects.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace_manager.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

namespace {

// The feature the tour reaches the schedule through.
const RegistryTypeInfo& CScheduleSelectorRef = CScheduleSelector::kKey;
constexpr const char* kGuideMenuSystem = "Guide";

class CAppQBTVOnboardingHost final : public IQBTVOnboardingHost {
public:
    bool HasSchedule() override { return Schedule() != nullptr; }
    bool IsScheduleLoaded() override {
        CSchedule* s = Schedule();
        return s && s->IsLoaded();
    }
    u32 GetChannelCount() override {
        CSchedule* s = Schedule();
        return s ? s->GetChannelCount() : 0;
    }
    // Without a schedule Describe() receives null, which resets out and gives false, so the caller
    // needs no separate HasSchedule() test.
    bool GetChannelAt(u32 index, SChannel& out) override {
        CSchedule* s = Schedule();
        return Describe(s ? s->GetChannelAt(index) : nullptr, out);
    }
    // The tour's ids are unsigned and the schedule's are signed: 0xFFFFFFFF is looked up as -1.
    bool FindChannel(u32 channelId, SChannel& out) override {
        CSchedule* s = Schedule();
        return Describe(s ? s->FindChannel(i32(channelId)) : nullptr, out);
    }
    bool GetCurrentChannel(SChannel& out) override {
        CSchedule* s = Schedule();
        return Describe(s ? s->GetCurrentChannelObject() : nullptr, out);
    }
    // True takes a schedule, a channel with this id and the channel's own consent; a false does
    // not say which of them was lacking.
    bool RequestFirstTutorialTrackStart(u32 channelId) override {
        CSchedule* s = Schedule();
        CQBTVChannel* c = s ? s->FindChannel(i32(channelId)) : nullptr;
        return c && c->RequestFirstTutorialTrackStart();
    }
    bool ChangeChannel(u32 channelId, u32 reason) override {
        CSchedule* s = Schedule();
        return s && s->ChangeChannel(i32(channelId), reason);
    }
    // A channel without a clock drops the time silently. SChannel::m_bHasClock tells the caller
    // beforehand whether the call can have an effect.
    void SetChannelTime(u32 channelId, const CTimeValue& time) override {
        CSchedule* s = Schedule();
        CQBTVChannel* c = s ? s->FindChannel(i32(channelId)) : nullptr;
        if (c && c->GetClock()) c->GetClock()->SetTime(time);
    }

    u32 GetAppliedChannelId() override { return CQBTVSessionState::Get().GetAppliedChannelId(); }
    u32 GetRequestedChannelId() override { return CQBTVSessionState::Get().GetRequestedChannelId(); }
    void SetSessionChannel(u32 channelId) override { CQBTVSessionState::Get().SetChannel(channelId); }
    // Clears the given bits and keeps the rest: flags 7 with bits 2 leave 5.
    void ClearVantaPowerBlockFlags(u32 bits) override {
        CQBTVSessionState& session = CQBTVSessionState::Get();
        session.SetVantaPowerBlockFlags(session.GetVantaPowerBlockFlags() & ~bits);
    }
    void MarkWelcomeShown() override { CQBTVWelcomeState::MarkShown(); }

    // The tour holds the source as a void pointer and owns it. It has to come back to
    // DestroyInputSource(), which restores the concrete type for the delete, and be removed from
    // the menus first, because they were given this same pointer.
    void* CreateInputSource() override { return new COnboardingInputSource(); }
    void DestroyInputSource(void* source) override { delete static_cast<COnboardingInputSource*>(source); }
    bool HasGuideMenuSystem() override { return GuideMenus() != nullptr; }
    // Registers with the guide menus and the dialog manager alike. If the guide menus are absent
    // only the dialog manager gets the source, and nothing here adds it to them later;
    // HasGuideMenuSystem() lets the caller check first.
    void AddInputSource(void* source) override {
        auto* input = static_cast<COnboardingInputSource*>(source);
        if (!input) return;
        if (CMenuSystem* guide = GuideMenus()) guide->AddInputSource(input);
        CDialogManager::Get().AddInputSource(input);
    }
    void RemoveInputSource(void* source) override {
        auto* input = static_cast<COnboardingInputSource*>(source);
        if (!input) return;
        // Get() is reached only when the manager exists, so a late removal during shutdown skips
        // it and still goes on to the guide menus.
        if (CDialogManager::Exists()) CDialogManager::Get().RemoveInputSource(input);
        if (CMenuSystem* guide = GuideMenus()) guide->RemoveInputSource(input);
    }

    // With no marketplace or no queue the grant is dropped, and the caller gets no sign of it.
    void QueueTokenGrant(i32 skuId, i32 itemId) override {
        CQbtvMarketplace* marketplace = CQbtvMarketplace::Get();
        if (CQbtvMarketPlaceRequestQueue* queue = marketplace ? marketplace->GetQueue() : nullptr)
            queue->QueueItemGrant(u32(skuId), u32(itemId));
    }

private:
    // Looked up at each use; only while the selector exists.
    static CSchedule* Schedule() {
        // The registry and the selector feature only act as a gate here; the schedule itself comes
        // from the session state. Instance() is asked only once Exists() has confirmed the
        // registry.
        ServiceRegistry* registry = ServiceRegistry::Exists() ? ServiceRegistry::Instance() : nullptr;
        if (!registry || !registry->GetFeature(CScheduleSelectorRef)) return nullptr;
        return CQBTVSessionState::Get().GetSchedule();
    }
    static bool Describe(const CQBTVChannel* c, SChannel& out) {
        // Reset before the null test, so that a failed lookup leaves default values and not those
        // of a channel described earlier into the same struct.
        out = SChannel();
        if (!c) return false;
        out.m_uId = c->GetChannelId();
        out.m_bTutorial = c->IsTutorial();
        out.m_tFirstTutorialTrackStart = c->GetFirstTutorialTrackStart();
        out.m_uQueuedTracks = c->GetQueuedTrackCount();
        out.m_bHasClock = c->GetClock() != nullptr;
        return true;
    }
    // The game UI answers the tour's option requests while it runs.
    void SetOnboardingMenuOptions(bool on) override {
        // Without a game UI the request is not kept for later; it has to be made again once the UI
        // runs.
        CGameUI* ui = CommonCallbacks::GetGameUI();
        if (!ui) return;
        if (on)
            ui->SubscribeOnboardingEvents();
        else
            ui->UnsubscribeOnboardingEvents();
    }
    static CMenuSystem* GuideMenus() {
        CGameUI* ui = CommonCallbacks::GetGameUI();
        return ui ? ui->GetMenuSystem(kGuideMenuSystem) : nullptr;
    }
};

CAppQBTVOnboardingHost g_host;

}  // namespace

namespace AppQBTVOnboardingHost {
void Install() { IQBTVOnboardingHost::Install(&g_host); }
void Uninstall() {
    if (IQBTVOnboardingHost::Installed() == &g_host) IQBTVOnboardingHost::Install(nullptr);
}
}  // namespace AppQBTVOnboardingHost
