// The programme guide's controller over the shipped guide menu files read by
// the real menu system, registered with a real game UI, with the real event
// manager and dialog manager; the game's players, controls and services are
// a small host of the test's own.
#include "app/game_session_hooks.h"
#include "channel/epg_display.h"
#include "channel/session/guide_menu.h"
#include "channel/session/guide_state.h"
#include "channel/session/session_state.h"
#include "game/session/pause_controller.h"
#include "core/event/event_manager.h"
#include "tests/pause/pause_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the guide's on-air queries on short hand-built lists, then drives the guide controller
// through opening, closing, toggling and expiry. The fixture installs the host and writes the menu
// files before Load builds the controller and its menu system. A test then sets fields on the
// host, steps frames, and reads the controller's state, the host's log and the events that CPosts
// recorded. The host and the event manager are reached through process-wide access points, so
// teardown order matters: the guide goes first, then the UI, then the host's installation.
constexpr f32 kStep = 1.0f / 16.0f;
// Forty steps of 1/16 s are 2.5 s of guide time, which the tests rely on to carry an opening or a
// closing to its final state. A longer transition in the guide needs a larger count here.
constexpr u32 kSettle = 40;

// The end is the track's last millisecond, not the one after it: start 1000 with length 1000 ends
// at 1999. Two tracks can therefore share a millisecond when the second starts on the first one's
// end.
SScheduledTrack Track(i64 start, i64 length, const char* title) {
    SScheduledTrack t;
    t.m_tStart = CTimeValue::FromMs(start);
    t.m_tPlayLength = CTimeValue::FromMs(length);
    t.m_tEnd = CTimeValue::FromMs(start + length - 1);
    t.m_szTitle.Assign(title);
    t.m_szArtist.Assign("Artist");
    t.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
    return t;
}

// Unlike a track, a programme has no length, and its end is the first millisecond at which it is
// over, so one programme's end can equal the next one's start.
SChannelProgramme Programme(i64 start, i64 end, const char* title) {
    SChannelProgramme p;
    p.m_tStart = CTimeValue::FromMs(start);
    p.m_tEnd = CTimeValue::FromMs(end);
    p.m_szTitle.Assign(title);
    return p;
}

// ---- the on-air queries ----

TEST(GuideQueries, TheScheduledTrackAtATime) {
    // A starts at 1000 and plays to 1999 (end 1999); B follows at 1999 (it
    // starts on A's last millisecond); a gap of 1000 ms before C.
    const std::vector<SScheduledTrack> queue = {Track(1000, 1000, "A"), Track(1999, 1000, "B"),
                                                Track(4000, 1000, "C")};
    struct SCase {
        i64 t;
        u32 result;
        const char* title;
        i64 start, length, end;
    };
    // With result 0 the record describes the gap itself. At 3500 it starts at B's start plus
    // length, 1999 + 1000 = 2999, ends at C's start, 4000, and so lasts 1001. At 500 there is no
    // earlier track to count from, so the gap runs from 500 to 1000 and lasts 500.
    const SCase cases[] = {
        {500, 0, "<Missing Play Item>", 500, 500, 1000},    // before the first track: starts at t
        {1000, 1, "A", 1000, 1000, 1999},                   // a track's start is inside it
        {1999, 1, "B", 1999, 1000, 2998},                   // A's end and B's start: the next track
        {3500, 0, "<Missing Play Item>", 2999, 1001, 4000},  // the gap after B: from B's start + length
        {4999, 1, "C", 4000, 1000, 4999},                   // the last track's end still yields it
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.t);
        SScheduledTrack out;
        // A leftover artist shows that filling in a gap also clears the fields it has no value
        // for, so a reused record can't show the previous track's artist.
        out.m_szArtist.Assign("old");
        EXPECT_EQ(QBTVGuide::GetScheduledTrackAt(queue, out, c.t), c.result);
        EXPECT_STREQ(out.m_szTitle.c_str(), c.title);
        EXPECT_EQ(out.m_tStart.GetMs(), c.start);
        EXPECT_EQ(out.m_tPlayLength.GetMs(), c.length);
        EXPECT_EQ(out.m_tEnd.GetMs(), c.end);
        if (c.result == 0) {
            EXPECT_STREQ(out.m_szArtist.c_str(), "");
            EXPECT_EQ(out.m_ePlayable, u32(SScheduledTrack::PLAYABLE_UNSET));
        }
    }
    // Past every track (and on an empty queue) the record is left as it was.
    for (const auto& q : {queue, std::vector<SScheduledTrack>{}}) {
        SScheduledTrack out;
        out.m_szTitle.Assign("kept");
        EXPECT_EQ(QBTVGuide::GetScheduledTrackAt(q, out, 5000), 0u);
        EXPECT_STREQ(out.m_szTitle.c_str(), "kept");
    }
}

