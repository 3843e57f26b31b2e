// The game-data object: its records, its event handlers and its flags.
#include "game/services/game_data.h"

#include "app/game_features_setup.h"
#include "channel/channel_features.h"
#include "game/services/game_feature_objects.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/payload_values.h"
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/config/touch_play.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/track/track.h"
#include "input/guitar_status.h"
#include "video/video_lod.h"
#include "video/video_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Checks CGameData through its setters and getters and through the events it hears and posts. The
// fixture sets the config to its defaults and makes one object with its handlers subscribed. Its
// posting helpers queue an event and dispatch it at once, so an expectation can follow directly,
// while recorders made with Listen catch what the object posts in answer. Several values count
// only after SetProfileReady, and the tests look at both sides of that step. Config, hooks, touch
// play and the cloud config are shared by the process, so they are put back after use.
struct SRecorder {
    std::vector<uptr> values;
    // The player index of each post with a player payload.
    std::vector<i32> players;
    // Fields are copied out during the call because a payload belongs to its poster and may be
    // gone afterwards. PayloadAs gives null for another kind of payload, so a plain value lands
    // only in values.
    void On(u32, u32 kind, u32, uptr value) {
        values.push_back(value);
        if (const auto* p = PayloadAs<CEventDataPlayer>(kind, value)) players.push_back(p->m_iPlayerIndex);
        if (const auto* t = PayloadAs<CEventDataVideoTransition>(kind, value)) transitions.push_back(t->m_uTransition);
    }
    // The transition of each post with a video-transition payload.
    std::vector<u32> transitions;
    EventDelegate Delegate() { return EventDelegate(this, &SRecorder::On); }
};

class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is started once and left running for the tests that follow, which is
        // why TearDown has to take its own subscriptions off.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameConfig::Create()->SetDefaults();
        data = new CGameData();
        data->SubscribeHandlers();
    }
    void TearDown() override {
        // The recorders die with the fixture but the event manager does not, so they are
        // unsubscribed first. A delegate built anew from the same recorder and method stands for
        // the one subscribed. The object goes next, and the features it may look up go last.
        for (auto& [name, rec] : listening) EventManager::Instance().Unsubscribe(name, rec->Delegate());
        delete data;
        GameConfig::Destroy();
        CGameData::SetHooks(SGameDataHooks());
        registry.Shutdown();
    }
    // The reference stays valid for the whole test, since each recorder has its own allocation and
    // does not move when the vector grows. The name is kept as a pointer for TearDown, so pass a
    // string literal.
    SRecorder& Listen(const char* name) {
        recorders.emplace_back(new SRecorder());
        EventManager::Instance().Subscribe(name, recorders.back()->Delegate());
        listening.push_back({name, recorders.back().get()});
        return *recorders.back();
    }
    void Post(const char* name, uptr value) {
        EventManager::Instance().PostKind1(CEventName(name), 0, value);
        EventManager::Instance().Dispatch();
    }
    // The event carries the payload's address, not a copy. Dispatching before the return lets
    // callers pass a local object.
    template <typename T>
    void PostPayload(const char* name, T& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
        EventManager::Instance().Dispatch();
    }
    ServiceRegistry registry;
    CGameData* data = nullptr;
    std::vector<std::unique_ptr<SRecorder>> recorders;
    std::vector<std::pair<const char*, SRecorder*>> listening;
};

TEST_F(GameDataTest, TheGlobalPointerFollowsTheObject) {
    EXPECT_EQ(CGameData::Get(), data);
    delete data;
    // Cleared so that the delete in TearDown does nothing.
    data = nullptr;
    EXPECT_EQ(CGameData::Get(), nullptr);
}

