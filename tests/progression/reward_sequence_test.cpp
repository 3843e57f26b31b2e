// The end-of-song reward requests handed on one per frame by the channel
// modes' reward sequencer; the reward service monitor over the real rewards
// dispatcher and kill switch; and the video level-of-detail history that the
// calibration, front-end and to-be-deleted modes start afresh on loading.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/event_sequence.h"
#include "game/session/game_mode_qb.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/clients/service_kill_switch.h"
#include "telemetry/features/send_delay_accessors.h"
#include "tests/support/xml_text.h"
#include "video/video_lod.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every reward event in the order posted, with the payload's player index.
class CRewardEvents {
public:
    // The loop index goes in as the subscription's context, and On turns it back into a name, so
    // index i must stay the position in kNames.
    CRewardEvents() {
        for (u32 i = 0; i < 3; ++i) EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CRewardEvents::On), i);
    }
    // Unsubscribing rebuilds an equal delegate from the same object and method. The tests hold
    // this object as a local, so it stops listening before TearDown shuts the event manager down.
    ~CRewardEvents() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CRewardEvents::On));
    }
    // The value is an object's address carried as an integer, so it is only cast when the kind
    // says payload and it is not zero. Anything else, or a payload of another class, is noted as
    // "none" instead of being dropped. Context 1 with player 3 gives
    // "EVENT_REWARD_REQUESTED_END_OF_SONG_XP 3".
    void On(u32 context, u32 kind, u32, uptr value) {
        const auto* o = (kind == kEventArgPayload || kind == kEventArgPayload2) && value
                            ? dynamic_cast<const CEventDataPlayer*>(reinterpret_cast<const IObject*>(value))
                            : nullptr;
        seen.push_back(std::string(kNames[context]) + " " + (o ? std::to_string(o->m_iPlayerIndex) : "none"));
    }
    // The order matters: the tests compare sequence step i with entry i and build the expected
    // posts by walking this array.
    static constexpr const char* kNames[3] = {"EVENT_REWARDS_END_OF_SONG_RIVALS_DONE",
                                              "EVENT_REWARD_REQUESTED_END_OF_SONG_XP",
                                              "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS"};
    std::vector<std::string> seen;
};

class RewardSequencer : public ::testing::Test {
protected:
    // Each test gets a newly initialised manager; a fatal failure here keeps the test body from
    // running.
    void SetUp() override { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
    void TearDown() override { EventManager::Instance().Shutdown(); }
    // The payload lives on this function's stack and is gone once it returns. A listener that
    // needs the player index on later updates must have taken its own copy during Post.
    static void AwardsDone(i32 playerIndex) {
        CEventDataPlayer e(playerIndex, nullptr);
        EventManager::Instance().Post(CEventName("EVENT_AWARDSMODEL_DONE"), SEventArg::Payload(&e));
    }
};

// The sequencer is made by its registered class name, so this also covers its registration. The
// unique_ptr owns the object; the cast pointer only looks at it.
TEST_F(RewardSequencer, TheThreeRewardsGoOutOnThreeSuccessiveUpdatesWithTheAwardsPayload) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentRewardEventSequencer"));
    auto* sequencer = dynamic_cast<CGameponentRewardEventSequencer*>(made.get());
    ASSERT_NE(sequencer, nullptr);
    ASSERT_EQ(sequencer->Initialise(nullptr), 0u);
    // A reference to the live sequence, so the state checks further down see every change without
    // fetching it again.
    const CEventSequence& s = sequencer->GetSequence();
    EXPECT_EQ(s.GetState(), CEventSequence::kArmed);
    EXPECT_STREQ(s.GetTriggerName(), "EVENT_AWARDSMODEL_DONE");
    // Keys 0, 1 and 2 in order, each step with a replica of the rivals class;
    // the other seven order entries free.
    for (u32 i = 0; i < CEventSequence::kMaxSteps; ++i) {
        SCOPED_TRACE(i);
        const CEventSequence::SOrderEntry& e = s.GetOrderEntry(i);
        if (i < 3) {
            EXPECT_EQ(e.m_uKey, i);
            // This has to be fatal: a step of -1 cast to u32 would index entry 4294967295 on the
            // next line.
            ASSERT_GE(e.m_iStep, 0);
            const CEventSequence::SStep& step = s.GetStep(u32(e.m_iStep));
            EXPECT_STREQ(step.m_szEventName.c_str(), CRewardEvents::kNames[i]);
            ASSERT_NE(step.m_pReplica, nullptr);
            // The type descriptors are compared by address. The XP and coin steps carry the same
            // payload class as the rivals step, which is why one trigger payload can serve all
            // three.
            EXPECT_EQ(step.m_pReplica->GetTypeInfo(), &CEventDataEndOfSongRivalsDone::s_TypeInfo);
        } else {
            EXPECT_TRUE(e.IsFree());
            // A free entry's key is 4294967295, so it cannot be mistaken for the real keys 0, 1
            // and 2.
            EXPECT_EQ(e.m_uKey, u32(-1));
        }
    }

