// The guitar-feedback binder on a real movie: what its functions answer
// from the real guitar tracker's publications, the reset requests that
// reach the tracker and clear its counters, the dialog test, the catcher
// events, and its handlers' subscriptions ending with the movie.
#include "binder_movie_fixture.h"
#include "core/type/object_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/markup_pool.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "ui/flash/guitar_feedback_binder.h"
#include "ui/menus/dialog_manager.h"

#include <string>
#include <vector>

using flashtest::BinderMovieFixture;

namespace {

// Drives four script functions on a movie object against a live guitar tracker, and records the
// reset and catcher events they post so that tests can check payloads as well as return values.
// The tracker counts a frame of input at once, but the functions answer from copies that change
// only when the tracker publishes, so most tests run PlayFrame, Publish and then Call. Resets
// travel the other way, as events to the tracker, and a further publication is needed before the
// movie sees the cleared figures. A name's position in this array doubles as the context number of
// its subscription, which the listener turns back into the name.
const char* const kHeardEvents[] = {CGameponentGuitarTracker::kResetNotes, CGameponentGuitarTracker::kResetStrums,
                                    CGameponentGuitarTracker::kResetButtons, GuitarFeedbackBinder::kCatcherEntered,
                                    GuitarFeedbackBinder::kCatcherExited};

// Keeps one entry for each delivery, in the order received. The payload's fields are copied out
// during the delivery and no pointer to the payload is kept, so a test can read the entries at any
// later time.
struct SHeard {
    struct SEntry {
        std::string name;
        u32 kind = 0;
        u32 reserved = 0;
        bool guitarPayload = false;
        // Starts at -9, which no test expects, so a payload that was never read cannot pass for
        // slot 0 or for an index of -1.
        i32 slot = -9;
        const CPlayer* player = nullptr;
        i32 guitar = -9;
    };
    std::vector<SEntry> entries;
    // The context indexes kHeardEvents without a bounds check, so it has to be the loop index that
    // SetUp passes when it subscribes.
    void On(u32 context, u32 kind, u32 reserved, uptr value) {
        SEntry e;
        e.name = kHeardEvents[context];
        e.kind = kind;
        e.reserved = reserved;
        // The value is treated as an object pointer for these two kinds alone. An event of another
        // kind, such as a catcher event, leaves the payload fields at their defaults.
        if (kind == kEventArgPayload || kind == kEventArgPayload2) {
            if (auto* g = ObjectAs<CEventDataGuitarPlayer>(reinterpret_cast<IObject*>(value))) {
                e.guitarPayload = true;
                e.slot = g->m_iPlayerIndex;
                e.player = g->m_pPlayer;
                e.guitar = g->m_iGuitarIndex;
            }
        }
        entries.push_back(e);
    }
    // Swapping empties the log, so each call returns only what arrived since the one before. Tests
    // also rely on this to start their next step with nothing left over.
    std::vector<SEntry> Take() {
        std::vector<SEntry> out;
        out.swap(entries);
        return out;
    }
};

class GuitarFeedbackTest : public BinderMovieFixture {
protected:
    std::string ExtraScript() override {
        // The two classes must exist in the movie under these names because isA looks them up by
        // name. The show function sorts the members, so the text does not depend on the order in
        // which the binder set them: hits 2 and misses 1 read as notesHit=2 notesMissed=1. An
        // object without members gives an empty string, while a missing answer gives the word
        // undefined, and the tests tell the two apart.
        return "defineClass('tdg.dynamiccontentlive.tracking.NotesHitAndMissed', function NotesHitAndMissed() {});\n"
               "defineClass('tdg.dynamiccontentlive.tracking.ButtonPressInfo', function ButtonPressInfo() {});\n"
               "root.isA = function (o, n) { return o instanceof flash.utils.getDefinitionByName(n); };\n"
               // Members by name with their values (arrays joined); a plain
               // value as its text.
               "root.show = function (o) {\n"
               "  if (o === undefined) return 'undefined';\n"
               "  if (!(o instanceof Object) || o.valueOf() !== o) return String(o);\n"
               "  var parts = [];\n"
               "  for (var k in o) parts.push(k + '=' + String(o[k]));\n"
               "  parts.sort();\n"
               "  return parts.join(' ');\n"
               "};\n";
    }
    void SetUp() override {
        BinderMovieFixture::SetUp();
        players = CGamePlayers::Create();
        CreateGameTimeRecord();
        // Guitarists in slots 0 and 2, a singer between them: slot 2 is the
        // second guitarist.
        first = players->AddPlayer(0, 1u << kRoleGuitar, 1);
        // The singer takes a slot without counting as a guitarist, so slot and guitar index part
        // ways: slot 0 is guitar 0, but slot 2 is guitar 1. Code that confused the two numbers
        // would pass with slot 0 and fail with slot 2.
        singer = players->AddPlayer(1, 1u << kRoleVocals, 2);
        second = players->AddPlayer(2, 1u << kRoleGuitar, 3);
        for (CPlayer* p : {first, singer, second}) p->Activate();
        ASSERT_EQ(tracker.Initialise(nullptr), 0u);
        for (u32 i = 0; i < std::size(kHeardEvents); ++i)
            EventManager::Instance().Subscribe(kHeardEvents[i], EventDelegate(&heard, &SHeard::On), i);
        Bind("CScaleformGuitarFeedbackDataBinder");
    }
    // The base fixture, which holds the movie, goes before the tracker, the time record and the
    // players, so that the movie's handlers do not outlive what they read.
    void TearDown() override {
        for (const char* e : kHeardEvents)
            EventManager::Instance().Unsubscribe(e, EventDelegate(&heard, &SHeard::On));
        // Also covers a test that stopped at a failed ASSERT with its dialog still open, which
        // would otherwise change the answers in the next test.
        if (CDialogManager::Exists()) {
            CDialogManager::Get().CloseAllDialogsForAllPlayers();
            CDialogManager::Destroy();
        }
        BinderMovieFixture::TearDown();
        tracker.Shutdown();
        players->RemoveAllPlayers();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
    }