TEST_F(GameDataTest, RecordsStoreNothingUntilTheProfileIsReady) {
    // Each saver has its own changed flag. It is added before the first store, so a dropped store
    // that still marked a change would be seen.
    const u32 saver = data->LeftyFlipRecord().AddChangedFlag();
    data->SetLeftyFlip(1, 1);
    data->SetVocalsEnabled(true);
    EXPECT_EQ(data->IsLeftyFlip(1), 0);
    EXPECT_FALSE(data->IsVocalsEnabled());
    EXPECT_FALSE(data->LeftyFlipRecord().TakeChanged(saver));
    data->SetProfileReady(true);
    EXPECT_EQ(data->IsLeftyFlip(1), 0);  // the early store was dropped
    data->SetLeftyFlip(1, 1);
    data->SetVocalsEnabled(true);
    EXPECT_EQ(data->IsLeftyFlip(1), 1);
    EXPECT_TRUE(data->IsVocalsEnabled());
    // TakeChanged clears the flag as it answers, so a second call with no store in between gives
    // false.
    EXPECT_TRUE(data->LeftyFlipRecord().TakeChanged(saver));
    EXPECT_FALSE(data->LeftyFlipRecord().TakeChanged(saver));
}

// The configured lefty flip is there once the profile is ready (the boot
// runs long before it), and the set-up subscribes the handlers.
TEST_F(GameDataTest, TheSetUpKeepsTheConfiguredLeftyFlipForTheProfile) {
    CGameData other;
    // The three settings read back as 1, 0 and 1 for players 0 to 2, while player 3 stays at 0.
    // Unlike SetLeftyFlip, Setup keeps its values although the profile is not ready yet.
    other.Setup(1, 0, 1);
    EXPECT_EQ(other.IsLeftyFlip(0), 0);  // not ready: read as off
    other.SetProfileReady(true);
    EXPECT_EQ(other.IsLeftyFlip(0), 1);
    EXPECT_EQ(other.IsLeftyFlip(1), 0);
    EXPECT_EQ(other.IsLeftyFlip(2), 1);
    EXPECT_EQ(other.IsLeftyFlip(3), 0);
    // The handlers were never subscribed by hand on this object, so hearing the song shows that
    // Setup did it.
    Post("EVENT_SONG_BEGIN", 42);
    EXPECT_EQ(other.GetCurrentSongId(), 42u);
}

TEST_F(GameDataTest, LeftyFlipIsActiveOnlyWithABluetoothGuitar) {
    // Static so that the hook, a lambda without captures, can read it while the test changes it.
    static bool attached = false;
    SGameDataHooks hooks;
    hooks.pIsAnyBLEGuitarAttached = [] { return attached; };
    CGameData::SetHooks(hooks);
    data->SetProfileReady(true);
    data->SetLeftyFlip(0, 1);
    attached = false;
    // The stored setting stays 1 throughout; only the active reading depends on the guitar.
    EXPECT_EQ(data->IsLeftyFlip(0), 1);
    EXPECT_EQ(data->IsLeftyFlipActive(0), 0);  // touch screen
    attached = true;
    EXPECT_EQ(data->IsLeftyFlipActive(0), 1);
}

