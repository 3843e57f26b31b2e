// The channel guide's join-channel, local lobby and on-demand menus read from
// the shipped menu files into the real menu system, each drawn by a member
// of one real movie whose functions write down their arguments; real players
// on their input ports, real user ports whose controllers the test connects
// and disconnects, the real player set-up with its game control maps, the
// real channel session record and the real event manager.
#include "channel/channel_session.h"
#include "channel/epg_display.h"
#include "channel/session/guide_menu.h"
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "input/input_manager.h"
#include "input/type_ids.h"
#include "input/user_ports.h"
#include "tests/flash/kit_fixture.h"
#include "tests/input/input_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/session_hooks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/channel_menus.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/online_connection_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A sixteenth of a second is exact in binary, so summed frame times pick up no rounding; kSettle's
// 112 frames come to exactly 7 seconds of menu time.
constexpr f32 kFrame = 1.0f / 16.0f;
// Frames enough for an outro and an intro to run out their limits (the test
// movie reports neither).
constexpr u32 kSettle = 112;
// The same string goes to kit.Load in SetUp and to Bind in LoadGuide, so the two must stay equal
// for the menus' calls to land in this movie's log.
const char* const kMovieFile = "UI/QBTVGuide.swf";
const char* const kSystemFile = "UI/QBTV/Guide/Guide.xml";

// One member per menu; each function writes its name and its arguments,
// objects member by member.
const char* const kMovie = R"JS(
root.calls = [];
['tdg.qbtv.multiplayer.items.PlayerStatusItem', 'tdg.qbtv.multiplayer.items.MultiplayerItem',
 'tdg.qbtv.discover.items.ChannelInfo', 'tdg.qbtv.discover.items.ChannelItem',
 'tdg.qbtv.options.IconOption'].forEach(function (c) { defineClass(c, function () {}); });
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  if (Array.isArray(v)) return '[' + v.map(show).join(', ') + ']';
  if (typeof v === 'object') {
    var keys = Object.keys(v).sort();
    return '{' + keys.map(function (k) { return k + ':' + show(v[k]); }).join(' ') + '}';
  }
  return String(v);
}
function logger(f) {
  return function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
['join', 'lobby1', 'lobby2', 'lobby3', 'ondemand'].forEach(function (name) {
  var m = new Sprite();
  m.name = name;
  ['updatePlayerStatus', 'updateChannel', 'populateOptions', 'updateOptions', 'setPlayerJoined',
   'setIsControllerConnected', 'setPlayer', 'setIsMicConnected', 'setVolume', 'selectVolumeSlider',
   'changeVolumeBy'].forEach(function (f) { m[f] = logger(name + '.' + f); });
  root[name] = root.addChild(m);
});
)JS";

// A file that cannot be opened gives an empty string, not an error, so the callers assert that the
// text is not empty.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The u8 cast matters: std::tolower is undefined for negative values, which a plain char above 127
// can be. The menu files name paths in mixed case, and both the read from the source tree and the
// write to the test's store go through this.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

// Makes the kit fixture usable as a plain member object: TestBody gets an empty body so the class
// can be instantiated, and the using lines make the set-up calls public. ChannelMenusTest can then
// run them at its own point in its own order.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The answers behind the online check. Ban and platform sign-in are fixed, so the two public
// fields alone decide the outcome; as they start out, the network is there but the service is
// offline.
class CLink final : public IOnlineConnectionLink {
public:
    bool online = false;
    bool network = true;
    bool IsOnline() override { return online; }
    bool IsBanned() override { return false; }
    bool IsNetworkAvailable() override { return network; }
    bool IsPlatformSignedIn() override { return true; }
    void Connect() override {}
};

// The names posted, in order.
class CPosts {
public:
    // Each name is subscribed with its index as the context, and Record turns that context back
    // into the name. The delegates hold this object's address, so it must stay where it was built,
    // and m_names must keep its order.
    explicit CPosts(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CPosts::Record), i);
    }
    // The event manager outlives the test body, and TearDown dispatches once more after a local
    // CPosts is gone. Without unsubscribing, that dispatch could call into a dead object.
    ~CPosts() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPosts::Record));
    }
    std::vector<std::string> seen;

private:
    void Record(u32 context, u32, u32, uptr) { seen.push_back(m_names[context]); }
    std::vector<std::string> m_names;
};

// User ids for slots 0, 1 and 2. They share no value with the slot numbers, so passing a slot
// where a user is expected cannot match by accident.
constexpr u32 kUsers[3] = {5, 6, 7};
// User 5 is the one in slot 0, so the first player is the primary user. CPlayerSetupState takes a
// function pointer, which is why the value is a global read by a free function.
i32 g_primary = 5;
i32 Primary() { return g_primary; }

