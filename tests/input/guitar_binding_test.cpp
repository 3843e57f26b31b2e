#include "input_fixture.h"
#include "platform/guitar_sim.h"
#include "tests/core/no_new_threads.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {
class GuitarBinding : public InputFixture {
protected:
    void Attach(u32 slot = 0) {
        GuitarStatus::SetConnected(1, i32(slot));
        Frame();
    }
    SButton& B(u32 index, u32 slot = 0) { return Guitar(slot)->m_aButtons[index]; }
};
}  // namespace

TEST_F(GuitarBinding, PluginMakesTwoGuitarsOnTheirPorts) {
    ASSERT_NE(Guitar(0), nullptr);
    ASSERT_NE(Guitar(1), nullptr);
    EXPECT_EQ(Guitar(0)->m_aButtons.Count(), 30u);
    EXPECT_EQ(Guitar(0)->m_aTransforms.Count(), 2u);
    EXPECT_EQ(Guitar(0)->GetTypeId(), InputType::kGuitar);
    EXPECT_EQ(Guitar(0)->GetIndicator(), 7u);
    const u32 id = InputType::kGuitar;
    EXPECT_EQ(m_pManager->QueryPort(&id, 0), Guitar(0));
    EXPECT_EQ(m_pManager->QueryPort(&id, 1), Guitar(1));
    Guitar(0)->SetIndicator(9);
    EXPECT_EQ(Guitar(0)->GetIndicator(), 7u);
    Guitar(0)->SetIndicator(3);
    EXPECT_EQ(Guitar(0)->GetIndicator(), 3u);
}

TEST_F(GuitarBinding, AttachedButNotConnectedIsNotFound) {
    const u32 id = InputType::kGuitar;
    GuitarStatus::SetConnected(1, 0);
    // The plug-in connects the peripheral at the next frame.
    EXPECT_EQ(m_pManager->FindPeripheral(&id, 0), nullptr);
    EXPECT_NE(m_pManager->QueryPort(&id, 0), nullptr);
    Frame();
    EXPECT_EQ(m_pManager->FindPeripheral(&id, 0), Guitar(0));
    EXPECT_EQ(m_pManager->CountConnected(&id), 1u);
    GuitarStatus::SetConnected(0, 0);
    Frame();
    EXPECT_EQ(m_pManager->FindPeripheral(&id, 0), nullptr);
    EXPECT_EQ(m_pManager->FindPeripheral(&id, 9), nullptr);  // past the ports
}

TEST_F(GuitarBinding, FretsAndStrumFollowTheLeftyFlip) {
    Attach();
    struct {
        u32 lefty;
        u16 buttons;
        u8 strum;
        std::initializer_list<u32> down;
    } cases[] = {
        {0, 0x0001, 0x80, {3}},
        {0, 0x0002, 0x80, {0}},
        {0, 0x0010, 0x80, {4}},
        {1, 0x0001, 0x80, {0}},
        {1, 0x0002, 0x80, {3}},
        {1, 0x0020, 0x80, {2}},
        {0, 0x0000, 0x00, {12, 18}},
        {0, 0x0000, 0xFF, {16, 18}},
        {1, 0x0000, 0x00, {16, 18}},
        {1, 0x0000, 0xFF, {12, 18}},
        {0, 0x0100, 0x80, {25}},
        {0, 0x0200, 0x80, {23}},
        {0, 0x0800, 0x80, {24}},
        {0, 0x0400, 0x80, {26}},
    };
    for (const auto& c : cases) {
        Guitar(0)->SetLeftyFlip(c.lefty);
        Report(0, 0, 8, 0, 0x80);
        Frame();
        Report(0, c.buttons, 8, 0, c.strum);
        Frame();
        for (u32 i = 0; i < 30; ++i) {
            bool expected = false;
            for (u32 d : c.down) expected |= d == i;
            EXPECT_EQ(B(i).IsHeld(), expected) << "button " << i << " lefty " << c.lefty << " word " << c.buttons;
            if (expected) {
                EXPECT_TRUE(B(i).IsPressed()) << i;
            }
        }
    }
}

