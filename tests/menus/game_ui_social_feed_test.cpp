// The social feed as the game UI makes it: its message file read through
// the asset manager from a real folder, the real festival manager with the
// acts' progress records open, the game object's current festival and set,
// a player's real set results, and a movie whose feed member writes down
// what it is told.
#include "game/config/game_config.h"
#include "game/config/score_config.h"
#include "game/game.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/setlist_stats.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "platform/display_host.h"
#include "tests/menus/game_ui_element_movie.h"
#include "tests/progression/festival_fixture.h"
#include "ui/frontend/concert_select_menus.h"
#include "ui/frontend/festival_menus.h"
#include "ui/frontend/game_ui_social_feed.h"
#include "ui/frontend/main_menu.h"
#include "ui/frontend/results_menus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The second screen, on or off.
class CScreens final : public IDisplayHost {
public:
    // Installs itself on construction and removes itself on destruction. As a member of the
    // fixture it is therefore in place before SetUp runs and until after TearDown.
    CScreens() { DisplayHost::Install(this); }
    ~CScreens() override { DisplayHost::Remove(this); }
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32& w, u32& h) override {
        w = 1280;
        h = 720;
        return true;
    }
    i32 GetMainScreenIndex() override { return 0; }
    // With the second screen off, the index is -1 and the active flag below is false, so both ways
    // of asking agree.
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 3; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
    // Tests that want no second screen clear this before they enter a menu, since the feed starts
    // from menu and result events.
    bool external = true;
};

// The placed object and the members made later write their calls to one log, under their own
// names. AddMember hands out feed1, feed2 and so on, which tells a fresh member from a reused one.
// The movie does not define AS_SocialFeedOutroComplete itself: outro works only once the game has
// put that function on the newest member.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof UInt) return 'u' + v.value;
  if (typeof v === 'string') return '"' + v + '"';
  if (v !== null && v !== undefined && v.name !== undefined) return 'member ' + v.name;
  return String(v);
}
function log(who, name, args) {
  root.calls.push(who + '.' + name + '(' + Array.prototype.map.call(args, show).join(', ') + ')');
}
function feed(name) {
  var m = new Sprite();
  m.name = name;
  ['SetSocialFeed', 'SetDisplayeTime'].forEach(function (f) { m[f] = function () { log(name, f, arguments); }; });
  return m;
}
root.SocialFeed = root.addChild(feed('placed'));
root.added = 0;
root.AddMember = function (name) {
  log('_root', 'AddMember', arguments);
  root.added += 1;
  root.last = root.addChild(feed('feed' + root.added));
  return root.last;
};
root.RemoveMember = function (m) { log('_root', 'RemoveMember', arguments); root.removeChild(m); };
root.outro = function () { root.last.AS_SocialFeedOutroComplete(); };
)JS";

// Name is what SetUp finds the element by. The object path comes back as the argument of AddMember
// when the feed asks for a member.
const std::string kElements =
    "<Value><Class Type=\"CGameUISocialFeed\"><Property Name=\"Name\">Feed</Property>"
    "<Property Name=\"Scaleform Object\">_root.SocialFeed</Property></Class></Value>";

// Builds one source's list for the message file, with the icon as an attribute and the text as
// content. Texts go in unescaped, so they must not contain markup characters.
std::string Values(const std::string& source, const std::vector<std::pair<int, std::string>>& values) {
    std::string out = "<Source index=\"" + source + "\">";
    for (const auto& v : values) out += "<Value icon=\"" + std::to_string(v.first) + "\">" + v.second + "</Value>";
    return out + "</Source>";
}

