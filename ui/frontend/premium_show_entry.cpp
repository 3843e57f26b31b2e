// The premium show page's entry, payment and play flows: entering a show
// the player qualifies for, buying skips with vanta cash, the validation
// with the online service and its unlock notice, and playing one entry
// requirement song on demand. Game thread only, except the skip
// consumption's bind, which runs on the inventory's database worker.
#include "ui/frontend/premium_shows_menu.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/rules/inventory.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_transitions.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/premium_selection.h"
#include "game/util/game_utils.h"
#include "storage/sql/sql_statement.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/option_text.h"
#include "ui/frontend/premium_difficulty_menus.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/frontend/qbtv_shop_services.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Difficulty indices run from 0 to 4. ShowDifficultyDialog and OnDifficultyAnswer both loop up to
// this bound, so the option built for an index maps back to the same index. The range check in
// ContinuePremiumShow spells out the 4 and has to follow a change here.
constexpr u32 kDifficulties = 5;
constexpr i32 kVantaCash = 1;
// The framework's owner port, for dialogs that name none.
const i32 kDefaultPort = CDialogRequest().port;

// The text a translation gives, or null when it gives none.
const char* Lookup(const char* key) {
    CGame* game = CGame::GetInstance();
    const char* text = game ? game->Translate(key) : nullptr;
    return text && *text ? text : nullptr;
}

// With no bank balance at hand this reads 0, so a price above 0 then counts as not affordable. The
// result is signed and may be compared with an unsigned price only after a check for negative
// values.
i32 VantaCash() {
    const IBankBalance* bank = BankBalanceCache::GetBankBalance();
    return bank ? bank->GetBalance(kVantaCash) : 0;
}

// Gives -1 for a null player as well as for one that carries no index data, so callers can pass
// the result of a player lookup straight in.
i32 PlayerIndexOf(const CPlayer* player) {
    const CPlayerDataPlayerIndex* index = player ? player->Find<CPlayerDataPlayerIndex>() : nullptr;
    return index ? index->m_iPlayerIndex : -1;
}

// A dialog of the page: the generic panel, answered through the port.
CDialogRequest Request(const char* title, const char* message, i32 port) {
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign(title);
    r.message.Assign(message);
    r.port = port;
    return r;
}

// The text goes through "%s" so that a percent sign in a title or price is not taken as a format.
// The caller owns the new option until AddOption accepts it, and deletes it when AddOption
// refuses.
CGenericDialogOption* AmountOption(u32 id, const char* text) {
    auto* option = new CGenericDialogOption(id);
    option->SetText("%s", text);
    return option;
}

}  // namespace

// ------------------------------------------------------------------ helpers

CPlayer* CQBTVPremiumShowsMenu::StackPlayer(i32 stack) const {
    // StackPort answers 0 for a stack that is no menu player, so such a stack resolves to the
    // player on port 0 rather than to null.
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->FindPlayerByInputPort(StackPort(stack)) : nullptr;
}

i32 CQBTVPremiumShowsMenu::StackPort(i32 stack) const {
    return owner && IsMenuPlayer(stack) ? owner->GetStack(stack).port : 0;
}

void CQBTVPremiumShowsMenu::StartTransition(const char* name, i32 stack) {
    if (!IsMenuPlayer(stack)) return;
    const HashName hash(name);
    // A name this menu has no transition for is ignored without notice; the record is marked
    // before the transition becomes the stack's pending one.
    if (SMenuReference* record = FindTransition(hash)) {
        record->push = 1;
        SetPendingTransition(stack, hash);
    }
}

// Hands a request to the dialog manager and returns the ticket of the stored request. When nothing
// was stored, the options still belong to the request and are released here, so callers need no
// cleanup of their own. A result of 0 means no dialog, which is also how the page's dialog id
// members say that none is open.
u32 CQBTVPremiumShowsMenu::Show(CDialogRequest& request) {
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(request);
    if (!stored) {
        request.ReleaseOptions();
        return 0;
    }
    return dialogs.GetTicket(stored);
}

