/*
 * Runs the welcome screen as a small step machine over the panels of a movie object.
 * CreateRenderMember fetches the panels, OnEnter resets the step and the clock, and Update waits
 * for the daily award to finish before it shows the reward board or the arena window. From the
 * board, m_uStep goes on to the bonus and then the arena, moved by elapsed seconds in Update or by
 * select in HandleInput. Without a live movie member, Call does nothing and the steps still
 * advance.
 */
#include "channel/session/welcome_menu.h"

#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/option_text.h"
#include "ui/frontend/overview_menu_services.h"

namespace {
constexpr const char* kStatsReady = "EVENT_PLAYER_SUPERSTAR_STATS_READY";

// A panel the movie did not supply is no object and is skipped, so callers need not check.
void SetVisible(const FlashKit::Value& child, bool visible) {
    if (child.IsObject()) child.SetMember("visible", FlashKit::Value(visible));
}

void Post(const char* event) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(event), EventArgNone);
}

// The board's day label: the translation with the day put in by hand, as
// a translated text is never a printf format.
CFixedString<32> DayLabel(u32 day) {
    CFixedString<16> number;
    number.Format("%u", day);
    const char* args[1] = {number.c_str()};
    CFixedString<32> text;
    OptionText::Place(text, OptionText::Translate("STR_DAY_X"), args, 1);
    return text;
}
}  // namespace

ENGINE_REGISTER_TYPE(CQBTVWelcomeMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVWelcomeMenu>, &DeclareNoFields);

CQBTVWelcomeMenu::~CQBTVWelcomeMenu() { Listen(false); }

// m_bListening keeps subscribing and unsubscribing paired: the destructor's call after OnExit does
// nothing. While the event manager is not initialised the flag stays as it was, so a later call
// can still take effect.
void CQBTVWelcomeMenu::Listen(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bListening || !events.IsInitialised()) return;
    const EventDelegate d(this, &CQBTVWelcomeMenu::OnSuperstarStatsReady);
    if (on)
        events.Subscribe(kStatsReady, d);
    else
        events.Unsubscribe(kStatsReady, d);
    m_bListening = on;
}

const CDailyAward* CQBTVWelcomeMenu::DailyAward() {
    const CGameUI* ui = CommonCallbacks::GetGameUI();
    return ui ? &ui->GetDailyAward() : nullptr;
}

const FlashKit::Value* CQBTVWelcomeMenu::Member() const {
    const CMenuScaleformData* data = CMenuScaleformData::LiveOf(this);
    return data && data->GetMemberObject().IsObject() ? &data->GetMemberObject() : nullptr;
}

void CQBTVWelcomeMenu::Call(const char* function, const FlashKit::Value* args, u32 count) const {
    if (const FlashKit::Value* member = Member()) member->Invoke(function, nullptr, args, count);
}

void CQBTVWelcomeMenu::SetupLegend(i32 player) {
    (void)player;
    ClearLegend();
    AddLegendItem("1", "STR_SELECT");
}

void CQBTVWelcomeMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    const FlashKit::Value* member = Member();
    if (!member) return;
    member->GetMember("myPlayerCard", &m_playerCard);
    // The second name is tried only when the first left the card unset.
    if (!m_playerCard.IsSet()) member->GetMember("m_welcomePlayerCardController", &m_playerCard);
    member->GetMember("myBoardPanel", &m_boardPanel);
    member->GetMember("myBonusPanel", &m_bonusPanel);
    member->GetMember("myDailyArenaRewardWindow", &m_arenaRewardWindow);
    member->GetMember("myDailyArenaRewardFooter", &m_arenaRewardFooter);
    // The panels stay hidden until Update has chosen what to show; the player card is not touched
    // here.
    for (const FlashKit::Value* panel : {&m_boardPanel, &m_bonusPanel, &m_arenaRewardWindow, &m_arenaRewardFooter})
        SetVisible(*panel, false);
}

void CQBTVWelcomeMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_enteredTime = CTimeValue::FromMs(IQBTVSessionHost::Current().GetRemoteTimeMs());
    m_uStep = kStepNone;
    m_bTokensBonusPlayed = false;
    CMenu::OnEnter(fromMenu, player);
    Listen(true);
}

void CQBTVWelcomeMenu::OnExit(CMenu* toMenu, i32 player) {
    Listen(false);
    // Lets Update choose the content afresh on the next entry.
    m_bContentShown = false;
    CMenu::OnExit(toMenu, player);
    Post("EVENT_QBTV_WELCOME_EXITED");
}

void CQBTVWelcomeMenu::OnSuperstarStatsReady(u32, u32, u32, uptr) {
    if (m_playerCard.IsObject()) m_playerCard.Invoke("refreshPlayerCard");
}

void CQBTVWelcomeMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    const CDailyAward* award = DailyAward();
    // With neither a reward nor the arena footer available, m_bContentShown stays false and the
    // choice is made again next frame.
    if (!m_bContentShown && award && award->IsFinished()) {
        Post("EVENT_QBTV_WELCOME_ENTERED");
        const u32 current = award->GetCurrentDay();
        // Award days count from 1, so a current day of 0 reads day 1.
        award->GetDay(current <= 1 ? 1 : current, m_todayAward);
        if (award->HasRewardToday()) {
            ShowDailyReward();
            m_bContentShown = true;
        } else if (IsArenaFooterAvailable()) {
            ShowArenaRewardWindow();
            m_bContentShown = true;
        }
    }
    // The seconds field of the time since entering: it starts again at
    // every full minute.
    const i64 since = IQBTVSessionHost::Current().GetRemoteTimeMs() - m_enteredTime.GetMs();
    // 12,500 ms after entering gives 12: enough for the bonus step (10), not yet for the arena
    // (20).
    const i64 elapsed = (since % 60000) / 1000;
    // The test below sees the new step in the same frame, so the bonus plays without a frame's
    // delay.
    if (m_uStep == kStepReward && elapsed >= kBonusSeconds) m_uStep = kStepBonus;
    if (m_uStep == kStepBonus) {
        const u32 bonus = award ? award->GetPlayTokenBonus() : 0;
        // This runs every frame of the bonus step; the flag, cleared in OnEnter, limits the
        // animation to one play per entry.
        if (bonus != 0 && !m_bTokensBonusPlayed) {
            const FlashKit::Value args[1] = {FlashKit::Value::UInt(bonus)};
            Call("playPlayTokensBonus", args, 1);
            m_bTokensBonusPlayed = true;
        }
        if (elapsed >= kArenaSeconds) ArenaWindowStep();
    }
}

void CQBTVWelcomeMenu::ArenaWindowStep() {
    // The reward window is for an ended season and gives way to the footer of a running one. When
    // it can't be shown the step stays, so Update or another select can try again.
    if (!IsArenaFooterAvailable() && IsArenaRewardAvailable()) {
        ShowArenaRewardWindow();
        m_uStep = kStepArena;
    }
}

void CQBTVWelcomeMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Select skips the waiting time. From the reward step it goes to the bonus step only when
    // there is a bonus, which the next Update then plays; otherwise it tries the arena window
    // directly. The base menu gets the input in either case.
    if (input && input->code == SMenuInput::kSelect) {
        const CDailyAward* award = DailyAward();
        if (m_uStep == kStepReward) {
            if (award && award->GetPlayTokenBonus() != 0)
                m_uStep = kStepBonus;
            else
                ArenaWindowStep();
        } else if (m_uStep == kStepBonus) {
            ArenaWindowStep();
        }
    }
    CMenu::HandleInput(input, player, touch);
}

void CQBTVWelcomeMenu::ShowDailyReward() {
    SetVisible(m_playerCard, true);
    SetVisible(m_boardPanel, true);
    SetVisible(m_bonusPanel, true);
    SetVisible(m_arenaRewardWindow, false);
    SetVisible(m_arenaRewardFooter, IsArenaFooterAvailable());
    PopulateDailyReward();
}