// Festival 1 of the file: what each step of the rotation reads.
const std::string kFeedFile =
    "\xEF\xBB\xBF<SocialFeed frequency=\"5\" displayTime=\"7\"><Festival index=\"1\">"
    "<Feedback><Rating index=\"Awesome\"><Set index=\"1\">" +
    Values("Band", {{11, "band on B"}}) + Values("Fan", {{12, "fan on B"}}) +
    "</Set></Rating></Feedback>"
    "<Generic>" +
    Values("Fan", {{3, "generic fan"}}) + Values("Radio", {{4, "generic radio"}}) +
    "</Generic><Progress><ProgressPoint index=\"0\">" + Values("Fan", {{5, "one set done, fan"}}) +
    Values("Radio", {{6, "one set done, radio"}}) +
    "</ProgressPoint></Progress><Upcoming><Set index=\"0\">" + Values("Radio", {{7, "A is next"}}) +
    "</Set><Set index=\"1\">" + Values("Band", {{8, "B is next"}}) + "</Set></Upcoming></Festival>"
    // Values the records cannot hold.
    "<Festival index=\"4\"><Generic>" + Values("Fan", {{1, "festival four"}}) + "</Generic></Festival>"
    "<Festival><Generic>" + Values("Fan", {{1, "no index"}}) + "</Generic></Festival>"
    "<Festival index=\"0\"><Generic>" + Values("Crowd", {{1, "no such source"}}) +
    "</Generic><Progress><ProgressPoint index=\"8\">" + Values("Fan", {{1, "point eight"}}) +
    "</ProgressPoint></Progress><Feedback><Rating index=\"Perfect\"><Set index=\"0\">" +
    Values("Fan", {{1, "no such rating"}}) + "</Set></Rating></Feedback></Festival></SocialFeed>";

// Runs the feed element in a movie with two festivals: alpha at index 0, for which the file holds
// nothing usable, and beta at index 1, with messages for most steps. Tests move time with Tick and
// compare the calls the movie logged.
class GameUISocialFeedTest : public FestivalTest {
protected:
    void SetUp() override {
        FestivalTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        game = CGame::Create();
        CGame::SetInstance(game.Get());
        data = std::make_unique<CGameData>();
        CPlayerServices::Install(&services);
        players = CGamePlayers::Create();
        alpha = Add("festivals/alpha.xml", Festival("Alpha") + Stage("Main") + Act("SetX", 1));
        // The last argument decides whether an act is open: SetA and SetB are, SetC is locked.
        // Their positions 0, 1 and 2 are the set indices used in the message file.
        beta = Add("festivals/beta.xml", Festival("Beta") + Stage("Main") + Act("SetA", 1) + Act("SetB", 1) +
                                             Act("SetC", 0));
        ASSERT_TRUE(alpha && beta);
        CFestivalManager::Instance().OpenProgress(42);
        Pump();
        game->m_pCurrentFestival = beta;
        // The element reads its messages while the movie loads, so the file must be there before
        // the movie starts. Tests that change the file unload and load the movie again.
        Write("UI/SocialFeed/Translations/en.xml", kFeedFile);
        ASSERT_NO_FATAL_FAILURE(movie.Start("Feed", kMovie, CGameUIElementMovie::Definition("Feed", kElements)));
        feed = movie.Element<CGameUISocialFeed>("Feed");
        ASSERT_TRUE(feed);
        // Reading the calls also empties the log, so the tests see only what happens after SetUp.
        EXPECT_EQ(movie.Calls(), Lines{"placed.SetDisplayeTime(u7)"}) << "the file's display time, at load";
        // A fixed seed keeps draws from this generator the same from run to run. The feed also has
        // a generator of its own, which some tests seed or copy.
        GameUtils::SeedRandom(0, 1);
    }
    void TearDown() override {
        // The movie goes first, because its element works with the game, the game data and the
        // players taken down below. The statistics go before the players, since they were made
        // from a player.
        movie.Stop();
        results.reset();
        CGamePlayers::Destroy();
        CPlayerServices::Install(nullptr);
        data.reset();
        // The game is missing if SetUp gave up early, hence the check. The festival is let go
        // before the base class takes the festivals down.
        if (game) game->m_pCurrentFestival = nullptr;
        CGame::SetInstance(nullptr);
        game.Reset();
        FestivalTest::TearDown();
    }

