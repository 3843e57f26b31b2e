/*
 * Drives the wallet clip for the player signed in as primary user. Update compares what is wanted
 * and possible with m_bShown every frame, asks the movie whether it is showing, and then shows or
 * hides it. Balance, inventory and stats changes arrive beside that and send fresh numbers through
 * UpdateBalances. The onboarding events switch two hold-back flags that alter the tokens and coins
 * being sent. OnBound attaches the listeners and OnUnbind detaches them and clears the state that
 * belongs to one binding.
 */
#include "ui/frontend/game_ui_wallet.h"

#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/game_ui_member.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

ENGINE_REGISTER_TYPE(CGameUIWallet, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUIWallet>, &DeclareNoFields);

using FlashKit::Value;

namespace {

std::atomic<bool> g_sessionWalletWanted{false};

// Gives null at the first missing link, and also while the stats exist but no level has been
// received. Available() then keeps the wallet off the screen.
const CSuperstarStats* UserSuperstar() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    CGamePlayers* players = CGamePlayers::Get();
    if (user == CPlayerServices::kNoUser || !players) return nullptr;
    const CPlayer* player = players->FindPlayerByUserID(user);
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar && superstar->IsLevelReceived() ? superstar : nullptr;
}

IBankBalance* PublishedBalance() { return BankBalanceCache::IsPublished() ? BankBalanceCache::GetBankBalance() : nullptr; }

// A translated text used as a format for one number: taken only when it
// holds exactly one floating conversion and no other, so that no table can
// make the formatting read what was not passed.
bool IsOneNumberFormat(const char* format) {
    u32 conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // The end of the text is tested apart because strchr also finds the closing zero of its
        // set. "%.0fh" passes with its f, while "%d", "%s" and "%*f" are turned down.
        if (!*p || !std::strchr("fFeEgG", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}

void FormatNumber(CFixedString<16>& out, const char* id, const char* fallback, f64 value) {
    const char* text = CPlayerServices::Get().Translate(id);
    // The fallback is not checked, so callers must pass a format with exactly one floating
    // conversion.
    const char* format = text && IsOneNumberFormat(text) ? text : fallback;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out.Assign(buffer);
}

}  // namespace

void CGameUIWallet::SetSessionWalletWanted(bool wanted) { g_sessionWalletWanted.store(wanted); }
bool CGameUIWallet::IsSessionWalletWanted() { return g_sessionWalletWanted.load(); }

CGameUIWallet::CGameUIWallet() = default;

// Repeats the detaching of OnUnbind for an element that goes while still bound. The reward query
// has to be dropped too, since its callbacks point at this element.
CGameUIWallet::~CGameUIWallet() {
    Subscribe(false);
    DropRewardQuery();
    m_inventoryListener.Unbind();
    m_balanceListener.Unbind();
}

void CGameUIWallet::DropRewardQuery() {
    if (!m_rewardQuery) return;
    // Emptied first: a row being delivered finishes, then none reaches us.
    m_rewardQuery->Reset();
    if (InventoryCache::IsInventoryReady()) InventoryCache::GetInventory()->CancelRequest(m_rewardQuery);
    m_rewardQuery.Reset();
}

void CGameUIWallet::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // A repeated call changes nothing, so no handler is registered twice. While the event manager
    // is not up the flag stays as it was, and a later call can still subscribe.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    static const TEventHandlerRow<CGameUIWallet> kRows[] = {
        {kFreePlayAwarded, &CGameUIWallet::OnFreePlayAwarded},
        {kOnboardingStarted, &CGameUIWallet::OnOnboardingStarted},
        {kFreeCoinsAwarded, &CGameUIWallet::OnFreeCoinsAwarded},
        {kStatsReady, &CGameUIWallet::OnStatsReady},
    };
    SubscribeRows(events, this, kRows, on);
    m_bSubscribed = on;
}

void CGameUIWallet::OnBound() {
    m_balanceListener.Bind(CEventCallback::Callback(this, &CGameUIWallet::OnBalancesChanged), true);
    m_inventoryListener.Bind(CEventCallback::Callback(this, &CGameUIWallet::OnBalancesChanged), true);
    Subscribe(true);
    if (GameUIMember::IsUsable(member)) {
        FlashKit::DisplayInfo info;
        info.SetVisible(true);
        member.SetDisplayInfo(info);
    }
}

