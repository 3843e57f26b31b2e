/*
 * Turns game events into state requests, dialogs and host calls. The dialog, screen and pop-up
 * services are installed once for all games, while each CGameTransitions keeps the requested
 * state, the ids of its open dialogs, the save reasons and what presence was last sent. A state
 * request is mostly just recorded here, for the game-state code to read and then clear. Dialogs
 * answer later through callbacks that hold the object's address, so the kept ids serve both to
 * avoid asking twice and to close what is left at destruction. A lost external screen and the
 * reset event both end in the same restart path.
 */
#include "game/services/game_transitions.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/services/game_feature_objects.h"
#include "game/session/players.h"
#include "core/log/log.h"
#include "render/fade/screen_fade.h"
#include "storage/localisation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Not owned here, and null while nothing is installed. Functions load a pointer once into a local,
// so the null test and the calls after it use the same object even if another is installed
// meanwhile.
std::atomic<IGameDialogs*> g_pDialogs{nullptr};
std::atomic<IGameScreens*> g_pScreens{nullptr};
std::atomic<IGamePopups*> g_pPopups{nullptr};
std::atomic<IGameTransitionOwners*> g_pOwners{nullptr};

// An event posted before the event manager is initialised is dropped, not kept for later.
void Post(const char* name, const SEventArg& arg) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), arg);
}

}  // namespace

IGameTransitionOwners* IGameTransitionOwners::Get() { return g_pOwners.load(); }
void IGameTransitionOwners::Install(IGameTransitionOwners* owners) { g_pOwners.store(owners); }

namespace {
// Above the dialog shown to the first player, unless that one is locked.
void OutrankShownDialog(SGameDialog& dialog, bool closeShown, bool clampPriority) {
    IGameDialogs* dialogs = g_pDialogs.load();
    u32 id = 0;
    i32 priority = 0;
    bool locked = false;
    // With nothing shown, or a locked dialog shown, the new dialog keeps the priority it came with
    // and nothing is closed.
    if (!dialogs || !dialogs->GetShownToPlayer(0, id, priority, locked) || locked) return;
    dialog.iPriority = priority + 1;
    // The clamp holds the result to 100..102: over a shown priority of 5 the new dialog gets 100,
    // over 100 it gets 101, and over 102 it gets 102, not 103.
    if (clampPriority) dialog.iPriority = dialog.iPriority < 100 ? 100 : dialog.iPriority > 102 ? 102 : dialog.iPriority;
    if (closeShown) dialogs->Close(id);
}
}  // namespace

// Unsubscribing comes first so that no reset event is delivered to an object that is being
// destroyed.
CGameTransitions::~CGameTransitions() {
    UnsubscribeEvents();
    // The dialog queue outlives the game object: a dialog of ours left in it
    // would be answered into a game that is gone, or shown in the next one.
    if (IGameDialogs* dialogs = g_pDialogs.load())
        for (u32 id : {m_uConnectDialog, m_uDisconnectDialog, m_uAccountDialog})
            if (id) dialogs->Close(id);
}

// Returns the caller's own id after setting it to 0 if the queue no longer holds that dialog, or
// if no dialog manager is installed. Callers compare the result with 0, and the stale id is gone
// from the member as well.
u32& CGameTransitions::StillShown(u32& id) {
    IGameDialogs* dialogs = g_pDialogs.load();
    if (id != 0 && (!dialogs || !dialogs->IsQueued(id))) id = 0;
    return id;
}

namespace {
std::atomic<IDialogInputSource::Maker> g_inputSourceMaker{nullptr};
}  // namespace

void IDialogInputSource::SetMaker(Maker maker) { g_inputSourceMaker.store(maker); }

IDialogInputSource* IDialogInputSource::Make() {
    const Maker maker = g_inputSourceMaker.load();
    return maker ? maker() : nullptr;
}

void CGameTransitions::SetDialogs(IGameDialogs* dialogs) { g_pDialogs.store(dialogs); }
IGameDialogs* CGameTransitions::GetDialogs() { return g_pDialogs.load(); }
void CGameTransitions::SetScreens(IGameScreens* screens) { g_pScreens.store(screens); }
void CGameTransitions::SetPopups(IGamePopups* popups) { g_pPopups.store(popups); }
IGamePopups* CGameTransitions::GetPopups() { return g_pPopups.load(); }

void CGameTransitions::FadeOut() {
    if (CScreenFade* fade = CScreenFade::GetInstance()) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        fade->FadeOut(kFadeDuration, black, kFadeDelay, false);
    }
}

