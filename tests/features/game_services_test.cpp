// The game object's services: the save-game-loaded steps, the overlay
// state, the timed notices, the front-end services' update and the data
// files it loads (the lighting palettes, the dialog definitions, the awards
// manifest), over real files and the real game-data object.
#include "game/services/game_services.h"

#include "core/event/event_manager.h"
#include "core/time/ticks.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "ui/frontend/frontend_menu_input.h"
#include "tests/storage2/storage_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <string>
#include <vector>

namespace {

// The game object's side, as a journal.
class CJournalHost final : public IGameServicesHost {
public:
    // Calls whose order a test checks go into one journal. Values and counts have fields of their
    // own, so a test can look at them without stepping over unrelated entries.
    void MarkSaveGameLoaded() override { journal.push_back("mark"); }
    i32 GetPrimaryUser() override { return primary; }
    void StartTelemetryDataSetClient() override { journal.push_back("telemetry client"); }
    bool IsSetlistManagerBound() override { return setlistBound; }
    // Flips the flag that IsSetlistManagerBound returns, so a second save-game load finds the
    // manager bound and the journal can show that this step is skipped then.
    void BindSetlistManager(i32 user) override {
        journal.push_back("bind set lists " + std::to_string(user));
        setlistBound = true;
    }
    void BindSettingsInput(i32 user) override { journal.push_back("settings input " + std::to_string(user)); }
    // With these numbers a slip in the interpolation shows. A quarter of the way from 0.2 to 1.0
    // is 0.4; with the limits swapped it would be 0.8, and without the lower limit added 0.2.
    f32 GetDisplaySetting() override { return 0.25f; }
    f32 GetLowerLayerLimit() override { return 0.2f; }
    f32 GetUpperLayerLimit() override { return 1.0f; }
    void SetSceneLayerValue(f32 value) override { layerValues.push_back(value); }
    void SetSceneLayerModes(u32 a, u32 b) override { modes.push_back({a, b}); }
    bool IsInventoryReady() override { return inventoryReady; }
    void CreatePlayerRewardSystem() override { ++rewardSystems; }
    bool HasCurrentUser() override { return currentUser; }
    void ShowNoticePanel(u32 index) override { notices.push_back(index); }
    void RefreshFirstNoticeLists() override { ++refreshes; }
    void UpdateOverviewFeed() override { ++feeds; }
    void UpdateFrontEndServices(f32 step) override { frontEndSteps.push_back(step); }
    // Records the path and reports success without reading anything, so entries a test finds in
    // the override system did not come through this call.
    bool LoadContentManifest(const char* path) override {
        journal.push_back(std::string("manifest ") + path);
        return true;
    }