u32 CQBTVPremiumShowsMenu::CloseCurrentDialog(i32 player) {
    if (!IsMenuPlayer(player) || !CDialogManager::Exists()) return 0;
    CDialogManager& dialogs = CDialogManager::Get();
    // The head of the player's queue is what that player is shown (or is
    // about to be, while its panel loads).
    CDialogRequest* current = dialogs.GetQueued(player, 0);
    if (!current) return 0;
    // The ticket is read before the close, because the request must not be relied on afterwards.
    const u32 ticket = dialogs.GetTicket(current);
    dialogs.CloseDialog(current);
    return ticket;
}

void CQBTVPremiumShowsMenu::DropProcessingDialog() {
    if (m_uProcessingDialogId != 0 && CDialogManager::Exists()) {
        CDialogManager& dialogs = CDialogManager::Get();
        CDialogRequest* current = dialogs.GetQueued(0, 0);
        // Closes the dialog only while it heads player 0's queue. If another dialog is in front,
        // the id is kept, so a later call can still find and close the processing dialog.
        if (current && dialogs.GetTicket(current) == m_uProcessingDialogId) {
            dialogs.CloseDialog(current);
            m_uProcessingDialogId = 0;
        }
    }
    // The delay is cleared on every path, so a processing dialog that was only scheduled is called
    // off too.
    m_fProcessingDialogDelay = kNoDelay;
}

void CQBTVPremiumShowsMenu::TimeLeftText(CString& out) {
    out.Assign("");
    const CGame* game = CGame::GetInstance();
    if (!game) return;
    const SSelectedPremiumShow& show = game->GetSelectedPremiumShow();
    // The end of the show is its start plus its duration, both in milliseconds: a start of 1000000
    // and a duration of 3600000 give 4600000. Without a game the text stays empty.
    GameUtils::FormatTimeLeft(CTimeValue::FromMs(show.m_iStartMs + show.m_iDurationMs), out);
}

u32 CQBTVPremiumShowsMenu::CountUnmetProgress() const {
    if (!m_pShowData) return 0;
    // One progress value per requirement song. The progress record outlives
    // a reload of the show, whose requirement list is empty meanwhile.
    const u32 songs = IsReady() ? RequirementCount() : m_uRequirementsSeen;
    // With three requirement songs of which one is met, the loop ends at 2. That is the number of
    // skips needed to enter, and the quantity PublishConsumption stores.
    u32 unmet = 0;
    for (u32 i = 0; i < songs; ++i)
        if (!IsRequirementMet(i)) ++unmet;
    return unmet;
}

// Copies the skip quantity and item id into atomics on the game thread, because
// BindSkipConsumption runs on the database worker and must not touch the show record. The
// requirement count is remembered only while the show is ready, so CountUnmetProgress can go on
// using it during a reload.
void CQBTVPremiumShowsMenu::PublishConsumption() {
    if (!m_pShowData) return;
    if (IsReady()) m_uRequirementsSeen = RequirementCount();
    m_iBindQuantity.store(i32(CountUnmetProgress()));
    m_iBindItemId.store(m_pShowData->GetDetails().m_iSkipItemId);
}

// Turns the SKU text into a number, or -1 when it is missing or malformed: "4711" gives 4711,
// while "47a" stops at the letter and gives -1. PurchaseSkips treats a negative SKU as nothing to
// buy.
i32 CQBTVPremiumShowsMenu::GetSkipSkuId() const {
    const char* text = GetSkipSku();
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Only a whole decimal number names a shop SKU.
    if (!end || *end != '\0' || value < 0 || value > INT_MAX) return -1;
    return i32(value);
}

u32 CQBTVPremiumShowsMenu::GetOwnedSkips() const {
    const i32 skips = m_pShowData ? m_pShowData->GetDetails().m_iSkipItemQuantity : 0;
    // A negative quantity counts as none; cast directly, it would turn into a huge number of owned
    // skips.
    return skips > 0 ? u32(skips) : 0u;
}

// --------------------------------------------------------- the show option