// Only records the request, and a later one replaces an earlier one not yet taken. The game-state
// code reads it through GetRequestedState and IsRequestForced, then calls ClearRequest.
void CGameTransitions::Request(i32 state, bool force) {
    m_iRequestedState = state;
    m_bForce = force;
}

// Does nothing without a host. If the front end is already current, requested or pending, no
// second request is made: the screen is brought back if asked for, and the players are
// deactivated.
void CGameTransitions::OpenGuide(bool withFade) {
    if (!m_pHost) return;
    // Requested: still ours, or already the game's, waiting for its fade.
    if (m_pHost->GetGameState() == kFrontEnd || m_iRequestedState == kFrontEnd ||
        m_pHost->GetPendingGameState() == kFrontEnd) {
        if (m_bFadeBackIn) {
            if (CScreenFade* fade = CScreenFade::GetInstance()) {
                const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                fade->FadeIn(0.0f, black, 0.0f, false);
            }
            if (m_pHost->GetGuideState() == 3) m_pHost->SetGuideState(2);
        }
        m_pHost->DeactivatePlayers();
        return;
    }
    bool faded = false;
    if (withFade && CScreenFade::GetInstance()) {
        FadeOut();
        faded = true;
    }
    m_pHost->DeactivatePlayers();
    // The request is forced only when no fade was started. It must be recorded before
    // ApplyGameStateChange, which acts on the requested state.
    Request(kFrontEnd, !faded);
    m_pHost->ApplyGameStateChange();
    m_pHost->ActivateGuideMenu();
}

void CGameTransitions::RequestInGame() { Request(kPlay, false); }

void CGameTransitions::StartFadeToBlack() {
    FadeOut();
    Request(kReboot, false);
}

void CGameTransitions::FadeOutAndDeactivatePlayers() {
    FadeOut();
    if (m_pHost) m_pHost->DeactivatePlayers();
    Request(kChannelPlayStart, false);
}

// The kind is not passed on to the movie. The old member is dropped before the call, so one from
// an earlier call cannot be mistaken for the new result that Invoke writes into m_tMember.
void CFlashSaveIndicatorMovie::AddMember(const char* name, u32 /*kind*/) {
    FlashKit::Movie* movie = Movie();
    if (!movie || !name) return;
    const FlashKit::Value text(name);
    m_tMember = FlashKit::Value();
    movie->Invoke("_root.AddMember", &m_tMember, &text, 1);
}

// The name is not used: the movie is handed the value kept by AddMember. That value is forgotten
// even when the movie has gone, so it is never passed to a movie loaded later.
void CFlashSaveIndicatorMovie::RemoveMember(const char* /*name*/) {
    FlashKit::Movie* movie = Movie();
    if (movie && m_tMember.IsSet()) movie->Invoke("_root.RemoveMember", nullptr, &m_tMember, 1);
    m_tMember = FlashKit::Value();
}

void CFlashSaveIndicatorMovie::Invoke(const char* function, i32 argument) {
    FlashKit::Movie* movie = Movie();
    if (!movie || !function) return;
    // A name with a dot anywhere is taken as a full path: "showSave" becomes "_root.showSave",
    // while "_root.showSave" stays as it is.
    const std::string path = std::strchr(function, '.') ? function : std::string("_root.") + function;
    if (argument < 0) {
        movie->Invoke(path.c_str(), nullptr, nullptr, 0);
        return;
    }
    const FlashKit::Value value{f64(argument)};
    movie->Invoke(path.c_str(), nullptr, &value, 1);
}

// The flag lets repeated calls, such as those from UpdateSaveIndicator, reach the movie once per
// showing. The result is 0 on every path.
i32 SaveIndicator::Show() {
    if (m_bShown) return 0;
    m_bShown = true;
    if (!m_pMovie) return 0;
    m_pMovie->AddMember(kMember, kMemberKind);
    // The member is added before showSave is called. The argument is 1 for a movie of kind 10 and
    // 0 for others, so CFlashSaveIndicatorMovie, whose kind is 0, gets 0.
    if (m_pMovie->IsLoaded()) m_pMovie->Invoke("showSave", m_pMovie->GetKind() == 10 ? 1 : 0);
    return 0;
}

// The flag is cleared before the movie is checked, so the indicator counts as hidden even if its
// movie has been unloaded. The -1 makes hideSave a call without arguments.
void SaveIndicator::Hide() {
    if (!m_bShown) return;
    m_bShown = false;
    if (!m_pMovie || !m_pMovie->IsLoaded() || m_pMovie->IsBeingDestroyed()) return;
    m_pMovie->Invoke("hideSave", -1);
    m_pMovie->RemoveMember(kMember);
}

