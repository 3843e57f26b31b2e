// Subtitles as the game UI makes them from its definition file: the
// setlist's files found among the loaded generic files, the concert's events
// from the real event manager, the song time from the game-time record, and
// a real movie that writes down what the subtitle object is told.
#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "storage/asset/asset_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_subtitles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// Shows arguments in the text form the expectations use and appends each call to root.calls, so
// AddMember('subtitles') is logged as "_root.AddMember(String subtitles)". The null check in show
// must come before v.name, which would throw on null. AddMember gives its sprite four logging
// functions, so what is later called on the object lands in the same list, in call order.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (typeof v === 'boolean') return 'Boolean ' + v;
  if (typeof v === 'string') return 'String ' + v;
  if (v !== null && v !== undefined && v.name !== undefined) return 'member ' + v.name;
  return String(v);
}
function log(who, name, args) {
  root.calls.push(who + '.' + name + '(' + Array.prototype.map.call(args, show).join(', ') + ')');
}
root.AddMember = function (name) {
  log('_root', 'AddMember', arguments);
  var m = new Sprite();
  m.name = String(name);
  ['show', 'setSubtitles', 'fadeIn', 'fadeOut'].forEach(function (f) {
    m[f] = function () { log(m.name, f, arguments); };
  });
  return root.addChild(m);
};
root.RemoveMember = function (m) { log('_root', 'RemoveMember', arguments); root.removeChild(m); };
)JS";

// The movie script creates no object named subtitles itself; it exists only after the element has
// called AddMember, which is why the tests can watch it appear and go.
const char* const kDefinition =
    "<GameUI><Class Type=\"CGameUI\"><Property Name=\"Scaleform Movies\"><Value><Class Type=\"CGameUIMovie\">"
    "<Property Name=\"Name\">Concert</Property><Property Name=\"Filename\">Flash/Concert.swf</Property>"
    "<Property Name=\"UI Elements\"><Value><Class Type=\"CGameUISubtitles\">"
    "<Property Name=\"Name\">Subtitles</Property><Property Name=\"Scaleform Object\">subtitles</Property>"
    "</Class></Value></Property></Class></Value></Property></Class></GameUI>";

// Positive: a line to the song's end, a line that ends, two that overlap.
const char* const kPositive = R"(<?xml version="1.0"?>
<Subtitles>
  <SubtitleGroup>
    <Subtitle time="1">Welcome</Subtitle>
    <Subtitle time="3" duration="2">Hands up</Subtitle>
  </SubtitleGroup>
  <SubtitleGroup timeStartOffset="10" defaultDuration="4">
    <Subtitle time="0">First</Subtitle>
    <Subtitle time="1">Second</Subtitle>
  </SubtitleGroup>
</Subtitles>)";
// One line from 0 without an end, with a text that the positive file lacks, so "Boo" shows at any
// song time that the negative set is in use.
const char* const kNegative = "<Subtitles><SubtitleGroup><Subtitle time=\"0\">Boo</Subtitle></SubtitleGroup></Subtitles>";