// The composition root tells the game data about the shell's guitar slots:
// with one attached, the lefty flip is active and onboarding reads (and
// marks) guitar play; without, touch play.
TEST_F(GameDataTest, TheInstalledGameReadsTheShellsGuitarSlots) {
    AppGameFeatures::Install();
    GuitarStatus::ResetAll();
    data->SetProfileReady(true);
    data->SetLeftyFlip(0, 1);
    GameConfig::Get()->EnableLiveOnboarding = 1;
    // Index 1 of the progress record stands for touch play and index 0 for guitar play. With slot
    // 1 connected, for example, the flip is active, index 0 is marked and index 1 stays 0.
    struct SCase {
        i32 slot;  // -1: none attached
        i32 active;
        u32 markedIndex;
    } const cases[] = {{-1, 0, 1}, {0, 1, 0}, {1, 1, 0}};
    for (const SCase& c : cases) {
        GuitarStatus::ResetAll();
        if (c.slot >= 0) GuitarStatus::SetConnected(1, c.slot);
        EXPECT_EQ(data->IsLeftyFlipActive(0), c.active) << c.slot;
        // A new record for each case, so a mark from the case before cannot satisfy this one. It
        // must be ready, or the mark would not be stored.
        SOnboardingProgress progress;
        progress.tDone.SetReady(true);
        COnboardingProgress::OnOnboardingAchievementComplete(progress);
        // Completing onboarding posts an event; it is delivered here so that none is left queued
        // for the next case.
        EventManager::Instance().Dispatch();
        EXPECT_EQ(progress.tDone.Get(c.markedIndex), 1) << c.slot;
        EXPECT_EQ(progress.tDone.Get(1 - c.markedIndex), 0) << c.slot;
        EXPECT_TRUE(COnboardingProgress::IsComplete(progress)) << c.slot;
    }
    // Uninstalled, the game data no longer asks the shell.
    AppGameFeatures::Uninstall();
    EXPECT_EQ(data->IsLeftyFlipActive(0), 0);
    GuitarStatus::ResetAll();
}

TEST_F(GameDataTest, TheRivalsOptInAlwaysPostsAndAnEarlyChoiceIsKeptForTheProfile) {
    SRecorder& posted = Listen("EVENT_RIVALS_OPT_IN_SET");
    // Made before the profile is ready: the event goes out at once and the flag reads false, but
    // the choice is kept and shows when the profile becomes ready. An early lefty flip, in
    // contrast, is lost.
    data->SetRivalsOptIn(1);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posted.values, std::vector<uptr>{1});
    EXPECT_FALSE(data->GetRivalsFlag());
    data->SetProfileReady(true);
    EXPECT_TRUE(data->GetRivalsFlag());
    data->SetRivalsOptIn(0);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(data->GetRivalsFlag());
    EXPECT_EQ(posted.values.size(), 2u);
}

TEST_F(GameDataTest, BlurRequestsPostOnlyOnTheFirstAndTheLast) {
    SRecorder& commands = Listen("EVENT_VIDEO_TRANSITION_COMMANDED");
    struct Step {
        u32 on, bits, expectedBits;
        // The recorder is never emptied, so each list holds the commands since the start of the
        // test, not those of one step.
        std::vector<u32> expectedCommands;
    } steps[] = {
        {1, 0x1, 0x1, {9}},
        {1, 0x2, 0x3, {9}},     // a second request posts nothing
        {0, 0x1, 0x2, {9}},     // clearing one of two bits posts nothing
        {0, 0x2, 0x0, {9, 10}}, // the last one posts 10
        {0, 0x2, 0x0, {9, 10}}, // clearing again changes nothing
    };
    // The bits go from 0 to 1, to 3, to 2, to 0. Only leaving 0 and returning to 0 post a command,
    // so two users of the blur cannot switch it off for each other.
    for (const Step& s : steps) {
        CEventDataVideoTransitionChangeBlurState payload;
        payload.m_uState = s.on;
        payload.m_uValue = s.bits;
        PostPayload("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", payload);
        // PostPayload delivers the request; this second dispatch delivers a command that the
        // handler queued in answer.
        EventManager::Instance().Dispatch();
        EXPECT_EQ(data->GetBlurBits(), s.expectedBits);
        // As the set list's component reads them: video-transition payloads.
        EXPECT_EQ(commands.transitions, s.expectedCommands);
        EXPECT_EQ(commands.values.size(), s.expectedCommands.size());
    }
}

