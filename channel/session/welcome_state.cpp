/*
 * Owns the welcome screen's menu system from loading to the hand-over into the guide. Load builds
 * and registers it, Show pushes it, and Update steps it each frame and acts on m_eAction, which is
 * set through SetAction. During kPromotion, Update copies the promotion's navigation; in kClosing,
 * once no menu is current, it opens the guide with that copy. Customisation resets are kept as
 * pending flags until Update can show their dialogs.
 */
#include "channel/session/welcome_state.h"

#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/object_cast.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

namespace {
// Once per run of the program.
bool g_bShown = false;
bool EventsReady() { return EventManager::Instance().IsInitialised(); }
constexpr u32 kServiceRivalsSeasons = 16;

CFixedString<64> WelcomeFile(bool externalDisplay, i32 idiom) {
    // An external display outranks the device idiom. Without one, idiom 1 gives
    // "UI_Tablet/QBTV/Welcome/QBTVWelcome.xml", and values other than 0 and 1 fall back to "UI/".
    const char* root = externalDisplay ? "UI_Console/" : idiom == 1 ? "UI_Tablet/" : idiom == 0 ? "UI_Phone/" : "UI/";
    CFixedString<64> path;
    path.Format("%s%s", root, CQBTVWelcomeState::kMenuFile);
    return path;
}

bool AnyDialogUp() {
    if (!CDialogManager::Exists()) return false;
    const CDialogManager& dialogs = CDialogManager::Get();
    if (dialogs.IsAnyDialogActive()) return true;
    // Requests still queued count too, for each of the four ports.
    for (i32 p = 0; p < 4; ++p)
        if (dialogs.GetShownRequest(p) || dialogs.GetQueuedCount(p) != 0) return true;
    return false;
}
}  // namespace

ENGINE_REGISTER_TYPE(CQBTVPromoMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVPromoMenu>, &DeclareNoFields);

void CQBTVPromoMenu::AddPathName(const char* name) {
    // Names past the third are dropped.
    if (name && *name && m_uPath < kMaxPath) m_aszPath[m_uPath++].Assign(name);
}

CQBTVWelcomeState::CQBTVWelcomeState(CQBTVGuideState* guide) : m_pGuide(guide) {}

CQBTVWelcomeState::~CQBTVWelcomeState() {
    Unload();
    m_uGuidePath = 0;
    m_abResetPending[kHighway] = m_abResetPending[kPlayerCard] = 0;
}

void CQBTVWelcomeState::Load(CGameUI* ui) {
    // A second Load does nothing until Unload; after a failed load the pointer is still null, so
    // Load can be called again.
    if (m_pMenuSystem) return;
    m_pGameUI = ui;
    IGuideHost& host = IGuideHost::Current();
    const CFixedString<64> file = WelcomeFile(host.IsExternalDisplayActive(), host.GetUserInterfaceIdiom());
    m_pMenuSystem = CMenuSystem::LoadFromFile(file.c_str());
    if (!m_pMenuSystem) return;
    if (ui) {
        ui->RegisterMenuSystem(kMenuSystemName, m_pMenuSystem);
        ui->PopMenuSystem(kMenuSystemName, 0);
    }
    m_pMenuSystem->AddInputSource(this);
    // The flag takes Subscribe's result, so Unload undoes only a subscription that was made.
    if (EventsReady() && !m_bPausedListened)
        m_bPausedListened =
            EventManager::Instance().Subscribe(QBTVSession::kGameplayHasPaused,
                                               EventDelegate(this, &CQBTVWelcomeState::OnGameplayHasPaused));
}

void CQBTVWelcomeState::Unload() {
    m_eAction = kNone;
    if (CGameData* data = CGameData::Get()) data->SetBlockBits(0, QBTVSession::kBlockWelcome, 0);
    if (m_bPausedListened && EventsReady())
        EventManager::Instance().Unsubscribe(QBTVSession::kGameplayHasPaused,
                                             EventDelegate(this, &CQBTVWelcomeState::OnGameplayHasPaused));
    m_bPausedListened = false;
    if (m_pMenuSystem) {
        // Unregistered before the delete, as the game UI was given this pointer in Load.
        if (m_pGameUI) m_pGameUI->UnregisterMenuSystem(kMenuSystemName);
        delete m_pMenuSystem;
        m_pMenuSystem = nullptr;
    }
    m_iGuidePlayer = -1;
    m_uGuidePath = 0;
}

