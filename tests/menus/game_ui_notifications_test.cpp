// The channel mode's notification banner as the game UI makes it: the real
// input system with its guitars, real players, the channel game type, the
// real event manager and a movie that writes down what its notification
// object is told.
#include "core/platformhooks/platform_hooks.h"
#include "game/session/game_types.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "platform/display_host.h"
#include "tests/flash/kit_fixture.h"
#include "tests/input/input_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_notifications.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// The object named in the definition, root.notice, has no methods of its own. AddMember answers
// with a new sprite whose displayNotification and hide are logged under "banner", so a line tells
// which object was called. root.finish calls ExtNotificationComplete, which this script does not
// define: the game has to have put it on the CommonCallbacks class by then.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (typeof v === 'boolean') return 'Boolean ' + v;
  if (typeof v === 'string') return 'String ' + v;
  if (typeof v === 'number') return 'Number ' + v;
  if (v !== null && v !== undefined && v.name !== undefined) return 'member ' + v.name;
  return String(v);
}
function log(who, name, args) {
  root.calls.push(who + '.' + name + '(' + Array.prototype.map.call(args, show).join(', ') + ')');
}
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
root.notice = {};
root.AddMember = function (name) {
  log('_root', 'AddMember', arguments);
  var m = new Sprite();
  m.name = 'banner';
  ['displayNotification', 'hide'].forEach(function (f) { m[f] = function () { log('banner', f, arguments); }; });
  return root.addChild(m);
};
root.RemoveMember = function (m) { log('_root', 'RemoveMember', arguments); root.removeChild(m); };
root.finish = function () { tdg.common.callbacks.CommonCallbacks.ExtNotificationComplete(); };
)JS";

const char* const kDefinition =
    "<GameUI><Class Type=\"CGameUI\"><Property Name=\"Scaleform Movies\"><Value><Class Type=\"CGameUIMovie\">"
    "<Property Name=\"Name\">QBTV</Property><Property Name=\"Filename\">Flash/QBTV.swf</Property>"
    "<Property Name=\"UI Elements\"><Value><Class Type=\"CGameUINotifications\">"
    "<Property Name=\"Name\">Notifications</Property><Property Name=\"Scaleform Object\">_root.notice</Property>"
    "</Class></Value></Property></Class></Value></Property></Class></GameUI>";

// The platform shell takes a plain function pointer, so the answer has to sit in a global. SetUp
// puts it back to 1, because a test that set 0 would otherwise change the tests after it.
i32 g_idiom = 1;
i32 Idiom() { return g_idiom; }

// A game type that does have a set list. It counts as the channel mode through the type index 1
// given to it in SetUp.
class CChannelType final : public CGameType_Base {
public:
    bool HasNoSetlist() const override { return false; }
};

