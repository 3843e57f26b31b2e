/*
 * Fills a song menu from database rows, draws it on a scripted movie and lets a test steer it and
 * read back what it did. SetUp installs the fake hosts and loads the script; a test then writes
 * rows with AddTracks, calls Build, and after that highlights rows, queues tracks or adds further
 * menus. Results come back by two paths: the movie's call log, read through Calls, and the events
 * CPosts writes down. The fakes are fixture members installed by address, so a flag changed in
 * mid-test counts from the next question asked of them.
 */
#pragma once
// A song menu over the real shop: track items written into the downloaded
// SQLite databases and read by the real inventory's track query, paged into
// rows of track options; the menu drawn by a member of one real movie whose
// functions write down their calls; dialogs through the real dialog
// manager; the shop's song facts and purchase queue installed as the game
// installs them.
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/on_demand_play_settings.h"
#include "platform/display_host.h"
#include "shop/inventory/shop_item_collection.h"
#include "shop/items/shop_items.h"
#include "shop/items/shop_option_items.h"
#include "shop/items/shop_queries.h"
#include "shop/items/song_menu_tracks.h"
#include "shop/items/song_play_services.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/session_hooks.h"
#include "tests/support/shop_item_rows.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/online_connection_check.h"
#include "ui/menus/song_menu.h"
#include "ui/menus/song_play_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace songplay {

// The logged functions push one line per call, such as "setNumberOfPlayTokens(3)" or
// "updatePlayListTracks(list 4)". In show the order of tests matters: undefined and null go first
// because the later tests read members, the stats object is told by its m_uMaxAllowedInList, and
// strings are kept out of the list test because they have a length too. populateOptions and the
// other empty functions exist to be callable and leave no line. setCreditsText answers with
// root.accept, so a script can make the panel refuse the text.
inline const char* const kMovie = R"JS(
root.calls = [];
root.accept = true;
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  if (v && v.m_uMaxAllowedInList !== undefined)
    return 'stats ' + show(v.m_uNumbOfTracksInList) + ' ' + show(v.m_uMaxAllowedInList) + ' ' +
           show(v.m_uTotalPlays) + ' ' + show(v.m_uTotalPlayers) + ' ' + v.m_sDurationOfList;
  if (v && v.length !== undefined && typeof v !== 'string') return 'list ' + v.length;
  return String(v);
}
function logger(f) {
  return function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
['Vector.<tdg.ui.menusystem::MenuOption>', 'Vector.<tdg.ui.menusystem.MenuOption>', 'Vector.<String>'].forEach(
  function (c) { defineClass(c, function () { return []; }); });
['tdg.qbtv.songs.items.SongsLocaleItem', 'tdg.qbtv.songs.items.SongStatsItem',
 'tdg.qbtv.shop.options.ComplexShopOption'].forEach(function (c) { defineClass(c, function () {}); });
defineClass('tdg.qbtv.songs.options.TrackDetailOption', function () { this.m_trackDetails = {}; });
var m = new Sprite();
m.name = 'songs';
['showPlaylist', 'setPlayListDetails', 'SetIsTutorialMode', 'updatePlayListTracks', 'setCostToPlayCurrentItem',
 'setPlayTokensVisible', 'setNumberOfPlayTokens', 'setTrackListPlayListLabel'].forEach(function (f) {
  m[f] = logger(f);
});
['populateOptions', 'updateOptions', 'clearOptions'].forEach(function (f) { m[f] = function () {}; });
m.trackDetailOption = { name: 'detail' };
root.songs = root.addChild(m);
var p = new Sprite();
p.name = 'creditsDialog';
p.myPanel = { setCreditsText: function (t) { root.calls.push('setCreditsText(' + t + ')'); return root.accept; } };
['populateDialog', 'activateDialog', 'deactivateDialog', 'updateDialog', 'highlightOption'].forEach(function (f) {
  p[f] = function () {};
});
root.creditsDialog = root.addChild(p);
)JS";

// A test fixture used as a plain member: the empty TestBody makes the class concrete, and the
// using lines make its set-up functions callable from SongPlayTest.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The kill switch with chosen services off.
class CKillSwitch final : public CTestSessionHooks {
public:
    // Asked afresh on each call, so putting a service id into killed turns that service off at
    // once. With the set empty, every service is available.
    bool IsServiceAvailable(u32 service) override { return killed.count(service) == 0; }
    std::set<u32> killed;
};

// A shell's screens with or without the external one.
class CScreens final : public IDisplayHost {
public:
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32&, u32&) override { return false; }
    i32 GetMainScreenIndex() override { return 0; }
    // Follows the same flag as IsExternalDisplayActive, so the two answers cannot disagree: 1 and
    // true with the external screen, -1 and false without it.
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 0; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
    bool external = false;
};

// The online service as the connection check reads it.
class COnline final : public IOnlineConnectionLink {
public:
    bool IsOnline() override { return online; }
    bool IsBanned() override { return false; }
    bool IsNetworkAvailable() override { return true; }
    bool IsPlatformSignedIn() override { return true; }
    // Does nothing, so a test that sets online to false stays offline even after a reconnect is
    // asked for.
    void Connect() override {}
    bool online = true;
};