    std::vector<std::string> journal;
    i32 primary = 7;
    // All three start false, so a test has to raise the one it needs. Without currentUser, for
    // instance, the notice countdowns stand still.
    bool setlistBound = false, inventoryReady = false, currentUser = false;
    std::vector<f32> layerValues, frontEndSteps;
    std::vector<std::pair<u32, u32>> modes;
    std::vector<u32> notices;
    u32 rewardSystems = 0, refreshes = 0, feeds = 0;
};

// Listens to the two events the fixture subscribes to. It keeps a count and copied strings, so the
// checks need no payload once Dispatch has returned.
struct SEvents {
    std::vector<std::string> paths;
    u32 loaded = 0;
    void OnLoaded(u32, u32, u32, uptr) { ++loaded; }
    void OnAssetError(u32, u32 kind, u32, uptr value) {
        // The argument may be absent or zero. Both are dropped here, before the number is turned
        // into a pointer.
        if (kind == kEventArgNone || !value) return;
        const auto* p = reinterpret_cast<const IObject*>(value);
        // The run-time type is compared before the downcast, so a payload of another type, or one
        // without type information, is ignored instead of being read as an asset error.
        if (p->GetTypeInfo() && p->GetTypeInfo()->IsKindOf(CEventDataTrackAssetError::s_TypeInfo.NameHash()))
            paths.push_back(static_cast<const CEventDataTrackAssetError*>(p)->m_szPath.c_str());
    }
};

// One palette in the object layout of the data files.
std::string Palette(const char* name, const std::vector<std::pair<const char*, const char*>>& values = {}) {
    // A null name leaves the Name property out altogether, which one of the cases below needs.
    // Names and values are pasted in without XML escaping, so they must not hold characters such
    // as an ampersand.
    std::string text = "<Class Type=\"SVideoBasedLightingData\">";
    if (name) text += std::string("<Property Name=\"Name\">") + name + "</Property>";
    for (const auto& [field, value] : values)
        text += std::string("<Property Name=\"") + field + "\">" + value + "</Property>";
    return text + "</Class>";
}

// Gives each test a fresh host, listener, services object and game-data object over the storage
// fixture's directory. The fixture never hands the game data to the services; the tests see what
// the services did to it through the data pointer.
class GameServicesTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        EventManager& events = EventManager::Instance();
        // The event manager is a shared instance, so an earlier test may have initialised it
        // already. Init runs just for the first test that finds it unset.
        if (!events.IsInitialised()) {
            ASSERT_TRUE(events.Init(nullptr));
        }
        // The delegates hold the address of seen, a member of this fixture, while the manager
        // lives on after it. TearDown therefore has to remove both subscriptions with matching
        // delegates, or a later event would reach a destroyed listener.
        events.Subscribe("EVENT_SAVEGAME_LOADED", EventDelegate(&seen, &SEvents::OnLoaded));
        events.Subscribe("EVENT_TRACK_ASSET_ERROR", EventDelegate(&seen, &SEvents::OnAssetError));
        services.SetHost(&host);
        data = new CGameData();
    }
    void TearDown() override {
        delete data;
        EventManager& events = EventManager::Instance();
        events.Unsubscribe("EVENT_SAVEGAME_LOADED", EventDelegate(&seen, &SEvents::OnLoaded));
        events.Unsubscribe("EVENT_TRACK_ASSET_ERROR", EventDelegate(&seen, &SEvents::OnAssetError));
        StorageTest::TearDown();
    }
    void WritePalettes(const std::string& body) {
        Write("rezorave/videobasedlightingpalette.xml", "<?xml version=\"1.0\"?>\n<Palettes>" + body + "</Palettes>");
    }
    // Declared before services and so destroyed after it, since members go in reverse order. The
    // services keep using this host through the pointer given to SetHost.
    CJournalHost host;
    SEvents seen;
    CGameServices services;
    CGameData* data = nullptr;
};

}  // namespace