TEST_F(GuitarBinding, DirectionPadAndExtraButtons) {
    Attach();
    struct {
        u32 lefty;
        u8 hat, extra;
        std::initializer_list<u32> down;
    } cases[] = {
        {0, 0, 0, {13}},     {0, 1, 0, {13, 20}}, {0, 4, 0, {17}}, {0, 6, 0, {19}},
        {1, 0, 0, {17}},     {1, 2, 0, {19}},     {1, 6, 0, {20}}, {0, 8, 0x01, {8}},
        {0, 8, 0x02, {6}},   {0, 8, 0x04, {7}},   {0, 8, 0x08, {9}}, {0, 8, 0x10, {10}},
        {0, 8, 0xE0, {}},
    };
    for (const auto& c : cases) {
        Guitar(0)->SetLeftyFlip(c.lefty);
        Report(0, 0, c.hat, c.extra);
        Frame();
        for (u32 i = 0; i < 30; ++i) {
            bool expected = false;
            for (u32 d : c.down) expected |= d == i;
            EXPECT_EQ(B(i).IsHeld(), expected) << "button " << i << " hat " << int(c.hat);
        }
    }
}

TEST_F(GuitarBinding, WhammyTiltAndTheWhammyLockOfButton26) {
    Attach();
    Report(0, 0, 8, 0, 0x80, 0x80, 0xFF);
    Frame();
    EXPECT_EQ(B(21).m_fValue, 0.0f);  // 0x80 doubles to 0
    EXPECT_FALSE(B(21).IsHeld());
    EXPECT_EQ(B(22).m_fValue, 1.0f);
    Report(0, 0, 8, 0, 0x80, 0x7F);
    Frame();
    EXPECT_FLOAT_EQ(B(21).m_fValue, 254.0f / 255.0f);
    EXPECT_TRUE(B(21).IsHeld());
    // While the whammy is at 0.25 or more, button 26 keeps its state.
    Report(0, 0x0400, 8, 0, 0x80, 0x7F);
    Frame();
    EXPECT_FALSE(B(26).IsHeld());
    Report(0, 0x0400, 8, 0, 0x80, 0x00);
    Frame();
    EXPECT_TRUE(B(26).IsPressed());
    Report(0, 0x0000, 8, 0, 0x80, 0x40);  // 0x80 / 255 > 0.25
    Frame();
    EXPECT_TRUE(B(26).IsHeld());
    EXPECT_TRUE(B(26).IsPressed());  // untouched since the last frame it changed
}

TEST_F(GuitarBinding, StrumDelayShowsAStrumOneFrameLateAndOnlyWhenStillDown) {
    Attach();
    Guitar(0)->SetStrumDelay(1);
    // Down in exactly one frame: button 18 presses, 12 never does.
    Report(0, 0, 8, 0, 0x00);
    Frame();
    EXPECT_TRUE(B(18).IsPressed());
    EXPECT_FALSE(B(12).IsHeld());
    Report(0, 0, 8, 0, 0x80);
    Frame();
    EXPECT_FALSE(B(12).IsHeld());
    EXPECT_FALSE(B(12).IsPressed());
    Frame();
    // Held for two frames: pressed in the second, released at once.
    Report(0, 0, 8, 0, 0x00);
    Frame();
    EXPECT_FALSE(B(12).IsHeld());
    Frame();
    EXPECT_TRUE(B(12).IsPressed());
    Report(0, 0, 8, 0, 0x80);
    Frame();
    EXPECT_TRUE(B(12).IsReleased());
}

TEST_F(GuitarBinding, AStrumShorterThanAFrameIsNotLost) {
    Attach();
    // Down and back to rest between two frames: the last report alone is at
    // rest, but the strum still shows for one frame.
    Report(0, 0, 8, 0, 0x00);
    Report(0, 0, 8, 0, 0x80);
    Frame();
    EXPECT_TRUE(B(12).IsPressed());
    EXPECT_TRUE(B(18).IsPressed());
    EXPECT_FALSE(B(16).IsHeld());
    Frame();
    EXPECT_TRUE(B(12).IsReleased());
    EXPECT_TRUE(B(18).IsReleased());
    Frame();
    EXPECT_EQ(Flags(B(12)), 0);
}

