/*
 * Shows the channel guide as a menu: it lists the channels with their programmes, hands the
 * timetable to the Flash movie and turns a selection into a channel change. PopulateOptions builds
 * the rows from the installed IGuideSchedule, and Update then runs the countdowns for the delayed
 * highlight, the clock and the current track. A row number and a schedule index are different
 * things, because filtered channels leave gaps; each option stores its schedule index for later
 * lookups. Onboarding events switch the filter between ordinary and onboarding channels.
 */
#include "channel/epg_display.h"

#include "channel/channel_session.h"
#include "channel/session/guide_menu.h"
#include "channel/session/guide_state.h"
#include "core/event/event_manager.h"
#include "core/time/time_value.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/song_state_machine.h"
#include "game/types/players_unit.h"
#include "storage/localisation.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <cstdio>

using FlashKit::Value;

CTypeInfo CEPGDisplay::s_TypeInfo;

namespace {
IObject* MakeEPGDisplay() { return new CEPGDisplay(); }
// Not owned, and null until Install is called, so users of Current have to test it.
IGuideSchedule* g_schedule = nullptr;

// Calls reach the movie only through a live member of the menu's own
// Flash render data.
void Call(const CMenu* menu, const char* function, const Value* args, u32 count) {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(menu))
        flash->GetMemberObject().Invoke(function, nullptr, args, count);
}

// The result stays unset when the menu has no live movie; ReadScheduleSettings tests for this with
// IsObject.
Value Make(const CMenu* menu, const char* className) {
    Value out;
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(menu)) {
        const u32 id = flash->GetMovieId();
        CScaleformManager::CreateObject(&id, &out, className);
    }
    return out;
}

const char* Translate(const char* key) { return CLocalisation::Get().Translate(key); }
}  // namespace

IGuideSchedule* IGuideSchedule::Current() { return g_schedule; }
void IGuideSchedule::Install(IGuideSchedule* schedule) { g_schedule = schedule; }

// The returned value covers only the registration of this menu, not that of the guide menus before
// it.
bool CEPGDisplay::Install() {
    GuideMenus::Install();
    return GameplayRegistration::InstallChannelGuide(&s_TypeInfo, &CMenu::s_TypeInfo, &MakeEPGDisplay);
}

CEPGDisplay::CEPGDisplay() {
    EventManager& events = EventManager::Instance();
    // Without the event manager the menu still works, but it does not hear of onboarding, and
    // m_bSubscribed keeps the destructor from unsubscribing.
    if (!events.IsInitialised()) return;
    events.Subscribe(kScheduleLoaded, EventDelegate(this, &CEPGDisplay::OnScheduleLoaded), 0);
    events.Subscribe(kOnboardingStarted, EventDelegate(this, &CEPGDisplay::OnOnboardingStarted), 0);
    events.Subscribe(kOnboardingEnded, EventDelegate(this, &CEPGDisplay::OnOnboardingEnded), 0);
    m_bSubscribed = true;
}

CEPGDisplay::~CEPGDisplay() {
    EventManager& events = EventManager::Instance();
    if (!m_bSubscribed || !events.IsInitialised()) return;
    events.Unsubscribe(kOnboardingEnded, EventDelegate(this, &CEPGDisplay::OnOnboardingEnded));
    events.Unsubscribe(kOnboardingStarted, EventDelegate(this, &CEPGDisplay::OnOnboardingStarted));
    events.Unsubscribe(kScheduleLoaded, EventDelegate(this, &CEPGDisplay::OnScheduleLoaded));
}

void CEPGDisplay::OnScheduleLoaded(u32, u32, u32, uptr) {}

void CEPGDisplay::OnOnboardingStarted(u32, u32 kind, u32, uptr payload) {
    m_bOnboardingActive = true;
    // Another payload leaves the stored channel as it was.
    if (const auto* e = PayloadAs<CEventDataOnboardingEntered>(kind, payload)) m_iOnboardingChannelId = e->m_iChannelId;
}

void CEPGDisplay::OnOnboardingEnded(u32, u32, u32, uptr) { m_bOnboardingActive = false; }