// Shows at once instead of waiting for the next update; the reasons add up.
void CGameTransitions::ShowSaveIndicator(u32 reasons) {
    m_tSaveIndicator.Show();
    m_uSaveReasons |= reasons;
}
// Does not hide anything itself; the next UpdateSaveIndicator does so if no reason is left.
void CGameTransitions::ClearSaveIndicatorReasons(u32 reasons) { m_uSaveReasons &= ~reasons; }

void CGameTransitions::UpdateSaveIndicator(bool saveBusy) {
    // Bit 0 is rewritten on each call and the other bits are kept: reasons 5 with saveBusy false
    // become 4, so the indicator stays shown, while reasons 1 become 0 and it hides.
    m_uSaveReasons = (m_uSaveReasons & ~1u) | (saveBusy ? 1u : 0u);
    if (m_uSaveReasons)
        m_tSaveIndicator.Show();
    else
        m_tSaveIndicator.Hide();
}

// Reasons 0 and 3 give the rewards error and 1 the expiry notice. Any other reason shows no
// dialog, but the guide and the exit event follow in every case.
void CGameTransitions::ShowPremiumShowEndDialog(u32 reason) {
    const char* title = nullptr;
    const char* message = nullptr;
    if (reason == 0 || reason == 3) {
        title = "STR_PREMIUM_SHOW_REWARDS_ERROR_TITLE";
        message = "STR_PREMIUM_SHOW_REWARDS_ERROR_MESSAGE";
    } else if (reason == 1) {
        title = "STR_PREMIUM_SHOW_EXPIRED_TITLE";
        message = "STR_PREMIUM_SHOW_EXPIRED_MESSAGE";
    }
    if (title) {
        SGameDialog dialog;
        dialog.tTitle.Assign(title);
        dialog.tMessage.Assign(message);
        dialog.AddOption(kOptionOk);
        // The shown dialog is closed and replaced, with no clamp on the priority: over a shown 101
        // this one gets 102.
        OutrankShownDialog(dialog, true, false);
        if (IGameDialogs* dialogs = g_pDialogs.load()) dialogs->Show(dialog);
    }
    if (m_pHost) m_pHost->ShowChannelGuide();
    Post("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", EventArgNone);
}

void CGameTransitions::ShowAccountChangedDialog() {
    // Asked once at a time: a second one would take the kept id, and the
    // first, left queued past our end, would answer into a freed game.
    if (StillShown(m_uAccountDialog) != 0) return;
    SGameDialog dialog;
    dialog.tTitle.Assign(m_pHost && m_pHost->IsAccountChanged() ? "STR_ACCOUNT_CHANGED" : "STR_SIGNED_OUT");
    dialog.tMessage.Assign("STR_REBOOT_NOTIFICATION");
    dialog.AddOption(kOptionYes);
    // Unlike the premium show dialog, this leaves the shown dialog queued and only ranks above it,
    // within 100..102.
    OutrankShownDialog(dialog, false, true);
    dialog.tAnswer = [this](u32) {
        // The id is cleared before the host is called, since this dialog has been answered and
        // must no longer count as ours to close.
        m_uAccountDialog = 0;
        m_bRebootPending = true;
        if (m_pHost) m_pHost->ReturnToStart();
    };
    if (IGameDialogs* dialogs = g_pDialogs.load()) m_uAccountDialog = dialogs->Show(dialog);
}

void CGameTransitions::OnExternalScreenConnected(bool showDialog) {
    if (!m_pHost) return;
    const u32 frontEnd = m_pHost->GetFrontEndState();
    if (frontEnd == 0 || frontEnd == 7) m_pHost->HidePreFrontEndSplash();
    IGameDialogs* dialogs = g_pDialogs.load();
    IGameScreens* screens = g_pScreens.load();
    const u32 firstBoot = m_pHost->GetFirstBoot();
    // No question is asked here. With a first-boot word of 0 the external screen is requested
    // directly, unless the player has declined it; this also covers a screen that comes back while
    // the disconnect dialog is still up. A nonzero word is handed to the dialogs as the id to
    // close.
    if (!showDialog || StillShown(m_uDisconnectDialog) != 0 || firstBoot != 0 || !dialogs) {
        if (firstBoot != 0) {
            if (dialogs) dialogs->Close(firstBoot);
        } else if (!m_bDeclined && screens) {
            screens->RequestExternalScreen(true);
        }
        return;
    }
    // The connect question already up keeps asking, for the same reason.
    if (StillShown(m_uConnectDialog) != 0) return;
    SGameDialog dialog;
    dialog.tTitle.Assign("STR_TV_CONNECT");
    dialog.tMessage.Assign("STR_TV_CONNECT_MESSAGE");
    dialog.AddOption(kOptionYes);
    dialog.AddOption(kOptionNo);
    dialog.uDefaultOption = kOptionNo;
    dialog.tAnswer = [this](u32 option) {
        m_uConnectDialog = 0;
        if (option == kOptionYes) {
            if (IGameScreens* s = g_pScreens.load()) s->RequestExternalScreen(true);
        } else if (option == kOptionNo) {
            // Remembered so that later connections do not switch without asking;
            // RestartAfterScreenChange clears it.
            m_bDeclined = true;
            if (m_pHost && m_pHost->IsConcertMode()) m_pHost->PauseForChannel();
        }
    };
    m_uConnectDialog = dialogs->Show(dialog);
    if (m_pHost->IsConcertMode()) m_pHost->PauseForChannel();
}