    void Enter(CMenu* menu) {
        // The menu name is the same for all menus, so the feed's different reactions can only come
        // from the menu object itself.
        CMenuEnteredEventData entered(nullptr, menu, 0, "Menu");
        EventManager::Instance().Post(CEventName("EVENT_ENTERED_MENU"), SEventArg::Payload(&entered, kEventArgPayload2));
        Pump();
    }
    void EnterBandSelect() {
        // The menu is a local and gone once this returns. The feed stays active without it.
        CFestivalBandSelectMenu menu;
        Enter(&menu);
    }
    Lines Tick(f32 dt) {
        // Update moves the feed's timer, and Pump then delivers the events that came of it. What
        // is returned are the calls logged since the last read.
        movie.ui->Update(dt);
        Pump();
        return movie.Calls();
    }
    // The text of the item each of the next count messages shows.
    std::vector<std::string> Messages(u32 count) {
        std::vector<std::string> out;
        for (u32 i = 0; i < count; ++i) {
            // Moving on by exactly one interval brings one message, provided the timer stands at a
            // full interval or less. A turn without a message gives an empty string, so the result
            // has count entries either way.
            const Lines calls = Tick(feed->GetInterval());
            std::string text;
            for (const std::string& c : calls)
                if (c.find(".SetSocialFeed(") != std::string::npos) text = c.substr(c.find('"') + 1);
            // Cuts the first quoted text out of the call. From feed1.SetSocialFeed(u4, "generic
            // radio", u1, "") the part after the first quote is kept, then cut at the next quote,
            // which leaves generic radio.
            out.push_back(text.empty() ? "" : text.substr(0, text.find('"')));
        }
        return out;
    }
    void Complete(CAct* act) { ASSERT_TRUE(CFestivalManager::Instance().GetActProgress(act)->MarkCompleted()); }
    CAct* BetaAct(u32 i) { return beta->m_aActs[i]; }

    // The guitarist's set results: each song's positive percentage.
    void PlaySet(const std::vector<f32>& positive) {
        CGameConfig* config = GameConfig::Create();
        // Switched on before the statistics begin and off again once the last song has ended.
        config->BootSetlist = 1;
        CScoreConfig& score = *ScoreConfig::Create();
        // The percentages used by the tests lie well inside these steps: 10 is below 20, 30 lies
        // between 20 and 40, 50 between 40 and 60, 70 and 75 between 60 and 80, and 85 between 80
        // and 90.
        score.None = 0;
        score.TwoThumbsDown = 20;
        score.OneThumbDown = 40;
        score.OneThumbUp = 60;
        score.TwoThumbsUp = 80;
        score.RockHand = 90;
        CPlayer* player = players->AddPlayer(0, 1u << kRoleGuitar, 1);
        ASSERT_NE(player, nullptr);
        results = std::make_unique<CPlayerStatistics>(player);
        results->Begin(false);
        // Each song runs through begin, leadout and end, with a Pump after every post so that the
        // statistics have handled one stage before the next arrives.
        for (f32 p : positive) {
            CEventDataSongBegin begin;
            begin.m_szTrackName = "TST0001";
            begin.m_bStageSong = true;
            EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
            Pump();
            // Writes the percentage straight into the record in place of played notes. This has to
            // happen while the song is running, after its begin and before the leadout.
            results->GetGuitarStatistics()->Record().SetPositivePercentage(p);
            EventManager::Instance().Post(CEventName("EVENT_STATE_LEADOUT_ENTER"), EventArgNone);
            Pump();
            CEventDataSongEnd end;
            end.m_bStageSong = true;
            EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&end));
            Pump();
        }
        config->BootSetlist = 0;
    }
    void ResultsOf(CAct* act) {
        // The results event carries no payload, so the act must be in the game data before the
        // event is delivered.
        data->m_pCurrentAct = act;
        EventManager::Instance().Post(CEventName("EVENT_STATE_RESULTS_ENTER"), EventArgNone);
        Pump();
    }

    Pointer<CGame> game;
    std::unique_ptr<CGameData> data;
    CPlayerServices services;
    CGamePlayers* players = nullptr;
    std::unique_ptr<CPlayerStatistics> results;
    CFestival* alpha = nullptr;
    CFestival* beta = nullptr;
    // Declared before the movie, so it is destroyed after it and the display host is there for as
    // long as the movie is.
    CScreens screens;
    CGameUIElementMovie movie;
    // Borrowed from the movie. Tests go on using it after Unload and Load, so a reload must keep
    // the same element.
    CGameUISocialFeed* feed = nullptr;
};

