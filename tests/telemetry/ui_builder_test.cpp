// The UI transition builder of the host's slot 1 over the real directory
// and event manager: the transition and dynamic-content events it queues,
// as the host posts them to the sinks the configuration routes them to.
// The screen time runs on a tick counter the test sets.
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/telemetry_events.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "online/time_provider.h"
#include "telemetry/builders/ui_telemetry_builder.h"
#include "telemetry/sessions/session_context.h"
#include "tests/telemetry/telemetry_fixture.h"
#include "ui/menus/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The value has a part below one second, so a date time rounded to seconds would not compare
// equal.
constexpr i64 kNowMs = 1767000000456;
constexpr u64 kTicksPerSecond = 1000000000ull;
constexpr u32 kUser = 0x2A;

class CTestTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    u64 GetTicksPerSecond() override { return kTicksPerSecond; }
    void Seconds(f64 s) { now += u64(s * f64(kTicksPerSecond)); }
    // Starts at 5 s rather than 0, so a screen time counted from tick zero instead of from the
    // builder's construction would come out 5 s too long.
    u64 now = 5 * kTicksPerSecond;
};
// Global because the builder row holds a plain function pointer, which has no place for a tick
// source of its own. It is not set back between tests, so only differences of its time mean
// anything.
CTestTicks g_ticks;

// Independent of the ticks: the date time of an event comes from here and its duration from
// g_ticks. Frame moves only the ticks, so a test that wants both to advance has to add to nowMs
// itself.
class CTestClock final : public ITimeProvider {
public:
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(nowMs); }
    i64 nowMs = kNowMs;
};

TelemetryBuilder* MakeTickedUIBuilder(const STelemetryBuilderContext& context) {
    return new UITelemetryBuilder(context, g_ticks);
}
// Slot 1 and the function that makes its builder. The row count passed in the host's constructor
// has to match this array.
const TelemetryBuilderHost::SBuilderRow kRows[] = {{1, &MakeTickedUIBuilder}};

class CUIHost final : public TelemetryBuilderHost {
public:
    CUIHost() : TelemetryBuilderHost(nullptr, kRows, 1) {}
};