// The span is half open: 99 still belongs to the first programme and 100 already to the second.
// 250 falls in the hole between the second and third, and 400 is the third one's end, so both
// yield null.
TEST(GuideQueries, TheProgrammeOnAirIsNoLongerCurrentAtItsEnd) {
    const std::vector<SChannelProgramme> list = {Programme(0, 100, "first"), Programme(100, 200, "second"),
                                                 Programme(300, 400, "third")};
    struct SCase {
        i64 now;
        const char* title;  // null: none
    };
    const SCase cases[] = {{0, "first"}, {99, "first"}, {100, "second"}, {250, nullptr}, {400, nullptr}, {-1, nullptr}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.now);
        const SChannelProgramme* p = QBTVGuide::FindCurrentProgramme(list, c.now);
        if (!c.title) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->m_szTitle.c_str(), c.title);
        }
    }
}

// With the first argument false the number picks the folder: 1 the tablet's, 0 the phone's, and 3
// the plain UI folder. With it true, 1 gives the console's folder instead of the tablet's.
TEST(GuideQueries, TheMenuFileOfEachDisplay) {
    EXPECT_STREQ(QBTVGuide::MenuFilePath(true, 1).c_str(), "UI_Console/QBTV/Guide/Guide.xml");
    EXPECT_STREQ(QBTVGuide::MenuFilePath(false, 1).c_str(), "UI_Tablet/QBTV/Guide/Guide.xml");
    EXPECT_STREQ(QBTVGuide::MenuFilePath(false, 0).c_str(), "UI_Phone/QBTV/Guide/Guide.xml");
    EXPECT_STREQ(QBTVGuide::MenuFilePath(false, 3).c_str(), "UI/QBTV/Guide/Guide.xml");
}

// ---- the controller ----

class CHost final : public IGuideHost {
public:
    // Indexed by mask number. The tests read masks 0 and 1 to see what the guide blocks, and write
    // mask 3 to block the guide's own toggle.
    u32 masks[4] = {};
    SFrontEndTarget target;
    std::vector<std::string> log;
    bool archiveLoaded = false;
    // Has no initialiser, so the constructor must fill it; a test then switches off single
    // services by their number.
    bool services[32];
    i64 now = 0;
    // Each control reads as pressed in every frame until the test clears it. A test that wants one
    // press sets the flag, runs one frame and resets it.
    bool openControl = false, closeControl = false, doubleTap = false, doubleTapConfig = false;
    bool dialogShown = false;