TEST_F(GameDataTest, SongIdsChannelTargetRivalsArenaAndBlockBits) {
    // All bits set means no song so far. Zero cannot mean that, because the last case below begins
    // song 0 as a real song.
    EXPECT_EQ(data->GetCurrentSongId(), 0xFFFFFFFFu);
    Post("EVENT_SONG_BEGIN", 11);
    Post("EVENT_SONG_BEGIN", 12);
    EXPECT_EQ(data->GetCurrentSongId(), 12u);
    EXPECT_EQ(data->GetPreviousSongId(), 11u);
    // The track manager posts its payload: the song is its first word, not
    // the payload's address; another payload is no song at all.
    struct SBegin {
        bool payload;
        i32 song;
        u32 current, previous;
    } const begins[] = {{true, 3, 3, 12}, {true, 4, 4, 3}, {false, 0, 4, 3}, {true, 0, 0, 4}};
    // Each begin moves the current song to previous: after 12, song 3 gives 3 and 12, then song 4
    // gives 4 and 3. The foreign payload must leave both alone, so the next row still finds 4 as
    // the song before.
    for (const SBegin& b : begins) {
        CEventDataSongBegin begin;
        begin.m_iSessionValue = b.song;
        CEventDataChannelChange other;
        if (b.payload)
            PostPayload("EVENT_SONG_BEGIN", begin);
        else
            PostPayload("EVENT_SONG_BEGIN", other);
        EXPECT_EQ(data->GetCurrentSongId(), b.current) << b.song;
        EXPECT_EQ(data->GetPreviousSongId(), b.previous) << b.song;
    }
    CEventDataChannelChange change;
    change.m_iChannel = 5;
    PostPayload("EVENT_QBTV_CHANNEL_CHANGE", change);
    EXPECT_EQ(data->GetChannelChangeTarget(), 5u);
    Post("EVENT_QBTV_CHANNEL_CHANGE", 9);  // not a payload: ignored
    EXPECT_EQ(data->GetChannelChangeTarget(), 5u);
    Post("EVENT_RIVALS_ARENA_STARTED", 0);
    EXPECT_TRUE(data->IsRivalsArenaActive());
    Post("EVENT_RIVALS_ARENA_STOPPED", 0);
    EXPECT_FALSE(data->IsRivalsArenaActive());
    // The first argument sets or clears, the second holds the bits and the third picks the mask:
    // 0xF set and then 0x3 cleared leaves 0xC. Masks 0 and 7 were not written and read 0.
    data->SetBlockBits(1, 0xF, 2);
    data->SetBlockBits(0, 0x3, 2);
    EXPECT_EQ(data->GetBlockMask(2), 0xCu);
    EXPECT_EQ(data->GetBlockMask(0), 0u);
    EXPECT_EQ(data->GetBlockMask(7), 0u);
}

TEST_F(GameDataTest, TheOnboardingFlagFollowsItsStartAndEndEvents) {
    EXPECT_FALSE(data->IsOnboarding());
    Post("EVENT_QBTV_ONBOARDING_STARTED", 0);
    EXPECT_TRUE(data->IsOnboarding());
    EXPECT_FALSE(data->IsOnboardingBlocking()) << "onboarding alone holds no input";
    Post("EVENT_QBTV_ONBOARDING_ENDED", 0);
    EXPECT_FALSE(data->IsOnboarding());
    data->UnsubscribeHandlers();
    Post("EVENT_QBTV_ONBOARDING_STARTED", 0);
    EXPECT_FALSE(data->IsOnboarding()) << "unsubscribed: no longer told";
}