void CQBTVPremiumShowsMenu::SelectPremiumShow(i32 stack) {
    char price[32];
    GameUtils::FormatGroupedNumber(GetSkipPrice(), price, sizeof price, ",");

    if (!IsEnterable()) {
        // A show that cannot be entered ends a validation still under way: the state returns to
        // idle and the timer is stopped and cleared before the purchase offer appears.
        m_eEntryState = kIdle;
        m_ValidationTimer.Stop();
        m_ValidationTimer.Reset();
        CFixedString<768> message;
        // The time left is put in front only when a translation exists. Otherwise the bare key
        // becomes the message, without the time.
        if (const char* text = Lookup("STR_PREMIUMSHOW_NOTQUALIFIED_MESSAGE")) {
            CFixedString<64> left;
            TimeLeftText(left);
            message.Format("%s\n\n%s", left.c_str(), text);
        } else {
            message.Assign("STR_PREMIUMSHOW_NOTQUALIFIED_MESSAGE");
        }
        CDialogRequest r = Request("STR_PREMIUMSHOW_NOTQUALIFIED_TITLE", message.c_str(), StackPort(stack));
        // The price appears twice on this option: formatted as its text, and as the plain number
        // in its vantaCash field.
        CGenericDialogOption* buy = AmountOption(kBuySkipsOption, price);
        buy->vantaCash = GetSkipPrice();
        if (!r.AddOption(buy)) delete buy;
        r.AddOptionById(DialogOptions::kCancel);
        r.defaultOption = DialogOptions::kCancel;
        r.resultCallback = DialogResultFn(this, &CQBTVPremiumShowsMenu::OnBuySkipsAnswer);
        m_uQuestionDialogId = Show(r);
        return;
    }
    if (!m_bQualified) return;
    // Option 0 is the show itself; PrepareOnDemandRequest reads a nonzero value as a requirement
    // song.
    m_uSelectedOption = 0;
    CSongStateMachine* songs = CSongStateMachine::Get();
    // Entering must wait while the song state machine has requests pending or is changing channel.
    // With no state machine there is nothing to wait for, so that counts as idle.
    const bool idle = !(songs && (songs->HasPendingRequests() || songs->GetCurrentIndex() == kChangingChannelState));
    if (idle) {
        ProceedToPremiumShow(stack);
        m_ePendingStart = 0;
        return;
    }
    // This notice is given no options, so the player has nothing to choose. The entry itself is
    // left to the pending start set below.
    CDialogRequest r = Request("STR_PREPARING_PREMIUM_SHOW_TITLE", "STR_PREPARING_PREMIUM_SHOW", kDefaultPort);
    m_uQuestionDialogId = Show(r);
    m_ePendingStart = kStartWaiting;
}

// ------------------------------------------------------------- paying skips

void CQBTVPremiumShowsMenu::OnBuySkipsAnswer(CDialogRequest* request, u32 option) {
    m_uQuestionDialogId = 0;
    if (option != kBuySkipsOption || !request) return;
    CGamePlayers* players = CGamePlayers::Get();
    // The buyer is the player on the port the dialog was answered for, not simply the one on stack
    // 0.
    const i32 playerIndex = PlayerIndexOf(players ? players->FindPlayerByInputPort(request->port) : nullptr);
    const u32 price = GetSkipPrice();
    // The sign is checked before the cast, since a balance of -5 would become 4294967291 and pass
    // as enough. A balance equal to the price is sufficient.
    if (VantaCash() >= 0 && u32(VantaCash()) >= price) {
        PurchaseSkips(playerIndex, price);
        return;
    }
    IQBTVShopMenuServices* services = IQBTVShopMenuServices::Current();
    if (services && services->IsPlatformCommerceEnabled()) {
        StartTransition("QBTVVantaCashMenu", 0);
        // The step and the price outlive the trip to the shop: OnBankBalanceUpdated uses them to
        // resume this purchase once the balance changes.
        m_ePurchaseStep = kAtVantaCashShop;
        m_uPurchasePrice = price;
        return;
    }
    CDialogRequest r = Request("STR_DIALOG_TITLE_ERROR", "PLT_STR_QBTV_SHOP_CURRENTLY_UNAVAILABLE", kDefaultPort);
    r.AddOptionById(DialogOptions::kOk);
    r.resultCallback = DialogResultFn(this, &CQBTVPremiumShowsMenu::OnShopUnavailableAnswer);
    m_uQuestionDialogId = Show(r);
}