    CRewardEvents events;
    // An armed sequence must let updates pass without posting; only the trigger sets it going.
    sequencer->Update(0.1f);
    EXPECT_TRUE(events.seen.empty()) << "nothing before the awards are done";
    AwardsDone(3);
    // No Dispatch comes between the post and this check, so the trigger has to reach the sequence
    // inside Post itself.
    EXPECT_EQ(s.GetState(), CEventSequence::kRunning);
    EXPECT_TRUE(events.seen.empty()) << "the trigger itself posts nothing";
    std::vector<std::string> expected;
    // The whole list is compared after each update, so a post that is early, doubled or out of
    // order fails at once. After the second pass it must hold exactly the rivals line and the XP
    // line, both ending in " 3".
    for (const char* name : CRewardEvents::kNames) {
        sequencer->Update(1.0f / 30);
        expected.push_back(std::string(name) + " 3");
        EXPECT_EQ(events.seen, expected);
    }
    sequencer->Update(1.0f / 30);
    EXPECT_EQ(events.seen, expected) << "the fourth update posts nothing";
    // With all steps posted, the sequence is back in the state it had after Initialise, and -1
    // stands for no current step.
    EXPECT_EQ(s.GetState(), CEventSequence::kArmed);
    EXPECT_EQ(s.GetCurrentStep(), -1);
    sequencer->Shutdown();
    EXPECT_EQ(s.GetState(), CEventSequence::kStopped);
}

// One reward goes out by the normal update, and the channel change then has to flush the other two
// without waiting for further updates.
TEST_F(RewardSequencer, AChannelChangeAfterTheRivalsPostsTheXPAndCoinRequestsAtOnce) {
    CGameponentRewardEventSequencer sequencer;
    ASSERT_EQ(sequencer.Initialise(nullptr), 0u);
    CRewardEvents events;
    AwardsDone(1);
    sequencer.Update(0.1f);
    ASSERT_EQ(events.seen.size(), 1u);
    // This event has no payload of its own, so the player index 1 in the flushed posts can only
    // come from what was kept of the awards event.
    EventManager::Instance().Post(CEventName("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED"), EventArgNone);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"EVENT_REWARDS_END_OF_SONG_RIVALS_DONE 1",
                                                      "EVENT_REWARD_REQUESTED_END_OF_SONG_XP 1",
                                                      "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS 1"}));
    // Three updates are as many as a full sequence needs, so any step still pending after the
    // flush would show up here.
    for (int i = 0; i < 3; ++i) sequencer.Update(0.1f);
    EXPECT_EQ(events.seen.size(), 3u) << "the next updates post nothing";
    sequencer.Shutdown();
}

// The monitor over the real rewards dispatcher and kill switch, as the
// online layer installs them for the game.
class RewardServiceMonitor : public RewardSequencer {
protected:
    // The base set-up comes first because the subscription at the end needs an initialised event
    // manager. The sender accessors are installed once both services are registered.
    void SetUp() override {
        RewardSequencer::SetUp();
        registry = std::make_unique<ServiceRegistry>();
        // RegisterService takes the address of an IRegistered pointer, hence the detour through r.
        // The typed members are kept so that the tests can drive the two services directly; the
        // fixture never deletes them.
        IRegistered* r = kill = new CServiceKillSwitch();
        ASSERT_EQ(registry->RegisterService(CServiceKillSwitch::kKey, &r), 1u);
        r = dispatcher = new CRewardsDispatcher();
        ASSERT_EQ(registry->RegisterService(CRewardsDispatcher::kKey, &r), 1u);
        OnlineSendServices::Install(true);
        EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &RewardServiceMonitor::OnError));
    }
    // Undoes SetUp in reverse. The event manager goes last, since Unsubscribe still needs it, and
    // the accessors are withdrawn before the registry with its services is shut down.
    void TearDown() override {
        EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &RewardServiceMonitor::OnError));
        OnlineSendServices::Install(false);
        registry->Shutdown();
        registry.reset();
        RewardSequencer::TearDown();
    }
    // Flattens an error into one line so that a test can compare all its fields at once, such as
    // "5 0 3 2" followed by the option and description keys. Payloads of another class are
    // ignored.
    void OnError(u32, u32 kind, u32, uptr value) {
        const auto* e = (kind == kEventArgPayload || kind == kEventArgPayload2) && value
                            ? dynamic_cast<const CEventDataOnlineError*>(reinterpret_cast<const IObject*>(value))
                            : nullptr;
        if (!e) return;
        errors.push_back(std::to_string(e->m_iSource) + " " + std::to_string(e->m_iCode) + " " +
                         std::to_string(e->m_iValueC) + " " + std::to_string(e->m_iValueD) + " " +
                         e->m_szOptionKey.c_str() + " " + e->m_szDescriptionKey.c_str());
    }
    // Goes through the same configuration entry point as a real change. The effect is seen in the
    // error's fourth number, which falls from 2 to 0.
    void KillFatalErrors() {
        CXmlText xml("<ServiceAvailability><CorventRewardsFatalErrors Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"
                     "</ServiceAvailability>");
        kill->OnConfigurationChanged(xml.Root());
    }

    std::unique_ptr<ServiceRegistry> registry;
    CServiceKillSwitch* kill = nullptr;
    CRewardsDispatcher* dispatcher = nullptr;
    std::vector<std::string> errors;
};

