// The video transition component: queued and immediate commands on the
// transition controller it owns, the HUD's first block gating the negative
// pulse, its publication, its release at shutdown, and nothing with videos off.
#include "core/event/event_manager.h"
#include "game/component/gameponent_set.h"
#include "game/payload/track_payloads.h"
#include "game/rules/video_transition_gameponent.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "video/video_transition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Command = CGameponentVideoTransition::ECommand;

// The three timelines differ so that a test can tell which was loaded: the white-out rises from 0
// to 1 in one second, and the black-out falls from 1 to 0 in two.
const char* kWhite = "<timeline length=\"1.0\"><key time=\"0\" value=\"0\"/><key time=\"1\" value=\"1\"/></timeline>";
const char* kBlack = "<timeline length=\"2.0\"><key time=\"0\" value=\"1\"/><key time=\"2\" value=\"0\"/></timeline>";
// The pulse starts at 0.2 rather than 0, so its value can be recognised in the blended result of
// the pulse test.
const char* kPulse = "<timeline length=\"1.0\"><key time=\"0\" value=\"0.2\"/><key time=\"1\" value=\"0.6\"/></timeline>";

// The arguments land in words 0, 3 and 4, and the words between them are left as the constructor
// made them. Timeline selection in these tests is steered by the last argument: 0 gives the
// white-out and 5 the black-out.
CEventDataVideoTransition MakeCommand(u32 command, u32 argument = 0, u32 argument5 = 0, u32 argument6 = 0) {
    CEventDataVideoTransition c;
    c.m_uTransition = command;
    c.m_auWords[0] = argument;
    c.m_auWords[3] = argument5;
    c.m_auWords[4] = argument6;
    return c;
}

u32 FloatBits(f32 value) {
    u32 bits;
    // The payload words are integers, so the float travels as its bit pattern. A plain conversion
    // would turn 0.5 into 0, whereas the copy gives 0x3F000000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The command is a by-value parameter whose address goes into the event, so it is valid just until
// this function returns. The tests read the effect straight after the call, without Dispatch. Post
// is expected to succeed even after the component has been destroyed.
void PostImmediate(CEventDataVideoTransition command) {
    ASSERT_TRUE(EventManager::Instance().Post(CEventName(CGameponentVideoTransition::kImmediateCommanded),
                                              SEventArg::Payload(&command)));
}

class VideoTransitionGameponent : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/engine-vtransition-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(dir.c_str());
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        // Both folders get the same contents, so the tests tell a named set list from a missing
        // one and not demo from the default. No folder is made for the name "missing".
        for (const char* setlist : {"defaultsetlist", "demo"}) {
            WriteFile(std::string("setlists/") + setlist + "/setlistwhiteout.xml", kWhite);
            WriteFile(std::string("setlists/") + setlist + "/setlistblackout.xml", kBlack);
        }
        WriteFile("setlists/defaultsetlist/setlistnegativepulse.xml", kPulse);
        WriteFile("setlists/demo/setlistnegativepulse.xml", kPulse);
    }
    void TearDown() override {
        // The manager is released before the folder beneath its mount is deleted.
        fsm.reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void WriteFile(const std::string& rel, const char* text) {
        // The parent folders are made first, since opening a stream for writing doesn't create
        // them.
        std::system(("mkdir -p \"$(dirname '" + dir + "/" + rel + "')\"").c_str());
        std::ofstream(dir + "/" + rel, std::ios::binary) << text;
    }
    // A started component in a set of its own.
    CGameponentVideoTransition& Start(const char* setlist = "") {
        // These checks are EXPECT because ASSERT can't be used in a function that returns a value.
        // The set is initialised on each call, so a test that starts several components must shut
        // the set down in between.
        EXPECT_EQ(set.Initialise(4, nullptr), 0u);
        SVideoTransitionSetup setup;
        setup.m_szSetlistName.Assign(setlist);
        auto* video = new CGameponentVideoTransition(setup);
        EXPECT_EQ(set.Add(video), 0u);
        video->OnActivate();
        // The fixture deletes the component, and the set is just handed its plain pointer. A test
        // normally ends with Stop, which shuts the component down before deleting it.
        owned.reset(video);
        return *video;
    }
    void Stop() {
        // After a shutdown test has already released the component there is nothing to do here.
        if (!owned) return;
        owned->Shutdown();
        owned.reset();
    }

    std::string dir;
    std::unique_ptr<FileSystemManager> fsm;
    // This object is never passed to the component, yet the flag set on it for switching videos
    // off takes effect there.
    CGameData data;
    CGameponentSet set;
    // Declared last and so destroyed first, before the set and game data, when a failed ASSERT
    // leaves a test without reaching Stop.
    std::unique_ptr<CGameponentVideoTransition> owned;
};

