/*
 * Steps the dynamic difficulty component with chosen meter readings and checks which switches land
 * in the player's difficulty schedule. SetUp installs the host and the settings, turns the game
 * data's switch on and fixes the tuning: a cool-down of 2 seconds and a threshold of one half.
 * Meter hands in a reading, Update advances the timer, and Scheduled and Queued read the outcome
 * from the player's data. Bounds and on/off switches arrive as events instead, so the component is
 * made after the event manager.
 */
#include "game/rules/score/dynamic_difficulty.h"
#include "game/services/game_data.h"
#include "game/session/game_type_host.h"
#include "game/session/song_states.h"
#include "scoring_fixture.h"

namespace {

class CPlayingHost : public IGameTypeHost {
public:
    i32 state = SongStates::kPlaying;
    i32 GetSongStateIndex() override { return state; }
};

class CLoadedSettings : public CPlayerServices {
public:
    bool ArePlayerSettingsLoaded() override { return true; }
};

class CSections : public IVantaSectionQuery {
public:
    bool FindSection(f32 time, i32, f32& end) override {
        // Both ends belong to the section, so 20.0 and 30.0 are inside. Outside it, end is left
        // untouched.
        if (time < 20.0f || time > 30.0f) return false;
        end = 30.0f;
        return true;
    }
};

class DynamicDifficulty : public ScoringTest {
protected:
    void SetUp() override {
        ScoringTest::SetUp();
        CPlayerServices::Install(&settings);
        IGameTypeHost::Install(&host);
        data = std::make_unique<CGameData>();
        data->SetDynamicDifficulty(1, 0);
        CGuitarConfig& g = *GuitarConfig::Create();
        g.DifficultyChangeCoolDownTime = 2.0f;
        g.DifficultyChangePercentage = 0.5f;
        player->SetDifficulty(2, true);
        made = std::make_unique<CGameponentDynamicDifficulty>();
        ddp = made.get();
        dd().Initialise(nullptr);
        dd().m_activeGameplay.m_gameplayActive.m_abFlags[0] = true;
        // This is the highway time at which a change takes effect, 12 seconds unless a test moves
        // it.
        dd().m_fromHUD.m_aBlocks[0].m_fWindowEnd = 12.0f;
    }
    void TearDown() override {
        IGameTypeHost::Install(nullptr);
        IVantaSectionQuery::Install(nullptr);
        // The component goes before the game data, the reverse of the order in which they were
        // made.
        made.reset();
        data.reset();
        ScoringTest::TearDown();
    }
    void Meter(f32 value) {
        CGameponentRockMeterData published;
        published.m_fValue = value;
        // The payload travels as a plain integer, so the cast to IObject has to come first: no
        // pointer adjustment is possible afterwards. The data is a local, valid for the length of
        // this call.
        dd().m_rockMeter.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&published)));
    }
    // The difficulty the player's schedule holds for a time far ahead.
    i32 Scheduled(f32 t = 1000.0f) const { return player->Find<CPlayerDataDifficulty>()->GetDifficultyAt(t); }
    u32 Queued() const { return player->Find<CPlayerDataDifficulty>()->m_uSwitchCount; }

    CGameponentDynamicDifficulty& dd() { return *ddp; }
    CLoadedSettings settings;
    CPlayingHost host;
    std::unique_ptr<CGameData> data;
    // Made once the event manager is up: it subscribes when constructed.
    std::unique_ptr<CGameponentDynamicDifficulty> made;
    CGameponentDynamicDifficulty* ddp = nullptr;
};

TEST_F(DynamicDifficulty, TheMeterMovesTheDifficultyAfterTheCoolDown) {
    // All rows start at difficulty 2. A reading of 0.2 lowers it to 1, while exactly 0.5 already
    // counts as high and raises it to 3. In the last two rows the bound equals the current
    // difficulty and holds it at 2.
    const struct {
        f32 meter;
        i32 lower, upper;
        i32 expected;
    } cases[] = {{0.2f, 0, 4, 1}, {0.5f, 0, 4, 3}, {0.9f, 0, 4, 3}, {0.2f, 2, 4, 2}, {0.9f, 2, 2, 2}};
    for (const auto& c : cases) {
        // This must also drop the switch queued by the row before, or the check for an empty queue
        // below would fail.
        player->SetDifficulty(2, true);
        dd().m_afTimers[0] = 0.0f;
        CEventDataDynamicDifficulty bounds;
        bounds.m_uLowestDifficulty = u32(c.lower);
        bounds.m_uHighestDifficulty = u32(c.upper);
        Post("EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED", &bounds);
        Meter(c.meter);
        dd().Update(1.0f);
        EXPECT_EQ(Queued(), 0u) << "still cooling down";
        dd().Update(1.0f);
        EXPECT_EQ(Scheduled(), c.expected) << c.meter << " " << c.lower << "-" << c.upper;
        EXPECT_EQ(dd().m_afTimers[0], c.expected == 2 ? 2.0f : 0.0f)
            << "at a bound the timer stays and the player is evaluated every frame";
    }
}