// The game data's touch-guitar flag, the timing rules' touch play flag and
// the charts' touch-screen play flag are one: whichever writer sets it (a
// channel mode through the game data, the concert's latch through the chart
// layout), every reader sees the same value at once.
TEST_F(GameDataTest, TheTouchGuitarFlagIsTheTimingRulesAndTheChartsTouchPlayFlag) {
    // Each row changes the flag through one writer only, and all readers are asked after every
    // change. A copy kept by one of them would fall behind as soon as another writer changed the
    // value.
    const struct {
        const char* writer;
        void (*set)(CGameData&, bool);
    } writers[] = {
        {"game data", [](CGameData& d, bool on) { d.SetTouchGuitar(on); }},
        {"chart layout", [](CGameData&, bool on) { TrackLayout::SetTouchScreenPlay(on); }},
        {"touch play", [](CGameData&, bool on) { TouchPlay::SetActive(on); }},
    };
    for (const auto& w : writers)
        for (bool on : {true, false, true}) {
            SCOPED_TRACE(std::string(w.writer) + (on ? " on" : " off"));
            w.set(*data, on);
            EXPECT_EQ(data->IsTouchGuitar(), on);
            EXPECT_EQ(TouchPlay::IsActive(), on);
            EXPECT_EQ(TrackLayout::IsTouchScreenPlay(), on);
            EXPECT_EQ(TrackLayout::GetLayoutValue() == 8, on) << "the touch layout";
        }
    // The flag outlives the object, so it is switched off for the tests that follow.
    data->SetTouchGuitar(false);
}

TEST_F(GameDataTest, TheRememberedChannelFollowsTheScheduleUnlessTheItemSaysNot) {
    auto* schedule = new CSchedule();
    IRegistered* r = schedule;
    // The object finds the schedule through the registry, so it is registered before the first
    // event. TearDown shuts the registry down after the object is deleted.
    ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &r), 1u);
    data->SetProfileReady(true);
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", 0);  // no current channel
    EXPECT_EQ(data->GetChannel(), 0u);
    schedule->SetCurrentChannel(4);
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", 0);  // no item for it
    EXPECT_EQ(data->GetChannel(), 0u);
    // The second argument is the item's wish not to be remembered. With false channel 4 is stored;
    // with true for channel 6 the stored 4 stays.
    schedule->SetItem(4, false);
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", 0);
    EXPECT_EQ(data->GetChannel(), 4u);
    schedule->SetCurrentChannel(6);
    schedule->SetItem(6, true);
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", 0);
    EXPECT_EQ(data->GetChannel(), 4u);
}

TEST_F(GameDataTest, TheVideoQualityFollowsTheLevelOfDetail) {
    auto* lod = new CVideoLod();
    IRegistered* r = lod;
    ASSERT_EQ(registry.RegisterFeature(CVideoLod::kKey, &r), 1u);
    data->SetProfileReady(true);
    // Added before the level changes, so this saver sees the store that follows.
    const u32 saver = data->VideoQualityRecord().AddChangedFlag();
    int stream = 0;
    ASSERT_TRUE(lod->Register(&stream, "crowd", 0, CVideoLod::kHigh));
    // The quality is never set by hand: changing the level posts an event, and the object's
    // handler reads the new level when it is dispatched.
    lod->SetLevel(CVideoLod::kLow);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(data->GetVideoQuality(), CVideoLod::kLow);
    EXPECT_TRUE(data->VideoQualityRecord().TakeChanged(saver));
    Post("EVENT_VIDEOLOD_QUALITY_CHANGED", 0);  // the same level: not stored again
    EXPECT_FALSE(data->VideoQualityRecord().TakeChanged(saver));
}

TEST_F(GameDataTest, DynamicDifficultyStoresWithoutTheProfileAndPosts) {
    SRecorder& on = Listen("EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED");
    SRecorder& off = Listen("EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED");
    // The switch comes first and the player second: this enables player 2, the next call disables
    // player 1. SetProfileReady is not called, so the value read back shows that this setting does
    // not wait for it.
    data->SetDynamicDifficulty(1, 2);
    data->SetDynamicDifficulty(0, 1);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(data->GetDynamicDifficulty(2), 1);
    // The player rides in a player payload, which the difficulty component reads.
    EXPECT_EQ(on.players, std::vector<i32>{2});
    EXPECT_EQ(off.players, std::vector<i32>{1});
}