// The code must match exactly and in lower case: "DE" and "de-AT" fall back to English just as an
// unknown language does.
TEST(SocialFeedFile, EachLanguageHasItsFileAndEveryOtherReadsTheEnglishOne) {
    const std::map<std::string, std::string> cases = {
        {"de", "de"}, {"es", "es"}, {"fr", "fr"}, {"it", "it"}, {"en", "en"},
        {"pt", "en"}, {"DE", "en"}, {"", "en"},   {"de-AT", "en"},
    };
    for (const auto& [code, file] : cases)
        EXPECT_EQ(CGameUISocialFeed::FeedFilePath(code.c_str()), "UI/SocialFeed/Translations/" + file + ".xml")
            << code;
    // Null has a check of its own because the table's std::string keys cannot hold it.
    EXPECT_STREQ(CGameUISocialFeed::FeedFilePath(nullptr), "UI/SocialFeed/Translations/en.xml");
}

TEST(SocialFeedFile, TheFileFillsOnlyWhatTheRecordsCanHold) {
    SocialFeed::SFestivalRecord records[SocialFeed::kFestivals];
    // One slot for each festival index, so the file's index picks the record. Index 4 has no slot,
    // and its festival is skipped.
    SocialFeed::SFestivalRecord* const into[] = {&records[0], &records[1], &records[2], &records[3]};
    SocialFeed::SSettings settings;
    // Entries that fit nowhere do not fail the parse; they are left out and the rest is read.
    ASSERT_TRUE(SocialFeed::Parse(kFeedFile.data(), u32(kFeedFile.size()), into, settings));
    EXPECT_TRUE(settings.hasFrequency);
    EXPECT_FLOAT_EQ(settings.frequency, 5.0f);
    EXPECT_EQ(settings.displayTime, 7u);
    const SocialFeed::SFestivalRecord& b = records[1];
    // Feedback is indexed by rating, then by set, then by source.
    ASSERT_EQ(b.feedback[2][1].lists[SocialFeed::kBand].Count(), 1u) << "\"Awesome\" is rating 2";
    EXPECT_STREQ(b.feedback[2][1].lists[SocialFeed::kBand][0].text.c_str(), "band on B");
    EXPECT_EQ(b.feedback[2][1].lists[SocialFeed::kBand][0].icon, 11u);
    EXPECT_EQ(b.generic.lists[SocialFeed::kRadio][0].icon, 4u);
    // The upcoming items of a set are pointers, gathered in one list whatever source they come
    // from. Set 0 has a radio item and set 1 a band item, and both are found the same way.
    ASSERT_EQ(b.upcomingItems[0].Count(), 1u);
    EXPECT_STREQ(b.upcomingItems[1][0]->text.c_str(), "B is next");
    // Festival 0 got nothing: every list of it is empty.
    const SocialFeed::SFestivalRecord& a = records[0];
    // The file does name festival 0, but only with an unknown source, progress point 8 and an
    // unknown rating. Counting over the lists catches an item that landed in a wrong slot.
    u32 items = 0;
    for (const auto& rating : a.feedback)
        for (const auto& set : rating)
            for (const auto& l : set.lists) items += l.Count();
    for (const auto& l : a.generic.lists) items += l.Count();
    for (const auto& p : a.progress)
        for (const auto& l : p.lists) items += l.Count();
    EXPECT_EQ(items, 0u);
    // Festival 4 must not spill into a neighbouring record either, so its text is looked for in
    // all four.
    for (const auto& r : records)
        for (const auto& l : r.generic.lists)
            for (const auto& item : l) EXPECT_STRNE(item.text.c_str(), "festival four");
}