    // One frame of play in which each guitarist does something different:
    // the first hits two notes, misses one, strums and presses button 1;
    // the second misses three, strums, presses buttons 3 and 10 and holds
    // button 3 while its vanta power is in use.
    void PlayFrame(f32 dt) {
        // The hit entries keep a pointer to this chord in the tracker's input after the function
        // returns, so it needs static storage; a plain local would leave them dangling.
        static const SChordRecord s_chord;
        CGuitaristData& a = tracker.GetGuitarInput().guitarists[0];
        a.hitCount = 2;
        for (u32 i = 0; i < 2; ++i) {
            a.hits[i].m_uValid = 1;
            a.hits[i].m_pChord = &s_chord;
        }
        a.missCount = 1;
        a.misses[0].m_uValid = 1;
        a.misses[0].m_uCountsAsMiss = 1;
        CGuitaristData& b = tracker.GetGuitarInput().guitarists[1];
        b.hitCount = 0;
        b.missCount = 3;
        for (u32 i = 0; i < 3; ++i) {
            b.misses[i].m_uValid = 1;
            b.misses[i].m_uCountsAsMiss = 1;
        }
        SGuitarPlayerInput one;
        one.valid = 1;
        one.Press(1);
        one.strum = 1;
        SGuitarPlayerInput three;
        three.valid = 1;
        three.Press(3);
        // Only a held button gathers time. Button 3 is pressed and held, so it gains dt each
        // frame, while buttons 1 and 10 are pressed without a hold and gain counts alone. Button
        // 10 also fills the last of the eleven places.
        three.Hold(3);
        three.Press(10);
        // The strum value is not added to the count: 2 here and 1 for the first guitarist both
        // count as a single strum per frame.
        three.strum = 2;
        // These entries are indexed by player slot, whereas guitarists and the vanta power records
        // go by place among the guitarists. The second guitarist is therefore entries[2] here but
        // guitarists[1] above and records[1] below.
        tracker.GetPlayerInput().entries[0] = one;
        tracker.GetPlayerInput().entries[2] = three;
        // This state is what makes guitarTilted come out true for the second guitarist; the first
        // one's record is left alone and stays false.
        tracker.GetVantaPowerInput().records[1].slot.m_iState = CVantaPowerSlotInfo::STATE_ACTIVE;
        tracker.Update(dt);
    }
    // Publishing alone is not the whole step: the dispatch after it completes the deliveries, so
    // the binder's copies are current when this returns.
    void Publish() {
        ASSERT_EQ(tracker.PublishOutputData(), 0u);
        EventManager::Instance().Dispatch();
    }
    // A call from the movie, then the deliveries it started.
    std::string Call(const std::string& call) {
        // The text is taken before the dispatch, so a reset requested by the call cannot alter the
        // answer being checked. By the time Call returns, the tracker has handled that request.
        const std::string out = RunText("root.show(root.target." + call + ")");
        EventManager::Instance().Dispatch();
        return out;
    }
    bool IsA(const std::string& call, const char* className) {
        const FlashKit::Value v = Run("root.isA(root.target." + call + ", '" + className + "')");
        // The type is checked first, so an undefined or otherwise odd result counts as a failure
        // and is not read as a boolean.
        return v.GetType() == u32(FlashKit::VT_Boolean) && v.GetBool();
    }
    // Eleven zeros, one for each button from 0 to 10, with the separator between them and none at
    // either end.
    static std::string Zeros(const char* sep) {
        std::string s;
        for (int i = 0; i < 11; ++i) s += std::string(i ? sep : "") + "0";
        return s;
    }

