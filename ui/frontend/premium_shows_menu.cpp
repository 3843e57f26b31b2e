/*
 * Keeps the page of one premium show in step with that show's data record and with the online
 * answers it waits for. CreateRenderMember looks the record up and OnExit drops it; in between,
 * the small const methods derive readiness, unmet requirements and skip price from it on demand.
 * UpdateOptions turns those values into option flags, option fields and Flash calls. Update runs
 * the timed work: first highlight, delayed processing dialog, pending start and validation
 * timeout. The entry state set through SetEntryState ties these together, since it runs the timer
 * and decides whether input is accepted.
 */
#include "ui/frontend/premium_shows_menu.h"

#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/services/game_parameters.h"
#include "game/util/game_utils.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/option_text.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "game/session/song_state_machine.h"

#include <cstdio>
#include <cstring>

ENGINE_REGISTER_TYPE(CQBTVPremiumShowsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVPremiumShowsMenu>,
                     &DeclareNoFields);

using FlashKit::Value;

namespace {

constexpr const char* kSkipUnlock = "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK";
constexpr const char* kOnlineError = "ERROR_ONLINE";
constexpr const char* kPlaylistItemClass = "tdg.qbtv.premium.options.PlaylistItem";
constexpr const char* kPlaylistVectorClass = "Vector.<tdg.qbtv.premium.options.PlaylistItem>";
// The load state a show must have reached before IsReady accepts it and before CreateRenderMember
// asks it to forget its requirements.
constexpr u32 kLoaded = 5;

// Null until Install is called, so the methods here test it before use. Nothing in this file
// deletes it.
IPremiumShowsOwner* g_pOwner = nullptr;

// Sends one argument to a function of the menu's Flash movie. With no live movie the call is
// dropped without notice, so callers need no test of their own.
void Call(const CMenu* menu, const char* function, const Value& arg) {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(menu)) flash->GetMemberObject().Invoke(function, nullptr, &arg, 1);
}

// With no live movie this returns a default Value, which is why the playlist code tests IsObject
// before filling the list.
Value Make(const CMenu* menu, const char* className) {
    Value out;
    if (const CMenuScaleformData* flash = CMenuScaleformData::LiveOf(menu)) {
        const u32 id = flash->GetMovieId();
        CScaleformManager::CreateObject(&id, &out, className);
    }
    return out;
}

// The bit operations promote to int, hence the casts back to u8. Other flag bits are left as they
// were.
void SetFlag(CMenuOption* o, u8 flag, bool on) { o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag); }

// Songs counts from 1 and must not be 0, because the table is indexed with songs - 1: two songs
// read entry 1. A negative price comes back as 0 rather than wrapping to a huge unsigned number.
u32 PriceFor(const CPremiumShowData& show, u32 songs) {
    const i32 price = show.GetDetails().m_aiSkipPrices[songs - 1];
    return price > 0 ? u32(price) : 0u;
}

}  // namespace

namespace PremiumShowsOwner {
void Install(IPremiumShowsOwner* owner) { g_pOwner = owner; }
IPremiumShowsOwner* Get() { return g_pOwner; }
}  // namespace PremiumShowsOwner

// ---------------------------------------------------------------- the timer

void CValidationTimer::Stop() {
    // Banks the time since the last reading before halting. Stopping twice adds nothing the second
    // time.
    if (!m_bStopped) m_dElapsed += std::chrono::duration<f64>(Clock::now() - m_last).count();
    m_bStopped = true;
}

void CValidationTimer::Reset() {
    // Clears the time but leaves the running flag alone: a running timer goes on from zero, a
    // stopped one stays stopped.
    m_dElapsed = 0.0;
    m_last = Clock::now();
}

void CValidationTimer::Start() {
    // Starting a running timer does nothing, so time already counted is kept. Moving m_last to now
    // on a real start leaves out the time spent stopped.
    if (!m_bStopped) return;
    m_bStopped = false;
    m_last = Clock::now();
}