TEST(SocialFeedFile, LongTextsAreCutAndBadSettingsKeepTheDefaults) {
    SocialFeed::SFestivalRecord records[SocialFeed::kFestivals];
    SocialFeed::SFestivalRecord* const into[] = {&records[0], &records[1], &records[2], &records[3]};
    for (const char* frequency : {"0", "-3", "nan", "inf", "x"}) {
        SCOPED_TRACE(frequency);
        // The root element is called Feed here and SocialFeed in the fixture's file; Parse accepts
        // both.
        const std::string text = std::string("<Feed frequency=\"") + frequency + "\"><Festival index=\"2\"><Generic>" +
                                 Values("Fan", {{1, std::string(300, 'm')}}) + "</Generic></Festival></Feed>";
        // Fresh settings for every round, so that a frequency accepted in one could not show in
        // the next. The records are shared, which is why the length check reads the newest item.
        SocialFeed::SSettings settings;
        ASSERT_TRUE(SocialFeed::Parse(text.data(), u32(text.size()), into, settings));
        EXPECT_FALSE(settings.hasFrequency) << "an interval must be above zero";
        EXPECT_EQ(records[2].generic.lists[SocialFeed::kFan].Back().text.Length(), 191u);
    }
    SocialFeed::SSettings settings;
    // The number is the length of the text in characters. Neither unfinished markup nor text
    // without an element counts as a file.
    EXPECT_FALSE(SocialFeed::Parse("<Feed><broken", 13, into, settings));
    EXPECT_FALSE(SocialFeed::Parse("just text", 9, into, settings));
}

TEST_F(GameUISocialFeedTest, LoadingReadsTheFileAndHandsTheDisplayTimeToThePlacedObject) {
    EXPECT_TRUE(feed->IsLoaded());
    EXPECT_FLOAT_EQ(feed->GetInterval(), 5.0f);
    // Before any result the rotation stands at its first step, and -1 means that no rating or set
    // is known yet.
    EXPECT_EQ(feed->GetStep(), CGameUISocialFeed::kFirstStep);
    EXPECT_EQ(feed->GetRating(), -1);
    EXPECT_EQ(feed->GetSetIndex(), -1);
    EXPECT_FALSE(feed->IsActive());
    movie.Unload();
    ASSERT_NO_FATAL_FAILURE(movie.Load());
    EXPECT_EQ(movie.Calls(), Lines{"placed.SetDisplayeTime(u7)"});
    // A load again keeps one copy of each item, and the upcoming lists
    // point into the lists as they are now.
    const SocialFeed::SFestivalRecord* b = feed->GetRecord(1);
    ASSERT_EQ(b->generic.lists[SocialFeed::kFan].Count(), 1u);
    ASSERT_EQ(b->upcomingItems[1].Count(), 1u);
    EXPECT_EQ(b->upcomingItems[1][0], &b->upcoming[1].lists[SocialFeed::kBand][0]);
}

TEST_F(GameUISocialFeedTest, AMissingFileShowsNothingUntilALaterLoadFindsIt) {
    movie.Unload();
    // The asset folder holds the file under a lower-case path, although it was written with
    // capitals.
    std::filesystem::remove(m_dir.Path() / "ui/socialfeed/translations/en.xml");
    ASSERT_NO_FATAL_FAILURE(movie.Load());
    EXPECT_FALSE(feed->IsLoaded());
    EnterBandSelect();
    ASSERT_TRUE(feed->IsActive());
    // One interval is enough to use up the ten tries: a step that finds nothing is followed by the
    // next within the same update.
    EXPECT_EQ(Messages(1), std::vector<std::string>{""});
    EXPECT_FALSE(feed->IsActive()) << "ten tries found nothing";
}

TEST_F(GameUISocialFeedTest, WithoutASecondScreenTheFeedNeverStarts) {
    screens.external = false;
    EnterBandSelect();
    EXPECT_FALSE(feed->IsActive());
    // Thirty seconds are six intervals, so a feed that had started would have shown something by
    // now.
    EXPECT_EQ(Tick(30.0f), Lines{});
    PlaySet({70.0f});
    ResultsOf(BetaAct(1));
    EXPECT_FALSE(feed->IsActive());
    EXPECT_EQ(Tick(30.0f), Lines{});
}