void CQBTVPremiumShowsMenu::OnShopUnavailableAnswer(CDialogRequest*, u32) { m_uQuestionDialogId = 0; }

void CQBTVPremiumShowsMenu::PurchaseSkips(i32 playerIndex, u32 price) {
    IQBTVShopMenuServices* services = IQBTVShopMenuServices::Current();
    const i32 sku = GetSkipSkuId();
    if (!services || sku < 0 || !m_pShowData) {
        // Nothing to buy with: no marketplace, or a show without a usable
        // skip SKU. Waiting for a confirmation would block the page.
        m_ePurchaseStep = kNoPurchase;
        CDialogRequest r = Request("STR_PURCHASEFAILED_TITLE", "STR_PURCHASEFAILED_MESSAGE", kDefaultPort);
        r.AddOptionById(DialogOptions::kOk);
        Show(r);
        return;
    }
    services->QueuePurchase(playerIndex, sku, m_pShowData->GetDetails().m_iSkipItemId, i32(kSkipItemType),
                            i32(price), 1);
    // From here the purchase waits for OnBankBalanceUpdated, which takes the next balance update
    // in step kPurchaseQueued as the confirmation. The validating state also lets
    // RequestPremiumShowReward go ahead.
    SetEntryState(kValidating);
    m_ePurchaseStep = kPurchaseQueued;
    // The processing dialog only when the confirmation takes a while.
    if (m_uProcessingDialogId == 0) m_fProcessingDialogDelay = kProcessingDelay;
}

void CQBTVPremiumShowsMenu::OnBankBalanceUpdated() {
    // Cleared first, because this call makes the postponed decision; it is set again below if the
    // show's data is still not ready.
    m_bBalanceDecisionPending = false;
    CGamePlayers* players = CGamePlayers::Get();
    const i32 playerIndex = PlayerIndexOf(players ? players->FindPlayerByInputPort(StackPort(0)) : nullptr);
    if (m_ePurchaseStep == kPurchaseQueued) {
        UpdateOptions(0);
        RefreshHighlight(0, false);
        // The processing dialog goes before the validating one is queued, as DropProcessingDialog
        // can only close it at the head of the queue.
        DropProcessingDialog();
        CDialogRequest r = Request("STR_VALIDATING", "STR_PLEASE_WAIT", kDefaultPort);
        r.flag = 0;
        m_uValidatingDialogId = Show(r);
        m_ePurchaseStep = kNoPurchase;
    } else if (m_ePurchaseStep == kAtVantaCashShop) {
        if (!IsReady()) {
            // The SKU and item come from the show's data: decide once it is back.
            m_bBalanceDecisionPending = true;
            return;
        }
        // Compares with the price remembered when the player left for the shop. With a price of
        // 500, a balance of 500 buys at once, while 499 falls to the branch below and the purchase
        // is given up without a message.
        if (VantaCash() >= 0 && u32(VantaCash()) >= m_uPurchasePrice) {
            PurchaseSkips(playerIndex, m_uPurchasePrice);
        } else {
            DropProcessingDialog();
            m_ePurchaseStep = kNoPurchase;
        }
    }
}

// ---------------------------------------------------- validation and unlock