// Owns the services the guide menus reach through globals, and drives them frame by frame. SetUp
// builds everything except the menu system, which each test makes with LoadGuide, since some need
// something installed first or no movie bound. Until then system is null, so Frames, Press, Select
// and EnterLobby must come after LoadGuide.
class ChannelMenusTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // TearDown does not shut the event manager down, so one initialisation serves all tests in
        // the process and later ones skip it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        { CQBLiveSerialisableMenu linked; }
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        GameHost::SetSessionHooks(&hooks);
        config = GameConfig::Create();
        ports = std::make_unique<CUserPorts>();
        ports->Build();
        for (u32 u : kUsers) ASSERT_TRUE(ports->OnUserSignedIn(u));
        setup = std::make_unique<CPlayerSetupState>(ports.get(), &Primary);
        data = std::make_unique<CGameData>();
        players = CGamePlayers::Create();
        // Slots 0 and 1 are guitarists and slot 2 is the vocalist; the role goes in as a bit mask,
        // one bit shifted by the role number. Slot 2 becomes user 7 and still gets a guitar type
        // pad. Each pad is assigned to its user before it reports itself connected.
        for (i32 slot = 0; slot < 3; ++slot) {
            setup->SetPlayerUser(u32(slot), kUsers[slot]);
            ASSERT_NE(players->AddPlayer(slot, 1u << (slot == 2 ? kRoleVocals : kRoleGuitar), kUsers[slot]), nullptr);
            pads[slot] = std::make_unique<CTestPad>(InputType::kGuitar, u32(slot));
            ASSERT_TRUE(ports->AssignController(kUsers[slot], pads[slot].get()));
            pads[slot]->SetConnected();
        }
        // The lobby's joined, ready and started state is static and the session record is a
        // singleton, so what an earlier test left there has to be cleared before the menus exist.
        ChannelLobby::ResetSharedState();
        CQBTVSessionState::Get().Reset();
        IChannelModeHost::Install(&CQBTVSessionState::Get());
        OnlineConnection::InstallLink(&link);
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        // The id is kept because TearDown has to take the movie out of the manager before the kit
        // that loaded it is torn down.
        movieId = CScaleformManager::AddMovie(movie);
    }
    // Undoes SetUp, starting with the menu system, whose menus are bound to the movie and which
    // holds the address of the fixture's input source. The pointer is set to null because one test
    // runs TearDown and SetUp again by itself, and a second delete must then find nothing.
    void TearDown() override {
        delete system;
        system = nullptr;
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        OnlineConnection::InstallLink(nullptr);
        IChannelModeHost::Install(nullptr);
        CQBTVSessionState::Get().Reset();
        ChannelLobby::ResetSharedState();
        CGamePlayers::Destroy();
        data.reset();
        // The player set-up was given a raw pointer to the ports, so it goes before them.
        setup.reset();
        for (auto& pad : pads) pad.reset();
        ports->Shutdown();
        ports.reset();
        GameConfig::Destroy();
        GameHost::SetSessionHooks(nullptr);
        // Delivers what the steps above posted now, so that it does not turn up in the first frame
        // of the next test, which shares this event manager.
        EventManager::Instance().Dispatch();
        InputManager::Destroy();
        AssetTest::TearDown();
    }

    // The shipped guide system and its menus, read by the real menu system;
    // each menu drawn by its member of the movie.
    void LoadGuide(bool bind = true) {
        // The system file and the menu files it names are copied from the source tree into the
        // test's asset store first, because LoadFromFile is given the path in that store and not
        // the one in the tree.
        const std::string shipped = ReadSource("data/bundle/" + Lower(kSystemFile));
        ASSERT_FALSE(shipped.empty());
        WriteText(kSystemFile, shipped);
        // Each Value element holds the path of a menu file. The opening tag is 7 characters long,
        // so for <Value>UI/x.xml</Value> at position 0 the closing tag is found at 15 and
        // substr(7, 8) gives UI/x.xml.
        for (size_t at = shipped.find("<Value>"); at != std::string::npos; at = shipped.find("<Value>", at + 1)) {
            const size_t end = shipped.find("</Value>", at);
            const std::string path = shipped.substr(at + 7, end - at - 7);
            const std::string text = ReadSource("data/bundle/" + Lower(path));
            ASSERT_FALSE(text.empty()) << path;
            WriteText(path, text);
        }
        system = CMenuSystem::LoadFromFile(kSystemFile);
        ASSERT_NE(system, nullptr);
        system->AddInputSource(&source);
        system->EnableAllCodes();
        // The guide's owner puts the vocalist's stack on the vocalist's port.
        system->GetStack(2).port = 2;
        if (!bind) return;
        // The second name of each pair must be one of the members kMovie creates; lobby1, lobby2
        // and lobby3 stand for stacks 0, 1 and 2. The system's other menus get no render data
        // here, so nothing they do shows up in the call log.
        const std::pair<const char*, const char*> members[] = {{"QBTVJoinChannel", "join"},
                                                               {"QBTVMultiplayerLocalPlayMenu", "lobby1"},
                                                               {"QBTVMultiplayerLocalPlayP2", "lobby2"},
                                                               {"QBTVMultiplayerLocalPlayVocals", "lobby3"},
                                                               {"OnDemandMenu", "ondemand"}};
        for (const auto& [id, member] : members) {
            CMenu* menu = system->FindMenu(HashName(id));
            ASSERT_NE(menu, nullptr) << id;
            auto* render = new CMenuScaleformData();
            menu->SetRenderData(render);
            render->owner = menu;
            render->Bind(kMovieFile, member);
        }
    }
    void WriteText(const std::string& rel, const std::string& text) {
        WriteFile(Lower(rel), std::vector<u8>(text.begin(), text.end()));
    }
    // The first dispatch lets the menus see events posted since the last frame; the second
    // delivers what the update itself posted, so a test can check the results straight after this
    // returns.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            system->Update(kFrame);
            EventManager::Instance().Dispatch();
        }
    }
    // Stack 0 into the lobby, which opens the other two stacks' menus.
    void EnterLobby() {
        system->GoToMenu("QBTVMultiplayerLocalPlayMenu", 0);
        Frames(kSettle);
        ASSERT_EQ(Current(0), "QBTVMultiplayerLocalPlayMenu");
    }
    // A stack with no menu gives an empty string, which is how the tests check that a stack has
    // closed.
    std::string Current(i32 stack) const {
        const CMenu* m = system->GetStack(stack).current;
        return m ? m->id.c_str() : "";
    }
    CQBTVMultiplayerLocalPlayMenu* Lobby(i32 stack) const {
        return dynamic_cast<CQBTVMultiplayerLocalPlayMenu*>(system->GetStack(stack).current);
    }
    // The stack's menu takes its option as a selection does.
    void Select(i32 stack, const char* option) {
        CMenu* m = system->GetStack(stack).current;
        ASSERT_NE(m, nullptr);
        const CMenuOption* o = m->FindOption(option);
        ASSERT_NE(o, nullptr) << option;
        // OnOptionSelected wants an index, so the option found by name is looked up again by its
        // address. The highlight plays no part here, so a test can select an option without moving
        // to it first. The two frames let the lobby act on the choice.
        for (u32 i = 0; i < m->GetOptionCount(); ++i)
            if (m->GetOption(i) == o) m->OnOptionSelected(i32(i), stack);
        Frames(2);
    }
    void Press(u32 code, i32 stack) {
        // The code is sent to the stack's port, not to its number. LoadGuide gives stack 2 port 2,
        // while stack 1 gets port 1 when the lobby opens, so presses for stack 1 belong after
        // EnterLobby. A press can change the menu, hence the full settling time.
        source.Give(code, system->GetStack(stack).port);
        Frames(kSettle);
    }
    // Posts the connected flag first and the input level second. Both payloads are built from the
    // addresses of locals, so the events have to be dispatched before this returns, which Frames
    // does. The level is in decibels and only singer 0 gets one.
    void PublishMicrophone(bool connected, f32 level) {
        CGameponentMicMicrophoneData info;
        info.m_auBytes[CGameponentMicMicrophoneData::kConnected] = connected ? 1 : 0;
        EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO"),
                                      SEventArg::Payload(&info));
        CGameponentSingingAnalysisData analysis;
        analysis.m_aSingers[0].m_fInputLevel = level;
        EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_MIC"), SEventArg::Payload(&analysis));
        Frames(2);
    }
    // The calls of the named functions ("member.function"), in order.
    // The join control pressed on the player's game control map for a frame.
    void PressJoin(u32 player) {
        // The button is held for one frame and then cleared by hand, value and flags both, because
        // nothing else here releases it. The second frame lets the lobby see it up again, so the
        // press does not carry on into later frames.
        setup->PressGameControl(player, ChannelLobby::kJoinControl);
        Frames(1);
        SButton* b = setup->GetGameControlMap(player)->m_aButtons.Get(ChannelLobby::kJoinControl);
        b->m_fValue = 0.0f;
        b->m_uFlags = 0;
        Frames(1);
    }
    // The bracket is part of the match, so asking for lobby1.setPlayer does not also return
    // lobby1.setPlayerJoined(true). The log is the outer loop, which keeps calls of different
    // functions in the order the movie received them.
    std::vector<std::string> Calls(const std::vector<std::string>& functions) const {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            for (const std::string& f : functions)
                if (c.compare(0, f.size() + 1, f + "(") == 0) out.push_back(c);
        return out;
    }
    // Empty when the function has not been called since the last ClearCalls.
    std::string LastCall(const std::string& function) const {
        const auto all = Calls({function});
        return all.empty() ? "" : all.back();
    }
    void ClearCalls() { MovieCallLog::Clear(movie); }
    CPlayer* Player(i32 slot) const { return players->GetPlayerChecked(slot); }

    CTestSessionHooks hooks;
    // This and players point at objects made by a static Create and released by the matching
    // static Destroy, so they are not held in a unique_ptr.
    CGameConfig* config = nullptr;
    std::unique_ptr<CUserPorts> ports;
    std::unique_ptr<CPlayerSetupState> setup;
    std::unique_ptr<CGameData> data;
    CGamePlayers* players = nullptr;
    std::unique_ptr<CTestPad> pads[3];
    CLink link;
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CMenuSystem* system = nullptr;
    menutest::TestSource source;
};