// What the catalogue menus add: a track option per row with its object.
class CTestSongMenu final : public CSongMenu {
public:
    CMenuOption* CreateTrackOption() override {
        auto* option = new CTrackMenuOption();
        // The option's movie object is made through the menu's render data, so SetRenderData has
        // to come before the first row is created. Build keeps that order.
        option->CreateASObject(ObjectAs<CMenuScaleformData>(GetRenderData()), CTrackMenuOption::kDefaultClass);
        return option;
    }
};

// The names posted, with the track of a track payload.
class CPosts {
public:
    // Each name is subscribed with its index as the context, which is how Record knows the name
    // again. The delegates hold this object's address, so it must stay in place while it listens.
    explicit CPosts(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CPosts::Record), i);
    }
    // Takes back each subscription with an equal delegate, so that no later post calls into a
    // destroyed object.
    ~CPosts() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPosts::Record));
    }
    std::vector<std::string> seen;

private:
    // Adds one entry per post, in order of arrival. A track payload for track 5 gives "NAME 5", an
    // unlock of song 12 with kind 1 gives "NAME 12/1", and another payload leaves the bare name.
    void Record(u32 context, u32 kind, u32, uptr value) {
        std::string text = m_names[context];
        if (const auto* t = PayloadAs<CEventDataTrack>(kind, value)) text += " " + std::to_string(t->m_tTrack.Value());
        if (const auto* s = PayloadAs<CEventDataSongUnlocked>(kind, value))
            text += " " + std::to_string(s->m_iSongID) + "/" + std::to_string(s->m_uKind);
        seen.push_back(text);
    }
    // Must not be reordered or shortened after construction, since the subscriptions carry indices
    // into it.
    std::vector<std::string> m_names;
};

class SongPlayTest : public AssetTest {
protected:
    // A power of two, so frame times add up without rounding: 16 frames are exactly 1.0 second and
    // tests can compare times for equality.
    static constexpr f32 kFrame = 1.0f / 16.0f;