void CQBTVPremiumShowsMenu::RequestPremiumShowReward(i32 stack) {
    // Only the idle and validating states may start a request. The state moves on at once, so a
    // repeated call does not send a second one.
    if ((m_eEntryState == kIdle || m_eEntryState == kValidating) && IsEnterable()) {
        const CPlayer* player = StackPlayer(0);
        SetEntryState(kAwaitingReward);
        const u32 unmet = CountUnmetProgress();
        // The skips offered are exactly the unmet songs, or -1 when the player owns too few. With
        // 2 unmet songs, 3 owned skips give 2 and 1 owned skip gives -1; with none unmet the value
        // is 0.
        const i32 skips = unmet <= GetOwnedSkips() ? i32(unmet) : -1;
        const i32 progress = m_pShowData->GetProgress();
        // With no skips owned, or with progress already recorded, there is no unlock to wait for
        // and the player counts as qualified now. Otherwise the state stays at awaiting until
        // OnSkipUnlockNotification settles it.
        if (GetOwnedSkips() == 0 || progress != -1) SetEntryState(kQualified);
        // A progress of -1 means the show was never started. A show already under way is not
        // requested again.
        if (progress == -1) {
            if (IPremiumShowsOwner* shows = PremiumShowsOwner::Get())
                shows->RequestPremiumShowReward(m_pShowData->GetShowId(), player ? player->GetMenuDifficulty() : -1,
                                                m_pShowData->GetTier(), skips);
        }
    }
    // Tested apart from the block above, so it also catches a qualification that arrived since an
    // earlier call. Moving on to kQualifiedShown makes the dialog close and the options refresh
    // once per qualification.
    if (m_eEntryState == kQualified) {
        CloseCurrentDialog(stack);
        UpdateOptions(stack);
        SetEntryState(kQualifiedShown);
    }
}

void CQBTVPremiumShowsMenu::OnSkipUnlockNotification(u32, u32 kind, u32, uptr value) {
    const auto* unlock = PayloadAs<CRewardsProcessEventData_PremiumShowSkipUnlock>(kind, value);
    // Without the show's data there is nothing to unlock or consume.
    if (!unlock || !m_pShowData) return;
    // Has to come before ReloadShow: the quantity and item id are taken from the show record,
    // whose contents may be gone once the reload begins.
    PublishConsumption();
    if (CGame::GetInstance() && PremiumShowsOwner::Get())
        if (CPremiumShowDataManager* manager = PremiumShowsOwner::Get()->GetPremiumShowDataManager())
            manager->ReloadShow(m_pShowData->GetShowId(), true, true);
    // Finds the lowest value in the list: 2, 0, 1 gives 0. The first element replaces the starting
    // 2 whatever its size, so the 2 counts only for an empty list.
    i32 level = 2;
    for (u32 i = 0; i < unlock->m_requirements.Count(); ++i)
        if (i == 0 || unlock->m_requirements[i] < level) level = unlock->m_requirements[i];
    // The tier must not exceed the lowest level: tier 1 with level 2 qualifies, tier 2 with level
    // 1 does not. A level of -1 fails for every tier.
    const bool reached = level != -1 && m_pShowData->GetTier() <= level;
    SetEntryState(reached ? kQualified : kSkipShort);

    // The skips spent are taken off the local inventory all the same.
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    Pointer<SqlRequest> statement(new SqlRequest());
    if (!statement->SetText(kSkipConsumption)) return;
    // The bind callback runs on the database worker and the completion on the game thread, which
    // is why the values travel through the atomics filled by PublishConsumption.
    statement->SetCallbacks(SqlRequest::Bind(this, &CQBTVPremiumShowsMenu::BindSkipConsumption), {},
                            SqlRequest::Done(this, &CQBTVPremiumShowsMenu::OnSkipConsumptionDone));
    Pointer<SqlRequest> handle;
    inventory->SubmitRequest(handle, statement);
    // The handle is kept until OnSkipConsumptionDone drops it. A submission that yields no handle
    // leaves nothing to track.
    if (handle) m_PendingStatements.push_back(handle);
}

void CQBTVPremiumShowsMenu::BindSkipConsumption(SqlStatement* statement) {
    if (!statement) return;
    statement->BindInt(statement->GetParameterIndex("@quantity"), m_iBindQuantity.load());
    statement->BindInt(statement->GetParameterIndex("@itemId"), m_iBindItemId.load());
}

void CQBTVPremiumShowsMenu::OnSkipConsumptionDone() {
    // The callback does not say which statement finished, so the oldest handle is dropped. This
    // relies on statements completing in the order they were submitted.
    if (!m_PendingStatements.empty()) m_PendingStatements.erase(m_PendingStatements.begin());
}

// ----------------------------------------------------------- entering a show