// ---- the shipped files ----

TEST_F(ChannelMenusTest, TheShippedGuideFilesMakeTheChannelMenuClasses) {
    // The GuideMenu case below expects a CEPGDisplay, so Install has to run before the load that
    // makes the menus.
    CEPGDisplay::Install();
    LoadGuide();
    // Each case carries a lambda without captures that does the cast to its own class; a menu made
    // as the wrong class casts to null and fails by name.
    struct SCase {
        const char* id;
        bool (*isClass)(CMenu*);
    };
    const SCase cases[] = {
        {"QBTVJoinChannel", [](CMenu* m) { return dynamic_cast<CQBTVJoinChannelMenu*>(m) != nullptr; }},
        {"QBTVMultiplayerLocalPlayMenu",
         [](CMenu* m) { return dynamic_cast<CQBTVMultiplayerLocalPlayMenu*>(m) != nullptr; }},
        {"QBTVMultiplayerLocalPlayP2",
         [](CMenu* m) { return dynamic_cast<CQBTVMultiplayerLocalPlayMenu*>(m) != nullptr; }},
        {"QBTVMultiplayerLocalPlayVocals",
         [](CMenu* m) { return dynamic_cast<CQBTVMultiplayerLocalPlayMenu*>(m) != nullptr; }},
        {"OnDemandMenu", [](CMenu* m) { return dynamic_cast<CQBTVOnDemandMenu*>(m) != nullptr; }},
        {"SongLeaderboardMenu", [](CMenu* m) { return dynamic_cast<CSongLeaderboardMenu*>(m) != nullptr; }},
        {"QBTVMainMenu", [](CMenu* m) { return dynamic_cast<CGuideMenu*>(m) != nullptr; }},
        {"GuideMenu", [](CMenu* m) { return dynamic_cast<CEPGDisplay*>(m) != nullptr; }},
        {"PremiumShowsOverview",
         [](CMenu* m) { return dynamic_cast<CQBTVPremiumShowOverviewMenu*>(m) != nullptr; }},
    };
    // The count catches a menu added to the shipped files without a case in the table.
    EXPECT_EQ(system->GetMenuCount(), std::size(cases));
    for (const SCase& c : cases) {
        CMenu* m = system->FindMenu(HashName(c.id));
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_TRUE(c.isClass(m)) << c.id;
    }
    auto* first = dynamic_cast<CQBTVMultiplayerLocalPlayMenu*>(system->FindMenu(HashName("QBTVMultiplayerLocalPlayMenu")));
    for (const char* o : {"Ready", "Difficulty", "LeftyFlip", "Microphone"}) EXPECT_NE(first->FindOption(o), nullptr) << o;
    CMenu* second = system->FindMenu(HashName("QBTVMultiplayerLocalPlayP2"));
    EXPECT_NE(second->FindOption("Leave"), nullptr);
    CMenu* vocals = system->FindMenu(HashName("QBTVMultiplayerLocalPlayVocals"));
    EXPECT_NE(vocals->FindOption("Vocals"), nullptr);
}