TEST_F(GameUISocialFeedTest, MessagesComeAtTheIntervalThroughAFreshMemberEach) {
    EnterBandSelect();
    EXPECT_TRUE(feed->IsActive());
    EXPECT_EQ(feed->GetFestivalIndex(), 1);
    // Entering the menu sets a full interval, so the first message comes after five seconds and
    // not at once.
    EXPECT_FLOAT_EQ(feed->GetTimer(), 5.0f);
    EXPECT_EQ(Tick(4.9f), Lines{});
    const Lines first = Tick(0.1f);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "_root.AddMember(\"_root.SocialFeed\")");
    // Icon 8 belongs to the item for SetB and icon 7 to the one for SetA, so this line depends on
    // which of the two open sets the random pick takes.
    EXPECT_EQ(first[1].substr(0, 25), "feed1.SetSocialFeed(u8, \"") << "step 5: an upcoming set";
    EXPECT_NE(first[1].find(", u1, \"\")"), std::string::npos) << "the festival index and an empty text";
    // The member stays until its outro is reported, and a message before that goes to the same one
    // without another AddMember.
    EXPECT_EQ(Tick(5.0f), (Lines{"feed1.SetSocialFeed(u4, \"generic radio\", u1, \"\")"})) << "the same member";
    // Reports the end of the outro the way the movie would. The feed then gives the member back,
    // and the next message has to ask for a new one.
    movie.movie->Invoke("root.outro");
    EXPECT_EQ(movie.Calls(), Lines{"_root.RemoveMember(member feed1)"});
    EXPECT_FALSE(feed->IsMemberAdded());
    EXPECT_EQ(Tick(5.0f), (Lines{"_root.AddMember(\"_root.SocialFeed\")",
                                 "feed2.SetSocialFeed(u3, \"generic fan\", u1, \"\")"}))
        << "step 7 has no completed set, step 8 the generic fan list";
}

TEST_F(GameUISocialFeedTest, TheRotationRunsFiveToNineThenFourToNine) {
    EnterBandSelect();
    // Upcoming: SetC is locked, so only A and B qualify; A is chosen as long
    // as it is not completed and the random pick lands on it.
    const std::vector<std::string> seen = Messages(6);
    // Either open set may come up, so both texts are accepted here and in the next round.
    EXPECT_TRUE(seen[0] == "A is next" || seen[0] == "B is next") << seen[0];
    EXPECT_EQ(seen[1], "generic radio");                  // 6
    EXPECT_EQ(seen[2], "generic fan");                    // 7 empty, 8
    EXPECT_EQ(seen[3], "generic fan");                    // 9 empty, 4
    EXPECT_TRUE(seen[4] == "A is next" || seen[4] == "B is next");  // 5
    EXPECT_EQ(seen[5], "generic radio");                  // 6
    // The step is that of the message just shown. Six messages took the steps 5, 6, 8, 4, 5 and 6,
    // as 7 and 9 were empty.
    EXPECT_EQ(feed->GetStep(), 6u);
    // One set done: steps 7 and 9 have their progress point, and only B is
    // still to come.
    Complete(BetaAct(0));
    // Progress point 0 stands for one completed set. The five messages are the steps 7, 8, 9, 4
    // and 5, and the upcoming step leaves out SetA now that it is completed.
    EXPECT_EQ(Messages(5), (std::vector<std::string>{"one set done, fan", "generic fan", "one set done, radio",
                                                     "generic fan", "B is next"}));
}

TEST_F(GameUISocialFeedTest, AResultBringsItsFeedbackAtOnceAndOnlyThen) {
    EnterBandSelect();
    PlaySet({70.0f, 75.0f});  // band 3: "Positive"
    // SetB is at position 1 of the festival, which is where the file has its feedback.
    ResultsOf(BetaAct(1));
    EXPECT_EQ(feed->GetRating(), 2);
    EXPECT_EQ(feed->GetSetIndex(), 1);
    // The result puts the rotation just before the feedback: the next message comes from step 2.
    // The timer drops to the short feedback delay, which a tick of 0.1 already covers.
    EXPECT_EQ(feed->GetStep(), 1u);
    EXPECT_FLOAT_EQ(feed->GetTimer(), CGameUISocialFeed::kFeedbackDelay);
    const Lines calls = Tick(0.1f);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "feed1.SetSocialFeed(u11, \"band on B\", u1, \"\")") << "step 2";
    EXPECT_EQ(Messages(2), (std::vector<std::string>{"fan on B", "generic fan"})) << "steps 3 and 4";
    // From then on 5 to 9 and 4 again: no feedback, and 0 and 1 never.
    for (const std::string& m : Messages(10)) {
        // Ten messages take the rotation past its wrap from 9 back to 4. A restart from the
        // beginning would bring steps 2 and 3, and with them the feedback, again.
        EXPECT_NE(m, "band on B");
        EXPECT_NE(m, "fan on B");
    }
}