void CGameTransitions::OnExternalScreenDisconnected() {
    // Closed by another dialog or a clear of the queue, it is not shown.
    if (StillShown(m_uDisconnectDialog) != 0) return;
    IGameDialogs* dialogs = g_pDialogs.load();
    // With no way to ask, the restart goes ahead without an answer.
    if (!dialogs || (m_pHost && !m_pHost->CanShowDialog())) {
        RestartAfterScreenChange(kResetScreenDisconnected);
        return;
    }
    SGameDialog dialog;
    dialog.tPanel.Assign("SwitchScreenDialog");
    dialog.tTitle.Assign("STR_TV_DISCONNECT");
    dialog.tMessage.Assign("STR_TV_DISCONNECT_MESSAGE");
    dialog.AddOption(kOptionOk);
    dialog.tAnswer = [this](u32 option) {
        m_uDisconnectDialog = 0;
        if (option == kOptionOk) RestartAfterScreenChange(kResetScreenDisconnected);
    };
    m_uDisconnectDialog = dialogs->Show(dialog);
    // An id of 0 means the dialog was not queued, so its answer would never come and the restart
    // has to start here.
    if (m_uDisconnectDialog == 0) RestartAfterScreenChange(kResetScreenDisconnected);
}

// Records the reason and the request before calling out, and works without a host or screens. The
// external screen is allowed first, and screen changes are blocked last, once the host has been
// asked to reset. The request flag stays set until ClearResetRequest.
void CGameTransitions::RestartAfterScreenChange(u32 reason) {
    m_uResetReason = reason;
    m_bResetRequested = true;
    IGameScreens* screens = g_pScreens.load();
    if (screens) screens->SetExternalScreenAllowed(true);
    m_uScreenChange[0] = m_uScreenChange[1] = 0;
    if (m_pHost) {
        m_pHost->SetFirstBoot(1);
        m_pHost->RequestReset(reason);
    }
    m_bDeclined = false;
    if (screens) screens->SetCanChangeScreen(false);
}