// ---- the join-channel screen ----

TEST_F(ChannelMenusTest, TheJoinChannelScreenShowsTheSameSampleOnEveryEntry) {
    LoadGuide();
    // The movie's show function sorts member names before it prints them, so the expected strings
    // list members alphabetically whatever order the menu sets them in.
    const std::string row = "{m_sPlayerName:PLAYER NAME m_sPlayerStatus:notReady m_sVolumeStatus:active}";
    std::string rows;
    for (int i = 0; i < 10; ++i) rows += (i ? ", " : "") + row;
    const std::string channel =
        "join.updateChannel({m_aItems:[{m_fProgress:50 m_sDescription:This is some description text for the current "
        "programme in the schedule. m_sImage: m_sTimes:18:00 - 19:00 m_sTitle:METAL FOREVER m_uFriends:5}, "
        "{m_fProgress:0 m_sDescription:This is some description text for the next programme in the schedule. "
        "m_sImage: m_sTimes:19:00 - 20:00 m_sTitle:GRUNGE O'CLOCK m_uFriends:2}] m_sTitle:QB1})";
    const std::string icons =
        "[{m_bAvailable:true m_bLocked:false m_bVisible:true m_sIcon:JoinChannel/vantapowers m_szText:ADD VANTA POWERS}, "
        "{m_bAvailable:true m_bLocked:false m_bVisible:true m_sIcon:JoinChannel/highway m_szText:CHANGE HIGHWAY}, "
        "{m_bAvailable:true m_bLocked:false m_bVisible:true m_sIcon:JoinChannel/playercard m_szText:CHANGE PLAYER "
        "CARD}, {m_bAvailable:true m_bLocked:false m_bVisible:true m_sIcon:JoinChannel/notReady m_szText:READY}]";
    // The second pass proves the sample is rebuilt, not added to: the comparison covers the full
    // list of calls, so twenty rows, or a second updateChannel, would fail.
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        ClearCalls();
        system->GoToMenu("QBTVJoinChannel", 0);
        Frames(kSettle);
        ASSERT_EQ(Current(0), "QBTVJoinChannel");
        EXPECT_EQ(Calls({"join.updatePlayerStatus", "join.updateChannel"}),
                  (std::vector<std::string>{"join.updatePlayerStatus([" + rows + "])", channel}));
        EXPECT_EQ(LastCall("join.populateOptions"), "join.populateOptions(" + icons + ")");
        EXPECT_EQ(LastCall("join.updateOptions"), "join.updateOptions(" + icons + ")");
        // The base navigation moves over the four entries.
        CMenu* join = system->GetStack(0).current;
        ASSERT_EQ(join->GetOptionCount(), 4u);
        // Starting from the last entry, one step back has to land on 2, a result that needs no
        // wrapping round.
        join->SetHighlightedOption(0, 3, false);
        Press(SMenuInput::kPrevious, 0);
        EXPECT_EQ(join->GetHighlight(0), 2u);
        // Leaves the screen so that the next pass is a true entry. The leaderboard is bound to no
        // member of the movie and adds nothing to the log.
        system->GoToMenu("SongLeaderboardMenu", 0);
        Frames(kSettle);
        ASSERT_EQ(Current(0), "SongLeaderboardMenu");
    }
}