// Loads the Concert movie for real and drives its element through events and the clock. The
// helpers drain the movie's call log, so each expectation sees just the calls made since the
// previous read.
class GameUISubtitlesTest : public AssetTest {
protected:
    static constexpr size_t kBlock = 16u << 20;
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is one instance for the whole process and may already run from an
        // earlier test, so it is initialised only once.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Delivers what an earlier test left in the queue before this test's element can hear it.
        EventManager::Instance().Dispatch();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // The loader keeps its own reference, so the test gives up the one from new. From here
        // m_opener is valid only as long as m_loader is.
        m_opener->Release();
        m_opener->files["Flash/Concert.swf"] = flashtest::MakeMovie(kMovie);
        CScaleformManager::SetLoader(m_loader.Get());
        Write("ui/gameui.xml", kDefinition);
        Write("ui/subtitles/setlists/opener/en/pos.xml", kPositive);
        Write("ui/subtitles/setlists/opener/en/neg.xml", kNegative);
        // The definition, the movie bytes and the loader must all be in place by now, since
        // LoadMovie below needs them. FindElement finds elements of loaded movies only, so it
        // comes after the load.
        ui.reset(CGameUI::LoadFromFile("UI/GameUI.xml"));
        ASSERT_TRUE(ui);
        ui->LoadMovie("Concert");
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId("Concert", &id));
        movie = CScaleformManager::FindMovie(id);
        ASSERT_TRUE(movie);
        subtitles = static_cast<CGameUISubtitles*>(ui->FindElement("Concert", "Subtitles"));
        ASSERT_TRUE(subtitles);
        clock = CreateGameTimeRecord();
    }
    // Runs even when SetUp stopped at a failed assertion, hence the check on ui. Whatever holds
    // player memory goes first, then the bytes in use are counted, and only then is the player
    // shut down.
    void TearDown() override {
        DestroyGameTimeRecord();
        held.clear();
        if (ui) ui->UnloadMovie("Concert");
        ui.reset();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // What the setlist's archive does: a batch loads its files, and holds them.
    void ArchiveBrings(const char* setlist) {
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        for (const char* track : {"pos", "neg"})
            batch->AddLoose((std::string("UI/Subtitles/Setlists/") + setlist + "/en/" + track + ".xml").c_str());
        // Submitting only starts the load; Wait blocks until it has finished, so the status
        // checked next is the final one. A failed check leaves this helper, not the calling test.
        CAssetManager::Get()->SubmitBatch(CBatchPtr(batch.Get()));
        batch->Wait();
        ASSERT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
        // Keeps the batch past the end of this helper, until TearDown clears the list. The element
        // looks only among loaded files, so they must stay loaded while a setlist starts.
        held.push_back(batch);
    }
    // Dispatches before returning, so the listeners have run when the calls are read, and a
    // payload on the caller's stack is still alive when they use it.
    Lines Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name),
                                      payload ? SEventArg::Payload(payload, kEventArgPayload2) : EventArgNone);
        EventManager::Instance().Dispatch();
        return Calls();
    }
    // Reading also clears, so a call is reported once.
    Lines Calls() {
        Lines out = MovieCallLog::Read(movie);
        MovieCallLog::Clear(movie);
        return out;
    }
    // Brings the element to the point where a song can begin. The lines of both posts are dropped,
    // so the next expectation starts from an empty log. A kind of 1 makes the element ignore the
    // setlist.
    void StartSetlist(const char* name, u32 kind = 2) {
        Post("EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED");
        CEventDataSetlistInfo info;
        info.m_szSetlistName.Assign(name);
        info.m_uState = kind;
        Post("EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED", &info);
    }
    // One frame at song time t.
    Lines At(f32 t) {
        clock->SetTime(t);
        // The step is zero: the line is chosen by the clock's time, not by time added up over
        // frames.
        ui->Update(0.0f);
        return Calls();
    }
    Lines Paused(bool paused) {
        CEventDataGameplayHasPaused e;
        e.m_bPaused = paused ? 1 : 0;
        return Post(paused ? "EVENT_GAMEPLAY_HAS_PAUSED" : "EVENT_GAMEPLAY_HAS_UNPAUSED", &e);
    }

    std::unique_ptr<CGameUI> ui;
    // Borrowed from the manager and found once in SetUp. After an unload it is stale, and Post,
    // Calls and At must not be used, because they read the log through it.
    FlashKit::Movie* movie = nullptr;
    // Owned by the definition inside ui, so it stays valid across an unload and reload of the
    // movie.
    CGameUISubtitles* subtitles = nullptr;
    CGameTimeRecord* clock = nullptr;
    std::vector<Pointer<CAssetManager::CAssetBatch>> held;
    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
};

const std::string kOff = "subtitles.show(Boolean false)";
const std::string kOn = "subtitles.show(Boolean true)";
// What one frame with a line logs: the object is shown first, then given its text.
Lines Line(const char* text) { return {kOn, std::string("subtitles.setSubtitles(String ") + text + ")"}; }