template <typename T>
void Post(const char* name, T& payload) {
    // The payload goes by address, so it must be an object that lives through the call. That is
    // why Receive, which takes a const message, posts a copy of its own.
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
}
void PostBare(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
void PostOption(i32 option) {
    EventManager::Instance().Post(CEventName("EVENT_FE_OPTION_SELECTED"),
                                  SEventArg{kEventArgInteger, 0, uptr(u32(option))});
}

// A marketing message of the service's message id, asked for at a location.
CEventDataCRM Message(u64 id, i32 location, i32 item, u32 action, f32 score) {
    CEventDataCRM m;
    // The 64-bit id is split over two 32-bit fields, low half first: 0xAB00000001 becomes 1 here
    // and 0xAB in m_iValueB. The builder has to join them again, which ids above 32 bits in the
    // tests check.
    m.m_iValueA = i32(u32(id));
    m.m_iValueB = i32(u32(id >> 32));
    m.m_iValueC = location;
    m.m_uValueF = u32(item);
    m.m_uCount = action;
    m.m_fValue = score;
    m.m_tCrmData.m_aszTexts[0].Assign("Buy now");
    return m;
}

struct STransition {
    std::string from, to;
    u64 datetime;
    f32 duration;
    u32 location, item, module, action;
    f32 score;
    u64 message;
    i32 option;
    std::vector<u64> impressions;
    std::vector<f32> scores;
};

class UIBuilder : public TelemetryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TelemetryTest::SetUp());
        // The two kinds of event go to different sinks, so a test can tell that a dynamic-content
        // event did not also end up among the transitions.
        Apply("<Telemetry>"
              "<Session Name=\"SESSION_UI\"><Element Name=\"TELEMETRY_UI_TRANSITION\">"
              "<Destination DispatcherName=\"EventLog\"/></Element></Session>"
              "<Session Name=\"SESSION_GAME\"><Element Name=\"TELEMETRY_DYNAMIC_CONTENT\">"
              "<Destination DispatcherName=\"KeyArchive\"/></Element></Session>"
              "</Telemetry>");
        Clock::Create().AddProvider(&clock, 1000);
        TelemetrySession::SetPrimaryUser(kUser);
        players = CGamePlayers::Create();
        host = std::make_unique<CUIHost>();
        builder = dynamic_cast<UITelemetryBuilder*>(host->GetBuilder(1));
        ASSERT_NE(builder, nullptr);
        // Posted last, once the host exists to hear it: until this event the host only fills its
        // queue and posts nothing.
        PostBare("EVENT_CORVENT_READY");
    }
    void TearDown() override {
        // The host and its builder go first, while the players, the primary user and the clock are
        // still in place.
        host.reset();
        CGamePlayers::Destroy();
        TelemetrySession::SetPrimaryUser(0);
        Clock::Create().RemoveProvider(&clock);
        TelemetryTest::TearDown();
    }
    void Enter(const char* id) {
        // The menu and its id are gone when this returns, so the builder has to keep its own copy
        // of the name; the tests read it back through GetCurrentScreen later.
        CMenu menu;
        menu.id.Assign(id);
        CMenuEnteredEventData e(nullptr, &menu, 0, menu.id.c_str());
        Post("EVENT_ENTERED_MENU", e);
    }
    void Gameplay(bool p0, bool p1 = false, bool p2 = false) {
        CGameponentDataActiveGameplay data;
        data.m_gameplayActive.m_abFlags[0] = p0;
        data.m_gameplayActive.m_abFlags[1] = p1;
        data.m_gameplayActive.m_abFlags[2] = p2;
        Post("EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", data);
    }
    void Receive(const CEventDataCRM& m) {
        CEventDataCRM copy = m;
        Post("EVENT_UI_CRM_DATA_RECEIVED", copy);
    }
    // A frame: the builders' updates, then the queue's posts.
    void Frame(f64 seconds = 0.0) {
        // The ticks move before the update, so the seconds given belong to this frame and are
        // already counted when the next menu is entered.
        g_ticks.Seconds(seconds);
        host->Update(f32(seconds));
    }
    std::vector<STransition> Sent() {
        PodArray<IObject*> out;
        directory->Collect(Telemetry::kSinkEventLog, out);
        std::vector<STransition> sent;
        for (IObject* o : out) {
            const auto* t = dynamic_cast<const CTelemetryEvent_UI_Transition*>(o);
            if (!t) {
                ADD_FAILURE() << "not a transition";
                continue;
            }
            // Everything is copied out before the acknowledgement below, which marks the collected
            // events as done, so a second call returns only the newer ones.
            STransition s{t->m_szScreenFrom.c_str(), t->m_szScreenTo.c_str(), t->m_uDateTime, t->m_fDuration,
                          t->m_uLocationId, t->m_uItemId, t->m_uModule, t->m_uAction, t->m_fRelevanceScore,
                          t->m_uMessageId, t->m_iSelectedOption, {}, {}};
            for (u32 i = 0; i < t->m_impressionIds.Count(); ++i) s.impressions.push_back(t->m_impressionIds[i]);
            for (u32 i = 0; i < t->m_impressionScores.Count(); ++i) s.scores.push_back(t->m_impressionScores[i]);
            sent.push_back(s);
        }
        directory->Acknowledge(Telemetry::kSinkEventLog);
        return sent;
    }
    std::vector<std::string> Screens() {
        std::vector<std::string> out;
        for (const STransition& t : Sent()) out.push_back(t.from + ">" + t.to);
        return out;
    }
    static void ExpectNoMarketing(const STransition& t) {
        // What a transition carries when no option was taken: the location is -1 seen as unsigned,
        // the score -999 and the rest zero. The impressions are left out because they outlast a
        // transition and are checked apart.
        EXPECT_EQ(t.location, 0xFFFFFFFFu);
        EXPECT_EQ(t.item, 0u);
        EXPECT_EQ(t.module, 0u);
        EXPECT_EQ(t.action, 0u);
        EXPECT_EQ(t.score, -999.0f);
        EXPECT_EQ(t.message, 0u);
        EXPECT_EQ(t.option, 0);
    }

    CTestClock clock;
    CGamePlayers* players = nullptr;
    std::unique_ptr<CUIHost> host;
    // Owned by the host, so it dangles once the host is reset and has to be fetched again from the
    // new one.
    UITelemetryBuilder* builder = nullptr;
};

}  // namespace