TEST_F(GameDataTest, VideosOnboardingAndTheAgreement) {
    EXPECT_TRUE(data->AreVideosEnabled());
    data->SetVideosOff(true);
    EXPECT_FALSE(data->AreVideosEnabled());
    EXPECT_FALSE(VideoSettings::AreVideosEnabled());  // the video layer hears of it
    data->SetVideosOff(false);
    EXPECT_TRUE(VideoSettings::AreVideosEnabled());
    // The config switch wins over the player's setting: videos were just turned on again, yet the
    // object now answers false.
    GameConfig::Get()->DisableVideos = 1;
    EXPECT_FALSE(data->AreVideosEnabled());

    SOnboardingProgress progress;
    EXPECT_FALSE(COnboardingProgress::IsComplete(progress));  // not ready
    // A record that is not ready reads as not complete and would drop the mark, so it is made
    // ready before the achievement arrives.
    progress.tDone.SetReady(true);
    SRecorder& done = Listen("EVENT_ACHIEVEMENT_DATA_UPDATED_ON_BOARDING_COMPLETE");
    COnboardingProgress::OnOnboardingAchievementComplete(progress);  // touch play: no guitar
    EventManager::Instance().Dispatch();
    EXPECT_EQ(done.values.size(), 1u);
    EXPECT_TRUE(COnboardingProgress::IsComplete(progress));
    EXPECT_TRUE(COnboardingProgress::IsTouchComplete(progress));
    SOnboardingStep step;
    step.tDone.SetReady(true);
    EXPECT_FALSE(COnboardingProgress::IsStepComplete(step));
    COnboardingProgress::MarkStepComplete(step);
    EXPECT_TRUE(COnboardingProgress::IsStepComplete(step));
    // With live onboarding off, a step counts as complete whatever its record holds, even one that
    // is new and not ready.
    GameConfig::Get()->EnableLiveOnboarding = 0;
    SOnboardingStep fresh;
    EXPECT_TRUE(COnboardingProgress::IsStepComplete(fresh));

    SEulaRecord eula;
    eula.tAcceptedVersion.SetReady(true);
    GameConfig::Get()->EULAVersion = 3;
    struct Case {
        i32 accepted;
        bool ok;
    } cases[] = {{-1, false}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases) {
        SetEulaAcceptedVersion(eula, c.accepted);
        EXPECT_EQ(IsEulaAccepted(eula), c.ok) << c.accepted;
    }
}

TEST_F(GameDataTest, TheOnboardingSessionReadsTheChannelOnceAndItsItemsGoWithIt) {
    AppGameFeatures::Install();
    auto* directory = new TelemetryDirectory();
    IRegistered* d = directory;
    // The session looks for the directory and the cloud config through the registry, so both are
    // registered, and the document loaded, before it starts.
    ASSERT_EQ(registry.RegisterFeature(TelemetryDirectoryRef_featureTypeInfo, &d), 1u);
    auto* cloud = new CCloudConfigFeature(CloudConfig::Main());
    IRegistered* c = cloud;
    ASSERT_EQ(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &c), 1u);
    const char doc[] = "<CloudConfig><InitialOnboardingChannelID>12</InitialOnboardingChannelID></CloudConfig>";
    // The length leaves out the string's terminating zero.
    ASSERT_TRUE(CloudConfig::Main().LoadText(doc, sizeof doc - 1, "doc"));
    data->SetPrimaryUser(3);
    data->StartOnboardingSession();
    EXPECT_TRUE(data->IsOnboardingSessionActive());
    EXPECT_EQ(data->GetOnboardingChannelId(), 12);
    bool found = false;
    EXPECT_EQ(directory->GetValueInt32("TELEMETRY_QBTV_ONBOARDING_CHANNEL", "SESSION_QBTV_ONBOARDING", found), 12);
    EXPECT_TRUE(found);
    // A second start while active reads nothing again.
    const char other[] = "<CloudConfig><InitialOnboardingChannelID>99</InitialOnboardingChannelID></CloudConfig>";
    // Loading 99 makes the difference visible: a second start that read the config again would
    // change the channel from 12.
    ASSERT_TRUE(CloudConfig::Main().LoadText(other, sizeof other - 1, "other"));
    data->StartOnboardingSession();
    EXPECT_EQ(data->GetOnboardingChannelId(), 12);
    data->EndOnboardingSession();
    EXPECT_FALSE(data->IsOnboardingSessionActive());
    // The variable is still true from the lookup above, so the false checked next must come from
    // this call.
    directory->GetValueInt32("TELEMETRY_QBTV_ONBOARDING_CHANNEL", "SESSION_QBTV_ONBOARDING", found);
    EXPECT_FALSE(found);
    CGameData::STelemetryRecord record;
    data->InitGameTelemetry(record);
    EXPECT_TRUE(record.bInitialised);
    // The main cloud config is shared by the process, so an empty document of 14 characters
    // replaces the one with channel 99.
    CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
    AppGameFeatures::Uninstall();
}