TEST_F(DynamicDifficulty, WithoutAMeterTheReadingIsNeutral) {
    // The channel set-ups create no meter: the constructed 1.0 must not
    // count as a full meter and lift the player every cool-down.
    for (u32 i = 0; i < 10; ++i) dd().Update(1.0f);
    // Ten seconds are five cool-downs, so a reading taken for a full meter would have queued a
    // switch by now.
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(Scheduled(), 2);
    // The same value as the constructed one, but received this time. One more frame is enough,
    // because the cool-down ran out during the neutral frames.
    Meter(1.0f);
    dd().Update(1.0f);
    EXPECT_EQ(Scheduled(), 3);
}

TEST_F(DynamicDifficulty, AChangeDueInsideAVantaSectionWaitsForItsEndInTheConcertType) {
    CSections sections;
    IVantaSectionQuery::Install(&sections);
    BeginSong();
    // Moves the change to 25.0, inside the section from 20 to 30, so it is put off until 30.0.
    dd().m_fromHUD.m_aBlocks[0].m_fWindowEnd = 25.0f;
    Meter(0.9f);
    dd().Update(2.0f);
    EXPECT_EQ(Scheduled(29.9f), 2);
    EXPECT_EQ(Scheduled(30.0f), 3);

    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    CurrentGameType = &channel;
    player->SetDifficulty(2, true);
    dd().Update(2.0f);
    EXPECT_EQ(Scheduled(25.0f), 3) << "the channel type changes at the highway time";
    // Cleared while channel still exists, as the global holds its address.
    CurrentGameType = nullptr;
}

TEST_F(DynamicDifficulty, TheSwitchEventsMarkThePlayersDifficultyData) {
    CPlayerDataDifficulty* d = player->Find<CPlayerDataDifficulty>();
    ASSERT_NE(d, nullptr);
    // The rows run in order on the same data. Enabling slot 0 starts the peak at the current
    // difficulty, 2, and disabling resets it to -1. The last row addresses slot 2, so this player
    // must stay as the second row left it.
    const struct {
        const char* event;
        i32 slot;
        u32 flag;
        i32 starting;
    } cases[] = {{"EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED", 0, 1, 2},
                 {"EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED", 0, 0, -1},
                 {"EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED", 2, 0, -1}};
    for (const auto& c : cases) {
        CEventDataPlayer e(c.slot, nullptr);
        Post(c.event, &e);
        EXPECT_EQ(d->m_bPeakTracking, c.flag) << c.event << " slot " << c.slot;
        EXPECT_EQ(d->m_iPeakDifficulty, c.starting) << c.event << " slot " << c.slot;
    }
}

TEST_F(DynamicDifficulty, TheGameDatasSwitchReachesThePlayersDifficultyData) {
    CPlayerDataDifficulty* d = player->Find<CPlayerDataDifficulty>();
    ASSERT_NE(d, nullptr);
    EventManager::Instance().Dispatch();  // the fixture's own switch
    // The fixture left the switch on, so beginning with 0 makes each step a real change.
    for (const u32 flag : {0u, 1u, 0u}) {
        data->SetDynamicDifficulty(i32(flag), 0);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(d->m_bPeakTracking, flag);
    }
}

TEST_F(DynamicDifficulty, NothingMovesOutsidePlayOrWithTheSwitchOff) {
    Meter(0.9f);
    // Five seconds exceed the cool-down, yet outside play the timer does not even advance. The
    // second half returns to play with the switch off, where no change may be queued.
    host.state = SongStates::kPlaying - 1;
    dd().Update(5.0f);
    EXPECT_EQ(dd().m_afTimers[0], 0.0f);
    host.state = SongStates::kPlaying;
    data->SetDynamicDifficulty(0, 0);
    dd().Update(5.0f);
    EXPECT_EQ(Queued(), 0u);
}

}  // namespace