TEST_F(UIBuilder, EachMenuEnteredIsATransitionWithTheTimeSpentOnTheScreenLeft) {
    Frame(2.0);  // the screen time runs from construction
    Enter("MainMenu");
    Frame(1.5);
    Frame(1.5);
    clock.nowMs += 3000;
    Enter("Options");
    // This quarter second belongs to "Options" alone: entering a menu restarts the screen time, so
    // 0.25 is expected at the end and not 3.25.
    Frame(0.25);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].from, "");
    EXPECT_EQ(sent[0].to, "MainMenu");
    EXPECT_NEAR(sent[0].duration, 2.0f, 1e-4f);
    EXPECT_EQ(sent[0].datetime, u64(kNowMs));
    EXPECT_EQ(sent[1].from, "MainMenu");
    EXPECT_EQ(sent[1].to, "Options");
    EXPECT_NEAR(sent[1].duration, 3.0f, 1e-4f);
    EXPECT_EQ(sent[1].datetime, u64(kNowMs + 3000));
    for (const STransition& t : sent) {
        ExpectNoMarketing(t);
        EXPECT_TRUE(t.impressions.empty());
        EXPECT_TRUE(t.scores.empty());
    }
    EXPECT_STREQ(builder->GetCurrentScreen(), "Options");
    EXPECT_NEAR(builder->GetScreenSeconds(), 0.25, 1e-9);
}

TEST_F(UIBuilder, TheDurationIsAsOfTheLastUpdateAndLongNamesAreCut) {
    Enter("A");
    Frame(1.0);
    g_ticks.Seconds(5.0);  // not folded yet
    const std::string longName(200, 'm');
    // The ticks have moved 6 s since "A" was entered, but only 1 s was taken in by an update, so
    // the event says 1. The name of 200 characters is cut to 127 in the event and in the builder's
    // own copy alike.
    Enter(longName.c_str());
    Frame();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent[1].duration, 1.0f, 1e-4f);
    EXPECT_EQ(sent[1].to, longName.substr(0, 127));
    EXPECT_EQ(std::string(builder->GetCurrentScreen()), longName.substr(0, 127));
}

TEST_F(UIBuilder, GameplayIsTheGameScreenOnceAndLeavingItCountsFromTheLastMenu) {
    players->AddPlayer(1, 1u << kRoleGuitar, kUser);
    Enter("A");
    Frame(2.0);
    // Only the current user's player index (1) counts.
    Gameplay(true, false, false);
    Frame(1.0);
    EXPECT_FALSE(builder->IsInGameplay());
    // The flag of index 1 is set now, and 2 s plus 1 s on "A" make the duration of 3. Posting the
    // same state again adds no second transition.
    Gameplay(false, true, false);
    Frame(1.0);
    Gameplay(false, true, false);
    Frame(4.0);
    // Entering the game did not restart the screen time, so the 3 s on "A" and the 1 s and 4 s in
    // the game add up to 8.
    Enter("B");
    Frame();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].from, "A");
    EXPECT_EQ(sent[1].to, "**GAME**");
    EXPECT_NEAR(sent[1].duration, 3.0f, 1e-4f);
    EXPECT_EQ(sent[2].from, "**GAME**");
    EXPECT_EQ(sent[2].to, "B");
    EXPECT_NEAR(sent[2].duration, 8.0f, 1e-4f) << "the time on A is included";
    EXPECT_FALSE(builder->IsInGameplay());
}