bool CValidationTimer::Advance() {
    if (m_bStopped) return false;
    const Clock::time_point now = Clock::now();
    m_dElapsed += std::chrono::duration<f64>(now - m_last).count();
    // Moving the reading point forward keeps the next call from counting the same stretch again.
    m_last = now;
    // The limit must be exceeded, not just reached: with a limit of 10, an elapsed time of exactly
    // 10.0 does not fire.
    if (!(m_dElapsed > m_dLimit)) return false;
    // Stopping makes the timeout fire once per start; later calls return false until Start is
    // called again.
    Stop();
    Reset();
    m_dElapsed = 0.0;
    return true;
}

void CValidationTimer::ReadLimit(const CGameParameters* parameters) {
    // Set before any lookup, so a parameter that has gone missing also clears a limit read
    // earlier.
    m_dLimit = f64(FLT_MAX);
    if (!parameters) return;
    const std::shared_ptr<const CGameParameter> p = parameters->Find(kParameter);
    if (p && p->GetType() == CGameParameter::kFloat) m_dLimit = f64(p->GetFloat());
}

// ----------------------------------------------------------------- the menu

CQBTVPremiumShowsMenu::CQBTVPremiumShowsMenu() {
    if (g_pOwner) {
        if (CGameParameters* parameters = g_pOwner->GetGameParameters()) {
            // Remembered so that the destructor removes the listener from this same object, even
            // if another owner has been installed by then.
            m_pListeningTo = parameters;
            // Called at once when parameters are held.
            parameters->AddListener(CGameParameters::Listener(this, &CQBTVPremiumShowsMenu::OnParameters));
        }
    }
    EventManager& events = EventManager::Instance();
    // This subscription lasts as long as the menu object, while the skip-unlock one is made in
    // OnEnter and dropped in OnExit.
    if (events.IsInitialised()) events.Subscribe(kOnlineError, EventDelegate(this, &CQBTVPremiumShowsMenu::OnOnlineError));
}

CQBTVPremiumShowsMenu::~CQBTVPremiumShowsMenu() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Unsubscribe(kOnlineError, EventDelegate(this, &CQBTVPremiumShowsMenu::OnOnlineError));
        if (m_bSkipUnlockSubscribed)
            events.Unsubscribe(kSkipUnlock, EventDelegate(this, &CQBTVPremiumShowsMenu::OnSkipUnlockNotification));
    }
    // The list tells the inventory which requests to cancel, so this has to come before the list
    // is cleared below.
    if (!m_PendingStatements.empty() && InventoryCache::IsInventoryReady())
        if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequests(m_PendingStatements);
    if (m_pListeningTo)
        m_pListeningTo->RemoveListener(CGameParameters::Listener(this, &CQBTVPremiumShowsMenu::OnParameters));
    m_ValidationTimer.Stop();
    m_ValidationTimer.Reset();
    m_PendingStatements.clear();
}

void CQBTVPremiumShowsMenu::OnParameters(CGameParameters* parameters) { m_ValidationTimer.ReadLimit(parameters); }

u32 CQBTVPremiumShowsMenu::RequirementCount() const {
    if (!m_pShowData) return 0;
    const u32 n = m_pShowData->GetRequirementCount();
    return n < CPremiumShowData::kMaxRequirements ? n : CPremiumShowData::kMaxRequirements;
}

bool CQBTVPremiumShowsMenu::IsRequirementMet(u32 i) const {
    // The caller must have checked m_pShowData and the index. Progress is compared with the show's
    // tier: at tier 1, progress 0 is unmet and 1 is met, while -1 counts as unmet whatever the
    // tier.
    const i32 progress = m_pShowData->GetRequirementProgress(i);
    return progress != -1 && progress >= m_pShowData->GetTier();
}

bool CQBTVPremiumShowsMenu::IsReady() const {
    // A loaded record is not enough: a busy manager also makes the show unready. A record without
    // a manager is judged by its load state alone.
    if (!m_pShowData || m_pShowData->GetLoadState() != kLoaded) return false;
    const CPremiumShowDataManager* owner = m_pShowData->GetManager();
    return !owner || !owner->IsBusy();
}

bool CQBTVPremiumShowsMenu::CanPlayMore() const {
    if (!m_pShowData) return false;
    // A maximum of -1 means no limit. With a maximum of 3, a count of 2 still allows a play and a
    // count of 3 does not.
    const i32 max = m_pShowData->GetDetails().m_iMaxPlayThroughCount;
    return max == -1 || m_pShowData->GetPlayThroughCount() < max;
}

