// A guitarist plays the concert through the input layer: the simulated
// guitar's reports reach the player's game control map, the concert's local
// play reads that map, and the judgement takes the presses.
#include "game/front/player_setup.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/session/game_time.h"
#include "game/stage/stage_game_mode.h"
#include "input/guitar_status.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/user_ports.h"
#include "platform/guitar_sim.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Events = std::vector<std::string>;
constexpr u32 kUser = 11;  // the fixture's guitarist in slot 0
// A global because Primary is handed over as a plain function pointer and can carry no state. A
// test that sets it must set it back, as it is shared by the tests of this process.
bool g_noPrimary = false;
i32 Primary() { return g_noPrimary ? -1 : i32(kUser); }

class LocalGuitarPlay : public Judgement::JudgementTest {
protected:
    // The input layer and local play advance by this step, while the judgement inside Frame keeps
    // using its own kStep.
    static constexpr f32 kFrame = 1.0f / 60.0f;

    void SetUp() override {
        JudgementTest::SetUp();
        GuitarStatus::ResetAll();
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        CGuitarPlugin_iOS::Get();
        InputManager::Get()->InitialisePlugins();
        ports = std::make_unique<CUserPorts>();
        ports->Build();
        ASSERT_TRUE(ports->OnUserSignedIn(kUser));
        setup = std::make_unique<CPlayerSetupState>(ports.get(), &Primary);
        SViredArozazLaunchData launch;
        launch.m_szSetlistName.Assign("Warm-up Set");
        mode = std::make_unique<CGameModeViredArozaz>(launch);
        // The qualified name bypasses virtual dispatch, so the base's Initialise runs even if the
        // mode overrides it.
        mode->CGameModeBase::Initialise();
        mode->CreateGameponents();
        // The mode owns its gameponents; local is a borrowed pointer that is valid only until the
        // mode is reset in TearDown.
        for (CGameponent_Base* g : mode->GetGameponents())
            if (auto* l = dynamic_cast<CGameponentGuitarLocalPlay*>(g)) local = l;
        ASSERT_NE(local, nullptr);
        sim = std::make_unique<CGuitarSim>(0);
        sim->Attach();
        // One update after attaching lets the input layer take in the new guitar before the first
        // Play.
        InputManager::Get()->Update(kFrame);
    }
    void TearDown() override {
        if (sim) sim->Detach();
        sim.reset();
        mode.reset();
        // The control source is static and would outlast this test, so it is cleared before the
        // setup and the ports are destroyed.
        CGameponentGuitarLocalPlay::SetControlSource(nullptr);
        CGameTimeRecord::Destroy();
        setup.reset();
        if (ports) ports->Shutdown();
        ports.reset();
        InputManager::Destroy();
        GuitarStatus::ResetAll();
        JudgementTest::TearDown();
    }
    // The guitar sends its state; one frame of input, local play and the
    // judgement at song time t.
    void Play(f32 t, u16 buttons, u8 strum = 0x80) {
        ASSERT_TRUE(sim->Send(GuitarSim::SReport::Make(buttons, 8, 0, strum)));
        // The report has to arrive before the input update below, otherwise the frame would be
        // played with the previous state of the guitar.
        sim->WaitDelivered();
        InputManager::Get()->Update(kFrame);
        local->Reset(kFrame);
        local->Update(kFrame);
        Frame(t, local->GetOutput().entries[0]);
    }

    std::unique_ptr<CUserPorts> ports;
    std::unique_ptr<CPlayerSetupState> setup;
    std::unique_ptr<CGameModeViredArozaz> mode;
    std::unique_ptr<CGuitarSim> sim;
    CGameponentGuitarLocalPlay* local = nullptr;
};

constexpr u16 kGreenFret = 0x0002;  // the first fret as the player holds the guitar
constexpr u8 kStrum = 0x00;

