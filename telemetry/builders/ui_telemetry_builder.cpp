/*
 * Turns menu, gameplay, marketing and scheduled-asset events into queued telemetry events. The
 * handlers share the current screen name, the stored marketing messages with their impression
 * lists, and one pending option. A CRM request empties the messages, each kept answer adds one,
 * and a selected option is matched against those stored so far. The next screen change posts the
 * pending option with the impressions and then resets the option, while the impressions stay until
 * the next request.
 */
#include "telemetry/builders/ui_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/telemetry_events.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "online/time_provider.h"
#include "telemetry/sessions/session_context.h"
#include "ui/menus/menu.h"

namespace {

using B = UITelemetryBuilder;
// The same table serves subscribing and unsubscribing, so a new handler needs just one row here.
const TEventHandlerRow<B> kHandlers[] = {
    {"EVENT_ENTERED_MENU", &B::OnEnteredMenu},
    {"EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", &B::OnActiveGameplay},
    {"EVENT_UI_CRM_DATA_REQUESTED", &B::OnCrmDataRequested},
    {"EVENT_UI_CRM_DATA_RECEIVED", &B::OnCrmDataReceived},
    {"EVENT_FE_OPTION_SELECTED", &B::OnOptionSelected},
    {"EVENT_SCHEDULED_ASSET_START", &B::OnScheduledAssetStart},
};

// Marketing locations whose messages are kept: 2, 3 and 5 to 10.
bool IsKeptLocation(i32 location) { return location == 2 || location == 3 || (location >= 5 && location <= 10); }

}  // namespace

UITelemetryBuilder::UITelemetryBuilder(const STelemetryBuilderContext& context)
    : UITelemetryBuilder(context, SystemTickSource()) {}

UITelemetryBuilder::UITelemetryBuilder(const STelemetryBuilderContext& context, ITickSource& ticks)
    : TelemetryBuilder(context), m_screen(ticks) {
    Subscribe(true);
}

UITelemetryBuilder::~UITelemetryBuilder() {
    // Handlers are detached before the messages they fill are dropped.
    Subscribe(false);
    ClearMessages();
}