// ---- the local lobby ----

TEST_F(ChannelMenusTest, EnteringTheFirstStackJoinsTheFirstPlayerAndOpensTheOtherTwo) {
    LoadGuide();
    // Clears the port first, so the value 1 checked below can only have been set by entering the
    // lobby.
    system->GetStack(1).port = CMenuStack::kPortNone;
    // Set before entry because the option's text is checked straight after it: difficulty 2 has to
    // read as STR_REGULAR without the option being touched.
    Player(0)->SetMenuDifficulty(2);
    EnterLobby();
    EXPECT_EQ(Current(1), "QBTVMultiplayerLocalPlayP2");
    EXPECT_EQ(Current(2), "QBTVMultiplayerLocalPlayVocals");
    EXPECT_EQ(system->GetStack(1).port, 1) << "the second guitarist's port";
    EXPECT_TRUE(ChannelLobby::IsJoined(0));
    EXPECT_FALSE(ChannelLobby::IsJoined(1));
    EXPECT_FALSE(ChannelLobby::IsJoined(2));
    EXPECT_FALSE(ChannelLobby::IsReady(0));
    // Only the first call is compared, so later repeats are allowed as long as the movie hears of
    // the join first.
    const auto joined = Calls({"lobby1.setPlayerJoined"});
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(joined.front(), "lobby1.setPlayerJoined(true)");
    EXPECT_EQ(LastCall("lobby1.setPlayer"),
              "lobby1.setPlayer({m_sPlayerCard: m_sPlayerName:Player Name m_uIndex:0 m_uLevel:0 m_uStatus:0})");
    EXPECT_EQ(Calls({"lobby3.setIsMicConnected"}).front(), "lobby3.setIsMicConnected(false)");
    // The controllers were each sent once, then nothing is pending.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_FALSE(ChannelLobby::IsControllerStatusPending(i)) << i;
        EXPECT_TRUE(ChannelLobby::IsControllerConnected(i)) << i;
    }
    CMenu* first = system->GetStack(0).current;
    EXPECT_STREQ(first->FindOption("Ready")->text.c_str(), "STR_NOTREADY");
    EXPECT_STREQ(first->FindOption("Difficulty")->text.c_str(), "STR_DIFFICULTY: STR_REGULAR");
}