TEST_F(GameUISocialFeedTest, ResultsWithoutARatingBandLeaveTheRatingAndSkipTheFeedback) {
    struct SCase {
        std::vector<f32> positive;
        i32 rating;
    };
    // Band 0 "Invalid" keeps the rating; 1 to 4 are the four ratings.
    for (const SCase& c : {SCase{{10.0f}, -1}, SCase{{30.0f}, 0}, SCase{{50.0f}, 1}, SCase{{85.0f}, 3}}) {
        SCOPED_TRACE(c.rating);
        // The statistics of the previous case were made from its player, so they go before the
        // players are removed.
        results.reset();
        players->RemoveAllPlayers();
        ASSERT_NO_FATAL_FAILURE(PlaySet(c.positive));
        ResultsOf(BetaAct(1));
        // The rating is the band less one: 30 percent is band 1 and gives 0, 85 percent is band 4
        // and gives 3. The case of 10 percent comes first, while the rating is still -1, so
        // keeping it shows as -1.
        EXPECT_EQ(feed->GetRating(), c.rating);
    }
    // Rating 3 has no feedback in the file: the steps after the result
    // find nothing until the generic fan list of step 4.
    EnterBandSelect();
    ResultsOf(BetaAct(1));
    const Lines calls = Tick(0.1f);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "feed1.SetSocialFeed(u3, \"generic fan\", u1, \"\")");
}

TEST_F(GameUISocialFeedTest, AfterTenFruitlessTriesTheFeedStopsUntilAMenuStartsItAgain) {
    game->m_pCurrentFestival = alpha;  // festival 0 holds nothing
    EnterBandSelect();
    EXPECT_EQ(feed->GetFestivalIndex(), 0);
    ASSERT_TRUE(feed->IsActive());
    // All ten tries happen within this one update and make no call, not even for a member. The
    // feed then stops with its timer back at a full interval.
    EXPECT_EQ(Tick(5.0f), Lines{});
    EXPECT_FALSE(feed->IsActive());
    EXPECT_FLOAT_EQ(feed->GetTimer(), 5.0f);
    EXPECT_EQ(Tick(50.0f), Lines{});
    // Changing the festival does not start the feed by itself; it takes the new one up when the
    // menu is entered again.
    game->m_pCurrentFestival = beta;
    EnterBandSelect();
    EXPECT_TRUE(feed->IsActive());
    EXPECT_EQ(Messages(1).size(), 1u);
}

TEST_F(GameUISocialFeedTest, OtherMenusAndTheConcertModeStopTheFeedButTheFestivalMenusKeepIt) {
    EnterBandSelect();
    {
        CFestivalSetlistMenu setlist;
        Enter(&setlist);
        EXPECT_TRUE(feed->IsActive());
        // Hides the fixture's member of the same name, which this test does not use.
        CResultsMenu results;
        Enter(&results);
        EXPECT_TRUE(feed->IsActive());
        CMainMenu main;
        Enter(&main);
        EXPECT_FALSE(feed->IsActive());
    }
    // The main menu stopped the feed, so it is started again for the check of the game modes. Mode
    // 2 must leave it running and mode 1 must stop it.
    EnterBandSelect();
    CEventDataGameModeStarted other;
    other.m_iGameMode = 2;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QB_STARTED"), SEventArg::Payload(&other));
    Pump();
    EXPECT_TRUE(feed->IsActive());
    CEventDataGameModeStarted concert;
    concert.m_iGameMode = 1;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QB_STARTED"), SEventArg::Payload(&concert));
    Pump();
    EXPECT_FALSE(feed->IsActive());
}