TEST_F(VideoTransitionGameponent, QueuedCommandsRunInOrderOnTheNextUpdateAndAreThenDropped) {
    CGameponentVideoTransition& video = Start();
    ASSERT_NE(video.GetController(), nullptr);
    // The suspend count runs 1, 2, 2, 1: the unknown command 13 sits in the middle to show that
    // the resumption after it still runs.
    for (u32 c : {u32(Command::kSuspend), u32(Command::kSuspend), 13u, u32(Command::kResume)})
        ASSERT_TRUE(video.m_Commands.Append(MakeCommand(c)));
    EXPECT_EQ(video.GetController()->GetSuspendCount(), 0u) << "queued commands wait for the update";
    video.Update(0.016f);
    EXPECT_TRUE(video.GetController()->IsSuspended()) << "two suspensions and one resumption leave it suspended";
    EXPECT_EQ(video.GetController()->GetSuspendCount(), 1u) << "command 13 changes nothing and stops nothing";
    EXPECT_EQ(video.m_Commands.GetCount(), 0u);
    // Had the queue been kept, a second pass would add two suspensions and take one away, giving 2
    // instead of 1.
    video.Update(0.016f);
    EXPECT_EQ(video.GetController()->GetSuspendCount(), 1u) << "each command runs once";
    Stop();
}

TEST_F(VideoTransitionGameponent, LoadsTheNamedSetListsTransitionsOrTheDefaultOnesWithoutAName) {
    struct Case {
        const char* setlist;
        bool loaded;
    };
    // The empty name stands for the default set list. For the missing one the controller still
    // exists and the command is still accepted, but its timelines stay unloaded.
    for (const Case& c : {Case{"", true}, Case{"demo", true}, Case{"missing", false}}) {
        CGameponentVideoTransition& video = Start(c.setlist);
        PostImmediate(MakeCommand(Command::kLoadSetlistTransitions));
        EXPECT_EQ(video.GetController()->AreTimelinesLoaded(), c.loaded) << c.setlist;
        if (c.loaded) {
            // Of the files written, just the black-out lasts 2.0, so this shows that it went into
            // its own slot and wasn't mixed up with the others.
            EXPECT_FLOAT_EQ(video.GetController()->GetTimeline(CSetlistTransitionController::kBlackOut).GetLength(), 2.0f);
        }
        Stop();
        // The component is stopped before its set, and the set is shut down so that the next Start
        // can initialise it again.
        set.Shutdown();
    }
}

TEST_F(VideoTransitionGameponent, TheNegativePulseFollowsOnlyWhileTheHudShowsTheFirstHighway) {
    CGameponentVideoTransition& video = Start("demo");
    PostImmediate(MakeCommand(Command::kLoadSetlistTransitions));
    CSetlistTransitionController& controller = *video.GetController();

    // The HUD's state is written straight into the component's input, and an update follows before
    // the command is posted.
    video.m_HudToGame.players[0].highwayVisible = 1;
    video.Update(0.016f);
    PostImmediate(MakeCommand(Command::kSetNegativePulse, FloatBits(0.5f)));
    EXPECT_TRUE(controller.IsNegativePulseOverridden());
    // The strength blends from 1 towards the timeline's value. At time 0 that value is 0.2, so a
    // strength of 0.5 gives 1 - 0.8 * 0.5 = 0.6.
    EXPECT_NEAR(controller.GetNegativePulseValue(), 1.0f - (1.0f - 0.2f) * 0.5f, 1e-5);

    video.m_HudToGame.players[0].highwayVisible = 0;
    video.Update(0.016f);
    EXPECT_FALSE(controller.IsNegativePulseOverridden()) << "an idle HUD clears the override each update";
    PostImmediate(MakeCommand(Command::kSetNegativePulse, FloatBits(0.5f)));
    EXPECT_FALSE(controller.IsNegativePulseOverridden()) << "and ignores a new pulse";
    Stop();
}

TEST_F(VideoTransitionGameponent, ImmediateCommandsSelectResetAndApplyAndOtherPayloadsDoNothing) {
    CGameponentVideoTransition& video = Start("demo");
    CSetlistTransitionController& controller = *video.GetController();
    PostImmediate(MakeCommand(Command::kLoadSetlistTransitions));
    PostImmediate(MakeCommand(Command::kSelectTimeline, 0, 0, 0));
    EXPECT_EQ(controller.GetCurrentTimeline(), u32(CSetlistTransitionController::kWhiteOut));
    PostImmediate(MakeCommand(Command::kSelectTimeline, 0, 0, 5));
    EXPECT_EQ(controller.GetCurrentTimeline(), u32(CSetlistTransitionController::kBlackOut));
    // The white-out is selected again first, because a reset that ends on the black-out could not
    // be seen from the black-out itself.
    PostImmediate(MakeCommand(Command::kSelectTimeline, 0, 0, 0));
    EXPECT_EQ(video.ResetDataStreams(), 0u);
    EXPECT_EQ(controller.GetCurrentTimeline(), u32(CSetlistTransitionController::kBlackOut))
        << "a stream reset rewinds to the black-out";

    PostImmediate(MakeCommand(Command::kControllerCommand, CSetlistTransitionController::kPositive));
    EXPECT_EQ(controller.GetState(), i32(CSetlistTransitionController::kPositive));
    // The flag is cleared by hand so that just the command on the next line can account for it
    // being set.
    controller.GetPostEffect().changed = false;
    PostImmediate(MakeCommand(Command::kApplyTransitionState));
    EXPECT_TRUE(controller.GetPostEffect().changed);
    EXPECT_FLOAT_EQ(controller.GetPostEffect().level, CSetlistTransitionController::kFullLevel * 0.5f);

    // A payload of another class arrives under the same event name. The component must tell the
    // classes apart, since reading this one as a command would act on unrelated data.
    CEventDataVideoTransitionChangeBlurState other;
    EXPECT_TRUE(EventManager::Instance().Post(CEventName(CGameponentVideoTransition::kImmediateCommanded),
                                              SEventArg::Payload(&other)));
    EXPECT_EQ(controller.GetSuspendCount(), 0u);
    EXPECT_EQ(controller.GetCurrentTimeline(), u32(CSetlistTransitionController::kBlackOut));
    Stop();
}