TEST_F(UIBuilder, ActiveGameplayWithoutAPlayerOfTheCurrentUserDoesNothing) {
    // The only player belongs to another user, so even with all three flags set there is no index
    // of the current user to look at.
    players->AddPlayer(0, 1u << kRoleGuitar, kUser + 1);
    Enter("A");
    Gameplay(true, true, true);
    Frame();
    EXPECT_EQ(Screens(), std::vector<std::string>{">A"});
    EXPECT_FALSE(builder->IsInGameplay());
}

TEST_F(UIBuilder, MarketingMessagesOfKeptLocationsAreHeldAndCountedUpToSix) {
    PostBare("EVENT_UI_CRM_DATA_REQUESTED");
    Receive(Message(40, 4, 1, 1, 1.0f));   // location 4 is not kept
    Receive(Message(41, 11, 1, 1, 1.0f));  // nor any above 10
    Receive(Message(42, 1, 1, 1, 1.0f));
    EXPECT_EQ(builder->GetMessageCount(), 0u);
    EXPECT_EQ(builder->GetImpressionCount(), 0u);
    // Seven kept locations against a limit of six: the message for location 9, with score 6.5,
    // finds no room and is missing from both lists, while the first six keep their order.
    const i32 locations[] = {2, 3, 5, 6, 7, 8, 9};
    for (u32 i = 0; i < 7; ++i) Receive(Message(0x100000000ull + i, locations[i], i32(i), 1, f32(i) + 0.5f));
    EXPECT_EQ(builder->GetMessageCount(), 6u);
    EXPECT_EQ(builder->GetImpressionCount(), 6u);
    Enter("Shop");
    Frame();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].impressions,
              (std::vector<u64>{0x100000000ull, 0x100000001ull, 0x100000002ull, 0x100000003ull, 0x100000004ull,
                                0x100000005ull}));
    EXPECT_EQ(sent[0].scores, (std::vector<f32>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}));
    // The impressions stay for the next transition, until a new request.
    Enter("Guide");
    Frame();
    auto next = Sent();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].impressions.size(), 6u);
    // The request clears the held messages and the impressions together, so the next transition
    // carries empty lists.
    PostBare("EVENT_UI_CRM_DATA_REQUESTED");
    EXPECT_EQ(builder->GetMessageCount(), 0u);
    Enter("Home");
    Frame();
    next = Sent();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0].impressions.empty());
    EXPECT_TRUE(next[0].scores.empty());
}

TEST_F(UIBuilder, TheFirstOptionSelectedTakesTheFirstMessageWhoseLocationStandsForIt) {
    Receive(Message(0xAB00000001ull, 2, 11, 1, 3.0f));
    Receive(Message(0xAB00000002ull, 7, 12, 2, 9.0f));
    // Location 2 stands for option 2 and location 7 for option 5, so the search passes over the
    // first message and takes the second. The module comes out as the option's number, not as the
    // location.
    PostOption(5);
    PostOption(2);  // ignored until the next transition
    Enter("Track");
    Frame();
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].location, 7u);
    EXPECT_EQ(sent[0].item, 12u);
    EXPECT_EQ(sent[0].module, 5u);
    EXPECT_EQ(sent[0].action, 2u);
    EXPECT_EQ(sent[0].score, 9.0f);
    EXPECT_EQ(sent[0].message, 0xAB00000002ull);
    EXPECT_EQ(sent[0].option, 5);

    // Each transition resets them; the next option is taken again.
    Enter("Back");
    // A transition resets the selection but keeps the held messages, so the message received for
    // location 2 can still be found now.
    PostOption(2);
    Enter("Again");
    Frame();
    sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    ExpectNoMarketing(sent[0]);
    EXPECT_EQ(sent[1].location, 2u);
    EXPECT_EQ(sent[1].item, 11u);
    EXPECT_EQ(sent[1].module, 2u);
    EXPECT_EQ(sent[1].message, 0xAB00000001ull);
}