u32 CQBTVPremiumShowsMenu::CountUnmet() const {
    if (!m_pShowData) return 0;
    // Every play-through used: entering again means skipping them all.
    if (!CanPlayMore()) return RequirementCount();
    u32 unmet = 0;
    // One progress value per requirement song.
    for (u32 i = 0; i < RequirementCount(); ++i)
        if (!IsRequirementMet(i)) ++unmet;
    return unmet;
}

bool CQBTVPremiumShowsMenu::IsEnterable() const {
    if (!m_pShowData) return false;
    const u32 unmet = CountUnmet();
    const i32 skips = m_pShowData->GetDetails().m_iSkipItemQuantity;
    // Three separate ways in: all requirements met with plays left, progress other than -1, or
    // enough skips in hand. With 2 unmet, 2 skips are enough and 1 is not. The skips >= 0 test
    // must precede the cast, as -1 would become 4294967295 and cover any number.
    return (unmet == 0 && CanPlayMore()) || m_pShowData->GetProgress() != -1 || (skips >= 0 && unmet <= u32(skips));
}

u32 CQBTVPremiumShowsMenu::GetSkipPrice() const {
    if (!m_pShowData) return 0;
    // With the plays used up the price is the one for three songs, whatever the requirement count.
    if (!CanPlayMore()) return PriceFor(*m_pShowData, 3);
    const u32 unmet = CountUnmet();
    if (unmet == 0) return 0;
    // Unmet counts above 3 share the last price. Two unmet read entry 1, and five read entry 2.
    // GetSkipSku picks its entry by the same rule, so change both together to keep the price and
    // the product matched.
    return PriceFor(*m_pShowData, unmet < 3 ? unmet : 3);
}

const char* CQBTVPremiumShowsMenu::GetSkipSku() const {
    if (!m_pShowData) return nullptr;
    const SPremiumShowDetails& d = m_pShowData->GetDetails();
    if (!CanPlayMore()) return d.m_aszSkipProductIds[2].c_str();
    const u32 unmet = CountUnmet();
    if (unmet == 0) return nullptr;
    return d.m_aszSkipProductIds[(unmet < 3 ? unmet : 3) - 1].c_str();
}

void CQBTVPremiumShowsMenu::RefreshShowState() {
    const bool ready = IsReady();
    const bool playMore = CanPlayMore();
    // Worked out anew at each refresh, so this can overwrite the value that
    // SetEntryState(kQualified) put there.
    m_bQualified = ready && IsEnterable();
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        SetFlag(o, CMenuOption::kVisible, ready);
        // Requirement songs can be chosen while entry is still barred and plays remain. Once the
        // player qualifies or the plays run out, they are switched off.
        if (ready && ObjectAs<CEntryRequirementMenuOption>(o))
            SetFlag(o, CMenuOption::kAvailable, !m_bQualified && playMore);
    }
    if (!ready) return;
    const CPremiumShowData& show = *m_pShowData;
    Call(this, "cacheBackgroundImage", Value(show.GetDetails().m_szImageLocation.c_str()));

    if (m_bQualified) {
        Value list = Make(this, kPlaylistVectorClass);
        if (list.IsObject()) {
            for (u32 i = 0; i < show.GetTrackCount(); ++i) {
                Value item = Make(this, kPlaylistItemClass);
                item.SetMember("m_label", Value(show.GetTrackText(i)));
                // Progress 3 selects tracks 0 and 1, while -1 selects none. The comparison is made
                // in i64 so that a negative progress is not turned into a large unsigned number.
                item.SetMember("m_selected", Value(bool(i64(i) + 1 < i64(show.GetProgress()))));
                list.PushBack(item);
            }
            Call(this, "setPlayList", list);
        }
        // The option fields below are not refreshed for a qualified player and keep what they last
        // held.
        return;
    }

    const u32 unmet = CountUnmet();
    const u32 price = GetSkipPrice();
    CFixedString<256> artists;
    for (u32 i = 0; i < show.GetArtistCount(); ++i) {
        artists.Append(show.GetArtist(i));
        artists.Append(";");
    }
    // Counts requirement options, not menu positions, so the show option may sit anywhere among
    // them without shifting the pairing of options and requirements.
    u32 k = 0;
    const u32 requirements = RequirementCount();
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        if (CPremiumShowMenuOption* s = ObjectAs<CPremiumShowMenuOption>(o)) {
            s->m_uProgrammeId = u32(show.GetShowId());
            s->m_uCostToSkip = price;
            s->m_bCompleted = unmet == 0;
            s->m_szArtistName.Assign(artists.c_str());
        } else if (CEntryRequirementMenuOption* r = ObjectAs<CEntryRequirementMenuOption>(o)) {
            // Options beyond the show's requirements keep their earlier field values.
            if (k >= requirements) continue;
            const SPremiumShowRequirement& q = show.GetRequirement(k);
            r->m_uRequirementKey = u32(q.m_iId);
            r->m_iTrackId = q.m_iTrackId;
            r->m_iRequiredStars = q.m_iRequiredStars;
            r->m_iRequiredDifficulty = q.m_iRequiredDifficulty;
            r->m_szArtistName.Assign(q.m_szArtist.c_str());
            r->m_szTrackName.Assign(q.m_szTitle.c_str());
            r->m_szAlbumArtUrl.Assign("");
            r->m_bOwned = q.m_iOwnedQuantity > 0;
            // A requirement option carries the price of skipping one song, while the show option
            // above carries the price for everything unmet.
            r->m_uCostToSkip = PriceFor(show, 1);
            r->m_bCompleted = IsRequirementMet(k);
            ++k;
        }
    }
    const i32 tier = show.GetTier();
    Call(this, "setRequirementText",
         Value(tier == 1 ? "STR_PREMIUMSHOWREQ_TIER2" : tier == 2 ? "STR_PREMIUMSHOWREQ_TIER3" : "STR_PREMIUMSHOWREQ_TIER1"));
}