    // The target 3 and its argument value 7 are marks to look for later: closing the guide must
    // put both back, not just the target number.
    CHost() {
        for (bool& s : services) s = true;
        target.target = 3;
        target.args = {CGame::SFrontEndArg{3, 7}};
    }
    bool HasGame() override { return true; }
    u32 GetBlockMask(u32 m) override { return masks[m]; }
    // Touches only the given bits, so bits set by others in the same mask survive. A mask of 1
    // becomes 5 when 4 is switched on and 1 again when it is switched off.
    void SetBlockBits(u32 m, u32 bits, bool on) override { masks[m] = on ? masks[m] | bits : masks[m] & ~bits; }
    void ClearGuideRequest() override {}
    void OpenGuide(u32 withFade) override { log.push_back("OpenGuide " + std::to_string(withFade)); }
    SFrontEndTarget GetFrontEndTarget() override { return target; }
    void SetFrontEndTarget(const SFrontEndTarget& t) override { target = t; }
    // Just the double-tap key can be true; a query for another key gets false whatever
    // doubleTapConfig holds.
    bool GetConfigBool(const char* key) override { return std::string(key) == "QBTVDoubleTapForGuide" && doubleTapConfig; }
    u32 GetRoleZeroCount() override { return 1; }
    i32 GetRoleZeroPlayerIndex(u32 i) override { return i == 0 ? 0 : -1; }
    // Port 2 differs from player index 0 on purpose of the checks: a guide that handed the player
    // index to its menu stack instead of the port would fail the port comparison.
    i32 GetPlayerPort(i32 p) override { return p == 0 ? 2 : -1; }
    void WakeActivatedPlayers() override { log.push_back("Wake"); }
    void ShowChannelPrompt(bool on) override { log.push_back(on ? "fadeOnPrompt" : "fadeOffPrompt"); }
    bool HasControlMap(i32) override { return true; }
    bool IsOpenGuideControl(i32) override { return openControl; }
    bool IsCloseGuideControl(i32) override { return closeControl; }
    bool IsDoubleTapControl(i32) override { return doubleTap; }
    bool IsArchiveLoaded(u32 role, u32 position) override { return archiveLoaded && role == 0 && position == 0; }
    bool IsDialogShown(i32) override { return dialogShown; }
    // The range test comes first, so a service number of 32 or more reads as unavailable and never
    // indexes past the array.
    bool IsServiceAvailable(u32 s) override { return s < 32 && services[s]; }
    // Time stands still unless a test moves it, which lets a test land on an exact millisecond.
    i64 GetRemoteTimeMs() override { return now; }
    void CommitPendingPremiumRequest() override { log.push_back("CommitPremium"); }
};

// Keeps the names of the events it was subscribed to, in the order they are delivered. A posted
// event shows up in seen once the event manager has dispatched it, so a test dispatches before it
// looks.
class CPosts {
public:
    explicit CPosts(std::vector<std::string> names) : m_names(std::move(names)) {
        // The name's index travels as the subscription's context, which lets one handler serve
        // several events and still tell them apart.
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CPosts::Record), i);
    }
    // The event manager outlives this object and its delegates hold this object's address, so each
    // subscription must go before the object does. The delegate is rebuilt from the same object
    // and method to match the one subscribed.
    ~CPosts() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPosts::Record));
    }
    std::vector<std::string> seen;

private:
    // The context is an index into m_names, valid because the list doesn't change after
    // construction.
    void Record(u32 context, u32, u32, uptr) { seen.push_back(m_names[context]); }
    std::vector<std::string> m_names;
};

// A file that can't be opened gives an empty string rather than an error, so callers assert that
// the text isn't empty.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cast to u8 keeps the argument of tolower non-negative; passing a negative char would be
// undefined behaviour.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

// A song session whose machine holds the real pause controller.
class CSession final : public PauseSession {
public:
    // The empty body makes the fixture a concrete class, so a test can hold one as a local object.
    // The test framework doesn't run SetUp or TearDown for such an object; the using lines below
    // let the test call them itself.
    void TestBody() override {}
    using PauseSession::SetUp;
    using PauseSession::TearDown;
};