class GameUINotificationsTest : public InputFixture {
protected:
    static constexpr size_t kBlock = 16u << 20;
    void SetUp() override {
        InputFixture::SetUp();
        // A second fixture runs inside this one. It starts after the input fixture and stops
        // before it, and the definition file can be written only once it is up.
        assets.Start();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // Gives up the creator's reference. The pointer is still used on the next line because the
        // loader now keeps the opener alive.
        m_opener->Release();
        m_opener->files["Flash/QBTV.swf"] = flashtest::MakeMovie(kMovie);
        CScaleformManager::SetLoader(m_loader.Get());
        assets.Write("ui/gameui.xml", kDefinition);
        // The file was written in lower case and is asked for in mixed case, so this also relies
        // on the asset lookup accepting either.
        ui.reset(CGameUI::LoadFromFile("UI/GameUI.xml"));
        ASSERT_TRUE(ui);
        ui->LoadMovie("QBTV");
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId("QBTV", &id));
        movie = CScaleformManager::FindMovie(id);
        ASSERT_TRUE(movie);
        element = static_cast<CGameUINotifications*>(ui->FindElement("QBTV", "Notifications"));
        ASSERT_TRUE(element);
        SPlatformShell shell;
        // Only the idiom is answered by the test; the other entries stay as a default shell has
        // them, and TearDown installs such a shell again.
        shell.getUserInterfaceIdiom = &Idiom;
        Platform::SetShell(shell);
        g_idiom = 1;
        // CurrentGameType is a global about to point at a member of this fixture. The old value is
        // kept so that TearDown can put it back before the member is destroyed.
        previousType = CurrentGameType;
        channel.SetTypeIndex(1);
        CurrentGameType = &channel;
        players = CGamePlayers::Create();
        // One active guitarist in slot 0. That leaves room for a second guitar to join, and it is
        // also the case in which a rival is searched for.
        players->AddPlayer(0, 1u << kRoleGuitar, 1)->Activate();
    }
    void TearDown() override {
        CGamePlayers::Destroy();
        CurrentGameType = previousType;
        Platform::SetShell(SPlatformShell());
        // The UI is null when SetUp stopped at an earlier assertion, and TearDown runs all the
        // same.
        if (ui) ui->UnloadMovie("QBTV");
        ui.reset();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        assets.Stop();
        InputFixture::TearDown();
    }
    // Connects the slots below count and disconnects the rest, so Guitars(1) after Guitars(2)
    // unplugs slot 1 and keeps slot 0. The input frame that follows lets the change be noticed
    // before the next Tick.
    void Guitars(u32 count) {
        for (i32 slot = 0; slot < 2; ++slot) GuitarStatus::SetConnected(u32(slot) < count ? 1 : 0, slot);
        Frame();
    }
    // Posts and dispatches in one go, so the handlers have run when this returns. That also lets
    // callers pass a payload that lives on their own stack.
    void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name),
                                      payload ? SEventArg::Payload(payload, kEventArgPayload2) : EventArgNone);
        EventManager::Instance().Dispatch();
    }
    void ActiveGameplay(bool on) {
        CGameponentDataActiveGameplay data;
        data.m_gameplayActive.m_abFlags[1] = on;
        Post("EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", &data);
    }
    void NetworkWarning(const char* key) {
        // The text travels as a block of bytes, so the length counts the closing zero:
        // STR_NO_CONNECTION has 17 characters and sends 18 bytes.
        EventManager::Instance().Post(CEventName("EVENT_NETWORK_QUALITY"),
                                      SEventArg::Copied(kEventArgBlock, key, u32(std::strlen(key) + 1)));
        EventManager::Instance().Dispatch();
    }
    // Half a second has an exact float value, so repeated ticks add up without rounding: 40 of
    // them are 20 seconds to the bit.
    Lines Tick(f32 dt = 0.5f) {
        ui->Update(dt);
        return Calls();
    }
    // Reads without an update, for banners that are written while an event is being dispatched.
    Lines Calls() {
        Lines out = MovieCallLog::Read(movie);
        MovieCallLog::Clear(movie);
        return out;
    }
    // Plays the movie's part when a banner has run out. The calls this causes are thrown away, so
    // the tests check the element's state afterwards instead.
    void Finish() {
        movie->Invoke("root.finish");
        Calls();
    }

    // The asset manager of the definition file, started inside this fixture.
    class CAssets final : public AssetTest {
    public:
        void Start() { SetUp(); }
        void Stop() { TearDown(); }
        void Write(const std::string& rel, const std::string& text) {
            WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
        }

    private:
        // TestBody is pure virtual in the test base class, so it needs a body before this fixture
        // can be a plain member.
        void TestBody() override {}
    } assets;

    std::unique_ptr<CGameUI> ui;
    FlashKit::Movie* movie = nullptr;
    CGameUINotifications* element = nullptr;
    CChannelType channel;
    CGameType_Base* previousType = nullptr;
    CGamePlayers* players = nullptr;
    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
};

// The line the script logs for one banner. The third text is empty and the last flag false in all
// banners tested here. The seconds are passed as text because they are compared as the script
// prints them, such as "10" or "-1".
std::string Banner(const char* title, const char* message, const char* seconds) {
    return std::string("banner.displayNotification(String ") + title + ", String " + message + ", String , Number " +
           seconds + ", Boolean false)";
}
// Written when the banner member is made, not at each showing: a banner that follows a hide
// without Finish reuses the member and has no such line.
const std::string kAdd = "_root.AddMember(String _root.notice)";

TEST_F(GameUINotificationsTest, ASecondGuitarMayJoinAtMostEveryTwentySecondsOfNoBanner) {
    Guitars(2);
    ActiveGameplay(true);
    EXPECT_EQ(Tick(), (Lines{kAdd, Banner("STR_GUITAR_FOUND", "STR_PRESS_ANY_BUTTON_TO_JOIN", "10")}));
    EXPECT_EQ(element->GetShownKind(), u32(CGameUINotifications::kGuitarFound));
    EXPECT_EQ(Tick(), Lines{}) << "it stays while its conditions hold";
    Finish();
    EXPECT_EQ(element->GetShownKind(), 0u);
    EXPECT_FALSE(element->IsMemberAdded());
    // Counted only in frames with no banner: 19.5 seconds pass first.
    for (int i = 0; i < 39; ++i) EXPECT_EQ(Tick(), Lines{}) << i;
    EXPECT_EQ(Tick(), Lines{});  // the last of the twenty seconds
    // The 41st tick since the banner ended. 39 ticks made 19.5 seconds, the 40th reached 20 and
    // still showed nothing, and this one shows. The member is added again because Finish had
    // removed it.
    EXPECT_EQ(Tick(), (Lines{kAdd, Banner("STR_GUITAR_FOUND", "STR_PRESS_ANY_BUTTON_TO_JOIN", "10")}));
    // One guitar left: it goes.
    Guitars(1);
    EXPECT_EQ(Tick(), Lines{"banner.hide()"});
    EXPECT_EQ(element->GetShownKind(), 0u);
}