void CGameTransitions::SubscribeEvents() {
    // Before the event manager is ready the flag stays false, so a later call can still subscribe.
    // Once subscribed, further calls do nothing, which keeps the handler from being added twice.
    if (m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    EventManager::Instance().Subscribe("EVENT_REQUEST_GAME_RESET", EventDelegate(this, &CGameTransitions::OnResetEvent));
    m_bSubscribed = true;
}

void CGameTransitions::UnsubscribeEvents() {
    if (!m_bSubscribed) return;
    // The delegate is built from the same object and method as in SubscribeEvents, so that it
    // names the same handler.
    EventManager::Instance().Unsubscribe("EVENT_REQUEST_GAME_RESET", EventDelegate(this, &CGameTransitions::OnResetEvent));
    m_bSubscribed = false;
}

// The event's value carries the reset reason, cut to 32 bits.
void CGameTransitions::OnResetEvent(u32, u32, u32, uptr value) { RestartAfterScreenChange(u32(value)); }

u32 CGameTransitions::RequestPopupMessage(const char* text, u32 playerIndex, u32 value, const char* detail) {
    IGamePopups* popups = g_pPopups.load();
    if (!popups) return 0;
    const u32 answer = popups->CanShowPopup(playerIndex);
    // Any answer other than 1 goes back to the caller unchanged, and nothing is posted.
    if (answer != 1) return answer;
    CEventDataPopupMessageRequested payload;
    // The index stays -1 here; the receiver gets the player through the pointer, which may be
    // null, and the highway slot.
    payload.m_iPlayerIndex = -1;
    payload.m_pPlayer = popups->GetPlayerForRole(1, playerIndex);
    payload.m_iHighwaySlot = popups->GetPopupSlot(playerIndex);
    payload.SetTitle(text ? text : "");  // cut to 127 characters
    payload.SetText(detail ? detail : "");
    payload.m_uPopupType = value;
    Post("EVENT_POPUP_MESSAGE_REQUESTED", SEventArg::Payload(&payload));
    return 1;
}

// An external display decides before the device idiom does. Any idiom other than tablet or phone
// gets the common file.
const char* CGameTransitions::GetDialogDefinitionsPath(bool externalDisplay, i32 idiom) {
    if (externalDisplay) return "UI_Console/Dialogs/Dialogs.xml";
    if (idiom == kIdiomTablet) return "UI_Tablet/Dialogs/Dialogs.xml";
    if (idiom == kIdiomPhone) return "UI_Phone/Dialogs/Dialogs.xml";
    return "UI/Dialogs/Dialogs.xml";
}

// For "en" and "GB" this gives UI/Translations/en.xml and UI/Translations/additional_en_GB.lie;
// without a region the second is additional_en.lie. A null language reads as empty, and a path
// longer than 259 characters is cut.
void CGameTransitions::GetTranslationPaths(const char* language, const char* region, CFixedString<260>& core,
                                           CFixedString<260>& additional) {
    const char* lang = language ? language : "";
    char buffer[260];
    std::snprintf(buffer, sizeof buffer, "UI/Translations/%s.xml", lang);
    core.Assign(buffer);
    if (region && *region)
        std::snprintf(buffer, sizeof buffer, "UI/Translations/additional_%s_%s.lie", lang, region);
    else
        std::snprintf(buffer, sizeof buffer, "UI/Translations/additional_%s.lie", lang);
    additional.Assign(buffer);
}

// A nonzero status means failure. The additional table is tried even when the core one failed, so
// both problems are logged in one call.
bool CGameTransitions::LoadTranslations(const char* language, const char* region) {
    CFixedString<260> core, additional;
    GetTranslationPaths(language, region, core, additional);
    CLocalisation& loc = CLocalisation::Get();
    bool ok = true;
    if (const u32 status = loc.ReplaceCoreTable(core.c_str())) {
        Log::Print(1, "Game", "%s: %s\n", core.c_str(), LocalisationStatusText(status));
        ok = false;
    }
    if (const u32 status = loc.LoadTable(additional.c_str())) {
        Log::Print(1, "Game", "%s: %s\n", additional.c_str(), LocalisationStatusText(status));
        ok = false;
    }
    return ok;
}

bool CGameTransitions::HasActivePlayer(u32 user) {
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players) return false;
    for (u32 slot = 0; slot < CGamePlayers::kSlots; ++slot) {
        const CPlayer* p = players->GetPlayerChecked(i32(slot));
        if (p && p->IsActivated() && p->GetUserID() == user) return true;
    }
    return false;
}

// Each user's state is compared with the record of what was last published for that user, and only
// differences are sent. A null user list publishes nothing and answers 0.
u32 CGameTransitions::UpdateRichPresence(const SPresenceUser* users, u32 count, u32 primaryUser, u32 frontEndTarget,
                                         const RichPresence::SArg* args, u32 argCount) {
    // A null argument list counts as empty, so the compare and copy below get an empty range. The
    // cap keeps the copy within a record's aArgs.
    if (!args) argCount = 0;
    if (argCount > RichPresence::kMaxArgs) argCount = RichPresence::kMaxArgs;
    u32 published = 0;
    RichPresence* presence = RichPresence::Find();
    for (u32 i = 0; users && i < count; ++i) {
        const SPresenceUser& u = users[i];
        const u32 state = (u.uUser == primaryUser || u.bHasActivePlayer) ? frontEndTarget : kIdlePresence;
        SSentPresence* sent = nullptr;
        for (SSentPresence& s : m_aSentPresence)
            if (s.uUser == u.uUser) sent = &s;
        // The counts are compared first, so std::equal reads only arguments that were stored.
        // Going from two arguments to one therefore publishes again even if the first is
        // unchanged.
        if (sent && sent->uState == state && sent->uArgCount == argCount &&
            std::equal(args, args + argCount, sent->aArgs))
            continue;
        // The record is left as it was, so the difference is still found on the next call.
        if (!presence) continue;  // nothing sent: try again next frame
        presence->Publish(u.uUser, state, args, argCount);
        if (!sent) {
            m_aSentPresence.emplace_back();
            // The pointer is taken after the vector has grown, because growth can move the
            // records. It is used only within this pass and looked up again for the next user.
            sent = &m_aSentPresence.back();
            sent->uUser = u.uUser;
        }
        sent->uState = state;
        sent->uArgCount = argCount;
        std::copy(args, args + argCount, sent->aArgs);
        ++published;
    }
    return published;
}