// Outside onboarding only ordinary channels pass; during it only onboarding channels do, except
// the one already entered. With channel 1 ordinary, 5 and 6 for onboarding and 5 entered, the list
// is 6 during onboarding and 1 otherwise.
std::vector<CEPGDisplay::SOption> CEPGDisplay::PopulateOptions(const std::vector<SChannel>& channels) const {
    std::vector<SOption> out;
    for (const SChannel& c : channels) {
        if (m_bOnboardingActive ? (!c.onboarding || c.id == m_iOnboardingChannelId) : c.onboarding) continue;
        out.push_back({c.id, m_bOnboardingActive});
    }
    return out;
}

// The settings are read from a newly made instance of the movie's schedule data class. The
// defaults set first remain for a member that is absent or unset, or when the object cannot be
// made.
void CEPGDisplay::ReadScheduleSettings(u32& slots, u32& slotLengthMs) {
    slots = kDefaultSlots;
    slotLengthMs = kDefaultSlotLengthMs;
    Value data = Make(this, kScheduleDataClass);
    if (!data.IsObject()) return;
    Value v;
    if (data.GetMember("m_uTimeSlotLength", &v) && v.IsSet()) slotLengthMs = u32(v.GetNumeric());
    // A second screen always shows the full ten slots.
    if (data.GetMember("m_uNumbActiveTimeSlots", &v) && v.IsSet() &&
        !IGuideHost::Current().IsExternalDisplayActive())
        slots = u32(v.GetNumeric());
}

// Rebuilds the rows from the schedule. The start time has to be known before PopulateSchedule
// sends it, so the timetable follows the loop.
void CEPGDisplay::PopulateOptions(i32 player) {
    ClearOptions();
    u32 slots = kDefaultSlots, slotLength = kDefaultSlotLengthMs;
    ReadScheduleSettings(slots, slotLength);
    IGuideHost& host = IGuideHost::Current();
    const i64 now = host.GetRemoteTimeMs();
    m_iStartTime = 0;
    bool started = false;
    u32 highlight = 0;
    if (IGuideSchedule* schedule = IGuideSchedule::Current()) {
        const i32 current = schedule->GetCurrentChannelIndex();
        for (u32 i = 0; i < schedule->GetChannelCount(); ++i) {
            IGuideSchedule::SChannel c;
            // The kind test further down clears bit 1 before comparing, so kinds 1 and 3 pass
            // while 0, 2 and 4 do not. Channels without tracks are left out too.
            if (!schedule->GetChannel(i, c) || !c.channel) continue;
            // Premium-show channels are not listed.
            if ((c.kind & ~2u) != 1 || !c.tracks || c.tracks->empty()) continue;
            if (m_bOnboardingActive ? (!c.tutorial || i32(c.id) == m_iOnboardingChannelId) : c.tutorial) continue;
            // Read before this row is added, so it is the row the channel will get. If channel 1
            // of 0 to 3 is filtered out and 3 is current, the highlight is row 2. If the current
            // channel is filtered out itself, row 0 remains.
            if (i32(i) == current) highlight = GetOptionCount();
            auto* option = new CQBTVEPGOption();
            option->m_uChannelIndex = i;
            // Kept so that RefreshCurrentProgramme can tell whether the index still leads to the
            // same channel.
            option->m_pChannel = c.channel;
            option->m_bOnboarding = m_bOnboardingActive;
            if (c.programmes && slots != 0)
                if (const SChannelProgramme* on = QBTVGuide::FindCurrentProgramme(*c.programmes, now)) {
                    const SChannelProgramme* end = c.programmes->data() + c.programmes->size();
                    // Copies pointers, not programmes, starting with the one on now and ending at
                    // the slot count or the end of the list. With 10 slots and the current
                    // programme at index 3 of 8, five are taken. They are usable only as long as
                    // the schedule's list stays in place.
                    for (const SChannelProgramme* p = on; p != end && option->m_apProgrammes.size() < slots; ++p)
                        option->m_apProgrammes.push_back(p);
                    // The first listed channel with a programme on now sets the start of the whole
                    // timetable. Without any it stays 0.
                    if (!started) {
                        m_iStartTime = on->m_tStart.GetMs();
                        started = true;
                    }
                }
            const u32 index = GetOptionCount();
            // The Flash object is stored under the index the option is about to receive, so the
            // count is read before AddOption.
            SetOptionObject(index, Make(this, CQBTVEPGOption::kFlashClass));
            AddOption(option);
        }
    }
    PopulateSchedule(m_iStartTime, slots, slotLength);
    UpdateCurrentTime();
    // Replaces the interval that UpdateCurrentTime has just set, so the next Update with a
    // positive step sends the time once more.
    m_fTimeUpdateCountdown = -1.0f;
    m_fHighlightDelay = 0.1f;
    m_uHighlightOption = highlight;
    CMenu::PopulateOptions(player);
}