void CQBTVPremiumShowsMenu::ProceedToPremiumShow(i32 stack) {
    // The request is filled before the branch because both ways on need it: OnTooManyPlayersAnswer
    // goes straight to EnterOrContinue and does not prepare it again.
    PrepareOnDemandRequest();
    CGamePlayers* players = CGamePlayers::Get();
    const CGame* game = CGame::GetInstance();
    // The question is asked only with two or more activated players and the session flag clear;
    // otherwise the show is entered directly.
    if (!players || players->CountActivatedPlayers() < 2 || (game && game->IsSessionFlagSet())) {
        SetEntryState(kIdle);
        EnterOrContinue(stack);
        return;
    }
    CDialogRequest r = Request("STR_TOO_MANY_PREMIUM_PLAYERS_TITLE", "STR_TOO_MANY_PREMIUM_PLAYERS_TEXT", kDefaultPort);
    r.AddOptionById(DialogOptions::kOk);
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kCancel;
    r.resultCallback = DialogResultFn(this, &CQBTVPremiumShowsMenu::OnTooManyPlayersAnswer);
    m_uQuestionDialogId = Show(r);
}

void CQBTVPremiumShowsMenu::EnterOrContinue(i32 stack) {
    if (!m_pShowData) return;
    // Progress -1 and 0 both lead to the difficulty choice; from 1 on the show is resumed at its
    // recorded difficulty.
    if (m_pShowData->GetProgress() < 1)
        StartTransition("PremiumShowsDifficulty", stack);
    else
        ContinuePremiumShow(stack);
}

void CQBTVPremiumShowsMenu::OnTooManyPlayersAnswer(CDialogRequest* request, u32 option) {
    m_uQuestionDialogId = 0;
    if (option == DialogOptions::kOk && request) EnterOrContinue(i32(request->player));
}

// Fills the game's on-demand start record from the selected option, for either the show itself or
// one requirement song. It must run before play begins, and m_uSelectedOption must be set before
// it.
void CQBTVPremiumShowsMenu::PrepareOnDemandRequest() {
    CGame* game = CGame::GetInstance();
    if (!game || !m_pShowData) return;
    const CPremiumShowData& show = *m_pShowData;
    SQBTVOnDemandRequest& start = game->GetOnDemandStart();
    // The whole record is reset first so that no entry of an earlier start survives, for instance
    // a song entry when the show itself is started next.
    start = SQBTVOnDemandRequest();
    const bool song = m_uSelectedOption != 0;
    // Options count from 1 for songs, so option 2 is requirement 1. For option 0 the subtraction
    // wraps to the largest u32, which is why each use of k tests song first.
    const u32 k = m_uSelectedOption - 1;
    start.m_iKind = song ? EQBTVOnDemandType_PremiumEntryRequirements : EQBTVOnDemandType_PremiumShow;
    start.m_aiNumbers[0] = show.GetShowId();
    start.m_aiNumbers[1] = show.GetTier();
    // The requirement id is -1 for the show itself, and also when the requirement list is
    // currently shorter than the selected option, as during a reload. In that case no song entry
    // is written either.
    start.m_aiNumbers[2] = song && k < RequirementCount() ? show.GetRequirement(k).m_iId : -1;
    start.m_aiNumbers[3] = show.GetProgress();
    if (song && k < RequirementCount()) {
        const SPremiumShowRequirement& q = show.GetRequirement(k);
        start.m_aEntries[0].m_uTrackId = u32(q.m_iTrackId);
        start.m_aEntries[0].m_uValue = 0xFFFFFFFFu;
        // A song the player already owns is marked free.
        start.m_aEntries[0].m_bFree = q.m_iOwnedQuantity > 0 ? 1 : 0;
        start.m_uEntryCount = 1;
    }
    start.m_szName.Assign("");
    start.m_iFifthNumber = show.GetPlayThroughCount();
    start.m_szCode.Assign(show.GetProgressText());
    // Only the show has an end, start plus length in milliseconds; a requirement song carries -1
    // instead.
    start.m_iEndTimeMs = song ? -1 : show.GetDetails().m_iStartTime + show.GetDetails().m_iLength;
    game->SetCurrentBackgroundImage(show.GetDetails().m_szImageLocation.c_str());
}

CPlayer* CQBTVPremiumShowsMenu::BeginPlay(bool announce) { return PremiumDifficulty::BeginOnDemandPlay(*this, announce); }