// A dispatcher that has not recorded any send counts as healthy, just like one whose last send
// succeeded: the first five updates run before any result exists.
TEST_F(RewardServiceMonitor, AHealthyDispatcherRaisesNothing) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentRewardServiceMonitor"));
    auto* monitor = dynamic_cast<CGameponentRewardServiceMonitor*>(made.get());
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(monitor->Initialise(nullptr), 0u);
    for (int i = 0; i < 5; ++i) monitor->Update(0.1f);
    dispatcher->RecordSendResult(true);
    monitor->Update(0.1f);
    EXPECT_TRUE(errors.empty());
    // The monitor stays enabled as long as it has nothing to report; reporting is what turns it
    // off in the next test.
    EXPECT_TRUE(monitor->IsEnabled());
    monitor->Shutdown();
}

TEST_F(RewardServiceMonitor, AFailedSendIsReportedOnceWithItsFatalityFromTheKillSwitch) {
    const struct {
        const char* what;
        bool killFatalErrors;
        const char* expected;
    } cases[] = {
        {"fatal errors available", false,
         "5 0 3 2 STR_DIALOGOPTION_REWARD_ERROR STR_CONNECTIONERROR_REWARD_MESSAGE"},
        {"fatal errors killed", true, "5 0 3 0 STR_DIALOGOPTION_REWARD_ERROR STR_CONNECTIONERROR_REWARD_MESSAGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        // Both cases share the fixture's kill switch, so each begins with an availability document
        // that names no kill.
        CXmlText none("<ServiceAvailability/>");
        kill->OnConfigurationChanged(none.Root());
        if (c.killFatalErrors) KillFatalErrors();
        // The first case leaves the dispatcher in failure. Without this good result, the second
        // monitor would meet that old failure on its first update.
        dispatcher->RecordSendResult(true);
        // A new monitor for each case, because one that has reported is disabled.
        CGameponentRewardServiceMonitor monitor;
        ASSERT_EQ(monitor.Initialise(nullptr), 0u);
        monitor.Update(0.1f);
        dispatcher->RecordSendResult(false);
        monitor.Update(0.1f);
        EXPECT_EQ(errors, (std::vector<std::string>{c.expected}));
        EXPECT_FALSE(monitor.IsEnabled());
        // Failing again, and for many frames: reported once in its life.
        dispatcher->RecordSendResult(true);
        // Going from success back to failure makes this a new failure, so the silence that follows
        // must come from the monitor and not from an unchanged result.
        dispatcher->RecordSendResult(false);
        for (int i = 0; i < 10; ++i) monitor.Update(0.1f);
        EXPECT_EQ(errors.size(), 1u);
        monitor.Shutdown();
    }
}

// Loading any of the three modes starts the level-of-detail history afresh.
TEST(VideoLodOnLoad, TheCalibrationFrontEndAndToBeDeletedModesResetTheHistory) {
    // No event manager is set up here; the modes only need to find the video feature through the
    // registry.
    ServiceRegistry registry;
    IRegistered* r = new CVideoLod();
    ASSERT_EQ(registry.RegisterFeature(CVideoLod::kKey, &r), 1u);
    CVideoLod* lod = CVideoLod::Find();
    ASSERT_NE(lod, nullptr);
    for (const char* name : {"CGameModeCalibration", "CGameModeFrontEnd", "CGameModeToBeDeleted"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        auto* mode = dynamic_cast<CGameModeQB*>(made.get());
        ASSERT_NE(mode, nullptr);
        // Two samples give the tracker a count and a last value that differ from those of an empty
        // one, so a reset that did nothing would be noticed.
        lod->GetTracker().AddSample(0.4f);
        lod->GetTracker().AddSample(0.2f);
        // Exact comparison works because the tracker hands back the very float it was given, with
        // no arithmetic on it.
        ASSERT_EQ(lod->GetTracker().GetLastValue(), 0.2f);
        mode->PrepareLoad();
        EXPECT_EQ(lod->GetTracker().GetSampleCount(), 0u);
        // An empty tracker answers -3 for its last value but 0 for its average, so the two must
        // not be treated alike.
        EXPECT_EQ(lod->GetTracker().GetLastValue(), -3.0f);
        EXPECT_EQ(lod->GetTracker().GetSampleLimit(), 256u);
        EXPECT_EQ(lod->GetTracker().GetAverage(), 0.0f);
    }
    registry.Shutdown();
}

}  // namespace