void UITelemetryBuilder::Subscribe(bool on) {
    if (on == m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    // Returning here leaves the flag as it was, so a call made before the event manager is up can
    // be repeated later.
    if (!events.IsInitialised()) return;
    SubscribeRows(events, this, kHandlers, on);
    m_bSubscribed = on;
}

void UITelemetryBuilder::Update(f32) { m_screen.Fold(); }

void UITelemetryBuilder::RestartStopwatch() { m_screen.Restart(); }

// Several locations can share an option: 7 and 9 both give 5, 8 and 10 both give 6. Each location
// that IsKeptLocation accepts has an option here, so -1 never comes from a stored message.
i32 UITelemetryBuilder::OptionOfLocation(i32 location) {
    switch (location) {
        case 2: return 2;
        case 3: return 4;
        case 4:
        case 5: return 1;
        case 6: return 3;
        case 7:
        case 9: return 5;
        case 8:
        case 10: return 6;
        default: return -1;
    }
}

// The marketing payload's words: the service's 64-bit message id (low
// word first), then the location it was asked for; the action is the
// record's operation and the item its action target.
u64 UITelemetryBuilder::MessageId(const CEventDataCRM& m) {
    // The u32 casts stop a negative low word from spreading its sign into the high half: words -1
    // and 1 give 0x1FFFFFFFF.
    return u64(u32(m.m_iValueA)) | u64(u32(m.m_iValueB)) << 32;
}
i32 UITelemetryBuilder::Location(const CEventDataCRM& m) { return m.m_iValueC; }
i32 UITelemetryBuilder::ItemId(const CEventDataCRM& m) { return i32(m.m_uValueF); }
i32 UITelemetryBuilder::Action(const CEventDataCRM& m) { return i32(m.m_uCount); }

// Reads the stopwatch and the pending option as they stand, so callers change the screen name and
// restart the watch only afterwards.
void UITelemetryBuilder::PostTransition(const CFixedString<128>& from, const CFixedString<128>& to) {
    CTelemetryEvent_UI_Transition::ImpressionIds ids;
    for (u32 i = 0; i < m_uImpressionIdCount; ++i) ids.PushBack(m_auImpressionIds[i]);
    CTelemetryEvent_UI_Transition::ImpressionScores scores;
    for (u32 i = 0; i < m_uImpressionScoreCount; ++i) scores.PushBack(m_afImpressionScores[i]);
    auto* event = new CTelemetryEvent_UI_Transition(
        from, to, u64(TimeProvider::GetTime(Clock::Get()).GetMs()), f32(m_screen.GetSeconds()),
        u32(m_pending.m_iLocationId), u32(m_pending.m_iItemId), u32(m_pending.m_iModule), u32(m_pending.m_iAction),
        m_pending.m_fRelevanceScore, m_pending.m_uMessageId, m_pending.m_iSelectedOption, ids, scores);
    QueueEvent(event, kTransitionItem, kTransitionSession);
    // Each selection is reported with one transition; clearing the flag as well lets the next
    // screen record its own.
    m_pending = SPending();
    m_bOptionSelected = false;
}

void UITelemetryBuilder::OnEnteredMenu(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CMenuEnteredEventData>(kind, value);
    if (!e) return;
    // A payload without a menu still posts a transition, to an empty name.
    const CFixedString<128> to(e->menu ? e->menu->id.c_str() : "");
    PostTransition(m_szCurrentScreen, to);
    RestartStopwatch();
    m_bInGameplay = false;
    m_szCurrentScreen = to;
}

void UITelemetryBuilder::OnActiveGameplay(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CGameponentDataActiveGameplay>(kind, value);
    // Only the first active-gameplay event after a menu posts; entering a menu clears the flag
    // again.
    if (!e || m_bInGameplay) return;
    const CGamePlayers* players = CGamePlayers::Get();
    const u32 user = m_pGame ? m_pGame->GetPrimaryUserHandle() : TelemetrySession::GetPrimaryUser();
    const CPlayer* player = players ? players->FindPlayerByUserID(user) : nullptr;
    if (!player) return;
    const i32 index = player->GetPlayerIndex();
    // The index is checked against 0 to 2 before it selects a flag, and the primary user's own
    // flag must be set.
    if (index < 0 || index >= 3 || !e->m_gameplayActive.m_abFlags[index]) return;
    // The screen time runs on: leaving the game reports the time since the
    // last menu was entered.
    const CFixedString<128> game(kGameScreen);
    PostTransition(m_szCurrentScreen, game);
    m_bInGameplay = true;
    m_szCurrentScreen = game;
}

// The count is zeroed after the loop, which needs it to find the used slots.
void UITelemetryBuilder::ClearMessages() {
    for (u32 i = 0; i < m_uMessageCount; ++i) m_aMessages[i] = CEventDataCRM();
    m_uMessageCount = 0;
    m_uImpressionIdCount = 0;
    m_uImpressionScoreCount = 0;
}

void UITelemetryBuilder::OnCrmDataRequested(u32, u32, u32, uptr) { ClearMessages(); }

bool UITelemetryBuilder::AppendMessage(const CEventDataCRM& message) {
    if (m_uMessageCount >= kMaxMessages) return false;
    CEventDataCRM& slot = m_aMessages[m_uMessageCount];
    slot = CEventDataCRM();
    slot = message;
    ++m_uMessageCount;
    return true;
}

void UITelemetryBuilder::OnCrmDataReceived(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataCRM>(kind, value);
    if (!e || !IsKeptLocation(Location(*e))) return;
    AppendMessage(*e);
    // Both lists grow together, so an id and a score at the same index belong to one message.
    // Messages past kMaxMessages are dropped from the lists too.
    if (m_uImpressionIdCount < kMaxMessages && m_uImpressionScoreCount < kMaxMessages) {
        m_auImpressionIds[m_uImpressionIdCount++] = MessageId(*e);
        m_afImpressionScores[m_uImpressionScoreCount++] = e->m_fValue;
    }
}

void UITelemetryBuilder::OnOptionSelected(u32, u32 kind, u32, uptr value) {
    // The first selection on a screen wins; later ones are ignored until a transition is posted.
    if (m_bOptionSelected || kind != kEventArgInteger) return;
    const i32 option = i32(u32(value));
    m_pending.m_iSelectedOption = option;
    m_bOptionSelected = true;
    for (u32 i = 0; i < m_uMessageCount; ++i) {
        const CEventDataCRM& m = m_aMessages[i];
        m_pending.m_iLocationId = Location(m);
        // Messages are tried in order of arrival and the first match ends the search. With option
        // 5 and messages for locations 3, 7 and 9, location 3 gives 4 and is passed over, 7 gives
        // 5 and is taken, and 9 is never looked at.
        if (OptionOfLocation(Location(m)) != option) continue;
        m_pending.m_iItemId = ItemId(m);
        m_pending.m_iModule = option;
        m_pending.m_iAction = Action(m);
        m_pending.m_fRelevanceScore = m.m_fValue;
        m_pending.m_uMessageId = MessageId(m);
        break;
    }
}

// Independent of the screen state: each valid payload queues its own event with the asset's start,
// end and path.
void UITelemetryBuilder::OnScheduledAssetStart(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventScheduledAssetStart>(kind, value);
    if (!e) return;
    auto* event = new CTelemetryEvent_DynamicContent();
    event->m_uStartTimeStamp = u64(e->m_tRecord.m_tStart.GetMs());
    event->m_uEndTimeStamp = u64(e->m_tRecord.m_tEnd.GetMs());
    event->m_szFilePath.Assign(e->m_tRecord.m_szAssetPath.c_str());
    QueueEvent(event, kDynamicContentItem, kDynamicContentSession);
}

TelemetryBuilder* MakeUITelemetryBuilder(const STelemetryBuilderContext& context) {
    return new UITelemetryBuilder(context);
}