// Holds one host, one game UI and at most one guide controller. The controller isn't created in
// SetUp: a test calls Load when its own preparations are done, and the test of the session's guide
// never calls it.
class GuideStateTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is shared by the whole process, so an earlier test may already have
        // initialised it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The guide's channel list is the players unit's row.
        CEPGDisplay::Install();
        IGuideHost::Install(&host);
        // The phone's system file and every menu file it names, as shipped.
        const std::string system = "UI_Phone/QBTV/Guide/Guide.xml";
        // The bundle is read by lower-case path, and WriteText lowers the path it writes too,
        // while the menu files name each other in mixed case.
        const std::string shipped = ReadSource("data/bundle/" + Lower(system));
        ASSERT_FALSE(shipped.empty());
        WriteText(system, shipped);
        // Every Value element in the system file is taken as the path of a menu file. The 7 skips
        // the opening tag's length: with the tag at 100 and the closing tag at 130, the path is
        // the 23 characters from 107. A path with no file behind it stops the setup and is named
        // in the message.
        for (size_t at = shipped.find("<Value>"); at != std::string::npos; at = shipped.find("<Value>", at + 1)) {
            const size_t end = shipped.find("</Value>", at);
            const std::string path = shipped.substr(at + 7, end - at - 7);
            const std::string text = ReadSource("data/bundle/" + Lower(path));
            ASSERT_FALSE(text.empty()) << path;
            WriteText(path, text);
        }
    }
    // The controller was given the UI's raw pointer, so it is destroyed first, and both go while
    // the host is still installed. The final dispatch delivers what is still queued, so that it
    // isn't left for the next test.
    void TearDown() override {
        guide.reset();
        ui.reset();
        IGuideHost::Install(nullptr);
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void WriteText(const std::string& rel, const std::string& text) {
        WriteFile(Lower(rel), std::vector<u8>(text.begin(), text.end()));
    }
    // Assigning builds the new controller before the old one is destroyed, so a test that loads
    // twice resets guide in between. A failed assertion here leaves Load alone; the calling test
    // carries on.
    void Load() {
        guide = std::make_unique<CQBTVGuideState>();
        guide->Load(ui.get());
        ASSERT_NE(guide->GetMenuSystem(), nullptr);
        guide->GetMenuSystem()->EnableAllCodes();
    }
    // The first dispatch delivers what the test has just posted, so the controller can react
    // within the same frame. The last one delivers what the updates posted, so recorders are up to
    // date when the test looks. The menu system moves before the controller, which then sees this
    // frame's menu.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            guide->GetMenuSystem()->Update(kStep);
            guide->Update(kStep);
            EventManager::Instance().Dispatch();
        }
    }
    // An empty string means that stack 0 has no current menu, so comparing the result with a
    // menu's name needs no null check.
    std::string Current() const {
        const CMenu* m = guide->GetMenuSystem()->GetStack(0).current;
        return m ? m->id.c_str() : "";
    }
    // Being registered with the UI by name and being in its active list are separate things; this
    // looks at the list alone.
    bool Active() const {
        for (u32 i = 0; i < ui->GetActiveCount(); ++i)
            if (ui->GetActive(i) == guide->GetMenuSystem()) return true;
        return false;
    }
    // The path is an array of menu names closed by a null pointer; null itself means no path. On
    // return the guide has settled into the open state, otherwise the test is already marked as
    // failed.
    void Open(const char* const* path = nullptr) {
        guide->SetGuideVisible(true, 0, false, path);
        Frames(kSettle);
        ASSERT_EQ(guide->GetState(), CQBTVGuideState::kOpen);
    }

    // Declared before ui and guide, so it is destroyed after them and its installed address stays
    // valid for as long as they live.
    CHost host;
    std::unique_ptr<CGameUI> ui = std::make_unique<CGameUI>();
    std::unique_ptr<CQBTVGuideState> guide;
};

TEST_F(GuideStateTest, LoadRegistersTheGuideMenuSystemOffTheActiveList) {
    Load();
    EXPECT_EQ(ui->GetMenuSystem("Guide"), guide->GetMenuSystem());
    EXPECT_FALSE(Active());
    EXPECT_TRUE(guide->IsIdle(true));
    EXPECT_TRUE(guide->IsIdle(false));
    // The casts show that the menu files produce the guide's own menu classes; a plain menu under
    // the same name would be found but fail here.
    EXPECT_NE(dynamic_cast<CGuideMenu*>(guide->GetMenuSystem()->FindMenu(HashName("QBTVMainMenu"))), nullptr);
    EXPECT_NE(dynamic_cast<CQBTVPremiumShowOverviewMenu*>(
                  guide->GetMenuSystem()->FindMenu(HashName("PremiumShowsOverview"))),
              nullptr);
    // Unloading must undo the registration as well as drop the menu system, or the UI would keep
    // handing out a pointer to it under the guide's name.
    guide->Unload();
    EXPECT_EQ(ui->GetMenuSystem("Guide"), nullptr);
    EXPECT_EQ(guide->GetMenuSystem(), nullptr);
}