void CQBTVPremiumShowsMenu::ContinuePremiumShow(i32) {
    const i32 difficulty = m_pShowData ? m_pShowData->GetProgressDifficulty() : -1;
    // Resuming needs a recorded difficulty from 0 to 4. With -1 for none, or no show data, the end
    // dialog is shown instead of starting play.
    if (difficulty < 0 || difficulty > 4) {
        CGame* game = CGame::GetInstance();
        if (CGameTransitions* transitions = game ? game->GetTransitions() : nullptr)
            transitions->ShowPremiumShowEndDialog(3);
        return;
    }
    CPlayer* player = BeginPlay(true);
    // The recorded difficulty is set after BeginPlay has supplied the player and before Activate,
    // so the player is activated with it already in place. BeginPlay may give null, hence the
    // separate checks.
    if (player) player->SetMenuDifficulty(difficulty);
    DifficultyChangeDialogs::SwitchDynamicDifficultyOff();
    if (player) player->Activate();
}

// Sets no difficulty itself; OnDifficultyAnswer stores the chosen one on the player before calling
// this.
void CQBTVPremiumShowsMenu::StartOnDemandPlay() {
    if (CPlayer* player = BeginPlay(false)) player->Activate();
}

// ------------------------------------------------------ requirement songs

void CQBTVPremiumShowsMenu::SelectRequirementSong(i32 optionIndex, CMenuOption* option, i32 stack) {
    const bool allMet = CountUnmetProgress() == 0;
    // Option 0 is the show, so option 3 stands for requirement 2. Option 0 itself gives -1, which
    // the check below rejects before the cast to u32.
    const i32 k = optionIndex - 1;
    const bool met = m_pShowData && k >= 0 && u32(k) < CPremiumShowData::kMaxRequirements && IsRequirementMet(u32(k));
    if (allMet || met) {
        ShowAlreadyQualifiedDialog(stack, allMet);
        return;
    }
    // An option of another type arrives as null, and ShowPlaySongDialog then returns without
    // showing anything.
    ShowPlaySongDialog(stack, InventoryCache::GetInventory(), ObjectAs<CEntryRequirementMenuOption>(option));
}

// Purely a notice: it sets no result callback and its ticket is not kept, since no answer has to
// be handled.
void CQBTVPremiumShowsMenu::ShowAlreadyQualifiedDialog(i32, bool allMet) {
    CDialogRequest r = Request(allMet ? "STR_CONFIRM_ALREADYQUALIFIED_TITLE" : "STR_CONFIRM_SONGALREADYPLAYED_TITLE",
                               allMet ? "STR_CONFIRM_ALREADYQUALIFIED_MESSAGE" : "STR_CONFIRM_REQUIREMENTALREADYMET_MESSAGE",
                               kDefaultPort);
    r.AddOptionById(DialogOptions::kContinue);
    r.defaultOption = DialogOptions::kContinue;
    Show(r);
}

void CQBTVPremiumShowsMenu::ShowPlaySongDialog(i32 stack, IInventory* inventory, CEntryRequirementMenuOption* option) {
    if (!option) return;
    // Ownership is tested before the play pass. Only a song that is neither owned nor covered by
    // the pass shows the time left and costs a token.
    const bool pass = inventory && inventory->IsPlayPassActive();
    const char* args[] = {option->m_szTrackName.c_str(), option->m_szArtistName.c_str()};
    CFixedString<768> message;
    if (option->m_bOwned) {
        OptionText::Place(message, "UNTRANSLATED - Play %s by %s", args, 2);
    } else if (pass) {
        OptionText::Place(message, OptionText::Translate("STR_CONFIRM_PLAYORSKIPSONG_SEASONPASS"), args, 2);
    } else {
        CFixedString<64> left;
        TimeLeftText(left);
        CFixedString<512> play;
        OptionText::Place(play, OptionText::Translate("STR_CONFIRM_PLAYORSKIPSONG"), args, 2);
        message.Format("%s\n\n%s", left.c_str(), play.c_str());
    }
    CDialogRequest r = Request("STR_CONFIRM_PLAYSONG_TITLE", message.c_str(), StackPort(stack));
    r.panel.Assign("PlaySongDialog");
    r.player = 0;
    CGenericDialogOption* play = AmountOption(kPlaySongOption, "STR_DIALOGOPTION_PLAYSONG");
    // One play token is put on the option under the same condition that chose the message with the
    // time left, so the two must change together.
    if (!option->m_bOwned && !pass) play->playTokens = 1;
    if (!r.AddOption(play)) delete play;
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kCancel;
    r.resultCallback = DialogResultFn(this, &CQBTVPremiumShowsMenu::OnPlaySongAnswer);
    m_uQuestionDialogId = Show(r);
}