TEST_F(VideoTransitionGameponent, PublishesTheCurrentTimelineAndItsProgressOutsideTheChannelMode) {
    CGameponentVideoTransition& video = Start("demo");
    PostImmediate(MakeCommand(Command::kLoadSetlistTransitions));
    PostImmediate(MakeCommand(Command::kSelectTimeline, 0, 0, 0));
    // The controller is advanced directly by a quarter of the one-second white-out. As that
    // timeline is linear from 0 to 1, both its time and its value are 0.25 at this point.
    video.GetController()->Update(0.25f);
    video.PublishOutputData();
    EXPECT_EQ(video.m_Transition.m_uTransition, u32(CSetlistTransitionController::kWhiteOut));
    EXPECT_NEAR(video.m_Transition.m_fProgress, 0.25f, 1e-5);
    EXPECT_EQ(video.m_Transition.m_pOutput.Get(), static_cast<CRefCounted*>(video.m_pController.Get()));
    EXPECT_STREQ(video.m_Transition.GetPublishName(), SongDataEvents::kTransition);

    // On the way into the channel mode the values stay; the owner is still given.
    SetPendingGameType(1);
    // Another selection is made so that held values differ from fresh ones: the white-out must
    // still be published although the controller has been told to move on.
    PostImmediate(MakeCommand(Command::kSelectTimeline, 0, 0, 1));
    video.PublishOutputData();
    // Takes the pending type away again, so that it doesn't reach later tests.
    TakePendingGameType();
    EXPECT_EQ(video.m_Transition.m_uTransition, u32(CSetlistTransitionController::kWhiteOut));
    EXPECT_EQ(video.m_Transition.m_pOutput.Get(), static_cast<CRefCounted*>(video.m_pController.Get()));
    Stop();
}

TEST_F(VideoTransitionGameponent, ShutdownResumesOnceAppliesTheStateAndLetsTheControllerGo) {
    CGameponentVideoTransition& video = Start();
    // Two suspensions are needed to see that shutdown resumes exactly once: the count goes from 2
    // to 1, not to 0.
    PostImmediate(MakeCommand(Command::kSuspend));
    PostImmediate(MakeCommand(Command::kSuspend));
    // This second reference keeps the controller alive past the shutdown, so its state can still
    // be read. The count of 2 is the component's and this one.
    Pointer<CVideoTransitionControllerRef> kept = video.m_pController;
    kept->Get().GetPostEffect().changed = false;
    ASSERT_EQ(kept->GetRefCount(), 2);
    // Shutdown is called without deleting the component, because the next command must meet one
    // that exists but has no controller. Resuming would bring the count to 0 if it were carried
    // out.
    owned->Shutdown();
    EXPECT_EQ(kept->GetRefCount(), 1) << "the component holds it no more";
    EXPECT_EQ(kept->Get().GetSuspendCount(), 1u);
    EXPECT_TRUE(kept->Get().GetPostEffect().changed);
    EXPECT_EQ(owned->GetController(), nullptr);
    PostImmediate(MakeCommand(Command::kResume));
    EXPECT_EQ(kept->Get().GetSuspendCount(), 1u) << "without a controller commands do nothing";
    owned.reset();
    PostImmediate(MakeCommand(Command::kResume));
    EXPECT_EQ(kept->Get().GetSuspendCount(), 1u) << "a destroyed component no longer listens";
}

TEST_F(VideoTransitionGameponent, WithVideosOffNoControllerIsMadeAndQueuedCommandsAreStillDropped) {
    // Set before Start, because the component is built and activated there and the controller must
    // not come into being at either step.
    data.SetVideosOff(true);
    CGameponentVideoTransition& video = Start();
    EXPECT_EQ(video.GetController(), nullptr);
    ASSERT_TRUE(video.m_Commands.Append(MakeCommand(Command::kSuspend)));
    PostImmediate(MakeCommand(Command::kSuspend));
    video.Update(0.016f);
    EXPECT_EQ(video.m_Commands.GetCount(), 0u);
    video.PublishOutputData();
    EXPECT_EQ(video.m_Transition.m_pOutput.Get(), nullptr);
    Stop();
    data.SetVideosOff(false);
}

}  // namespace