void CGameUIWallet::OnUnbind() {
    m_bShown = false;
    // Cleared so that the next binding is sent its opening coins and cash again.
    m_bCoinsAndCashSent = false;
    m_bHideFreePlays = false;
    m_bHoldBackLoginReward = false;
    Subscribe(false);
    m_inventoryListener.Unbind();
    m_balanceListener.Unbind();
}

void CGameUIWallet::OnBalancesChanged() {
    SendCoinsAndCash();
    UpdateBalances();
}

void CGameUIWallet::OnStatsReady(u32, u32, u32, uptr) { OnBalancesChanged(); }

void CGameUIWallet::OnFreePlayAwarded(u32, u32, u32, uptr) {
    m_bHideFreePlays = false;
    UpdateBalances();
}

void CGameUIWallet::OnFreeCoinsAwarded(u32, u32, u32, uptr) {
    // The flag must fall before the send. With 500 coins in the bank and a reward of 200 the movie
    // was told 300; now Coins() gives the full 500.
    m_bHoldBackLoginReward = false;
    UpdateBalances();
}

void CGameUIWallet::OnOnboardingStarted(u32, u32, u32, uptr) {
    // Both flags go up before the query is sent and stay up if it cannot be. Until a row arrives,
    // Coins() subtracts the last reward read, which is 0 at first.
    m_bHideFreePlays = true;
    m_bHoldBackLoginReward = true;
    // A query still running from an earlier start gives way to this one.
    DropRewardQuery();
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    Pointer<SqlRequest> request(new SqlRequest());
    if (!request->SetText(kRewardQuery)) return;
    request->SetCallbacks(SqlRequest::Bind(), SqlRequest::Row(this, &CGameUIWallet::OnRewardRow),
                          SqlRequest::Done(this, &CGameUIWallet::OnRewardDone));
    inventory->SubmitRequest(m_rewardQuery, request);
}

u32 CGameUIWallet::OnRewardRow(SqlStatement* statement) {
    // Coins() may read this on the game thread while the worker stores it, hence the atomic.
    // Without a row the earlier value stays.
    if (statement) m_iInitialLoginReward.store(statement->GetInt(0));
    return 1;
}

void CGameUIWallet::OnRewardDone() { m_rewardQuery.Reset(); }

i32 CGameUIWallet::Coins() const {
    const IBankBalance* bank = PublishedBalance();
    const i32 coins = bank ? bank->GetBalance(IBankBalance::kCoins) : 0;
    return m_bHoldBackLoginReward ? coins - m_iInitialLoginReward.load() : coins;
}

bool CGameUIWallet::Available() const {
    // UpdateBalances uses the superstar, the bank and the inventory without null checks of its own
    // and relies on this test.
    return UserSuperstar() && PublishedBalance() && InventoryCache::IsInventoryReady();
}

bool CGameUIWallet::Wanted() const {
    if (IsSessionWalletWanted()) return true;
    CFrontEndController* controller = CFrontEndController::Find();
    if (controller && controller->ShouldShowWallet()) return true;
    IDropInDropOutHost* host = IDropInDropOutHost::Get();
    return host && (!host->IsGuideIdle() || host->GuideHasPendingDialog());
}

bool CGameUIWallet::UpdateBalances() {
    if (!Available()) return false;
    const CSuperstarStats* superstar = UserSuperstar();
    const IBankBalance* bank = PublishedBalance();
    IInventory* inventory = InventoryCache::GetInventory();
    const i32 tokens = m_bHideFreePlays ? 0 : i32(inventory->GetPlayTokens());
    // The movie takes these by position, so a change of order or count has to be matched in the
    // clip.
    const Value args[6] = {Value::UInt(superstar->GetStatus()),
                           Value::UInt(superstar->GetPercentToLevel()),
                           Value::Int(bank->GetBalance(IBankBalance::kVantaCash)),
                           Value::Int(tokens),
                           Value::Int(Coins()),
                           Value()};
    GameUIMember::Call(member, "updateBalances", args, 6);
    return true;
}