    CGamePlayers* players = nullptr;
    CPlayer* first = nullptr;
    CPlayer* singer = nullptr;
    CPlayer* second = nullptr;
    CGameponentGuitarTracker tracker;
    SHeard heard;
};

TEST_F(GuitarFeedbackTest, InstallsItsFourFunctionsInOrderOnTheTarget) {
    EXPECT_EQ(RunText("Object.keys(root.target).join(',')"),
              "ExtGetGuitarNotesHitAndMissed,ExtGetStrumCount,ExtGetButtonPressInfo,ExtForceShowCatchers");
    // Measured against the baseline, so handlers that were already alive before the binder was
    // installed do not count.
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount() - baseline, 4);
    // Three copies of the tracker's data, each subscribed on its own.
    EXPECT_EQ(EventManager::Instance().ListenerCount(CGameponentGuitarTrackerData::kPublishName), 3u);
}

TEST_F(GuitarFeedbackTest, BeforeAnyPublicationEveryFigureIsZero) {
    PlayFrame(0.5f);  // the tracker counts, but has not published
    for (const char* slot : {"0", "2"}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Call(std::string("ExtGetGuitarNotesHitAndMissed(") + slot + ", false)"),
                  "notesHit=0 notesMissed=0");
        EXPECT_EQ(Call(std::string("ExtGetStrumCount(") + slot + ", false)"), "0");
        EXPECT_EQ(Call(std::string("ExtGetButtonPressInfo(") + slot + ", false)"),
                  "buttonPressCounts=" + Zeros(",") + " buttonPressTime=" + Zeros(",") +
                      " guitarTilted=false");
    }
    EXPECT_TRUE(IsA("ExtGetGuitarNotesHitAndMissed(0, false)", GuitarFeedbackBinder::kNotesHitAndMissedClass));
    EXPECT_TRUE(IsA("ExtGetButtonPressInfo(0, false)", GuitarFeedbackBinder::kButtonPressInfoClass));
    EXPECT_EQ(RunText("String(root.target.ExtGetButtonPressInfo(0, false).buttonPressCounts.length)"), "11");
    EXPECT_TRUE(heard.Take().empty()) << "no reset asked for";
}