// Runs the load twice over the same files. The first run shows the order of the steps and their
// effects, the second shows which steps are repeated and which are left out.
TEST_F(GameServicesTest, TheSaveGameLoadedStepsRunInOrderAndTheSetListsAreBoundOnce) {
    // The sphere size tells which palette was taken: 3 would mean the first "Default", 8 would
    // mean that the last palette won whatever its name. The expected 4 is the last one with the
    // right name.
    WritePalettes(Palette("Default", {{"Light Sphere Size", "3"}}) +
                  Palette("Default", {{"Total Threshold", "0.5"},
                                      {"Maximum Change Rate", "2"},
                                      {"Light Sphere Size", "4"},
                                      {"VBL Total Influence", "0.75"},
                                      {"Static Light Total Influence", "0.25"},
                                      {"Invert Light Sphere Placement", "true"}}) +
                  Palette("Night", {{"Light Sphere Size", "8"}}));
    Write("dynamiccontent/dynamiccontentmanifest.xml",
          "<LocalDynamicContent><LocalAsset filename=\"1051.far\" localpath=\"DynamicContent/\" "
          "serverpath=\"/s/1051.far\"/></LocalDynamicContent>");
    CPersistentGameData* block = data->GetGameDataBlock();
    ASSERT_NE(block, nullptr);
    services.OnSaveGameLoaded();
    // Delivers the posted events to the listener; the check of seen.loaded further down depends on
    // it.
    EventManager::Instance().Dispatch();
    // The asset timeline's local copies come from the content manifest.
    const CScheduledContentOverrideSystem& overrides = block->GetScheduledContentOverrides();
    EXPECT_TRUE(overrides.m_bFlag);
    const auto* local = CScheduledContentOverrideSystem::FindAsset(overrides, "1051.far", "/s/1051.far");
    ASSERT_NE(local, nullptr);
    EXPECT_STREQ(local->m_szLocalPath.c_str(), "DynamicContent/");
    // Comparing whole vectors checks the order as well as the contents. The 7 in the last two
    // entries is the host's primary user, which the services fetch and pass to both binds.
    EXPECT_EQ(host.journal, (std::vector<std::string>{"mark", "telemetry client",
                                                       "manifest DynamicContent/DynamicContentManifest.xml",
                                                       "bind set lists 7", "settings input 7"}));
    EXPECT_EQ(seen.loaded, 1u);
    ASSERT_EQ(host.layerValues.size(), 1u);
    EXPECT_FLOAT_EQ(host.layerValues[0], 0.4f);  // 0.2 + 0.8 x 0.25
    // The block follows the primary user; its telemetry and palette are set.
    EXPECT_TRUE(block->IsActive());
    EXPECT_EQ(block->GetUser(), 7);
    EXPECT_TRUE(block->GetTelemetry().bInitialised);
    const SVideoBasedLightingData& p = block->GetPalette();
    EXPECT_STREQ(p.m_szName.c_str(), "Default");
    EXPECT_FLOAT_EQ(p.m_fLightSphereSize, 4.0f);  // the last "Default" wins
    EXPECT_FLOAT_EQ(p.m_fTotalThreshold, 0.5f);
    EXPECT_FLOAT_EQ(p.m_fMaximumChangeRate, 2.0f);
    EXPECT_FLOAT_EQ(p.m_fVBLTotalInfluence, 0.75f);
    EXPECT_FLOAT_EQ(p.m_fStaticLightTotalInfluence, 0.25f);
    EXPECT_TRUE(p.m_bInvertLightSpherePlacement);

    // Emptied so that the next comparison sees the second load alone.
    host.journal.clear();
    services.OnSaveGameLoaded();  // a later load: the set lists stay bound
    // This is a reference into the block, so it shows the state after the second load. The count
    // staying at 1 means the asset was not appended again.
    EXPECT_EQ(overrides.m_uEntryCount, 1u);
    EXPECT_TRUE(overrides.m_aGroups[0].m_aEntries[1].m_szLocalPath.IsEmpty()) << "read once, not added twice";
    // The same steps in the same order, less the set-list bind, because the host now answers that
    // the manager is bound.
    EXPECT_EQ(host.journal, (std::vector<std::string>{"mark", "telemetry client",
                                                       "manifest DynamicContent/DynamicContentManifest.xml",
                                                       "settings input 7"}));
}

// Tests the palette file in the source tree and not a made-up one. It is copied into the test
// storage and read by the real loader, so a "Default" palette that is renamed or removed there
// fails here.
TEST_F(GameServicesTest, TheShippedPalettesHoldADefault) {
    std::ifstream shipped(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/rezorave/videobasedlightingpalette.xml");
    // Without this stop, a wrong source path would write an empty file and the failure would look
    // like a missing palette.
    ASSERT_TRUE(shipped.good());
    Write("rezorave/videobasedlightingpalette.xml",
          std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()));
    SVideoBasedLightingData p;
    ASSERT_TRUE(VideoBasedLighting::LoadPalette(VideoBasedLighting::kPaletteFile, "Default", p));
    EXPECT_STREQ(p.GetName(), "Default");
    EXPECT_GT(p.m_fLightSphereSize, 0.0f);
    // The two influences are shares of one whole. Someone tuning the file has to lower one when
    // raising the other.
    EXPECT_FLOAT_EQ(p.m_fVBLTotalInfluence + p.m_fStaticLightTotalInfluence, 1.0f);
}