// Sends the timetable header to the movie. During onboarding a null takes its place. Labels are
// filled only for an external display or for idiom 1; otherwise the list goes out empty.
void CEPGDisplay::PopulateSchedule(i64 startMs, u32 slots, u32 slotLengthMs) {
    IGuideHost& host = IGuideHost::Current();
    if (host.IsOnboarding()) {
        const Value none = Value::Null();
        Call(this, "populateSchedule", &none, 1);
        return;
    }
    Value data = Make(this, kScheduleDataClass);
    Value labels = Make(this, "Vector.<String>");
    data.SetMember("m_uStartTime", Value(f64(startMs)));
    if (host.IsExternalDisplayActive()) {
        for (u32 i = 0; i < slots; ++i) {
            SDateTime at;
            // The product is formed in 64 bits, so many long slots cannot wrap it. A start that
            // reads 20:00 with slots of 1800000 ms gives 20:00, 20:30 and 21:00.
            CTimeValue::FromMs(startMs + i64(i) * slotLengthMs).ToClock(at);
            char label[8];
            std::snprintf(label, sizeof label, "%02d:%02d", at.hour, at.minute);
            labels.PushBack(Value(label));
        }
    } else if (host.GetUserInterfaceIdiom() == 1) {
        labels.PushBack(Value(Translate("STR_ON_NOW")));
        labels.PushBack(Value(Translate("STR_NEXT")));
    }
    data.SetMember("m_vLabels", labels);
    Call(this, "populateSchedule", &data, 1);
}

void CEPGDisplay::UpdateCurrentTime() {
    const Value now(f64(IGuideHost::Current().GetRemoteTimeMs()));
    Call(this, "updateCurrentTime", &now, 1);
    // Restarting the countdown here lets a direct call push the next timed one back.
    m_fTimeUpdateCountdown = m_fTimeUpdateInterval;
}

void CEPGDisplay::RefreshCurrentProgramme() {
    // Restarted before the early return, so a missing schedule is tried again after the interval
    // and not on each frame.
    m_fProgrammeRefreshCountdown = m_fProgrammeRefreshInterval;
    IGuideSchedule* schedule = IGuideSchedule::Current();
    if (!schedule) return;
    const i64 now = IGuideHost::Current().GetRemoteTimeMs();
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        auto* option = dynamic_cast<CQBTVEPGOption*>(GetOption(i));
        if (!option || !option->m_pChannel) continue;
        IGuideSchedule::SChannel c;
        // The schedule may have changed since the rows were built. A row whose index now yields
        // another channel is left as it is.
        if (!schedule->GetChannel(option->m_uChannelIndex, c) || c.channel != option->m_pChannel) continue;
        if (!c.programmes || !QBTVGuide::FindCurrentProgramme(*c.programmes, now) || !c.tracks) continue;
        SScheduledTrack track;
        if (QBTVGuide::GetScheduledTrackAt(*c.tracks, track, now) != 1) continue;
        const bool playable = track.m_ePlayable == SScheduledTrack::PLAYABLE_YES;
        // A track that is not playable is sent with empty title and artist, which replaces the
        // texts sent before instead of leaving them.
        const Value args[3] = {Value(playable ? track.m_szTitle.c_str() : ""),
                               Value(playable ? track.m_szArtist.c_str() : ""), Value::UInt(i)};
        Call(this, "refreshCurrentProgramme", args, 3);
    }
}

// The menu's own highlight changes only for a valid player and a selectable option, but the movie
// is told the index in any case.
void CEPGDisplay::HighlightOption(i32 player, u32 index) {
    if (player >= 0 && player < kMenuPlayers && index < GetOptionCount()) {
        const CMenuOption* o = GetOption(index);
        if (o && o->IsSelectable()) SetHighlightedOption(player, i32(index), false);
    }
    const Value arg = Value::Int(i32(index));
    Call(this, "highlightOption", &arg, 1);
}