TEST_F(GuitarBinding, ANewStrumDuringAHeldOneGetsAReleaseFrameThenAPress) {
    Attach();
    Report(0, 0, 8, 0, 0xFF);
    Frame();
    EXPECT_TRUE(B(16).IsPressed());
    Frame();
    EXPECT_TRUE(B(16).IsHeld());
    // Released and strummed again between two frames.
    Report(0, 0, 8, 0, 0x80);
    Report(0, 0, 8, 0, 0xFF);
    Frame();
    EXPECT_TRUE(B(16).IsReleased());
    Frame();
    EXPECT_TRUE(B(16).IsPressed());
    Frame();
    EXPECT_TRUE(B(16).IsHeld());
    EXPECT_FALSE(B(16).IsPressed());
}

TEST_F(GuitarBinding, DetachedGuitarKeepsItsLastButtons) {
    Attach();
    Report(0, 0x0002);
    Frame();
    EXPECT_TRUE(B(0).IsHeld());
    GuitarStatus::SetConnected(0, 0);
    Report(0, 0x0000);
    Frame();
    Frame();
    EXPECT_TRUE(B(0).IsHeld());
    EXPECT_FALSE(Guitar(0)->IsConnected());
}

TEST_F(GuitarBinding, FretsForPlayerSwapTheGroupsUnlessLefty) {
    Attach();
    Report(0, 0x0001);
    EXPECT_EQ(GetBleGuitarFretsForPlayer(0), 8);
    Guitar(0)->SetLeftyFlip(1);
    EXPECT_EQ(GetBleGuitarFretsForPlayer(0), 1);
    Guitar(0)->SetLeftyFlip(0);
    EXPECT_EQ(GetBleGuitarFretsForPlayer(1), 0);  // slot 1 not attached
}

TEST_F(GuitarBinding, ConnectionEventsReachListenersInTheSameUpdate) {
    struct CRecorder : CPeripheralEventListener {
        std::vector<std::pair<u32, CHWPeripheral*>> seen;
        void OnPeripheralEvent(const SPeripheralEvent* e) override { seen.push_back({e->m_uType, e->m_pPeripheral}); }
    } recorder;
    GuitarStatus::SetConnected(1, 1);
    Frame();
    ASSERT_EQ(recorder.seen.size(), 2u);  // the touch screen connects on its first update too
    EXPECT_EQ(recorder.seen[0], std::make_pair(u32(PERIPHERAL_CONNECTED), static_cast<CHWPeripheral*>(Guitar(1))));
    GuitarStatus::SetConnected(0, 1);
    Frame();
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[2], std::make_pair(u32(PERIPHERAL_DISCONNECTED), static_cast<CHWPeripheral*>(Guitar(1))));
}

// The simulated guitar delivers on its own thread; a report handed over
// before a frame is a pressed button in that frame.
TEST_F(GuitarBinding, SimulatedGuitarReportShowsInTheNextFrame) {
    CGuitarSim sim(1);
    sim.Attach();
    Frame();
    ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0x0002, 8, 0, 0x00)));
    sim.WaitDelivered();
    Frame();
    EXPECT_TRUE(B(0, 1).IsPressed());
    EXPECT_TRUE(B(12, 1).IsPressed());
    // A short report is refused on the delivery thread, nothing stored.
    const u8 shortReport[19] = {0x3F};
    ASSERT_TRUE(sim.Send(shortReport, sizeof(shortReport)));
    sim.WaitDelivered();
    EXPECT_EQ(sim.GetRefused(), 1u);
    Frame();
    EXPECT_TRUE(B(0, 1).IsHeld());
    EXPECT_FALSE(B(1, 1).IsHeld());
    // With the strum delay the strum button presses one frame later.
    Guitar(1)->SetStrumDelay(1);
    ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0x0002, 8, 0, 0x80)));
    sim.WaitDelivered();
    Frame();
    Frame();
    ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0x0002, 8, 0, 0xFF)));
    sim.WaitDelivered();
    Frame();
    EXPECT_TRUE(B(18, 1).IsPressed());
    EXPECT_FALSE(B(16, 1).IsHeld());
    Frame();
    EXPECT_TRUE(B(16, 1).IsPressed());
    sim.Detach();
}