TEST_F(LocalGuitarPlay, TheGuitarsFretAndStrumHitTheDueNote) {
    Judgement::SChart chart;
    chart.Add(Judgement::Gem(Judgement::kGreen, 1.0f));
    chart.Add(Judgement::Gem(Judgement::kRed, 2.0f));
    Load(chart);
    ASSERT_NE(setup->GetGameControlMap(0), nullptr);
    // At 0.90 s the fret alone goes down, with the strum left at its resting value 0x80. This
    // separates holding from strumming: the press is visible in the record as lane 0, yet no event
    // follows.
    Play(0.90f, kGreenFret);
    EXPECT_EQ(local->GetOutput().entries[0].heldMask, 1u) << "the fret reached local play";
    EXPECT_TRUE(log.Take().empty()) << "a held fret alone judges nothing";
    // 0.98 s is 0.02 s before the gem, well inside the 0.1 s window. The whole sequence is
    // compared, so a change in the trait order shows up here.
    Play(0.98f, kGreenFret, kStrum);
    EXPECT_EQ(log.Take(), (Events{"EVENT_GUITAR_STRUM", "EVENT_GUITAR_FAILED_RESET", "EVENT_GUITAR_HIT_NOTE",
                                  "EVENT_GUITAR_HIT_NOTE_BATCH", "EVENT_GUITAR_GOOD_STRUM"}));
    EXPECT_TRUE(gems[0].GetHit(0));
    // The wrong fret on the next note is no hit.
    Play(1.5f, 0);
    // The same fret is lane 0 while the red gem needs lane 1. Only the hit events are counted, so
    // other events of a wrong strum are left open.
    Play(1.98f, kGreenFret, kStrum);
    Events next = log.Take();
    EXPECT_EQ(std::count(next.begin(), next.end(), "EVENT_GUITAR_HIT_NOTE"), 0) << testing::PrintToString(next);
    EXPECT_FALSE(gems[0].GetHit(1));
}

TEST_F(LocalGuitarPlay, WithoutTheUsersMapTheGuitarPlaysNothing) {
    Judgement::SChart chart;
    chart.Add(Judgement::Gem(Judgement::kGreen, 1.0f));
    Load(chart);
    // Slot 0 loses its own user and the primary user as well, so neither can lead to a control
    // map.
    setup->ClearPlayerUser(0);
    g_noPrimary = true;
    Play(0.98f, kGreenFret, kStrum);
    EXPECT_EQ(local->GetOutput().entries[0].heldMask, 0u);
    EXPECT_FALSE(gems[0].GetHit(0));
    // Reached even when a check fails: EXPECT does not leave the test, and an ASSERT inside Play
    // returns from Play alone.
    g_noPrimary = false;
}

}  // namespace

namespace {

// A microphone with no device behind it; its Update does nothing, so it serves only to be found
// and assigned.
class CTestMicrophone final : public CHWPeripheral {
public:
    CTestMicrophone() : CHWPeripheral(InputType::kMicrophone, 3) { Init(1, 0, 0, 0); }
    void Update(f32) override {}
};

// A singer in slot 2 gets a free microphone while the concert updates; a
// guitarist-only band takes none.
TEST_F(LocalGuitarPlay, AnActivatedSingerGetsAFreeMicrophone) {
    CTestMicrophone microphone;
    mode->AttachVocalistMicrophone();
    EXPECT_EQ(ports->FindUserOfController(&microphone), CUserPorts::kNoUser) << "no singer";
    // User 12 is signed in and given slot 2 before the singer is added, so the missing activation
    // is the one thing left to hold the microphone back.
    ASSERT_TRUE(ports->OnUserSignedIn(12));
    setup->SetPlayerUser(2, 12);
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 12);
    ASSERT_NE(singer, nullptr);
    mode->AttachVocalistMicrophone();
    EXPECT_EQ(ports->FindUserOfController(&microphone), CUserPorts::kNoUser) << "not activated";
    // Activation is the single change between the second and third attempt, which shows that it
    // decides the outcome.
    singer->Activate();
    mode->AttachVocalistMicrophone();
    EXPECT_EQ(ports->FindUserOfController(&microphone), 12u);
    // The setup, asked by slot, must name the same user as the ports, asked by microphone.
    EXPECT_EQ(setup->FindMicrophoneUser(2), 12u);
}

}  // namespace