void CEPGDisplay::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    // Fires once after PopulateOptions, since the value is negative from then on. From 0.1 with
    // steps of 0.04 it goes to 0.06, 0.02 and -0.02, so the third update sets the highlight.
    if (m_fHighlightDelay > 0.0f) {
        m_fHighlightDelay -= dt;
        if (m_fHighlightDelay < 0.0f) HighlightOption(player, m_uHighlightOption);
    }
    m_fTimeUpdateCountdown -= dt;
    if (m_fTimeUpdateCountdown < 0.0f) UpdateCurrentTime();
    m_fProgrammeRefreshCountdown -= dt;
    if (m_fProgrammeRefreshCountdown < 0.0f) RefreshCurrentProgramme();
}

void CEPGDisplay::OnEnter(CMenu* fromMenu, i32 player) {
    HighlightOption(player, m_uHighlightOption);
    CMenu::OnEnter(fromMenu, player);
    // OnExit sets this back to true, so the two calls have to stay paired.
    IGuideHost::Current().SetAllowSetCanPause(false);
}

void CEPGDisplay::OnExit(CMenu* toMenu, i32 player) {
    IGuideHost::Current().SetAllowSetCanPause(true);
    CMenu::OnExit(toMenu, player);
}

void CEPGDisplay::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Without a song state machine or a live movie the input is dropped entirely; the base class
    // does not see it either.
    if (!CSongStateMachine::Get() || !CMenuScaleformData::LiveOf(this)) return;
    if (input && input->code == kSelectCode && player >= 0 && player < kMenuPlayers) {
        const auto* option = dynamic_cast<const CQBTVEPGOption*>(GetOption(GetHighlight(player)));
        IGuideSchedule* schedule = IGuideSchedule::Current();
        if (option && schedule) {
            // With a setlist type of 1 or more the player is asked first, and the answer arrives
            // in OnQuitOnDemandChoice. Otherwise the channel changes at once.
            if (schedule->GetSetlistType() >= 1) {
                IGuideSchedule::SChannel c;
                if (schedule->GetChannel(option->m_uChannelIndex, c)) m_uPendingQuitChannelId = c.id;
                ShowQuitOnDemandDialog(owner ? owner->GetStack(player).port : 0);
            } else {
                ChangeChannel(option->m_uChannelIndex);
            }
        }
    }
    // Select is passed on as well, after the guide's own handling.
    CMenu::HandleInput(input, player, touch);
}

void CEPGDisplay::ShowQuitOnDemandDialog(i32 controller) {
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign("STR_QUIT_ONDEMAND_TITLE");
    r.message.Assign("STR_QUIT_ONDEMAND_MESSAGE");
    r.AddOptionById(kOptionYes);
    r.AddOptionById(kOptionNo);
    r.highlight = 1;
    r.port = controller;
    r.resultCallback = DialogResultFn(this, &CEPGDisplay::OnQuitOnDemandChoice);
    CDialogManager::Get().ShowDialog(r);
}

// Yes requests the end of the setlist and leaves the guide. Any other choice keeps the guide open.
// The pending channel is forgotten in both cases.
void CEPGDisplay::OnQuitOnDemandChoice(CDialogRequest*, u32 choice) {
    if (choice == kOptionYes) {
        if (EventManager::Instance().IsInitialised())
            EventManager::Instance().Post(CEventName(kSetlistExitRequested), EventArgNone);
        CQBTVSessionState::Get().GetGuide().LeaveGuide(false);
    }
    m_uPendingQuitChannelId = u32(-1);
}

// Takes a schedule index, not a row number. An index that is out of range or has no channel does
// nothing and leaves the guide open. The event carries the channel's id, since listeners cannot
// know the index.
void CEPGDisplay::ChangeChannel(u32 channelIndex) {
    IGuideSchedule* schedule = IGuideSchedule::Current();
    IGuideSchedule::SChannel c;
    if (!schedule || channelIndex >= schedule->GetChannelCount() || !schedule->GetChannel(channelIndex, c) ||
        !c.channel)
        return;
    if (EventManager::Instance().IsInitialised()) {
        CEventDataChannelChange e;
        e.m_iChannel = i32(c.id);
        e.m_bFlagA = false;
        e.m_bFlagB = false;
        EventManager::Instance().Post(CEventName(kChannelChange), SEventArg::Payload(&e, kEventArgPayload2));
    }
    CQBTVSessionState::Get().GetGuide().LeaveGuide(false);
}