void CQBTVWelcomeState::Show() {
    if (g_bShown) return;
    IGuideHost& host = IGuideHost::Current();
    // Asked for before the push, as the welcome menu's arena checks read the season from this same
    // host.
    if (host.IsServiceAvailable(kServiceRivalsSeasons)) IQBTVSessionHost::Current().RefreshRivalsSeason();
    if (m_pGameUI) m_pGameUI->PushMenuSystem(kMenuSystemName, 0);
    g_bShown = true;
}

void CQBTVWelcomeState::Update(f32 dt) {
    if (m_pMenuSystem) m_pMenuSystem->Update(dt);
    // The menus are stepped even under a dialog; the resets, the navigation copy and the closing
    // all wait until it is gone.
    if (AnyDialogUp()) return;
    if (m_eAction != kNone && m_eAction != kClosing)
        for (u32 kind = 0; kind < kResetKinds; ++kind)
            if (m_abResetPending[kind]) {
                ShowCustomisationResetDialog(kind);
                m_abResetPending[kind] = 0;
            }
    CMenu* current = m_pMenuSystem ? m_pMenuSystem->GetStack(0).current : nullptr;
    if (m_eAction == kPromotion) {
        auto* promo = ObjectAs<CQBTVPromoMenu>(current);
        // A target of -1 means nothing was picked. The copy is taken while the promotion is still
        // the current menu, because at closing there is none to ask. It restarts from 0 each
        // frame, so names don't pile up.
        if (promo && promo->GetGuideTarget() != -1) {
            m_iGuidePlayer = promo->GetGuideTarget();
            m_uGuidePath = 0;
            for (u32 i = 0; i < promo->GetPathLength() && m_uGuidePath < kMaxPath; ++i)
                m_aszGuidePath[m_uGuidePath++].Assign(promo->GetPathName(i));
        }
    } else if (m_eAction == kClosing && !current) {
        if (m_uGuidePath != 0 && m_pGuide && !m_pGuide->IsInGuide()) {
            // One slot more than the longest path, all null at first, so the list ends in a null
            // even with three names.
            const char* path[kMaxPath + 1] = {};
            for (u32 i = 0; i < m_uGuidePath; ++i) path[i] = m_aszGuidePath[i].c_str();
            m_pGuide->SetGuideVisible(1u, m_iGuidePlayer, path);
        }
        m_iGuidePlayer = -1;
        // Emptying the path keeps a later frame in kClosing from opening the guide again.
        m_uGuidePath = 0;
        IQBTVSessionHost::Current().ActivatePlayerZero();
    }
}

void CQBTVWelcomeState::Render() {
    if (m_pMenuSystem) m_pMenuSystem->Render();
}

void CQBTVWelcomeState::OnCustomisationResetToDefault(u32, u32 kind, u32, uptr value) {
    const auto* reset = PayloadAs<CEventDataCustomisationParticipantAssetIDReady>(kind, value);
    if (!reset) return;
    // The cast turns a negative value into a huge one (-1 becomes 4294967295), so the single range
    // check rejects both ends. Repeated resets of one kind before the dialog appears merge into
    // one.
    const u32 which = u32(reset->m_iValue);
    if (which < kResetKinds) m_abResetPending[which] = 1;
}

void CQBTVWelcomeState::OnGameplayHasPaused(u32, u32, u32, uptr) {}

void CQBTVWelcomeState::ShowCustomisationResetDialog(u32 kind) {
    if (kind >= kResetKinds) return;
    CDialogRequest d;
    d.panel.Assign("GenericDialog");
    d.title.Assign(kind == kHighway ? "STR_CUSTOMISATION_HIGHWAY_RESET_TO_DEFAULT_TITLE"
                                    : "STR_CUSTOMISATION_PLAYERCARD_RESET_TO_DEFAULT_TITLE");
    d.message.Assign(kind == kHighway ? "STR_CUSTOMISATION_HIGHWAY_RESET_TO_DEFAULT_MESSAGE"
                                      : "STR_CUSTOMISATION_PLAYERCARD_RESET_TO_DEFAULT_MESSAGE");
    d.AddOptionById(DialogOptions::kOk);
    d.highlight = 0;
    d.port = 0;
    CDialogManager::Get().ShowDialog(d);
}

void CQBTVWelcomeState::ResetShownOnce() { g_bShown = false; }
bool CQBTVWelcomeState::WasShown() { return g_bShown; }
// A later Show then returns at once, with neither the season refresh nor the push.
void CQBTVWelcomeState::MarkShown() { g_bShown = true; }