void CQBTVPremiumShowsMenu::UpdateRequirementText() {
    if (!IsReady()) return;
    if (RequirementCount() == 0) {
        Call(this, "setRequirementText", Value(""));
        return;
    }
    // The first requirement's stars and difficulty supply the text for the whole page.
    const SPremiumShowRequirement& q = m_pShowData->GetRequirement(0);
    char stars[16];
    std::snprintf(stars, sizeof stars, "%d", q.m_iRequiredStars);
    CFixedString<128> text;
    // A difficulty of -1 stands for any difficulty, so the text takes just the star count.
    if (q.m_iRequiredDifficulty == -1) {
        const char* args[] = {stars};
        OptionText::Place(text, OptionText::Translate("STR_PREMIUMSHOW_STARS_ANYDIFF"), args, 1);
    } else {
        const char* name = OptionText::Translate(GameUtils::GetDifficultyNameId(q.m_iRequiredDifficulty));
        // Five stars has its own sentence with no number in it, so the difficulty name is its one
        // argument.
        if (q.m_iRequiredStars == 5) {
            const char* args[] = {name};
            OptionText::Place(text, OptionText::Translate("STR_PREMIUMSHOW_5STARS_REQUIREMENT"), args, 1);
        } else {
            const char* args[] = {stars, name};
            OptionText::Place(text, OptionText::Translate("STR_PREMIUMSHOW_STARS_REQUIREMENT"), args, 2);
        }
    }
    Call(this, "setRequirementText", Value(text.c_str()));
}

void CQBTVPremiumShowsMenu::UpdateOptions(i32 player) {
    // The order matters: both calls send setRequirementText, and the stars sentence has to be the
    // last one sent. The base update then runs with flags and fields already set.
    RefreshShowState();
    UpdateRequirementText();
    CMenu::UpdateOptions(player);
}

void CQBTVPremiumShowsMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    m_pShowData = nullptr;
    if (!g_pOwner) return;
    CPremiumShowDataManager* manager = g_pOwner->GetPremiumShowDataManager();
    if (!manager) return;
    m_pShowData = manager->FindShow(g_pOwner->GetCurrentPremiumShowId());
    // Counted before ForgetRequirements is called on the record below.
    m_uRequirementsSeen = m_pShowData && IsReady() ? RequirementCount() : 0;
    // Read the requirements again: the player may have met some since.
    if (m_pShowData && m_pShowData->GetLoadState() == kLoaded) m_pShowData->ForgetRequirements();
}

void CQBTVPremiumShowsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_eEntryState = kIdle;
    m_ValidationTimer.Stop();
    m_ValidationTimer.Reset();
    highlight[player] = 0;
    EventManager& events = EventManager::Instance();
    // The flag prevents a second subscription if the menu is entered again without an exit. It
    // stores the result of Subscribe, so a failed attempt is tried again on the next entry.
    if (events.IsInitialised() && !m_bSkipUnlockSubscribed)
        m_bSkipUnlockSubscribed =
            events.Subscribe(kSkipUnlock, EventDelegate(this, &CQBTVPremiumShowsMenu::OnSkipUnlockNotification));
    CMenu::OnEnter(fromMenu, player);
    m_bankBalanceCallback.Bind(CEventCallback::Callback(this, &CQBTVPremiumShowsMenu::OnBankBalanceUpdated), true);
    m_inventoryCallback.Bind(CEventCallback::Callback(this, &CQBTVPremiumShowsMenu::OnInventoryUpdated), false);
    // Cleared so that Update places the highlight again once the show is ready, which may be some
    // frames after entry.
    m_bInitialHighlightDone = false;
    m_bQualified = false;
    UpdateOptions(player);
}

void CQBTVPremiumShowsMenu::CloseOwnDialog(u32& ticket) {
    if (ticket == 0 || !CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    // Looked up by ticket because the request may have gone since the ticket was stored.
    if (CDialogRequest* stored = dialogs.FindByTicket(ticket)) {
        dialogs.CloseDialog(stored);
        ticket = 0;
    }
}

void CQBTVPremiumShowsMenu::OnExit(CMenu* toMenu, i32 player) {
    EventManager& events = EventManager::Instance();
    if (m_bSkipUnlockSubscribed && events.IsInitialised())
        events.Unsubscribe(kSkipUnlock, EventDelegate(this, &CQBTVPremiumShowsMenu::OnSkipUnlockNotification));
    m_bSkipUnlockSubscribed = false;
    CMenu::OnExit(toMenu, player);
    m_bankBalanceCallback.Unbind();
    m_inventoryCallback.Unbind();
    // From here IsReady is false, so the refresh methods do nothing more until CreateRenderMember
    // finds a show again.
    m_pShowData = nullptr;
    CloseOwnDialog(m_uQuestionDialogId);
    CloseOwnDialog(m_uProcessingDialogId);
    CloseOwnDialog(m_uValidatingDialogId);
}

void CQBTVPremiumShowsMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    PublishConsumption();
    if (IsReady()) {
        ApplyInitialHighlight(player);
        // A balance that came while the show was reloading decides now.
        if (m_bBalanceDecisionPending) OnBankBalanceUpdated();
        // kNoDelay means that no dialog is due. A delay of 0.3 with steps of 0.2 goes to 0.1 and
        // then -0.1, where the dialog is shown. The countdown pauses while the show is not ready.
        if (m_fProcessingDialogDelay < kNoDelay) {
            m_fProcessingDialogDelay -= dt;
            if (m_fProcessingDialogDelay < 0.0f) {
                CDialogRequest r;
                r.panel.Assign("GenericDialog");
                r.title.Assign("STR_PLEASE_WAIT");
                r.message.Assign("STR_PROCESSING_TRANSACTION");
                r.player = u32(player);
                if (owner) r.port = owner->GetStack(player).port;
                CDialogManager& dialogs = CDialogManager::Get();
                m_uProcessingDialogId = dialogs.GetTicket(dialogs.ShowDialog(r));
                m_fProcessingDialogDelay = kNoDelay;
            }
        }
        RequestPremiumShowReward(player);
        CSongStateMachine* songs = CSongStateMachine::Get();
        // A prepared start waits until the song state machine has no queued requests and is not
        // changing channel. If there is no state machine, nothing holds it back.
        if (m_ePendingStart == kStartWaiting && !(songs && songs->HasPendingRequests()) &&
            !(songs && songs->GetCurrentIndex() == kChangingChannelState)) {
            ProceedToPremiumShow(player);
            CloseCurrentDialog(player);
            m_ePendingStart = 0;
        }
    }
    // Kept outside the readiness test so that a validation can time out even while the show is
    // reloading. The posted event is the one OnOnlineError listens for, which closes the waiting
    // dialog.
    if (m_ValidationTimer.Advance()) {
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) {
            CEventDataOnlineError error;
            error.m_iSource = 6;
            error.m_iCode = 0;
            error.m_iValueC = 3;
            error.m_iValueD = 2;
            error.m_szOptionKey.Assign("STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR");
            error.m_szDescriptionKey.Assign("STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN");
            events.Post(CEventName(kOnlineError), SEventArg::Payload(&error));
        }
    }
}