// The rule has two parts, each failed by some case: at least two players joined, and every joined
// player ready. Slot 0 joined and ready alone fails the first; three joined with slot 2 not ready
// fails the second, although two ready players were enough one case earlier.
TEST_F(ChannelMenusTest, TheLobbyStartsOnlyWithTwoJoinedPlayersAllReady) {
    struct SCase {
        const char* name;
        bool joined[3];
        bool ready[3];
        bool starts;
    };
    const SCase cases[] = {
        {"one player alone, ready", {true, false, false}, {true, false, false}, false},
        {"two joined, one ready", {true, true, false}, {true, false, false}, false},
        {"two joined, both ready", {true, true, false}, {true, true, false}, true},
        {"a third joined but not ready", {true, true, true}, {true, true, false}, false},
        {"three joined, all ready", {true, true, true}, {true, true, true}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a lobby that has not started and players that have not been put to
        // sleep, so the fixture is rebuilt. The first pass undoes the SetUp the framework ran, and
        // the framework's own TearDown undoes the last one made here.
        TearDown();
        SetUp();
        LoadGuide();
        for (i32 slot = 0; slot < 3; ++slot) Player(slot)->Activate();
        // The guide has to be showing beforehand, or the check that a start hides it would pass
        // without the start doing anything.
        CQBTVSessionState::Get().OpenGuide(0, nullptr);
        CPosts posts({"EVENT_QBTV_MENU_GUIDE_EXITED", "EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT"});
        EnterLobby();
        // Joining: the join control for the second guitarist, select for the vocalist.
        if (c.joined[1]) {
            PressJoin(1);
            ASSERT_TRUE(ChannelLobby::IsJoined(1));
        }
        if (c.joined[2]) {
            Press(SMenuInput::kSelect, 2);
            ASSERT_TRUE(ChannelLobby::IsJoined(2));
        }
        // Stack 0 is readied last. In the cases that start, the rule is met only by that final
        // selection, so the lobby is still open for each Select.
        for (i32 stack = 2; stack >= 0; --stack)
            if (c.ready[stack]) Select(stack, "Ready");
        Frames(4);
        EXPECT_EQ(ChannelLobby::HasStarted(), c.starts);
        EXPECT_EQ(CQBTVSessionState::Get().IsGuideShowing(), !c.starts);
        if (!c.starts) {
            EXPECT_TRUE(posts.seen.empty());
            for (i32 slot = 0; slot < 3; ++slot) EXPECT_FALSE(Player(slot)->IsLocalMultiplayer()) << slot;
            continue;
        }
        // A start touches all three slots: those who joined become local multiplayer players and
        // stay awake and activated, those who stayed out are put to sleep.
        for (i32 slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(Player(slot)->IsLocalMultiplayer(), c.joined[slot]) << slot;
            EXPECT_EQ(Player(slot)->IsAsleep(), !c.joined[slot]) << slot;
            EXPECT_TRUE(Player(slot)->IsActivated() || !c.joined[slot]) << slot;
        }
        std::vector<std::string> expected;
        // The vocalist who stayed out goes to sleep.
        if (!c.joined[2]) expected.push_back("EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT");
        // The whole list is compared, so the exit is posted exactly once and comes after the vocal
        // window's event when the vocalist stayed out.
        expected.push_back("EVENT_QBTV_MENU_GUIDE_EXITED");
        EXPECT_EQ(posts.seen, expected);
    }
}

TEST_F(ChannelMenusTest, ALostControllerUnjoinsItsPlayerWhoStaysOutWhenItComesBack) {
    LoadGuide();
    EnterLobby();
    PressJoin(1);
    ASSERT_TRUE(ChannelLobby::IsJoined(1));
    // The first player is joined but not ready, so this does not start the lobby and the player
    // can still be un-joined below.
    Select(1, "Ready");
    ASSERT_TRUE(ChannelLobby::IsReady(1));
    ClearCalls();

    // Losing the controller has to clear the joined and ready marks together; a ready mark left
    // behind would make the player count as ready on joining again. The movie hears of the un-join
    // before the lost controller.
    pads[1]->Disconnect();
    Frames(2);
    EXPECT_FALSE(ChannelLobby::IsJoined(1));
    EXPECT_FALSE(ChannelLobby::IsReady(1));
    EXPECT_FALSE(ChannelLobby::IsControllerConnected(1));
    EXPECT_EQ(Calls({"lobby2.setPlayerJoined", "lobby2.setIsControllerConnected"}),
              (std::vector<std::string>{"lobby2.setPlayerJoined(false)", "lobby2.setIsControllerConnected(false)"}));
    EXPECT_TRUE(ChannelLobby::IsJoined(0)) << "the other players stay";

    ClearCalls();
    pads[1]->SetConnected();
    Frames(2);
    EXPECT_FALSE(ChannelLobby::IsJoined(1)) << "joining again is the player's own move";
    EXPECT_TRUE(ChannelLobby::IsControllerConnected(1));
    EXPECT_EQ(Calls({"lobby2.setPlayerJoined", "lobby2.setIsControllerConnected"}),
              (std::vector<std::string>{"lobby2.setIsControllerConnected(true)"}));

    // The vocalist's stack is told nothing of its controller.
    ClearCalls();
    pads[2]->Disconnect();
    Frames(2);
    EXPECT_TRUE(Calls({"lobby3.setIsControllerConnected"}).empty());
}

TEST_F(ChannelMenusTest, TheDifficultyOptionStepsRoundFromVeteranToBeginner) {
    LoadGuide();
    EnterLobby();
    struct SCase {
        i32 from, to;
        const char* label;
    };
    // The step is one up with 4 going back to 0: from 3 the option gives 4, STR_VETERAN, and from
    // 4 it gives 0, STR_BEGINNER. The label checked is that of the new value, so the text must be
    // refreshed by the selection itself.
    for (const SCase c : {SCase{0, 1, "STR_ROOKIE"}, SCase{2, 3, "STR_ADVANCED"},
                          SCase{3, 4, "STR_VETERAN"}, SCase{4, 0, "STR_BEGINNER"}}) {
        SCOPED_TRACE(c.from);
        Player(0)->SetMenuDifficulty(c.from);
        Select(0, "Difficulty");
        EXPECT_EQ(Player(0)->GetMenuDifficulty(), c.to);
        EXPECT_EQ(std::string(system->GetStack(0).current->FindOption("Difficulty")->text.c_str()),
                  std::string("STR_DIFFICULTY: ") + c.label);
    }
}

TEST_F(ChannelMenusTest, TheVolumeSliderTakesTheArrowsAndBackWhileSelected) {
    LoadGuide();
    EnterLobby();
    // The microphone option is locked until one is connected, so this comes before the slider is
    // selected.
    PublishMicrophone(true, -20.0f);
    CMenu* first = system->GetStack(0).current;
    // Not selected: the arrows move the highlight and change no volume.
    ClearCalls();
    Press(SMenuInput::kNext, 0);
    EXPECT_TRUE(Calls({"lobby1.changeVolumeBy"}).empty());

    Select(0, "Microphone");
    ASSERT_TRUE(ChannelLobby::IsVolumeSliderSelected());
    EXPECT_EQ(LastCall("lobby1.selectVolumeSlider"), "lobby1.selectVolumeSlider(true)");
    const u32 highlight = first->GetHighlight(0);
    ClearCalls();
    // The order matters to the check below: the first two codes raise the volume and the last two
    // lower it. The secondary pair runs the other way round from its names, with kSecondaryNext
    // raising like kPrevious.
    for (u32 code : {SMenuInput::kPrevious, SMenuInput::kSecondaryNext, SMenuInput::kNext,
                     SMenuInput::kSecondaryPrevious})
        Press(code, 0);
    const auto steps = Calls({"lobby1.changeVolumeBy"});
    ASSERT_EQ(steps.size(), 4u);
    // One step is single-precision 0.1 widened.
    for (u32 i = 0; i < 4; ++i) {
        const std::string arg = steps[i].substr(std::string("lobby1.changeVolumeBy(").size());
        // Compared exactly against 0.1f widened to double, about 0.100000001, and not against 0.1,
        // which would fail. std::stod stops at the closing bracket left at the end of the
        // argument.
        EXPECT_EQ(std::stod(arg), (i < 2 ? 1.0 : -1.0) * f64(0.1f)) << steps[i];
    }
    EXPECT_EQ(first->GetHighlight(0), highlight) << "the arrows did not move the highlight";

    Press(SMenuInput::kBack, 0);
    EXPECT_FALSE(ChannelLobby::IsVolumeSliderSelected());
    EXPECT_EQ(LastCall("lobby1.selectVolumeSlider"), "lobby1.selectVolumeSlider(false)");
    EXPECT_EQ(Current(0), "QBTVMultiplayerLocalPlayMenu") << "back released the slider instead of leaving";
}

TEST_F(ChannelMenusTest, TheVocalistSeesTheMicrophoneAndTheFirstPlayerLosesItsOption) {
    LoadGuide();
    EnterLobby();
    CMenu* first = system->GetStack(0).current;
    // This pointer is read again after each publish, so the test also relies on the menu changing
    // the option in place rather than replacing it.
    const CMenuOption* mic = first->FindOption("Microphone");
    EXPECT_FALSE(mic->HasFlag(CMenuOption::kAvailable)) << "no microphone yet";
    EXPECT_TRUE(mic->HasFlag(CMenuOption::kLocked));

    ClearCalls();
    PublishMicrophone(true, -20.0f);
    EXPECT_TRUE(ChannelLobby::IsMicrophoneConnected());
    EXPECT_EQ(Calls({"lobby3.setIsMicConnected"}), std::vector<std::string>{"lobby3.setIsMicConnected(true)"});
    const std::string volume = LastCall("lobby3.setVolume");
    ASSERT_FALSE(volume.empty());
    const f64 shown = std::stod(volume.substr(std::string("lobby3.setVolume(").size()));
    // 0.05 times -20 is -1, and ten to the power -1 is 0.1. The expected value goes through the
    // same roundings, a float product, a double power and a result cut back to float, because the
    // comparison is exact.
    EXPECT_EQ(shown, f64(f32(std::pow(10.0, f64(0.05f * -20.0f))))) << "minus 20 dB is a tenth";
    EXPECT_TRUE(mic->HasFlag(CMenuOption::kAvailable));
    EXPECT_FALSE(mic->HasFlag(CMenuOption::kLocked));
    // The other stacks never offer it.
    for (i32 stack : {1, 2}) {
        // A menu without the option passes as well; one that has it must keep it locked even with
        // a microphone connected.
        const CMenuOption* other = system->GetStack(stack).current->FindOption("Microphone");
        if (other) {
            EXPECT_TRUE(other->HasFlag(CMenuOption::kLocked)) << stack;
        }
    }

    // Puts the highlight on the microphone, so that losing it below forces the menu to move the
    // highlight elsewhere.
    for (u32 i = 0; i < first->GetOptionCount(); ++i)
        if (first->GetOption(i) == mic) first->SetHighlightedOption(0, i32(i), false);
    Select(0, "Microphone");
    ASSERT_TRUE(ChannelLobby::IsVolumeSliderSelected());
    ClearCalls();
    // The level is the same as before, so the missing setVolume call can only come from the
    // connected flag.
    PublishMicrophone(false, -20.0f);
    EXPECT_EQ(Calls({"lobby3.setIsMicConnected"}), std::vector<std::string>{"lobby3.setIsMicConnected(false)"});
    EXPECT_TRUE(Calls({"lobby3.setVolume"}).empty()) << "no meter without a microphone";
    EXPECT_FALSE(mic->HasFlag(CMenuOption::kAvailable));
    EXPECT_NE(first->GetOption(first->GetHighlight(0)), mic) << "the highlight left the microphone";
    EXPECT_FALSE(ChannelLobby::IsVolumeSliderSelected()) << "a slider left selected is released";
}

TEST_F(ChannelMenusTest, LeavingTheFirstStackUnjoinsEveryoneAndClosesTheOtherStacks) {
    LoadGuide();
    EnterLobby();
    PressJoin(1);
    Press(SMenuInput::kSelect, 2);
    ASSERT_TRUE(ChannelLobby::IsJoined(1));
    ASSERT_TRUE(ChannelLobby::IsJoined(2));
    // "Leave" on the vocalist's stack un-joins that player only.
    Select(2, "Leave");
    EXPECT_FALSE(ChannelLobby::IsJoined(2));
    EXPECT_TRUE(ChannelLobby::IsJoined(1));

    // Player 2 has already left, so it is players 0 and 1 who show that leaving stack 0 un-joins
    // the rest. Nothing is sent to stacks 1 and 2, which have to close by themselves.
    system->GoToMenu("OnDemandMenu", 0);
    Frames(kSettle);
    ASSERT_EQ(Current(0), "OnDemandMenu");
    for (u32 i = 0; i < 3; ++i) EXPECT_FALSE(ChannelLobby::IsJoined(i)) << i;
    EXPECT_EQ(Current(1), "");
    EXPECT_EQ(Current(2), "");
}

TEST_F(ChannelMenusTest, TheLobbyChangesItsStateWithoutAMovie) {
    // Without binding, the menus have no render data, so joining, readying and starting must work
    // with nothing to draw on. The empty log at the end shows that no call reached the movie.
    LoadGuide(false);
    EnterLobby();
    EXPECT_TRUE(ChannelLobby::IsJoined(0));
    // Here the second player joins with select on their own stack, not with the join control that
    // the other tests press on the game control map.
    Press(SMenuInput::kSelect, 1);
    EXPECT_TRUE(ChannelLobby::IsJoined(1));
    Select(0, "Ready");
    Select(1, "Ready");
    Frames(2);
    EXPECT_TRUE(ChannelLobby::HasStarted());
    EXPECT_TRUE(MovieCallLog::Read(movie).empty());
}

// ---- the on-demand entry ----

TEST_F(ChannelMenusTest, TheOnDemandEntriesAreLockedWhileOfflineAndOtherFlagsStay) {
    LoadGuide();
    CMenu* onDemand = system->FindMenu(HashName("OnDemandMenu"));
    ASSERT_NE(onDemand, nullptr);
    // An option of another text and a songs option whose text differs in case.
    onDemand->FindOption("Songs")->text.Assign("str_songs");
    auto* other = new CMenuOption();
    other->id = HashName("Other");
    other->text.Assign("STR_OTHER");
    // Only the visible flag is set, so an added lock or availability bit would show up in the
    // exact comparison below.
    other->flags = CMenuOption::kVisible;
    onDemand->AddOption(other);
    struct SCase {
        bool online, network, locked;
    };
    // Entries are locked unless both the service and the network are there. The open state comes
    // again after a locked one to show that the lock is lifted and not merely left unset.
    for (const SCase c : {SCase{false, true, true}, SCase{true, true, false}, SCase{true, false, true},
                          SCase{true, true, false}}) {
        SCOPED_TRACE(std::to_string(c.online) + std::to_string(c.network));
        link.online = c.online;
        link.network = c.network;
        onDemand->PopulateOptions(0);
        for (const char* name : {"PremiumShows", "Songs"}) {
            const CMenuOption* o = onDemand->FindOption(name);
            EXPECT_EQ(o->HasFlag(CMenuOption::kLocked), c.locked) << name;
            EXPECT_TRUE(o->HasFlag(CMenuOption::kVisible) && o->HasFlag(CMenuOption::kAvailable)) << name;
        }
        EXPECT_EQ(other->flags, CMenuOption::kVisible);
    }
    // The last case left the entries unlocked, so the lock seen here comes from this call: with no
    // link installed the menu has to treat the player as offline.
    OnlineConnection::InstallLink(nullptr);
    onDemand->PopulateOptions(0);
    EXPECT_TRUE(onDemand->FindOption("Songs")->HasFlag(CMenuOption::kLocked)) << "no online service at all";
}

}  // namespace