// The engine's pause host keeps play paused while the session's guide shows
// its menus or is about to enter one.
TEST_F(GuideStateTest, TheEnginesPauseHostSeesTheSessionsGuideMenus) {
    // A session record of this test's own: the process's may hold what an
    // earlier test left in its guide.
    ASSERT_EQ(CQBTVSessionState::Instance(), nullptr);
    ASSERT_EQ(IChannelModeHost::Installed(), nullptr);
    CQBTVSessionState* session = CQBTVSessionState::Create();
    AppGameSessionHooks::Install();
    // A guard object, so the clean-up also runs when an assertion leaves the test early. The guide
    // is unloaded while its session still exists, and the session is destroyed last; the UI
    // belongs to the fixture and outlives all three steps.
    struct SGone {
        ~SGone() {
            CQBTVSessionState::Get().GetGuide().Unload();
            AppGameSessionHooks::Uninstall();
            CQBTVSessionState::Destroy();
        }
    } gone;
    ASSERT_EQ(&CQBTVSessionState::Get(), session);
    IPauseHost& pause = IPauseHost::Current();
    CQBTVGuideState& g = session->GetGuide();
    EXPECT_FALSE(pause.IsGuideMenuBusy()) << "no guide menus";
    g.Load(ui.get());
    ASSERT_NE(g.GetMenuSystem(), nullptr);
    g.GetMenuSystem()->EnableAllCodes();
    EXPECT_FALSE(pause.IsGuideMenuBusy()) << "loaded, not shown";
    // The fixture's Frames steps its own guide, which is null in this test, so the same sequence
    // is repeated here for the session's guide.
    const auto frames = [&](u32 n) {
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            g.GetMenuSystem()->Update(kStep);
            g.Update(kStep);
            EventManager::Instance().Dispatch();
        }
    };
    g.SetGuideVisible(true, 0, false, nullptr);
    frames(kSettle);
    ASSERT_NE(g.GetMenuSystem()->GetStack(0).current, nullptr);
    EXPECT_TRUE(pause.IsGuideMenuBusy());
    g.SetGuideVisible(false, 0, false, nullptr);
    frames(kSettle);
    EXPECT_EQ(g.GetMenuSystem()->GetStack(0).current, nullptr);
    EXPECT_FALSE(pause.IsGuideMenuBusy());
}

TEST_F(GuideStateTest, OpeningAndClosingRunThroughTheStates) {
    Load();
    CPosts posts({"EVENT_QBTV_MENU_GUIDE_ENTERED", "EVENT_QBTV_MENU_GUIDE_EXITED"});
    guide->SetGuideVisible(true, 0, false, nullptr);
    // Dispatching without an update delivers the entered event but moves no menu, so the state is
    // still the opening one.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kOpening);
    EXPECT_TRUE(guide->IsInGuide());
    EXPECT_TRUE(Active());
    // Opening sets the bit of value 4 in masks 0 and 1. Both started at zero, so after closing the
    // two masks combined must be 0 again.
    EXPECT_EQ(host.masks[0] & 4u, 4u);
    EXPECT_EQ(host.masks[1] & 4u, 4u);
    EXPECT_EQ(host.target.target, QBTVGuide::kFrontEndTargetGuide);
    EXPECT_EQ(guide->GetMenuSystem()->GetStack(0).port, 2) << "the owner's port drives the guide";
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_QBTV_MENU_GUIDE_ENTERED"});
    // A second open changes nothing more.
    guide->SetGuideVisible(true, 0, false, nullptr);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen.size(), 1u);

    Frames(kSettle);
    EXPECT_EQ(Current(), "QBTVMainMenu");
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kOpen);
    // One refresh after forty frames: the menu refreshes when it is entered, not in each frame.
    EXPECT_EQ(dynamic_cast<CGuideMenu*>(guide->GetMenuSystem()->GetStack(0).current)->GetRefreshCount(), 1u);

    guide->SetGuideVisible(false, 0, false, nullptr);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosing);
    EXPECT_TRUE(guide->IsLeavingGuide());
    EXPECT_FALSE(Active());
    EXPECT_EQ(host.masks[0] | host.masks[1], 0u);
    EXPECT_EQ(host.target.target, 3u) << "the saved target comes back";
    ASSERT_EQ(host.target.args.size(), 1u);
    EXPECT_EQ(host.target.args[0].value, 7u);
    EXPECT_EQ(posts.seen.back(), "EVENT_QBTV_MENU_GUIDE_EXITED");
    // The whole log is compared, so an extra, missing or reordered host call fails, including one
    // caused by the repeated open above.
    EXPECT_EQ(host.log, (std::vector<std::string>{"fadeOffPrompt", "Wake", "fadeOnPrompt"}));
    Frames(kSettle);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
    EXPECT_TRUE(guide->IsIdle(true));
}