TEST_F(GameServicesTest, ThePaletteIsChosenByNameAndABadFileLeavesTheRecordAlone) {
    const std::string night = Palette("Night", {{"Light Sphere Size", "8"}});
    struct SCase {
        const char* what;
        std::string file;  // empty: no file
        const char* name;
        bool chosen;
        // The size expected after the load. 1.5 is the value put in beforehand, so it means the
        // record was not touched; 8 and 0 come from a chosen palette.
        f32 size;
    } cases[] = {
        {"no file", "", "Default", false, 1.5f},
        {"not well-formed", "<Palettes>" + Palette("Default", {{"Light Sphere Size", "8"}}), "Default", false, 1.5f},
        {"no palette of that name", "<Palettes>" + night + "</Palettes>", "Default", false, 1.5f},
        {"another name", "<Palettes>" + night + "</Palettes>", "Night", true, 8.0f},
        {"names are matched whole", "<Palettes>" + Palette("Defaults", {{"Light Sphere Size", "8"}}) + "</Palettes>",
         "Default", false, 1.5f},
        {"a palette without a name is none", "<Palettes>" + Palette(nullptr, {{"Light Sphere Size", "8"}}) + "</Palettes>",
         "", false, 1.5f},
        {"a missing value is 0", "<Palettes>" + Palette("Default") + "</Palettes>", "Default", true, 0.0f},
        {"only Class elements are palettes",
         "<Palettes><Other><Property Name=\"Name\">Default</Property></Other></Palettes>", "Default", false, 1.5f},
    };
    for (const SCase& c : cases) {
        // The storage directory lasts for the whole loop, so the file of the previous case has to
        // go first. Otherwise a case with an empty file string would still find a palette.
        std::filesystem::remove_all(dir.Path() / "rezorave");
        if (!c.file.empty()) Write("rezorave/videobasedlightingpalette.xml", c.file);
        SVideoBasedLightingData p;
        p.SetName(c.name);
        // A value that no palette in the table holds. It separates "left alone" (1.5) from
        // "chosen, but without this property" (0).
        p.m_fLightSphereSize = 1.5f;
        EXPECT_EQ(VideoBasedLighting::LoadPalette(VideoBasedLighting::kPaletteFile, c.name, p), c.chosen) << c.what;
        EXPECT_FLOAT_EQ(p.m_fLightSphereSize, c.size) << c.what;
        // The record starts with the requested name, so the same text is expected both when the
        // palette is chosen and when it is not.
        EXPECT_STREQ(p.m_szName.c_str(), c.name) << c.what;
    }
    SVideoBasedLightingData p;
    // An overlong name is cut and not refused: of 300 characters 255 are kept.
    p.SetName(std::string(300, 'n').c_str());
    EXPECT_EQ(p.m_szName.Length(), 255u);
}