void CQBTVPremiumShowsMenu::OnPlaySongAnswer(CDialogRequest* request, u32 option) {
    m_uQuestionDialogId = 0;
    if (option != kPlaySongOption || !request) return;
    const IInventory* inventory = InventoryCache::GetInventory();
    if (inventory && (inventory->IsPlayPassActive() || inventory->GetPlayTokens() >= 1)) {
        // The start record must be ready before the difficulty question, because
        // OnDifficultyAnswer only sets the difficulty and starts play.
        PrepareOnDemandRequest();
        ShowDifficultyDialog(i32(request->player));
        return;
    }
    CDialogRequest r = Request("STR_INSUFFICIENTPLAYTOKENS_TITLE", "STR_INSUFFICIENTPLAYTOKENS_MESSAGE", kDefaultPort);
    r.AddOptionById(DialogOptions::kOk);
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kCancel;
    r.resultCallback = DialogResultFn(this, &CQBTVPremiumShowsMenu::OnInsufficientTokensAnswer);
    m_uQuestionDialogId = Show(r);
}

void CQBTVPremiumShowsMenu::OnInsufficientTokensAnswer(CDialogRequest*, u32 option) {
    m_uQuestionDialogId = 0;
    // Accepting leads to the play token menu; cancelling just clears the dialog id.
    if (option == DialogOptions::kOk) StartTransition("QBTVPlayTokensMenu", 0);
}

void CQBTVPremiumShowsMenu::ShowDifficultyDialog(i32 stack) {
    CDialogRequest r = Request("STR_DIFFICULTY", "", kDefaultPort);
    r.player = IsMenuPlayer(stack) ? u32(stack) : 0u;
    r.priority = 100;
    for (u32 d = 0; d < kDifficulties; ++d) {
        // Each difficulty gets its own bit, so difficulty 3 is kCustom01 shifted left by 3.
        // OnDifficultyAnswer reverses this with the same shift.
        CGenericDialogOption* option = AmountOption(DialogOptions::kCustom01 << d, GameUtils::GetDifficultyNameId(i32(d)));
        if (!r.AddOption(option)) delete option;
    }
    const CPlayer* player = StackPlayer(stack);
    const i32 current = player ? player->GetMenuDifficulty() : -1;
    // The player's current difficulty is preselected only when it lies from 0 to 4; a missing
    // player gives -1 and leaves the default alone.
    if (current >= 0 && u32(current) < kDifficulties) r.defaultOption = DialogOptions::kCustom01 << u32(current);
    r.resultCallback = DialogResultFn(this, &CQBTVPremiumShowsMenu::OnDifficultyAnswer);
    m_uQuestionDialogId = Show(r);
}

void CQBTVPremiumShowsMenu::OnDifficultyAnswer(CDialogRequest* request, u32 option) {
    m_uQuestionDialogId = 0;
    if (option == DialogOptions::kCancel || !request) return;
    // Stays at -1 when the answer matches no difficulty bit. Play then still starts, with the
    // difficulty the player already had.
    i32 difficulty = -1;
    for (u32 d = 0; d < kDifficulties; ++d)
        if (option == DialogOptions::kCustom01 << d) difficulty = i32(d);
    CPlayer* player = StackPlayer(i32(request->player));
    if (!player) return;
    // Must precede StartOnDemandPlay, which activates the player without choosing a difficulty.
    if (difficulty != -1) player->SetMenuDifficulty(difficulty);
    DifficultyChangeDialogs::SwitchDynamicDifficultyOff();
    StartOnDemandPlay();
}