// A simulated guitar whose delivery thread the system could not make hands
// its reports over on the sender's thread: the wait for them returns, and
// the button shows in the next frame.
TEST_F(GuitarBinding, ASimulatedGuitarWithoutItsThreadDeliversOnTheSender) {
    std::optional<CGuitarSim> sim;
    {
        const CNoNewThreads noThreads;
        sim.emplace(1);
    }
    sim->Attach();
    Frame();
    ASSERT_TRUE(sim->Send(GuitarSim::SReport::Make(0x0002, 8, 0, 0x00)));
    sim->WaitDelivered();
    Frame();
    EXPECT_TRUE(B(0, 1).IsPressed());
    sim->Detach();
    sim.reset();
}

TEST_F(GuitarBinding, EveryStrumFromTheGuitarThreadReachesTheGame) {
    CGuitarSim sim(0);
    sim.Attach();
    Frame();
    u32 presses = 0;
    constexpr u32 kStrums = 200;
    for (u32 i = 0; i < kStrums; ++i) {
        ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0, 8, 0, 0x00)));
        ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0, 8, 0, 0x80)));
        sim.WaitDelivered();
        Frame();
        presses += B(18).IsPressed();
        Frame();
    }
    EXPECT_EQ(presses, kStrums);
}

TEST_F(GuitarBinding, FramesNeverSeeAHalfWrittenButtonWord) {
    CGuitarSim sim(0);
    sim.Attach();
    Frame();
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        const GuitarSim::SReport all = GuitarSim::SReport::Make(0x003F, 8, 0, 0x80);
        const GuitarSim::SReport none = GuitarSim::SReport::Make(0x0000, 8, 0, 0x80);
        for (u32 i = 0; !stop.load(); ++i)
            if (!sim.Send(i & 1 ? all : none)) std::this_thread::yield();
    });
    u32 mixed = 0, frames = 0;
    // Frames run while the guitar thread stores reports; the clock only
    // guards against a thread that never delivers.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((sim.GetDelivered() < 2000 || frames < 2000) && std::chrono::steady_clock::now() < guard) {
        ++frames;
        Frame();
        u32 held = 0;
        for (u32 i = 0; i < 6; ++i) held += B(i).IsHeld();
        mixed += held != 0 && held != 6;
    }
    stop = true;
    feeder.join();
    sim.WaitDelivered();
    EXPECT_EQ(mixed, 0u);
    EXPECT_GE(sim.GetDelivered(), 2000u);
}

// A guitar that drops out and comes back mid-song: a strum its old link
// still delivered after the drop is not played when it reconnects; strums
// after the reconnection are.
TEST_F(GuitarBinding, AStrumDeliveredAfterTheDisconnectionIsNotPlayedOnReconnection) {
    CGuitarSim sim(0);
    sim.Attach();
    Frame();
    sim.Detach();
    ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0, 8, 0, 0x00)));
    ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0, 8, 0, 0x80)));
    sim.WaitDelivered();
    Frame();
    EXPECT_FALSE(Guitar(0)->IsConnected());
    sim.Attach();
    Frame();
    ASSERT_TRUE(Guitar(0)->IsConnected());
    EXPECT_FALSE(B(12).IsHeld());
    EXPECT_FALSE(B(18).IsHeld());
    Frame();
    EXPECT_EQ(Flags(B(18)), 0);
    ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0, 8, 0, 0x00)));
    ASSERT_TRUE(sim.Send(GuitarSim::SReport::Make(0, 8, 0, 0x80)));
    sim.WaitDelivered();
    Frame();
    EXPECT_TRUE(B(12).IsPressed());
    EXPECT_TRUE(B(18).IsPressed());
    sim.Detach();
}

// Two strums between two frames show one frame each; a guitar that drops
// out before the second is shown does not play it when it comes back.
TEST_F(GuitarBinding, AStrumWaitingToBeShownAtTheDisconnectionIsNotPlayedOnReconnection) {
    Attach();
    Report(0, 0, 8, 0, 0x00);
    Report(0, 0, 8, 0, 0x80);
    Report(0, 0, 8, 0, 0x00);
    Report(0, 0, 8, 0, 0x80);
    Frame();
    EXPECT_TRUE(B(18).IsPressed());
    GuitarStatus::SetConnected(0, 0);
    Frame();
    Attach();
    EXPECT_FALSE(B(18).IsPressed());
    Frame();
    EXPECT_FALSE(B(18).IsPressed());
    EXPECT_FALSE(B(12).IsHeld());
}