TEST_F(GameUISubtitlesTest, TheLineWhoseWindowHoldsTheSongTimeIsShownEachFrame) {
    ArchiveBrings("opener");
    // Posted by hand instead of through StartSetlist, because the calls of this first event are
    // checked: the object is added and hidden at once.
    EXPECT_EQ(Post("EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED"), (Lines{"_root.AddMember(String subtitles)", kOff}));
    CEventDataSetlistInfo info;
    info.m_szSetlistName.Assign("opener");
    Post("EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED", &info);
    EXPECT_STREQ(subtitles->GetSetlistFolder(), "UI/Subtitles/Setlists/opener/");
    ASSERT_EQ(subtitles->GetSet(true).count, 4u);
    ASSERT_EQ(subtitles->GetSet(false).count, 1u);
    EXPECT_EQ(At(2.0f), Lines{}) << "no song running";
    EXPECT_EQ(Post("EVENT_SONG_BEGIN"), Lines{"subtitles.fadeIn()"});
    // The windows are Welcome from 1 with no end, Hands up 3 to 5, First 10 to 14 and Second 11 to
    // 15. A start belongs to its window and an end does not: at 5.0 Hands up is over and Welcome
    // returns, at 14.5 only Second is left of the group, and at 15.0 Welcome is back.
    struct SCase {
        f32 t;
        Lines want;
    };
    // The line without an end shows whenever no later line matches; of two
    // overlapping lines the later one in the file wins.
    for (const SCase& c : {SCase{0.5f, {kOff}}, SCase{1.0f, Line("Welcome")}, SCase{3.5f, Line("Hands up")},
                           SCase{5.0f, Line("Welcome")}, SCase{10.5f, Line("First")}, SCase{11.5f, Line("Second")},
                           SCase{14.5f, Line("Second")}, SCase{15.0f, Line("Welcome")}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(At(c.t), c.want);
        EXPECT_EQ(At(c.t), c.want) << "every frame";
    }
    // The concert's crowd turns.
    Post("EVENT_VIDEO_TRANSITION_ON_NEGATIVE");
    EXPECT_EQ(At(3.5f), Line("Boo"));
    // Starting a setlist returns to the positive set, whichever way the crowd had turned.
    Post("EVENT_SETLIST_STARTED");
    EXPECT_EQ(At(3.5f), Line("Hands up"));
    Post("EVENT_VIDEO_TRANSITION_ON_NEGATIVE");
    Post("EVENT_VIDEO_TRANSITION_ON_POSITIVE");
    EXPECT_EQ(At(3.5f), Line("Hands up"));
    // The end of the song hides the object once; the frames after it make no call at all, not even
    // show(false).
    EXPECT_EQ(Post("EVENT_SONG_END"), Lines{kOff});
    EXPECT_EQ(At(3.5f), Lines{});
}

TEST_F(GameUISubtitlesTest, WhilePausedNothingIsShownAndTheUpdateDoesNotRun) {
    ArchiveBrings("opener");
    StartSetlist("opener");
    Post("EVENT_SONG_BEGIN");
    EXPECT_EQ(At(1.0f), Line("Welcome"));
    // Pausing fades out and hides, and it also ends the running state, so a frame during the pause
    // is as silent as one without a song.
    EXPECT_EQ(Paused(true), (Lines{"subtitles.fadeOut()", kOff}));
    EXPECT_FALSE(subtitles->IsSongRunning());
    EXPECT_EQ(At(1.0f), Lines{});
    // Only the fade comes with the event; the line itself returns with the next frame.
    EXPECT_EQ(Paused(false), Lines{"subtitles.fadeIn()"});
    EXPECT_EQ(At(1.0f), Line("Welcome"));
}

TEST_F(GameUISubtitlesTest, ASetlistWithoutFilesANamelessOneOrOfKindOneShowsNothing) {
    ArchiveBrings("opener");
    // A setlist with a name and kind 2 counts as loaded even if no file is found for it: "other"
    // hears the song begin and hides the object each frame. The first two cases never get that
    // far.
    struct SCase {
        const char* name;
        u32 kind;
        bool subscribed;
    };
    for (const SCase& c : {SCase{"", 2, false}, SCase{"opener", 1, false}, SCase{"other", 2, true}}) {
        SCOPED_TRACE(c.name);
        StartSetlist(c.name, c.kind);
        EXPECT_EQ(subtitles->GetSet(true).count, 0u);
        Calls();
        Post("EVENT_SONG_BEGIN");
        EXPECT_EQ(subtitles->IsSongRunning(), c.subscribed) << "the song events are heard only for a loaded setlist";
        EXPECT_EQ(At(1.0f), c.subscribed ? Lines{kOff} : Lines{});
        // Ends the mode, so the next case starts without the object and without song events.
        Post("EVENT_GAMEMODE_VIREDAROZAZ_UNLOADED");
    }
}

// Files of the setlist that no archive brought are not loaded here.
TEST_F(GameUISubtitlesTest, FilesNotAmongTheLoadedOnesAreNotRead) {
    // SetUp wrote both files to disk, yet no batch has loaded them, so the two sets stay empty.
    StartSetlist("opener");
    EXPECT_EQ(subtitles->GetSet(true).count, 0u);
    EXPECT_EQ(subtitles->GetSet(false).count, 0u);
}

TEST_F(GameUISubtitlesTest, TheModeUnloadedTakesTheObjectAndTheSongEventsAway) {
    ArchiveBrings("opener");
    StartSetlist("opener");
    // A second setlist of the same mode: one object, each event heard once.
    EXPECT_EQ(Post("EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED"), Lines{kOff});
    CEventDataSetlistInfo info;
    info.m_szSetlistName.Assign("opener");
    Post("EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED", &info);
    // A second subscription would log a second fadeIn here.
    EXPECT_EQ(Post("EVENT_SONG_BEGIN"), Lines{"subtitles.fadeIn()"});
    EXPECT_EQ(At(1.0f), Line("Welcome"));
    EXPECT_EQ(Post("EVENT_GAMEMODE_VIREDAROZAZ_UNLOADED"), Lines{"_root.RemoveMember(member subtitles)"});
    EXPECT_EQ(subtitles->GetSet(true).count, 0u);
    EXPECT_FALSE(subtitles->IsSongRunning());
    EXPECT_EQ(Post("EVENT_SONG_BEGIN"), Lines{});
    EXPECT_FALSE(subtitles->IsSongRunning()) << "no longer subscribed";
    // Unbound, the element hears nothing of the mode.
    ui->UnloadMovie("Concert");
    // Posted without the Post helper, which would read the log of the movie that has just been
    // unloaded.
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(subtitles->GetMember().IsNull());
    ui->LoadMovie("Concert");
}

TEST_F(GameUISubtitlesTest, AFileReadsItsNumbersWithTheirDefaultsAndKeepsAHundredLines) {
    SSubtitleSet set;
    // The root is named S and a byte order mark leads, and both are accepted. Numbers that don't
    // parse count as 0: the first line starts at 0 + 2.5, the second at 0, and the unreadable
    // default duration leaves the second without an end.
    const std::string odd =
        "\xEF\xBB\xBF<S><SubtitleGroup timeStartOffset=\"abc\" defaultDuration=\"x\">"
        "<Subtitle time=\"2.5\" duration=\"-3\">Neg</Subtitle><Subtitle time=\"?\"/></SubtitleGroup></S>";
    ASSERT_TRUE(CGameUISubtitles::ParseFile(odd.data(), u32(odd.size()), set));
    ASSERT_EQ(set.count, 2u);
    EXPECT_FLOAT_EQ(set.entries[0].start, 2.5f);
    EXPECT_FLOAT_EQ(set.entries[0].end, -1.0f) << "a duration of 0 or less has no end";
    EXPECT_FLOAT_EQ(set.entries[1].start, 0.0f);
    EXPECT_STREQ(set.entries[1].text.c_str(), "") << "no text";

    std::string many = "<S><SubtitleGroup>";
    // Goes over both limits: of 120 lines the first hundred are kept, so entry 99 starts at 99,
    // and each text of 250 letters is cut to 199. The parse still succeeds.
    for (int i = 0; i < 120; ++i) many += "<Subtitle time=\"" + std::to_string(i) + "\">" + std::string(250, 'a') + "</Subtitle>";
    many += "</SubtitleGroup></S>";
    ASSERT_TRUE(CGameUISubtitles::ParseFile(many.data(), u32(many.size()), set));
    EXPECT_EQ(set.count, SSubtitleSet::kMaxEntries);
    EXPECT_FLOAT_EQ(set.entries[99].start, 99.0f);
    EXPECT_EQ(std::string(set.entries[0].text.c_str()).size(), 199u);
    // A parse that fails empties the set, so the hundred lines of the previous call don't linger.
    EXPECT_FALSE(CGameUISubtitles::ParseFile("<S><broken", 10, set));
    EXPECT_EQ(set.count, 0u);
}

TEST_F(GameUISubtitlesTest, TheLanguageFolderIsOneOfFourInAnyCaseOrEnglish) {
    // The whole code is compared, not its beginning: "fra" falls back to English although it
    // starts with "fr". Null does the same.
    struct SCase {
        const char* code;
        const char* folder;
    };
    for (const SCase& c : {SCase{"FR", "fr"}, SCase{"de", "de"}, SCase{"Es", "es"}, SCase{"iT", "it"},
                           SCase{"en", "en"}, SCase{"pt", "en"}, SCase{"fra", "en"}, SCase{nullptr, "en"}})
        EXPECT_STREQ(CGameUISubtitles::LanguageFolder(c.code), c.folder) << (c.code ? c.code : "null");
}

}  // namespace