TEST_F(GuideStateTest, TheLeaveFlagClosesTowardsTheCallersFlowAndAReopenIsAskedOnce) {
    Load();
    Open();
    guide->SetReopenGuide(2);
    guide->SetGuideVisible(false, 0, true, nullptr);
    // Read before a frame runs: the third argument alone makes the close start as leaving instead
    // of closing. Both end in the closed state.
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kLeaving);
    Frames(kSettle);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
    // The host merely logs the request, so the guide stays closed here. A request that wasn't
    // dropped after being passed on would be logged again in the later frames.
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "OpenGuide 1"), 1);
}

TEST_F(GuideStateTest, AMenuPathLeadsThroughTheMainMenu) {
    Load();
    // The main menu is named in other letter case and still recognised. It isn't stored as a step:
    // of the two names, the path keeps one, with GuideMenu at index 0.
    const char* const path[] = {"qbtvmainmenu", "GuideMenu", nullptr};
    Open(path);
    EXPECT_EQ(Current(), "GuideMenu");
    EXPECT_EQ(guide->GetPathLength(), 1u);
    EXPECT_STREQ(guide->GetPath(0), "GuideMenu");
}

TEST_F(GuideStateTest, ALoadedHUDArchiveHoldsTheGuideOpen) {
    Load();
    Open();
    host.archiveLoaded = true;
    // The close is refused outright: the state doesn't change even for a moment. Once the archive
    // is gone the test asks again, this time through LeaveGuide.
    guide->SetGuideVisible(false, 0, false, nullptr);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kOpen);
    host.archiveLoaded = false;
    guide->LeaveGuide(false);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosing) << "the owner of the guide's port closes it";
}

TEST_F(GuideStateTest, AKillSwitchChangeClosesTheOpenGuide) {
    for (u32 service : {QBTVGuide::kServicePremiumShows, QBTVGuide::kServiceRivalsSeasons}) {
        SCOPED_TRACE(service);
        host.services[service] = true;
        Load();
        Open();
        // Twenty frames, 1.25 s, with the services untouched show that the guide closes on a
        // change, not merely on looking.
        Frames(20);
        EXPECT_EQ(guide->GetState(), CQBTVGuideState::kOpen) << "nothing changed: the guide stays";
        host.services[service] = false;
        // Seventeen frames are 17/16 s, just over one second, so the change must be noticed within
        // that time. The close may already have finished by then, hence the two accepted outcomes.
        Frames(17);
        EXPECT_TRUE(guide->IsLeavingGuide() || guide->GetState() == CQBTVGuideState::kClosed);
        Frames(kSettle);
        EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
        // The next round starts with each service available and no controller left over from this
        // one.
        host.services[service] = true;
        guide.reset();
    }
}

TEST_F(GuideStateTest, WithoutAPauseControllerTheControlsDoNothing) {
    Load();
    // Left set for both frames, so the guide stays shut because there is no pause controller and
    // not for want of input.
    host.openControl = true;
    Frames(2);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
}

TEST_F(GuideStateTest, TheControlsToggleTheGuide) {
    CSession session;
    session.SetUp();
    session.Guitarist(0);
    session.Make(SongSession::kChannel);
    session.Frames(2);
    ASSERT_NE(CGamePauseController::GetCurrent(), nullptr);
    Load();
    host.openControl = true;
    // Opening, closing and the double tap each get a single frame of input, followed by a settling
    // run before the next one where the guide has moved.
    Frames(1);
    host.openControl = false;
    EXPECT_TRUE(guide->IsInGuide());
    Frames(kSettle);
    host.closeControl = true;
    Frames(1);
    host.closeControl = false;
    EXPECT_TRUE(guide->IsLeavingGuide());
    Frames(kSettle);
    ASSERT_EQ(guide->GetState(), CQBTVGuideState::kClosed);

    // The double tap only with the configuration's consent; the guide button
    // always; neither while a dialog is up.
    host.doubleTap = true;
    Frames(1);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
    host.doubleTapConfig = true;
    host.dialogShown = true;
    Frames(1);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
    host.dialogShown = false;
    Frames(1);
    EXPECT_TRUE(guide->IsInGuide());
    host.doubleTap = false;
    Frames(kSettle);
    // The post waits in the queue until the dispatch at the start of the next frame, so one frame
    // is enough for the button to act.
    EventManager::Instance().Post(CEventName("EVENT_UI_QBTV_BUTTON_PRESSED"), EventArgNone);
    Frames(1);
    EXPECT_TRUE(guide->IsLeavingGuide());
    // Block mask 3 stops the toggle.
    Frames(kSettle);
    host.masks[3] = 1;
    host.openControl = true;
    Frames(1);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
    host.masks[3] = 0;
    // Player 0 paused by anything but the guide keeps the guide shut.
    ASSERT_TRUE(CGamePauseController::GetCurrent()->Pause(0, false, true, 0, 0, true));
    // The open control is still pressed and mask 3 is clear again, so the pause is all that keeps
    // the guide shut in this frame.
    Frames(1);
    EXPECT_EQ(guide->GetState(), CQBTVGuideState::kClosed);
    // The fixture's own TearDown runs after the session's, so the guide is destroyed here, before
    // the session that holds the pause controller it works with.
    guide.reset();
    session.TearDown();
}