TEST_F(GuitarFeedbackTest, EachSlotReadsTheRecordOfItsPlaceAmongTheGuitarists) {
    // Both frame lengths are exact in binary, so their sum prints as 0.75 with no rounding digits.
    // The 0.1 frame further down is the one that brings rounding in.
    PlayFrame(0.5f);
    PlayFrame(0.25f);
    Publish();
    // Two frames with two hits and one miss each give 4 and 2.
    EXPECT_EQ(Call("ExtGetGuitarNotesHitAndMissed(0, false)"), "notesHit=4 notesMissed=2");
    EXPECT_EQ(Call("ExtGetStrumCount(0, false)"), "2");
    EXPECT_EQ(Call("ExtGetButtonPressInfo(0, false)"),
              "buttonPressCounts=0,2,0,0,0,0,0,0,0,0,0 buttonPressTime=" + Zeros(",") +
                  " guitarTilted=false");
    // Slot 2 is the second guitarist: the second record.
    EXPECT_EQ(Call("ExtGetGuitarNotesHitAndMissed(2, false)"), "notesHit=0 notesMissed=6");
    EXPECT_EQ(Call("ExtGetStrumCount(2, false)"), "2");
    EXPECT_EQ(Call("ExtGetButtonPressInfo(2, false)"),
              "buttonPressCounts=0,0,0,2,0,0,0,0,0,0,2 buttonPressTime=0,0,0,0.75,0,0,0,0,0,0,0 "
              "guitarTilted=true");
    // The kit types the movie is given.
    const FlashKit::Value strums = Run("root.target.ExtGetStrumCount(2, false)");
    EXPECT_EQ(strums.GetType(), u32(FlashKit::VT_UInt));
    const FlashKit::Value notes = Run("root.target.ExtGetGuitarNotesHitAndMissed(2, false)");
    const FlashKit::Value buttons = Run("root.target.ExtGetButtonPressInfo(2, false)");
    FlashKit::Value member, element;
    ASSERT_TRUE(notes.GetMember("notesMissed", &member));
    EXPECT_EQ(member.GetType(), u32(FlashKit::VT_UInt));
    ASSERT_TRUE(buttons.GetMember("guitarTilted", &member));
    EXPECT_EQ(member.GetType(), u32(FlashKit::VT_Boolean));
    ASSERT_TRUE(buttons.GetMember("buttonPressCounts", &member));
    EXPECT_EQ(member.GetType(), u32(FlashKit::VT_Array));
    EXPECT_EQ(member.GetArraySize(), 11u);
    ASSERT_TRUE(member.GetElement(10, &element));
    EXPECT_EQ(element.GetType(), u32(FlashKit::VT_UInt));
    ASSERT_TRUE(buttons.GetMember("buttonPressTime", &member));
    EXPECT_EQ(member.GetArraySize(), 11u);
    // Even the time of a button nobody touched must arrive as a Number and not as an integer,
    // since the script type may not depend on the value.
    ASSERT_TRUE(member.GetElement(0, &element));
    EXPECT_EQ(element.GetType(), u32(FlashKit::VT_Number));

    // Each time is the tracker's float widened to a Number.
    PlayFrame(0.1f);
    Publish();
    const FlashKit::Value t = Run("root.target.ExtGetButtonPressInfo(2, false).buttonPressTime[3]");
    ASSERT_EQ(t.GetType(), u32(FlashKit::VT_Number));
    // Exact equality is intended. The tracker adds 0.1f to 0.75 in float, and widening that sum
    // keeps its rounding error, so any rounding on the way to the movie would break the match.
    EXPECT_EQ(t.GetNumber(), f64(tracker.GetRecord(1).m_afButtonPressTime[3]));
    EXPECT_NE(t.GetNumber(), 0.85) << "a float's value, not a rounded decimal";
    EXPECT_TRUE(heard.Take().empty());
}