TEST_F(GameUISocialFeedTest, AListOfOneItemAlwaysShowsThatItem) {
    EnterBandSelect();
    for (u32 seed = 0; seed < 16; ++seed) {
        SCOPED_TRACE(seed);
        feed->GetRandom().Seed(seed);
        // One round: 5, 6, 7 and 8, 9 and 4.
        const std::vector<std::string> m = Messages(4);
        EXPECT_EQ(m[1], "generic radio");
        EXPECT_EQ(m[2], "generic fan");
        EXPECT_EQ(m[3], "generic fan");
    }
}

TEST_F(GameUISocialFeedTest, TheElementsOwnGeneratorPicksAmongTheItemsUniformly) {
    // The third festival added, hence index 2 in the file below. It has no acts, so no set is
    // upcoming or completed, and the steps for those find nothing.
    CFestival* gamma = Add("festivals/gamma.xml", Festival("Gamma") + Stage("Main"));
    ASSERT_TRUE(gamma);
    const std::string file = "<SocialFeed frequency=\"2\"><Festival index=\"2\"><Generic>" +
                             Values("Fan", {{0, "g0"}, {1, "g1"}, {2, "g2"}}) + "</Generic></Festival></SocialFeed>";
    Write("UI/SocialFeed/Translations/en.xml", file);
    movie.Unload();
    ASSERT_NO_FATAL_FAILURE(movie.Load());
    game->m_pCurrentFestival = gamma;
    EnterBandSelect();
    std::map<std::string, u32> counts;
    for (u32 i = 0; i < 60; ++i) {
        // Only the generic fan list has items: one draw per message.
        MersenneTwister copy = feed->GetRandom();
        // Scales a 32-bit draw to 0 up to 3 and drops the fraction: 2147483648 gives 1.5 and so
        // item 1. The largest draw, 4294967295, rounds up to 2 to the 32nd as f32 and gives
        // exactly 3, one past the last item; the feed takes item 0 then.
        const u32 k = u32(3.0f * f32(copy.Next()) * (1.0f / 4294967296.0f));
        const std::vector<std::string> m = Messages(1);
        EXPECT_EQ(m[0], "g" + std::to_string(k < 3 ? k : 0)) << i;
        ++counts[m[0]];
    }
    EXPECT_EQ(counts.size(), 3u) << "every item comes up";
}

}  // namespace

namespace {

TEST(SocialFeedFile, TheShippedEnglishFileReadsWholeIntoTheFirstFestival) {
    // Opened in binary mode so that Parse gets the file's bytes and length as they are on disk.
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/ui/socialfeed/translations/en.xml",
                     std::ios::binary);
    ASSERT_TRUE(in);
    // The parentheses round the first iterator are needed: without them the line would declare a
    // function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SocialFeed::SFestivalRecord records[SocialFeed::kFestivals];
    SocialFeed::SFestivalRecord* const into[] = {&records[0], &records[1], &records[2], &records[3]};
    SocialFeed::SSettings settings;
    ASSERT_TRUE(SocialFeed::Parse(text.data(), u32(text.size()), into, settings));
    EXPECT_FLOAT_EQ(settings.frequency, 20.0f);
    EXPECT_EQ(settings.displayTime, 8u);
    const SocialFeed::SFestivalRecord& r = records[0];
    // The first set has one band and one fan message for each of the ratings 0 to 2. The highest
    // rating, 3, is not checked here.
    for (u32 rating = 0; rating < 3; ++rating)
        for (u32 source : {u32(SocialFeed::kBand), u32(SocialFeed::kFan)})
            EXPECT_EQ(r.feedback[rating][0].lists[source].Count(), 1u) << rating << " " << source;
    EXPECT_EQ(r.generic.lists[SocialFeed::kFan].Count(), 2u);
    EXPECT_EQ(r.generic.lists[SocialFeed::kRadio].Count(), 1u);
    EXPECT_EQ(r.progress[0].lists[SocialFeed::kRadio].Count(), 1u);
    EXPECT_EQ(r.upcomingItems[1].Count(), 1u);
}

}  // namespace