void CGameUIWallet::SendCoinsAndCash() {
    const IBankBalance* bank = PublishedBalance();
    // The flag is set only once the call has been made to a usable clip with a published balance,
    // so a call that comes too early leaves the opening values to a later one.
    if (m_bCoinsAndCashSent || !bank || !GameUIMember::IsUsable(member)) return;
    const Value args[2] = {Value::Int(Coins()), Value::Int(bank->GetBalance(IBankBalance::kVantaCash))};
    GameUIMember::Call(member, "initVantaCoinsAndCash", args, 2);
    m_bCoinsAndCashSent = true;
}

bool CGameUIWallet::AskShowing(bool& showing) const {
    if (!GameUIMember::IsUsable(member)) return false;
    Value answer;
    if (!member.Invoke("isShowing", &answer)) return false;
    // An answer of another type counts as not showing. When the call fails, showing keeps the
    // caller's value.
    showing = answer.GetType() == FlashKit::VT_Boolean && answer.GetBool();
    return true;
}

void CGameUIWallet::Update(f32 dt) {
    const bool visible = Wanted() && Available();
    if (visible != m_bShown) {
        bool showing = false;
        if (!visible) {
            const bool asked = AskShowing(showing);
            if (!asked || showing) {
                GameUIMember::Call(member, "hideWallet");
                m_bShown = false;
            }
        } else if (UpdateBalances()) {
            // At zero the countdown below runs out in this same frame for any positive dt, so a
            // wallet just shown gets its party time at once.
            m_fTimer = 0.0f;
            if (!AskShowing(showing) || !showing) {
                GameUIMember::Call(member, "showWallet");
                m_bShown = true;
            }
        }
    }
    if (m_bShown && InventoryCache::IsInventoryReady()) {
        m_fTimer -= dt;
        const bool active = InventoryCache::GetInventory()->IsPlayPassActive();
        // A pass that starts within the interval is shown without waiting. RefreshPartyTimer then
        // updates m_bPartyPassActive, so the early refresh does not repeat each frame.
        if (m_fTimer < 0.0f || (!m_bPartyPassActive && active)) RefreshPartyTimer();
    }
}

void CGameUIWallet::RefreshPartyTimer() {
    IInventory* inventory = InventoryCache::GetInventory();
    m_fTimer = kPartyTimerInterval;
    m_bPartyPassActive = inventory->IsPlayPassActive();
    const i64 left = i64(inventory->GetPlayPassRemainingTime());
    // The remaining time is in milliseconds: 5,400,000 gives 90 whole minutes and 1 whole hour.
    // The percentage becomes floor(90 / 1440 * 100 + 0.5) = 6, and the text uses the hours form.
    const f64 minutes = std::floor(f64(left) / 60000.0);
    const f64 hours = std::floor(f64(left) / 3600000.0);
    // 1440 minutes, one day, count as 100 percent and longer times are held there. Negative time
    // keeps the 0, since converting a negative f64 to u32 is undefined.
    u32 percent = 0;
    if (minutes > 1440.0)
        percent = 100;
    else if (minutes >= 0.0)
        percent = u32(std::floor(minutes / 1440.0 * 100.0 + 0.5));
    CFixedString<16> text;
    if (hours > 0.0) {
        FormatNumber(text, "STR_PARTY_PASS_X_HOURS_REMAINING", "%.0fh", hours);
    } else if (minutes > 0.0) {
        FormatNumber(text, "STR_PARTY_PASS_X_MINUTES_REMAINING", "%.0fm", minutes);
    } else {
        // Reached below one whole minute: 45,000 ms gives 0 hours and 0 minutes.
        const char* less = CPlayerServices::Get().Translate("STR_PARTY_PASS_LESS_THAN_ONE_MINUTE_REMAINING");
        if (less) {
            text.Assign(less);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%.0fm", minutes);
            text.Assign(buffer);
        }
    }
    const Value args[3] = {Value::UInt(percent), Value(text.c_str()), Value(m_bPartyPassActive)};
    GameUIMember::Call(member, "updatePartyTimer", args, 3);
}