TEST_F(GameServicesTest, TheOverlayIsUpWhenTheFrontEndAndACauseAreThere) {
    struct SCase {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers. Each one changes
        // a default set of facts, so a row shows just what differs from the defaults.
        void (*set)(SOverlayFacts&);
        bool up;
    } cases[] = {
        {"nothing at all", [](SOverlayFacts& f) { f.bHasGameType = true; }, false},
        {"a front end without a cause", [](SOverlayFacts& f) {
             f.bHasGameType = true;
             f.uFrontEndState = 2;
         }, false},
        {"a cause without a front end", [](SOverlayFacts& f) { f.bHasGameType = true; f.bDialogShown = true; }, false},
        {"front end and a dialog", [](SOverlayFacts& f) { f.bHasGameType = true; f.uFrontEndState = 2; f.bDialogShown = true; }, true},
        {"request and a paused mode", [](SOverlayFacts& f) { f.bHasGameType = true; f.bOverlayRequested = true; f.bGameModePaused = true; }, true},
        {"first flag and no game type", [](SOverlayFacts& f) { f.aFrontEndFlags[0] = 1; }, true},
        {"game type state 7", [](SOverlayFacts& f) { f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.uGameTypeState = 7; }, true},
        {"game type state 9", [](SOverlayFacts& f) { f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.uGameTypeState = 9; }, true},
        {"game type state 8", [](SOverlayFacts& f) { f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.uGameTypeState = 8; }, false},
        {"the guide", [](SOverlayFacts& f) { f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.bChannelGuideShown = true; }, true},
        {"a game flag", [](SOverlayFacts& f) { f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.aGameFlags[1] = true; }, true},
        {"the second front-end flag", [](SOverlayFacts& f) { f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.aFrontEndFlags[1] = 1; }, true},
        {"streaming without a track", [](SOverlayFacts& f) { f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.bConcertStreaming = true; }, true},
        {"streaming a track without video", [](SOverlayFacts& f) {
             f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.bConcertStreaming = true; f.bHasTrack = true;
         }, true},
        {"streaming a track with video", [](SOverlayFacts& f) {
             // Differs from the row before in bTrackHasVideo alone. That one fact turns the
             // expected result from up to down, as a track with a picture of its own is no cause
             // for the overlay.
             f.bHasGameType = true; f.aFrontEndFlags[0] = 1; f.bConcertStreaming = true; f.bHasTrack = true;
             f.bTrackHasVideo = true;
         }, false},
        {"tablets keep what they had", [](SOverlayFacts& f) { f.bTablet = true; f.aFrontEndFlags[0] = 1; }, false},
        {"an external display keeps what it had", [](SOverlayFacts& f) { f.bExternalDisplay = true; f.aFrontEndFlags[0] = 1; }, false},
    };
    // The overlay state is remembered between calls, so each row gets new services that start with
    // the overlay down. For the tablet and external-display rows, keeping what they had therefore
    // means staying down.
    for (const SCase& c : cases) {
        CGameServices fresh;
        CJournalHost h;
        fresh.SetHost(&h);
        SOverlayFacts facts;
        c.set(facts);
        EXPECT_EQ(fresh.UpdateOverlayState(facts), c.up) << c.what;
        // A row that ends up has changed state once and sets the modes once. A row that stays down
        // has changed nothing and must not touch them.
        EXPECT_EQ(h.modes.size(), c.up ? 1u : 0u) << c.what;
    }

    // The modes change only on a change of state.
    SOverlayFacts up, down;
    up.aFrontEndFlags[0] = 1;
    down.bHasGameType = true;
    // Up sets the modes to {4, 4} and the repeat sets nothing; down sets {3, 0} and its repeat
    // sets nothing. Four calls leave two entries.
    services.UpdateOverlayState(up);
    services.UpdateOverlayState(up);
    services.UpdateOverlayState(down);
    services.UpdateOverlayState(down);
    // The same facts raised the overlay above. With the tablet flag added they must neither raise
    // it nor add a third pair of modes.
    up.bTablet = true;
    services.UpdateOverlayState(up);  // a tablet changes nothing
    EXPECT_FALSE(services.IsOverlayUp());
    EXPECT_EQ(host.modes, (std::vector<std::pair<u32, u32>>{{4, 4}, {3, 0}}));
}

TEST_F(GameServicesTest, AStreamedTrackInItsErrorStateIsReportedWithItsPath) {
    SOverlayFacts f;
    f.bHasGameType = true;
    f.aFrontEndFlags[0] = 1;
    f.bConcertStreaming = true;
    f.bHasTrack = true;
    f.bTrackHasVideo = true;
    // Track state 2 is the one reported here. The other facts equal the row "streaming a track
    // with video" above, so the overlay itself stays down while the report goes out.
    f.uTrackState = 2;
    f.tTrackPath.Assign("/streamed_data/tracks/night/video.mp4");
    services.UpdateOverlayState(f);
    // The path and the track state stay as they were, so a second entry in seen.paths would mean
    // that the streaming flag is not looked at.
    f.bConcertStreaming = false;  // only while streaming
    services.UpdateOverlayState(f);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(seen.paths, (std::vector<std::string>{"/streamed_data/tracks/night/video.mp4"}));
}