TEST_F(GuitarFeedbackTest, AResetAnswersTheCountBeforeItThenTheTrackerClearsOnlyThatPlayersCounter) {
    PlayFrame(0.5f);
    Publish();
    // The movie sees the count before the reset.
    EXPECT_EQ(Call("ExtGetStrumCount(2, true)"), "1");
    auto e = heard.Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, CGameponentGuitarTracker::kResetStrums);
    EXPECT_EQ(e[0].kind, kEventArgPayload2);
    EXPECT_EQ(e[0].reserved, 0u);
    ASSERT_TRUE(e[0].guitarPayload);
    EXPECT_EQ(e[0].slot, 2);
    // The request identifies its player by slot and guitar index; the pointer stays null, so
    // whoever receives it cannot rely on it.
    EXPECT_EQ(e[0].player, nullptr);
    EXPECT_EQ(e[0].guitar, 1);
    // The real tracker cleared its counter; the copies follow with its next
    // publication.
    EXPECT_EQ(tracker.GetRecord(1).m_uStrumCount, 0u);
    EXPECT_EQ(tracker.GetRecord(0).m_uStrumCount, 1u);
    // The copy still holds the earlier publication, so a second read before the next one repeats
    // the old count even though the tracker has already cleared its own.
    EXPECT_EQ(Call("ExtGetStrumCount(2, false)"), "1");
    // No frame is played in between, so this publication carries the cleared counter and no new
    // strum.
    Publish();
    EXPECT_EQ(Call("ExtGetStrumCount(2, false)"), "0");
    EXPECT_EQ(Call("ExtGetStrumCount(0, false)"), "1");

    // Notes of the first guitarist.
    EXPECT_EQ(Call("ExtGetGuitarNotesHitAndMissed(0, true)"), "notesHit=2 notesMissed=1");
    e = heard.Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, CGameponentGuitarTracker::kResetNotes);
    EXPECT_EQ(e[0].slot, 0);
    EXPECT_EQ(e[0].guitar, 0);
    // One notes reset clears hits and misses together; both counters are unsigned and small here,
    // so a sum of 0 means that each is 0.
    EXPECT_EQ(tracker.GetRecord(0).m_uNotesHit + tracker.GetRecord(0).m_uNotesMissed, 0u);
    EXPECT_EQ(tracker.GetRecord(1).m_uNotesMissed, 3u);

    // Buttons and the tilt of the second.
    EXPECT_EQ(Call("ExtGetButtonPressInfo(2, true)").find("guitarTilted=true") != std::string::npos, true);
    e = heard.Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, CGameponentGuitarTracker::kResetButtons);
    EXPECT_EQ(e[0].slot, 2);
    EXPECT_EQ(e[0].guitar, 1);
    // The vanta power input is still active, but no Update has run since the reset, so the tilt is
    // not set again before this publication.
    Publish();
    EXPECT_EQ(Call("ExtGetButtonPressInfo(2, false)"),
              "buttonPressCounts=" + Zeros(",") + " buttonPressTime=" + Zeros(",") +
                  " guitarTilted=false");
    // A result of 0 from find means the text starts with these counts: the first guitarist's one
    // press of button 1 survived the other player's reset.
    EXPECT_EQ(Call("ExtGetButtonPressInfo(0, false)").find("buttonPressCounts=0,1,"), 0u);
    EXPECT_EQ(Call("ExtGetGuitarNotesHitAndMissed(0, false)"), "notesHit=0 notesMissed=0");
    EXPECT_EQ(Call("ExtGetGuitarNotesHitAndMissed(2, false)"), "notesHit=0 notesMissed=3");
}

TEST_F(GuitarFeedbackTest, WithADialogOpenTheObjectsComeEmptyAndOnlyTheStrumCountResets) {
    PlayFrame(0.5f);
    Publish();
    CDialogRequest request;
    // The dialog belongs to a different player from the one in slot 0 asked about below, because
    // the binder's test is whether any dialog is active.
    request.player = 3;
    ASSERT_NE(CDialogManager::Get().ShowDialog(request), nullptr);
    ASSERT_TRUE(CDialogManager::Get().IsAnyDialogActive());

    EXPECT_EQ(Call("ExtGetButtonPressInfo(0, true)"), "");
    EXPECT_TRUE(IsA("ExtGetButtonPressInfo(0, true)", GuitarFeedbackBinder::kButtonPressInfoClass));
    // Asks whether the member exists at all, which the empty text could not tell from other
    // causes; a member set to zeros or to undefined would answer true.
    EXPECT_EQ(RunText("String('buttonPressCounts' in root.target.ExtGetButtonPressInfo(0, true))"), "false");
    EXPECT_EQ(Call("ExtGetGuitarNotesHitAndMissed(0, true)"), "");
    EXPECT_TRUE(IsA("ExtGetGuitarNotesHitAndMissed(0, true)", GuitarFeedbackBinder::kNotesHitAndMissedClass));
    // IsA does not dispatch as Call does, so this makes sure that a reset posted by the last check
    // would be heard before the log is examined.
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(heard.Take().empty()) << "no reset while a dialog shows";
    EXPECT_EQ(tracker.GetRecord(0).m_uNotesHit, 2u);
    EXPECT_EQ(tracker.GetRecord(0).m_auButtonPressCounts[1], 1u);

    EXPECT_EQ(Call("ExtGetStrumCount(0, true)"), "1");
    const auto e = heard.Take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, CGameponentGuitarTracker::kResetStrums);
    EXPECT_EQ(tracker.GetRecord(0).m_uStrumCount, 0u);

    // Closed: the figures come back.
    CDialogManager::Get().CloseAllDialogsForAllPlayers();
    // The copies still hold the publication made before the dialog opened, and the refused resets
    // left them intact, so the same figures return.
    EXPECT_EQ(Call("ExtGetGuitarNotesHitAndMissed(0, false)"), "notesHit=2 notesMissed=1");
}