TEST_F(UIBuilder, AnOptionNoHeldMessageStandsForLeavesTheLastLocationAndTheStartingValues) {
    Receive(Message(1, 2, 11, 1, 3.0f));
    Receive(Message(2, 7, 12, 2, 9.0f));
    // Neither location 2 nor 7 stands for option 3. The location still ends as 7, that of the last
    // message looked at, so a location alone does not mean that a message was matched; the message
    // id stays 0.
    PostOption(3);
    Enter("Track");
    Frame();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].location, 7u);
    EXPECT_EQ(sent[0].item, 0u);
    EXPECT_EQ(sent[0].module, 0u);
    EXPECT_EQ(sent[0].action, 0u);
    EXPECT_EQ(sent[0].score, -999.0f);
    EXPECT_EQ(sent[0].message, 0u);
    EXPECT_EQ(sent[0].option, 3);
}

TEST(UILocationOptions, EachLocationStandsForItsOption) {
    // Several locations share an option: 4 and 5 give 1, 7 and 9 give 5, 8 and 10 give 6. Location
    // 4 has an option although messages for it are not held. Those without an option give -1.
    const struct {
        i32 location, option;
    } cases[] = {{2, 2}, {3, 4},  {4, 1},   {5, 1},   {6, 3},   {7, 5}, {8, 6},
                 {9, 5}, {10, 6}, {1, -1}, {11, -1}, {-1, -1}, {0, -1}};
    for (const auto& c : cases) EXPECT_EQ(UITelemetryBuilder::OptionOfLocation(c.location), c.option) << c.location;
}

// With the host's queue full the transition is lost, but what it carried is
// reset all the same.
TEST_F(UIBuilder, ATransitionTheFullQueueDropsStillResetsThePendingMarketing) {
    // Reset before the new host is made, because assigning directly would build the new one while
    // the old one still listened to the same events.
    host.reset();
    host = std::make_unique<CUIHost>();  // not ready: the queue only fills
    builder = dynamic_cast<UITelemetryBuilder*>(host->GetBuilder(1));
    ASSERT_NE(builder, nullptr);
    // Ten transitions fill the queue, so "Dropped" below is the eleventh and the count stays at
    // 10.
    for (int i = 0; i < 10; ++i) Enter(("M" + std::to_string(i)).c_str());
    EXPECT_EQ(host->GetQueuedCount(), 10u);
    Receive(Message(5, 2, 11, 1, 3.0f));
    PostOption(2);
    Enter("Dropped");
    EXPECT_EQ(host->GetQueuedCount(), 10u);
    PostBare("EVENT_CORVENT_READY");
    Frame();
    EXPECT_EQ(Sent().size(), 10u);
    Enter("After");
    Frame();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The lost transition still moved the current screen to "Dropped" and used up the selected
    // option. The impression of message 5 is still there, as no new request came in between.
    EXPECT_EQ(sent[0].from, "Dropped");
    ExpectNoMarketing(sent[0]);
    EXPECT_EQ(sent[0].impressions, std::vector<u64>{5});
}

TEST_F(UIBuilder, AScheduledAssetStartIsADynamicContentEventOfTheGameSession) {
    CEventScheduledAssetStart start;
    start.m_tRecord.m_tStart = CTimeValue::FromMs(1767000100000);
    start.m_tRecord.m_tEnd = CTimeValue::FromMs(1767000160000);
    // The path has 15 + 300 = 315 characters, of which the event keeps the first 259.
    const std::string path = "/streamed_data/" + std::string(300, 'p');
    start.m_tRecord.m_szAssetPath.Assign(path.c_str());
    Post("EVENT_SCHEDULED_ASSET_START", start);
    CEventDataCRM wrong;
    Post("EVENT_SCHEDULED_ASSET_START", wrong);  // another class: ignored
    Frame();
    PodArray<IObject*> out;
    directory->Collect(Telemetry::kSinkKeyArchive, out);
    ASSERT_EQ(out.Count(), 1u);
    const auto* e = dynamic_cast<const CTelemetryEvent_DynamicContent*>(out[0]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_uStartTimeStamp, 1767000100000u);
    EXPECT_EQ(e->m_uEndTimeStamp, 1767000160000u);
    EXPECT_EQ(std::string(e->m_szFilePath.c_str()), path.substr(0, 259));
    directory->Acknowledge(Telemetry::kSinkKeyArchive);
    EXPECT_TRUE(Sent().empty()) << "no transition";
}