TEST_F(GameServicesTest, TimedNoticesWaitForTheRewardsAndAUserThenEachShowsOnce) {
    // In state 1 the services wait for the inventory. Once it is ready they create the reward
    // system and move on to state 2, the state in which countdowns can run.
    services.SetRewardState(1);
    services.SetCountdown(0, 0.05f);
    services.SetCountdown(1, 1.0f);
    services.SetCountdown(3, 0.02f);  // 2 stays 0: never shown
    host.currentUser = true;
    // The step of 0.5 is longer than countdowns 0 and 3, so both would have run out here if
    // waiting for the inventory did not hold them.
    services.UpdateTimedNotices(0.5f);
    EXPECT_EQ(services.GetRewardState(), 1u);  // no inventory yet: nothing runs
    EXPECT_TRUE(host.notices.empty());
    host.inventoryReady = true;
    host.currentUser = false;
    // The reward step goes ahead without a current user, but the countdowns do not: number 0 still
    // holds its full 0.05 afterwards.
    services.UpdateTimedNotices(0.5f);
    EXPECT_EQ(services.GetRewardState(), 2u);
    EXPECT_EQ(host.rewardSystems, 1u);
    EXPECT_TRUE(host.notices.empty());  // no current user
    EXPECT_FLOAT_EQ(services.GetCountdown(0), 0.05f);
    host.currentUser = true;
    // Countdown 3 goes from 0.02 below zero, shows its panel and is set to 0. Countdown 0 has
    // about 0.02 left and countdown 1 about 0.97.
    services.UpdateTimedNotices(0.03f);
    EXPECT_EQ(host.notices, (std::vector<u32>{3}));
    EXPECT_EQ(services.GetCountdown(3), 0.0f);
    EXPECT_EQ(host.refreshes, 0u);
    // Now countdown 0 runs out as well. Its panel is the one that also refreshes the notice lists;
    // showing panel 3 left that count at 0.
    services.UpdateTimedNotices(0.03f);
    EXPECT_EQ(host.notices, (std::vector<u32>{3, 0}));
    EXPECT_EQ(host.refreshes, 1u);  // the first one's lists
    // Countdown 1 has about 0.94 left, so it runs out near the 32nd of these steps. The remaining
    // steps show that no panel comes back.
    for (int i = 0; i < 40; ++i) services.UpdateTimedNotices(0.03f);
    EXPECT_EQ(host.notices, (std::vector<u32>{3, 0, 1}));
    EXPECT_EQ(host.rewardSystems, 1u);
    // Two calls while waiting, two with a user and 40 in the loop make 44, so the feed is updated
    // even in calls that hold the countdowns.
    EXPECT_EQ(host.feeds, 44u);  // every frame

    services.UpdateFrontEndServices(0.25f);
    EXPECT_EQ(host.frontEndSteps, (std::vector<f32>{0.25f}));
    EXPECT_EQ(CGameServices::GetTicksPerSecond(), f64(Time::GetTicksPerSecond()));
}

TEST_F(GameServicesTest, ACountdownThatLandsOnZeroShowsItsPanelOnce) {
    // Starting in state 2 skips the reward step. The host's inventory flag stays false, so the
    // countdowns depend on the state reached and not on the inventory itself.
    services.SetRewardState(2);
    host.currentUser = true;
    // A countdown of 0 also stands for "nothing to show". Reaching 0 exactly must still count as
    // running out, or this panel would be lost. Both 0.5 and 0.25 are exact in binary, so no
    // rounding hides the case.
    services.SetCountdown(2, 0.5f);
    services.UpdateTimedNotices(0.25f);
    EXPECT_TRUE(host.notices.empty());
    services.UpdateTimedNotices(0.25f);  // 0.5 - 0.25 - 0.25 is 0 exactly
    EXPECT_EQ(host.notices, (std::vector<u32>{2}));
    EXPECT_EQ(services.GetCountdown(2), 0.0f);
    for (int i = 0; i < 5; ++i) services.UpdateTimedNotices(0.25f);
    EXPECT_EQ(host.notices, (std::vector<u32>{2}));
}