    void SetUp() override {
        AssetTest::SetUp();
        // TearDown does not shut the event manager down, so a later test in the same process may
        // find it running; it is initialised only when it is not.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameHost::SetSessionHooks(&hooks);
        DisplayHost::Install(&screens);
        OnlineConnection::InstallLink(&online);
        ShopOptionItemsInstall::Install();
        SongMenuTracksInstall::Install();
        SongPlayServicesInstall::Install();
        COnDemandPlaySettings::Get().Reset();
        DialogTesting::Reset();
        kit.SetUp();
        // The path must match the one Build binds the menu to, and the script's sprite name
        // "songs" must match the member name given there.
        movie = kit.Load(kMovie, "UI/Songs.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
    }
    void TearDown() override {
        // The menu system goes first, while the movie, the services and the shop items its menu
        // was given still exist. The collection follows, because the menu was filled with pointers
        // from it.
        system.reset();
        collection.reset();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        COnDemandPlaySettings::Get().Reset();
        SongPlayServicesInstall::Uninstall();
        SongMenuTracksInstall::Uninstall();
        ShopOptionItemsInstall::Uninstall();
        // The link, the screens and the hooks are members of this fixture, so they are taken out
        // before the fixture is destroyed.
        OnlineConnection::InstallLink(nullptr);
        DisplayHost::Remove(&screens);
        GameHost::SetSessionHooks(nullptr);
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }

    // Songs 1 to count: shop item 9000 + id, price 100 + id vanta cash,
    // board 5000 + id, cover revision 7, chart revision 3.
    void AddTracks(u32 count, u32 first = 1) {
        // AddTracks(2, 4) writes tracks 4 and 5, with shop items 9004 and 9005 at prices 104 and
        // 105; a count of 0 writes nothing. Call it before Build, which hands songs to the menu
        // once.
        for (u32 id = first; id < first + count; ++id) {
            const std::string t = std::to_string(id);
            rows.Shop("ShopTrack", std::to_string(9000 + id) + ", 1, " + std::to_string(700 + id) + ", " + t +
                                       ", 0, " + std::to_string(100 + id) + ", 0, 1, NULL");
            rows.Definitions("Track", t + ", 'Artist " + t + "', 'Title " + t +
                                          "', 1, 1000, NULL, NULL, 12.5, 1, 1, 3, 7, " + std::to_string(5000 + id) +
                                          ", 2001, 1, 1000");
        }
    }

    // The menu in a menu system beside the menus it hands songs to, drawn
    // by the movie's "songs", its rows filled from every song.
    void Build() {
        // A failed ASSERT leaves Build alone and not the test that called it, so menu may be null
        // or half built afterwards.
        ASSERT_TRUE(world.Open());
        ASSERT_TRUE(world.Drain());
        system.reset(new CMenuSystem());
        menu = new CTestSongMenu();
        menu->id.Assign("SongTestMenu");
        // The hash is taken from the same text as the id. AddMenu below does likewise, so that a
        // transition's name equals the idHash of the menu it leads to.
        menu->idHash = HashName("SongTestMenu");
        auto* flash = new CMenuScaleformData();
        flash->Bind("UI/Songs.swf", "songs");
        menu->SetRenderData(flash);
        ASSERT_TRUE(system->AddMenu(menu));
        ASSERT_NE(CMenuScaleformData::LiveOf(menu), nullptr);
        collection.reset(new CShopItemCollection());
        ASSERT_TRUE(QueryShopItems(*collection, ESHOPITEM_TRACK));
        // The query is drained before the items are counted, so the loop below sees its results.
        ASSERT_TRUE(world.Drain());
        for (u32 i = 0; i < collection->GetItemCount(); ++i) menu->AddSong(collection->GetItem(i));
        menu->CreateRenderMember();
        menu->ApplyFilter(CSongMenu::SSongFilter(), true, true);
        ASSERT_TRUE(world.Drain());
        // Clears the dialog state once more, so a test starts without anything the building left
        // there.
        DialogTesting::Reset();
    }
    // Another menu of the system, with a transition to it from the song menu.
    template <typename T>
    T* AddMenu(const char* name) {
        // Needs Build first, as it uses both system and menu. The check is an EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        T* other = new T();
        other->id.Assign(name);
        other->idHash = HashName(name);
        EXPECT_TRUE(system->AddMenu(other));
        auto* record = new SMenuReference();
        record->name = HashName(name);
        record->push = 0;
        menu->AddTransition(record);
        return other;
    }

    static u32 TrackOf(const CSqlShopItemBase* song) { return ISongMenuTracks::Current()->GetTrackId(*song); }
    CTrackMenuOption* Row(u32 row) const { return menu->GetRowTrackOption(row); }
    // Gives 0 for a row without a track option. Track ids from AddTracks start at 1 by default, so
    // 0 does not clash with a song.
    u32 RowTrack(u32 row) const {
        CTrackMenuOption* option = Row(row);
        return option ? TrackOf(option->GetShopItem()) : 0;
    }
    // The row showing the track (its option index), or -1.
    i32 RowOfTrack(u32 trackId) const {
        // The first matching row wins. Asking for track 0 would find the first row that has no
        // track option.
        for (u32 r = 0; r < menu->GetOptionCount(); ++r)
            if (RowTrack(r) == trackId) return i32(r);
        return -1;
    }
    void Highlight(u32 trackId) {
        const i32 row = RowOfTrack(trackId);
        // Checked before the cast below, which would turn -1 into 4294967295.
        ASSERT_GE(row, 0) << trackId;
        menu->highlight[0] = u32(row);
    }
    std::vector<u32> PlaylistIds() const {
        std::vector<u32> ids;
        for (u32 i = 0; i < menu->m_PlaylistIds.Count(); ++i) ids.push_back(menu->m_PlaylistIds[i]);
        return ids;
    }
    std::vector<u32> RecordIds() const {
        std::vector<u32> ids;
        for (u32 i = 0; i < menu->m_PlayRecords.Count(); ++i) ids.push_back(menu->m_PlayRecords[i].trackId);
        return ids;
    }
    // Queues the tracks as a playlist, as picking them in the list does.
    void Queue(const std::vector<u32>& tracks) {
        // Options and records grow together, one of each per track, so the same index means the
        // same song in both. An unknown id stops the loop and leaves the earlier tracks queued.
        for (u32 id : tracks) {
            CSongMenu::SSongEntry* entry = menu->FindEntry(id);
            ASSERT_NE(entry, nullptr) << id;
            menu->AddToPlaylist(entry);
            const i32 row = RowOfTrack(id);
            // A track the filter hides has no row; it is still queued, with a null option that
            // keeps the lists in step.
            CTrackMenuOption* option = row >= 0 ? Row(u32(row)) : nullptr;
            menu->m_PlaylistOptions.PushBack(option);
            // 9000 + id is the shop item number AddTracks gives the track, so track 2 is recorded
            // with item 9002.
            menu->m_PlayRecords.PushBack(CSongMenu::SPlayRecord{id, 9000 + id, 0});
        }
    }

    std::vector<std::string> Calls(const std::string& function) const {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size() + 1, function + "(") == 0) out.push_back(c);
        return out;
    }
    std::string LastCall(const std::string& function) const {
        const std::vector<std::string> calls = Calls(function);
        // An empty string means the function was not called since the log was last cleared.
        return calls.empty() ? "" : calls.back();
    }
    void ClearCalls() { MovieCallLog::Clear(movie); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CKillSwitch hooks;
    CScreens screens;
    COnline online;
    CShopWorld world;
    // Built from references into world, so it has to be declared after it.
    CShopItemRows rows{world.shop(), world.definitions()};
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    std::unique_ptr<CShopItemCollection> collection;
    // Null until Build, and not deleted by this fixture; it is handed to the menu system there.
    CTestSongMenu* menu = nullptr;
};

}  // namespace songplay