TEST_F(GuideStateTest, DuringOnDemandPlayTheGuidePausesItsOwnerAndClosingHandsThePauseBack) {
    CSession session;
    session.SetUp();
    session.Guitarist(0);
    session.Make(SongSession::kChannel);
    session.Frames(2);
    CGamePauseController* pause = CGamePauseController::GetCurrent();
    ASSERT_NE(pause, nullptr);
    if (!pause->HasMenus()) pause->Load();
    ASSERT_TRUE(pause->HasMenus());
    Load();
    guide->SetOnDemandPause(1);
    guide->SetGuideVisible(true, 0, false, nullptr);
    // Checked without running a frame: the pause is made inside SetGuideVisible itself. It covers
    // player 0 alone, as the check for a global pause shows.
    EXPECT_EQ(pause->GetPlayerPauseState(0), CGamePauseController::kPaused);
    EXPECT_EQ(pause->GetPauseOrigin(), 1u) << "the guide's own pause";
    EXPECT_FALSE(pause->IsGlobalPause());
    // Paused by the guide, the toggles still work.
    Frames(kSettle);
    host.closeControl = true;
    Frames(1);
    host.closeControl = false;
    EXPECT_TRUE(guide->IsLeavingGuide());
    EXPECT_NE(pause->GetPlayerPauseState(0), CGamePauseController::kPaused) << "the pause menu closed";
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "Wake"), 0) << "on-demand play is not woken";
    guide.reset();
    session.TearDown();
}

TEST_F(GuideStateTest, TheBackgroundDarkensToHalfAndClearsAgain) {
    Load();
    Open();
    Frames(40);
    EXPECT_FLOAT_EQ(guide->GetFade(), 0.5f);
    // Half of 255 is 127.5, and the expected alpha is the whole number below it.
    EXPECT_EQ(guide->GetBackgroundAlpha(), 127) << "never darker than alpha 127";
    guide->SetGuideVisible(false, 0, false, nullptr);
    Frames(40);
    EXPECT_FLOAT_EQ(guide->GetFade(), 0.0f);
}

TEST_F(GuideStateTest, APremiumShowExpiresOneMinuteBeforeItsEnd) {
    Load();
    auto* overview = dynamic_cast<CQBTVPremiumShowOverviewMenu*>(
        guide->GetMenuSystem()->FindMenu(HashName("PremiumShowsOverview")));
    ASSERT_NE(overview, nullptr);
    const char* const path[] = {"PremiumShowsOverview", nullptr};
    CPosts posts({"EVENT_QBTV_PREMIUM_SHOW_EXPIRED"});
    // The show ends at 100000 + 600000 = 700000, and 60000 ms before that is 640000. At exactly
    // that time nothing is posted; at 640001 the expiry event arrives and the pending request is
    // committed.
    host.now = 640000;
    guide->GetMenuSystem()->GetStack(0);
    guide->SetGuideVisible(true, 0, false, path);
    Frames(kSettle);
    ASSERT_EQ(Current(), "PremiumShowsOverview");
    // Listed once the overview is up (entering it lists the shows afresh).
    SSelectedPremiumShow show;
    show.m_iStartMs = 100000;
    show.m_iDurationMs = 600000;  // ends at 700000
    overview->SetShows({show});
    Frames(2);
    EXPECT_TRUE(posts.seen.empty()) << "exactly one minute before the end is still on";
    host.now = 640001;
    Frames(2);
    ASSERT_FALSE(posts.seen.empty());
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "CommitPremium"), host.log.end());
}

}  // namespace