// The game session's set-list and on-demand types are the gameplay record's
// values: registered under the session context's key, set empty, and what
// the game modes write there reaches the directory.
TEST_F(GameDataTest, TheGameSessionsTypesAreTheGameplayRecordsValues) {
    AppGameFeatures::Install();
    TelemetryPayloadValues::Install();
    auto* directory = new TelemetryDirectory();
    IRegistered* d = directory;
    ASSERT_EQ(registry.RegisterFeature(TelemetryDirectoryRef_featureTypeInfo, &d), 1u);
    data->SetPrimaryUser(3);
    const char* const group = "SESSION_GAME3";
    {
        // The inner scope ends the gameplay record's life before the last lookup, while the
        // directory is still registered.
        CGameplayData gameplay;
        // Set before the session begins, so the empty texts in the loop show that
        // InitGameTelemetry cleared an old value and did not merely find a new record.
        gameplay.SetSetlistType(1, "ESETLISTTYPE_SET");  // a previous session's
        CGameData::STelemetryRecord record;
        data->InitGameTelemetry(record, &gameplay);
        EXPECT_TRUE(record.bInitialised);
        ASSERT_TRUE(gameplay.m_bRegistered);
        bool found = false;
        for (const char* key : {"TELEMETRY_SETLIST_TYPE", "TELEMETRY_ONDEMAND_TYPE"}) {
            SCOPED_TRACE(key);
            EXPECT_STREQ(directory->GetValueText(key, group, found), "");
            EXPECT_TRUE(found);
        }
        gameplay.SetSetlistType(1, "ESETLISTTYPE_SET");
        EXPECT_STREQ(directory->GetValueText("TELEMETRY_SETLIST_TYPE", group, found), "ESETLISTTYPE_SET");
        gameplay.SetOnDemandType(0);
        // Compared with the record's own text, so the test does not fix the wording. The check
        // that it is not empty keeps two empty texts from passing as a match.
        EXPECT_STREQ(directory->GetValueText("TELEMETRY_ONDEMAND_TYPE", group, found),
                     gameplay.m_tOnDemandType.GetText().c_str());
        EXPECT_FALSE(gameplay.m_tOnDemandType.GetText().IsEmpty());
    }
    // Starts as true so that only the lookup can turn it false.
    bool found = true;
    directory->GetValueText("TELEMETRY_SETLIST_TYPE", group, found);
    EXPECT_FALSE(found) << "the values leave the directory with their record";
    AppGameFeatures::Uninstall();
}

// Journals the onboarding items' life and what the game data's global
// answers while they go.
class CJournalTelemetry final : public IGameDataTelemetry {
public:
    // The calls this test does not follow do nothing and answer with null or an empty text.
    void PostSessionSet(i32, u32, const char*) override {}
    void* CreateContext(u32, const char*) override { return nullptr; }
    const char* GetContextId(void*) override { return ""; }
    void ReleaseContext(void*) override {}
    void PostSessionData(i32, u32, const char*) override {}
    void SetOnboardingItems(i32, const char*) override { journal.push_back("items set"); }
    void UnregisterOnboardingItems() override {
        // Asked at the moment the items go, since afterwards the global is null in either order.
        // Were the object still found, the entry would read differently and the comparison would
        // fail.
        journal.push_back(CGameData::Get() ? "items unregistered, still found" : "items unregistered");
    }
    std::vector<std::string> journal;
};