void CQBTVPremiumShowsMenu::ApplyInitialHighlight(i32 player) {
    if (m_bInitialHighlightDone || player < 0 || player >= i32(kMenuPlayers) || !m_pShowData) return;
    // Moves past songs already met: first met and second unmet gives option 2, both met gives
    // option 3. If the first is unmet, or nothing is, the highlight stays where it was.
    if (CountUnmet() > 0 && IsRequirementMet(0))
        SetHighlightedOption(player, IsRequirementMet(1) ? 3 : 2, false);
    m_bInitialHighlightDone = true;
    UpdateOptions(player);
}

void CQBTVPremiumShowsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    // The input is blanked instead of dropped, so the base menu still gets its call while an
    // answer is awaited.
    if (m_eEntryState == kValidating || m_eEntryState == kAwaitingReward) input->code = SMenuInput::kNone;
    if (m_bQualified) {
        // A qualified player has nothing to move between, so the highlight is held on the first
        // option and both movement codes are blanked.
        highlight[player] = 0;
        if (input->code == SMenuInput::kPrevious || input->code == SMenuInput::kNext) input->code = SMenuInput::kNone;
    }
    CMenu::HandleInput(input, player, touch);
}

void CQBTVPremiumShowsMenu::OnOptionSelected(i32 index, i32 player) {
    // HandleInput blanks input in these two states, but a selection arriving by another route is
    // stopped here, so a second entry cannot begin while one is pending.
    if (m_eEntryState == kValidating || m_eEntryState == kAwaitingReward) return;
    CMenu::OnOptionSelected(index, player);
    m_uSelectedOption = u32(index);
    CMenuOption* option = index >= 0 && u32(index) < GetOptionCount() ? GetOption(u32(index)) : nullptr;
    if (ObjectAs<CPremiumShowMenuOption>(option))
        SelectPremiumShow(player);
    else if (ObjectAs<CEntryRequirementMenuOption>(option))
        SelectRequirementSong(index, option, player);
}

void CQBTVPremiumShowsMenu::SetEntryState(i32 state) {
    m_eEntryState = state;
    switch (state) {
        case kValidating:
        case kAwaitingReward:
            // Reset gives each waiting state the full limit. When going from kValidating to
            // kAwaitingReward the timer is already running, so Start has no effect and Reset alone
            // restarts the count.
            m_ValidationTimer.Reset();
            m_ValidationTimer.Start();
            break;
        case kQualified:
            highlight[0] = 0;
            m_bQualified = true;
            // Stop must come before Reset: it adds the last stretch to the elapsed time, which
            // Reset then clears. The other way round, a remainder would be left.
            m_ValidationTimer.Stop();
            m_ValidationTimer.Reset();
            break;
        default:
            m_ValidationTimer.Stop();
            m_ValidationTimer.Reset();
            break;
    }
}

void CQBTVPremiumShowsMenu::OnInventoryUpdated() {
    if (!m_pShowData || !g_pOwner) return;
    if (CPremiumShowDataManager* manager = g_pOwner->GetPremiumShowDataManager())
        manager->ReloadShow(m_pShowData->GetShowId(), false, true);
}

void CQBTVPremiumShowsMenu::OnOnlineError(u32, u32, u32, uptr) {
    if (!CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    // The head of the first player's queue is the dialog that player is
    // shown (or is about to be, while its panel loads).
    CDialogRequest* current = dialogs.GetQueued(0, 0);
    const u32 ticket = dialogs.GetTicket(current);
    // Ticket 0 is refused first because the stored tickets also use 0 for none, and two zeros
    // would otherwise match. Any other dialog at the head of the queue, such as a question, is
    // left open.
    if (ticket == 0 || (ticket != m_uProcessingDialogId && ticket != m_uValidatingDialogId)) return;
    dialogs.CloseDialog(current);
    m_uProcessingDialogId = 0;
    m_uValidatingDialogId = 0;
}