TEST_F(GuitarFeedbackTest, WrongArgumentsAndSlotsWithoutARecordAnswerUndefinedAndPostNothing) {
    // A third guitarist has no record of its own.
    players->RemovePlayer(1);
    ASSERT_NE(players->AddPlayer(1, 1u << kRoleGuitar, 2), nullptr);
    // The index follows the order of joining, not the slot number: slot 1 was filled after slots 0
    // and 2, so it comes third. Only indexes 0 and 1 have records, so this slot has nothing to
    // answer from.
    ASSERT_EQ(GuitarFeedbackBinder::GuitarIndexOfSlot(1), 2);
    PlayFrame(0.5f);
    Publish();
    // The first nine calls have too few or too many arguments, as each function takes exactly two.
    // The rest are well formed but name a slot without a record: the third guitarist's, a negative
    // one, or one with no player. They pass true, so a reset that slipped through would show in
    // the log.
    const char* const calls[] = {
        "ExtGetGuitarNotesHitAndMissed()", "ExtGetGuitarNotesHitAndMissed(0)", "ExtGetGuitarNotesHitAndMissed(0, true, 1)",
        "ExtGetStrumCount()",              "ExtGetStrumCount(0)",              "ExtGetStrumCount(0, true, 1)",
        "ExtGetButtonPressInfo()",         "ExtGetButtonPressInfo(0)",         "ExtGetButtonPressInfo(0, true, 1)",
        "ExtGetStrumCount(1, true)",       "ExtGetButtonPressInfo(1, true)",   "ExtGetGuitarNotesHitAndMissed(1, true)",
        "ExtGetStrumCount(-1, true)",      "ExtGetStrumCount(3, true)",        "ExtGetStrumCount(7, true)",
    };
    for (const char* c : calls) EXPECT_EQ(Call(c), "undefined") << c;
    // The singer's slot is no guitarist's.
    players->RemovePlayer(1);
    ASSERT_NE(players->AddPlayer(1, 1u << kRoleVocals, 2), nullptr);
    for (const char* c : {"ExtGetStrumCount(1, true)", "ExtGetButtonPressInfo(1, true)",
                          "ExtGetGuitarNotesHitAndMissed(1, true)"})
        EXPECT_EQ(Call(c), "undefined") << c;
    EXPECT_TRUE(heard.Take().empty());
    EXPECT_EQ(tracker.GetRecord(0).m_uStrumCount, 1u);

    // No player container at all.
    players->RemoveAllPlayers();
    CGamePlayers::Destroy();
    players = nullptr;
    EXPECT_EQ(Call("ExtGetStrumCount(0, true)"), "undefined");
    EXPECT_TRUE(heard.Take().empty());
    // TearDown calls RemoveAllPlayers through this pointer and then destroys the container, so an
    // empty one has to be put back.
    players = CGamePlayers::Create();
}

TEST_F(GuitarFeedbackTest, ForceShowCatchersPostsEnteredOrExitedForExactlyOneArgument) {
    const struct {
        const char* call;
        const char* event;  // null: nothing posted
    } cases[] = {
        {"ExtForceShowCatchers(true)", GuitarFeedbackBinder::kCatcherEntered},
        {"ExtForceShowCatchers(false)", GuitarFeedbackBinder::kCatcherExited},
        {"ExtForceShowCatchers()", nullptr},
        {"ExtForceShowCatchers(true, true)", nullptr},
        {"ExtForceShowCatchers(false, 1)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The script gets undefined in every case, valid or not, so the event is the only sign of
        // whether the call was accepted.
        EXPECT_EQ(Call(c.call), "undefined");
        const auto e = heard.Take();
        if (!c.event) {
            EXPECT_TRUE(e.empty());
            continue;
        }
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].name, c.event);
        EXPECT_EQ(e[0].kind, kEventArgNone) << "no payload";
    }
}

TEST_F(GuitarFeedbackTest, OnceTheMovieIsGoneAPublicationReachesNoHandler) {
    PlayFrame(0.5f);
    Publish();
    Unload();
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount(), baseline) << "the movie freed every handler";
    // All three copies must drop their subscriptions along with the movie, or the publication
    // below would be delivered to freed memory.
    EXPECT_EQ(EventManager::Instance().ListenerCount(CGameponentGuitarTrackerData::kPublishName), 0u);
    // Under the address sanitizer a delivery to a freed copy would show here.
    PlayFrame(0.5f);
    // Having no listeners is not an error for the tracker: Publish still expects a result of 0.
    Publish();
    Publish();
}

}  // namespace