namespace {

// The session record leaves a guide that shows on entry 0 only.
TEST(ChannelGuideEntry, OnlyEntryZeroLeavesAShownGuideAndTellsOfIt) {
    // This test has no fixture behind it and can run first or alone, so it initialises the event
    // manager itself if nothing has yet.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    // A record of its own, not the shared one from Get(), so the fixture's session state is
    // neither read nor changed.
    CQBTVSessionState record;
    CPosts posts({"EVENT_QBTV_MENU_GUIDE_EXITED"});
    struct SCase {
        bool shown;
        i32 entry;
        bool left;
    };
    // Entry 0 on a shown guide hides it and posts once; entry 1 leaves it showing; entry 0 with no
    // guide showing has nothing to leave and posts nothing.
    for (const SCase c : {SCase{true, 0, true}, SCase{true, 1, false}, SCase{false, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.shown) + " " + std::to_string(c.entry));
        record.Reset();
        if (c.shown) record.OpenGuide(0, nullptr);
        posts.seen.clear();
        record.SelectEntry(c.entry);
        // There is no menu system here to run frames, so the posted event has to be delivered by
        // hand before it is counted.
        EventManager::Instance().Dispatch();
        EXPECT_EQ(record.IsGuideShowing(), c.shown && !c.left);
        EXPECT_EQ(posts.seen.size(), c.left ? 1u : 0u);
    }
}

}  // namespace