namespace {
// The menus' dialog manager, as far as the definitions go.
class CDefinitionsDialogs final : public IGameDialogs {
public:
    u32 Show(const SGameDialog&) override { return 0; }
    bool GetShownToPlayer(u32, u32&, i32&, bool&) override { return false; }
    void Close(u32) override {}
    // Keeps each source it is offered, so offering the same one twice would show as two entries.
    bool AddInputSource(IDialogInputSource* source) override {
        sources.push_back(source);
        return true;
    }
    bool LoadDefinitions(const char* path) override {
        // The path is recorded before the answer is given, so a refused file still appears in the
        // list.
        loaded.push_back(path);
        return accept;
    }
    bool ReadsDefinitions() const override { return reads; }
    std::vector<IDialogInputSource*> sources;
    std::vector<std::string> loaded;
    bool accept = true;
    bool reads = true;
};

class CAwards final : public IAwardsManager {
public:
    bool LoadManifest(const rapidxml::xml_node<char>* manifest) override {
        root = manifest->name();
        // Counted afresh on each call, so loading a second manifest replaces the count and does
        // not add to it.
        awards = 0;
        for (auto* n = manifest->first_node(); n; n = n->next_sibling()) ++awards;
        return true;
    }
    // Stays empty until LoadManifest is called, which lets a test see that a broken file never got
    // this far.
    std::string root;
    u32 awards = 0;
};
}  // namespace

TEST_F(GameServicesTest, TheDialogDefinitionsOfTheDeviceGetTheMenuInputSourceOnce) {
    EXPECT_FALSE(services.LoadDialogDefinitions(false, CGameTransitions::kIdiomPhone));  // no dialog manager
    // Registers the maker from which the services get their input source. It has to be in place
    // before the loads below, which are expected to produce a CFrontEndMenuInput.
    CFrontEndMenuInput::InstallAsDialogInputSource();
    CDefinitionsDialogs dialogs;
    CGameTransitions::SetDialogs(&dialogs);
    EXPECT_TRUE(services.LoadDialogDefinitions(false, CGameTransitions::kIdiomPhone));
    EXPECT_TRUE(services.LoadDialogDefinitions(true, CGameTransitions::kIdiomTablet));
    dialogs.accept = false;
    EXPECT_FALSE(services.LoadDialogDefinitions(false, CGameTransitions::kIdiomOther));
    // Dialogs that read no definition files are asked for none.
    dialogs.reads = false;
    EXPECT_FALSE(services.LoadDialogDefinitions(false, CGameTransitions::kIdiomPhone));
    // Both globals are put back before the ASSERT below, which leaves the function when it fails.
    // The dialogs object is local, and the global pointer must not outlast it.
    CGameTransitions::SetDialogs(nullptr);
    IDialogInputSource::SetMaker(nullptr);
    ASSERT_EQ(dialogs.sources.size(), 1u);
    EXPECT_EQ(dialogs.sources[0], services.GetDialogInputSource());
    EXPECT_NE(dynamic_cast<CFrontEndMenuInput*>(services.GetDialogInputSource()), nullptr);
    // The second load asked for a tablet but got the console path, so the first argument outranks
    // the device idiom. The refused third path is listed, and the call made with reads off added
    // none.
    EXPECT_EQ(dialogs.loaded, (std::vector<std::string>{"UI_Phone/Dialogs/Dialogs.xml", "UI_Console/Dialogs/Dialogs.xml",
                                                         "UI/Dialogs/Dialogs.xml"}));
}

TEST_F(GameServicesTest, TheAwardsManifestReachesTheAwardsManagerOnlyWhenItParses) {
    EXPECT_FALSE(services.LoadAwardsManifest());  // no awards manager
    CAwards awards;
    data->GetGameDataBlock()->SetAwardsManager(&awards);
    EXPECT_EQ(data->GetAwardsManager(), &awards);
    EXPECT_FALSE(services.LoadAwardsManifest());  // no file
    // The closing tag of the root is missing, so the file exists but does not parse. That makes
    // this a different failure from the missing file just before.
    Write("awarddefinitions/awardsmanifest_offline.xml", "<Awards><CAwardData Id=\"1\"/>");
    EXPECT_FALSE(services.LoadAwardsManifest());
    EXPECT_TRUE(awards.root.empty());
    Write("awarddefinitions/awardsmanifest_offline.xml",
          "<Awards><CAwardData Id=\"1\"/><CAwardData Id=\"2\"/></Awards>");
    EXPECT_TRUE(services.LoadAwardsManifest());
    EXPECT_EQ(awards.root, "Awards");
    EXPECT_EQ(awards.awards, 2u);
}