TEST_F(GameUINotificationsTest, OnAPhoneWithoutASecondScreenOnlyTheRivalsBannersShow) {
    g_idiom = 0;
    // With idiom 1 these two calls bring up the guitar banner, as the test above shows; here they
    // bring nothing.
    Guitars(2);
    ActiveGameplay(true);
    EXPECT_EQ(Tick(), Lines{});
    Post("EVENT_RIVALS_ARENA_STARTED");
    EXPECT_EQ(Tick(), (Lines{kAdd, Banner("STR_RIVALS_FIND_IN_PROGRESS", "STR_WAITING_FOR_MATCH", "-1")}));
    EXPECT_EQ(element->GetShownKind(), u32(CGameUINotifications::kFindingMatch));
    // The rival left: the search banner goes, the player-left one comes.
    Post("EVENT_RIVALS_PLAYER_LEFT");
    // Switching gameplay off takes the banner down although the search and the departed rival are
    // both still remembered, which the next lines use.
    ActiveGameplay(false);
    EXPECT_EQ(Tick(), Lines{"banner.hide()"});
    ActiveGameplay(true);
    EXPECT_EQ(Tick(), (Lines{Banner("STR_RIVALS_FIND_IN_PROGRESS", "STR_WAITING_FOR_MATCH", "-1")}))
        << "the search is tried before the rival that left";
    // The lead-out state forgets the departed rival during the dispatch itself, with no Tick
    // needed.
    Post("EVENT_STATE_LEADOUT_ENTER");
    EXPECT_FALSE(element->HasPlayerLeft());
}

TEST_F(GameUINotificationsTest, ANetworkWarningDoesNotBlockTheBannersAndWaitsForThem) {
    // Gameplay is not active yet and no Tick runs: the warning is written straight from the event
    // handler. It does not count as a shown kind, so the search banner can replace it on the next
    // update, using the same member.
    NetworkWarning("STR_CONNECTED_TO_WIFI_MSG");
    EXPECT_EQ(Calls(), (Lines{kAdd, Banner("STR_WARNING", "STR_CONNECTED_TO_WIFI_MSG", "5")}));
    EXPECT_EQ(element->GetShownKind(), 0u);
    ActiveGameplay(true);
    Post("EVENT_RIVALS_ARENA_STARTED");
    EXPECT_EQ(Tick(), (Lines{Banner("STR_RIVALS_FIND_IN_PROGRESS", "STR_WAITING_FOR_MATCH", "-1")}));
    NetworkWarning("STR_NO_CONNECTION");
    EXPECT_EQ(Calls(), Lines{}) << "not over a rivals banner";
}

// A movie without the notification object gets no banner at all.
TEST_F(GameUINotificationsTest, AMovieWithoutTheObjectGetsNoBanner) {
    // The path is changed before the reload because the element looks up its object when the movie
    // loads. The reload makes a new movie, so the pointer has to be fetched again by its id.
    element->scaleformObject.Assign("_root.nothing");
    ui->UnloadMovie("QBTV");
    ui->LoadMovie("QBTV");
    u32 id = 0;
    ASSERT_TRUE(ui->GetMovieId("QBTV", &id));
    movie = CScaleformManager::FindMovie(id);
    NetworkWarning("STR_CONNECTED_TO_WIFI_MSG");
    ActiveGameplay(true);
    Post("EVENT_RIVALS_ARENA_STARTED");
    EXPECT_EQ(Tick(), Lines{});
    EXPECT_FALSE(element->IsMemberAdded());
}

// With two guitarists no match is searched for; a rival that left is shown
// until the arena's end forgets it.
TEST_F(GameUINotificationsTest, TheBannerOfARivalThatLeftGoesWithTheArena) {
    // The second active guitarist is the only difference from the setup that shows the search
    // banner.
    players->AddPlayer(1, 1u << kRoleGuitar, 2)->Activate();
    ActiveGameplay(true);
    Post("EVENT_RIVALS_ARENA_STARTED");
    EXPECT_EQ(Tick(), Lines{});
    Post("EVENT_RIVALS_PLAYER_LEFT");
    EXPECT_EQ(Tick(), (Lines{kAdd, Banner("STR_PLAYER_LEFT", "STR_KEEP_PLAYING_TO_WIN", "-1")}));
    EXPECT_EQ(element->GetShownKind(), u32(CGameUINotifications::kPlayerLeft));
    EXPECT_EQ(Tick(), Lines{});
    Post("EVENT_RIVALS_ARENA_STOPPED");
    // The event clears the flag at once, but the banner is hidden by the next update, when its
    // condition no longer holds.
    EXPECT_FALSE(element->HasPlayerLeft());
    EXPECT_EQ(Tick(), Lines{"banner.hide()"});
    EXPECT_EQ(Tick(), Lines{});
}

TEST_F(GameUINotificationsTest, NothingShowsOutsideTheChannelMode) {
    // Everything else is set as in the tests that do show banners, so the missing game type alone
    // keeps them away.
    CurrentGameType = nullptr;
    Guitars(2);
    ActiveGameplay(true);
    Post("EVENT_RIVALS_ARENA_STARTED");
    EXPECT_EQ(Tick(), Lines{});
}

}  // namespace