// Fills the board day by day, picks the one item to present as today's reward, then prepares the
// bonus that Update plays later. Without an award no day is filled, and today's index and the
// bonus go out as 0.
void CQBTVWelcomeMenu::PopulateDailyReward() {
    using FlashKit::Value;
    const CDailyAward* award = DailyAward();
    for (u32 day = 1; award && day <= CDailyAwardCache::kDays; ++day) {
        SDailyAward entry;
        if (!award->GetDay(day, entry)) continue;
        const CFixedString<32> label = DayLabel(day);
        i32 type = -1;
        const char* text = "";
        if (entry.m_tItems.m_uCount != 0) {
            const CRewardPackItem& first = entry.m_tItems.m_aItems[0];
            // Coins go out as type -1, like an empty day, but with their count text.
            type = first.m_iItemType == CRewardPackItem::kCoins ? -1 : first.m_iItemType;
            text = first.m_szCountText.c_str();
        }
        // The movie counts days from 0: day 3 is sent as 2.
        const Value args[4] = {Value::Int(i32(day - 1)), Value(label.c_str()), Value::Int(type), Value(text)};
        Call("populateBonusDay", args, 4);
    }

    // Items without a type are taken and the walk goes on; a typed item
    // only once its shop data is read, and then the walk ends.
    i32 type = CRewardPackItem::kCoins;
    // Both pointers refer to strings inside m_todayAward, which must not change before the call
    // below.
    const char* text = "";
    const char* image = "";
    for (u32 i = 0; i < m_todayAward.m_tItems.m_uCount; ++i) {
        const CRewardPackItem& item = m_todayAward.m_tItems.m_aItems[i];
        // An untyped item followed by an unresolved typed one leaves the untyped item picked.
        // Coins followed by a resolved item of another type end with the latter, as each taken
        // item replaces the one before.
        if (item.m_iItemType != -1 && !item.m_bResolved) continue;
        type = item.m_iItemType;
        text = item.m_szCountText.c_str();
        image = item.m_szImage.c_str();
        if (item.m_iItemType != -1 && item.m_iItemType != CRewardPackItem::kCoins) break;
    }
    const u32 current = award ? award->GetCurrentDay() : 0;
    // Day 0 or 1 gives index 0, day 4 gives 3.
    const i32 today = current <= 1 ? 0 : i32(current - 1);
    const Value reward[4] = {Value::Int(today), Value::Int(type), Value(text), Value(image)};
    Call("playDailyReward", reward, 4);
    const Value bonus[1] = {Value::UInt(award ? award->GetPlayTokenBonus() : 0)};
    Call("preparePlayTokensBonus", bonus, 1);
    // Starts the timed steps: Update and HandleInput move on only from the reward or bonus step.
    m_uStep = kStepReward;
}

// Leaves m_uStep to the caller. ArenaWindowStep sets kStepArena; shown straight from Update
// without a board, the step remains kStepNone and no timed step follows.
void CQBTVWelcomeMenu::ShowArenaRewardWindow() {
    SetVisible(m_playerCard, true);
    SetVisible(m_arenaRewardWindow, true);
    SetVisible(m_boardPanel, false);
    SetVisible(m_bonusPanel, false);
    SetVisible(m_arenaRewardFooter, false);
}

bool CQBTVWelcomeMenu::IsArenaAvailable(bool lastEnded) const {
    if (!IGuideHost::Current().IsServiceAvailable(kRivalsSeasonsService)) return false;
    const CGameUI* ui = CommonCallbacks::GetGameUI();
    // A missing game UI counts as locked.
    if (!ui || OverviewPlayerLevel::Get() < ui->GetUIUnlockLevel(kArenaUnlockEntry)) return false;
    return IQBTVSessionHost::Current().HasRivalsSeason(lastEnded);
}

bool CQBTVWelcomeMenu::IsArenaFooterAvailable() const { return IsArenaAvailable(false); }
bool CQBTVWelcomeMenu::IsArenaRewardAvailable() const { return IsArenaAvailable(true); }