TEST_F(GameDataTest, TeardownHidesTheObjectBeforeItsOnboardingItemsGoAndHearsNoMoreEvents) {
    CJournalTelemetry telemetry;
    CGameData::SetTelemetry(&telemetry);
    data->StartOnboardingSession();
    ASSERT_TRUE(data->IsOnboardingSessionActive());
    delete data;
    data = nullptr;
    // Cleared only after the delete, which still reports to the journal, and before the journal, a
    // local object, goes out of scope.
    CGameData::SetTelemetry(nullptr);
    EXPECT_EQ(telemetry.journal, (std::vector<std::string>{"items set", "items unregistered"}));
    EXPECT_EQ(CGameData::Get(), nullptr);
    // Neither the handlers nor the parameter store's events reach the freed object.
    Post("EVENT_SONG_BEGIN", 5);
    Post("EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED", 0);
    Post("EVENT_QBTV_INVENTORY_UPDATED", 0);
}

TEST(PersistentSettingGet, ARecordNotYetReadyIsMadeReadyAndItsFirstValueRead) {
    TPersistentRecord<i32, 2> record;
    const u32 saver = record.AddChangedFlag();
    // StoreUnchecked writes even though the record is not ready, and it marks the change, which is
    // taken here so that the later check starts from a clear flag.
    record.StoreUnchecked(7, 0);
    record.StoreUnchecked(9, 1);
    EXPECT_TRUE(record.TakeChanged(saver));
    EXPECT_EQ(record.Get(), 0);  // the plain reader: 0 until ready
    // Unlike the record's own Get, this makes the record ready as it reads, so the 7 stored
    // earlier appears where the plain reader gave 0.
    EXPECT_EQ(PersistentSetting::Get(record), 7);
    EXPECT_TRUE(record.IsReady());
    EXPECT_FALSE(record.TakeChanged(saver));  // reading marks nothing changed
    EXPECT_TRUE(record.Set(3));               // stores are kept from now on
    EXPECT_EQ(PersistentSetting::Get(record), 3);
    // Set without an index wrote only the first value, so the second still holds the 9 from
    // before.
    EXPECT_EQ(record.Get(1), 9);

    TPersistentRecord<u8> ready;
    ready.SetReady(true);
    EXPECT_TRUE(ready.Set(1));
    EXPECT_EQ(PersistentSetting::Get(ready), 1);
}

TEST(GameRecordList, HoldsThreeAndAnswersNullPastTheCount) {
    CGameRecordList list;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.Add(new CGameRecordBlock()));
    // The fourth Add is refused and the count stays at 3, so the valid indexes are 0 to 2 and
    // Get(3) answers null.
    EXPECT_FALSE(list.Add(new CGameRecordBlock()));
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_NE(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(3), nullptr);
    // A new record starts with id -1 and empty content, so it refers to nothing until it is
    // filled.
    EXPECT_EQ(list.Get(0)->m_iId, -1);
    EXPECT_TRUE(list.Get(0)->m_tContent.IsEmpty());
    // A record's content reference goes when the list destroys the record.
    ContentReferenceTable& table = ContentReferenceTable::Instance();
    {
        CGameRecordList held;
        auto* record = new CGameRecordBlock();
        // Setting the content takes one reference in the shared table. Closing the scope destroys
        // the list and with it the record, which brings the count from 1 back to 0.
        record->m_tContent.Set(3, 4711);
        ASSERT_TRUE(held.Add(record));
        EXPECT_EQ(table.GetCount(3, 4711), 1);
    }
    EXPECT_EQ(table.GetCount(3, 4711), 0);
}
}  // namespace
