/*
 * Runs the playback speed control, the game time record and two date-time gameponents against
 * hand-driven clocks, buttons and playback, so that time moves by exact amounts. For the
 * asynchronous clock a test advances the ticks, calls Update and reads the date in milliseconds;
 * while a song plays and a reference has arrived, the date is computed from the song time instead.
 * Pauses, offsets and references come in as events, and published data goes back out to linked
 * receivers. A receiver must be linked and its listener group subscribed before the post it should
 * see.
 */
#include "game/session/game_clock.h"
#include "game/payload/track_payloads.h"
#include "game/session/song_data.h"

#include "session_fixture.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char* kReferenceName = "EVENT_GAMEPONENT_DATA_PUBLISH_TRACK";

// A monotonic clock the test moves by hand.
class CManualTicks : public ITickSource {
public:
    // Not 0, so a clock that measured from zero instead of from a reading of its own would run 5
    // ms ahead.
    u64 ticks = 5000;
    u64 GetTicks() override { return ticks; }
    u64 GetTicksPerSecond() override { return 1000000; }
    // Rounded, not cut: 0.0105 * 1e6 may land just under 10500, and cutting would lose a tick.
    void AdvanceSeconds(f64 s) { ticks += u64(std::llround(s * 1e6)); }
};

// Records what time stretch asks of the playback.
class CRecordingPlayback : public ITimeStretchPlayback {
public:
    bool track = true;
    bool videoFine = true;
    // Keeps the order of the switching calls. The global parameter stays out of this list; its
    // last value is in parameter, which starts at -1, outside the allowed speeds.
    std::vector<std::string> calls;
    bool IsVideoRecordFine() override { return videoFine; }
    void ReportFailedRecord(const char* which) override { calls.push_back(std::string("failed ") + which); }
    f32 parameter = -1.0f;
    bool HasCurrentTrack() override { return track; }
    void SetAudioStretched(bool on) override { calls.push_back(on ? "audio on" : "audio off"); }
    void SetVideoStretched(bool on) override { calls.push_back(on ? "video on" : "video off"); }
    void SetGlobalParameter(u32 id, f32 value) override {
        EXPECT_EQ(id, 0x4803AFCCu);
        parameter = value;
    }
};

class CDebugButtons : public IDebugControls {
public:
    u8 buttons[2][kButtons] = {};
    bool present[2] = {true, false};
    bool GetButtons(u32 slot, u8 (&out)[kButtons]) override {
        if (!present[slot]) return false;
        for (u32 i = 0; i < kButtons; ++i) out[i] = buttons[slot][i];
        return true;
    }
    // Clears the slot first, so one button is down at a time. In the tests the value 1 is a press
    // that selects a speed, and 2 is the repeat that steps it.
    void Hold(u32 slot, u32 button, u8 bits) {
        for (u8& b : buttons[slot]) b = 0;
        buttons[slot][button] = bits;
    }
};

class GameClock : public SessionTest {};

TEST_F(GameClock, TimeStretchButtonsSelectSpeeds) {
    const struct {
        u32 button;
        f32 speed;
        const char* stretched;
    } cases[] = {
        {1, 25.0f, "audio on"},  {2, 50.0f, "audio on"},  {3, 75.0f, "audio on"},
        {4, 100.0f, "audio off"}, {5, 125.0f, "audio on"}, {6, 150.0f, "audio on"},
        {7, 175.0f, "audio on"}, {8, 200.0f, "audio on"}, {9, 100.0f, "audio off"},
    };
    // Buttons 1 to 8 choose 25 percent times their number, and button 9 chooses normal speed
    // again. At 100 stretching is switched off, elsewhere on. Choosing 100 while already at 100
    // still makes both calls. New objects per case keep the call list at the two calls of one
    // change.
    for (const auto& c : cases) {
        CRecordingPlayback playback;
        CDebugButtons controls;
        CTimeStretchGameponent stretch(&playback, &controls);
        ASSERT_EQ(stretch.Initialise(nullptr), 0u);
        controls.Hold(0, c.button, 1);
        CEventLog log({DateTimeEvents::kScrollSpeedOverriden});
        stretch.Update(0.1f);
        EXPECT_FLOAT_EQ(stretch.GetSpeed(), c.speed) << c.button;
        EXPECT_FLOAT_EQ(playback.parameter, c.speed) << c.button;
        ASSERT_EQ(playback.calls.size(), 2u);
        EXPECT_EQ(playback.calls[0], c.stretched) << c.button;
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_FLOAT_EQ(log.entries[0].scale, c.speed / 100.0f);
        // Posted as published gameponent data is: integers 5 and 0.
        EXPECT_EQ(log.entries[0].kind, u32(kEventArgPayload2));
        EXPECT_EQ(log.entries[0].second, 0u);
        stretch.Shutdown();
    }
}

TEST_F(GameClock, TimeStretchStepsAndClamps) {
    CRecordingPlayback playback;
    CDebugButtons controls;
    CTimeStretchGameponent stretch(&playback, &controls);
    ASSERT_EQ(stretch.Initialise(nullptr), 0u);
    controls.Hold(0, 10, 2);
    stretch.Update(0.5f);  // 20 points a second
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 110.0f);
    controls.Hold(0, 10, 1);  // held without the repeating bit: no step
    stretch.Update(0.5f);
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 110.0f);
    controls.Hold(0, 10, 2);
    // Twenty seconds of stepping would add 400 points; the speed stops at 200, and on the way down
    // at 25.
    for (int i = 0; i < 20; ++i) stretch.Update(1.0f);
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 200.0f);
    controls.Hold(0, 11, 2);
    for (int i = 0; i < 20; ++i) stretch.Update(1.0f);
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 25.0f);
    // A selection button wins over the steps.
    controls.buttons[0][2] = 1;
    // Hold would have released button 11, so the button was set directly. With both down the step
    // is not applied: the result is 50, not 30.
    stretch.Update(1.0f);
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 50.0f);
    // A NaN fails every ordered comparison, so a plain range check may let it through; here it
    // ends at the lower limit.
    stretch.SetSpeed(std::nanf(""));
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 25.0f);
    // No control record: nothing changes.
    controls.present[0] = false;
    stretch.Update(1.0f);
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 25.0f);
}

// The playback follows the speed that is stored, also for values the clamp
// replaces: a value that is not a number plays at 25 percent, stretched.
TEST_F(GameClock, TimeStretchSwitchesPlaybackByTheStoredSpeed) {
    // Normal speed is an exact match, not a near one: 99.9 is stretched. 100.000001f counts as
    // normal because the nearest float is 100 itself.
    const struct {
        f32 asked;
        f32 stored;
        const char* audio;
    } cases[] = {
        {std::nanf(""), 25.0f, "audio on"}, {-std::nanf(""), 25.0f, "audio on"}, {10.0f, 25.0f, "audio on"},
        {250.0f, 200.0f, "audio on"},       {100.0f, 100.0f, "audio off"},       {100.000001f, 100.0f, "audio off"},
        {99.9f, 99.9f, "audio on"},
    };
    for (const auto& c : cases) {
        CRecordingPlayback playback;
        // SetSpeed is called here without controls and without Initialise, so it must not depend
        // on either.
        CTimeStretchGameponent stretch(&playback, nullptr);
        CEventLog log({DateTimeEvents::kScrollSpeedOverriden});
        stretch.SetSpeed(c.asked);
        EXPECT_FLOAT_EQ(stretch.GetSpeed(), c.stored) << c.asked;
        const std::string video = std::string(c.audio) == "audio on" ? "video on" : "video off";
        EXPECT_EQ(playback.calls, (std::vector<std::string>{c.audio, video})) << c.asked;
        ASSERT_EQ(log.entries.size(), 1u) << c.asked;
        EXPECT_FLOAT_EQ(log.entries[0].scale, c.stored / 100.0f) << c.asked;
    }
}

TEST_F(GameClock, ShuttingTimeStretchDownRestoresNormalSpeed) {
    CRecordingPlayback playback;
    CDebugButtons controls;
    CTimeStretchGameponent stretch(&playback, &controls);
    ASSERT_EQ(stretch.Initialise(nullptr), 0u);
    controls.Hold(0, 1, 1);
    stretch.Update(0.016f);
    ASSERT_EQ(playback.calls, (std::vector<std::string>{"audio on", "video on"}));
    playback.calls.clear();
    stretch.Shutdown();
    EXPECT_FLOAT_EQ(stretch.GetSpeed(), 100.0f);
    EXPECT_FLOAT_EQ(playback.parameter, 100.0f);
    EXPECT_EQ(playback.calls, (std::vector<std::string>{"audio off", "video off"}));
    // A failed video record is reported, the audio still switched.
    playback.calls.clear();
    playback.videoFine = false;
    // The audio call comes first and does not depend on the video record; a failed record replaces
    // the video call with a report.
    stretch.SetSpeed(150.0f);
    EXPECT_EQ(playback.calls, (std::vector<std::string>{"audio on", "failed video"}));
    // Without a current track, only the speed and the parameter change.
    playback.track = false;
    playback.calls.clear();
    stretch.SetSpeed(50.0f);
    EXPECT_TRUE(playback.calls.empty());
}

TEST_F(GameClock, GameTimeAdvancesTheRecordAndTakesTheLatency) {
    struct CLatency : ILatencySource {
        bool calibrating = false;
        bool IsCalibrating() override { return calibrating; }
        f32 GetCalibrationLatency() override { return 0.25f; }
        f32 GetStoredLatency() override { return 0.05f; }
    } latency;
    auto* gameTime = new CGameponentGameTime();
    ASSERT_EQ(gameTime->Initialise(nullptr), 0u);
    // Without a song state machine no song runs: the clock stands.
    gameTime->Update(0.5f);
    gameTime->Update(0.25f);
    EXPECT_FLOAT_EQ(CGameTimeRecord::Get()->GetTime(), 0.0f);
    CGameTimeRecord::Get()->SetTime(0.75f);
    gameTime->OnActivate(&latency);
    EXPECT_FLOAT_EQ(CGameTimeRecord::Get()->GetLatency(), 0.05f);
    latency.calibrating = true;
    gameTime->OnActivate(&latency);
    // 0.75 s of game time less the calibration latency of 0.25 s gives 0.5 s. The second
    // OnActivate replaced the stored latency of 0.05, which would have given 0.7.
    EXPECT_FLOAT_EQ(CGameTimeRecord::Get()->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected), 0.5f);
    gameTime->ResetDataStreams();
    EXPECT_FLOAT_EQ(CGameTimeRecord::Get()->GetTime(), 0.0f);
    gameTime->Shutdown();
    delete gameTime;
    // The record is gone once the gameponent is shut down and deleted, so a pointer from Get must
    // not be kept beyond that.
    EXPECT_EQ(CGameTimeRecord::Get(), nullptr);
}

class AsyncDateTime : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        CGameTimeRecord::Destroy();  // no song playing unless a test makes one
    }
    // The payload is a local passed by address. That works since Post delivers it before
    // returning, as the checks right after a post show.
    void Pause(u32 gameplayWasActive, u32 paused, const char* event) {
        CEventDataGameplayHasPaused p;
        p.m_bGameplayWasActive = gameplayWasActive;
        p.m_bPaused = paused;
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&p));
    }
    // The date-time initialised, its reference linked to the producer's
    // publication in the set and listening.
    static void LinkReference(CGameponentAsynchronousDateTime& dt, CGameponentSet& set) {
        // A failed ASSERT here leaves just this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(dt.Initialise(nullptr), 0u);
        ASSERT_EQ(set.Initialise(4, nullptr), 0u);
        ASSERT_EQ(Gameponent::LinkData(kReferenceName, &dt.GetReference(), set.GetListenerGroup()), 0u);
        set.GetListenerGroup().SubscribeAll();
    }
    CManualTicks ticks;
};

// The 0.0 given to Update plays no part; time comes from the ticks. 10.5 ms moves the date by 10
// and leaves 0.0005 s, which the next half millisecond completes to 11. Dropping that rest would
// make the clock lag when frames are short.
TEST_F(AsyncDateTime, AdvancesWithTheMonotonicClockAndKeepsTheRest) {
    CGameponentAsynchronousDateTime dt(1'000'000, &ticks);
    ASSERT_EQ(dt.Initialise(nullptr), 0u);
    ticks.AdvanceSeconds(0.0105);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), 1'000'010);
    EXPECT_NEAR(dt.GetPendingSeconds(), 0.0005, 1e-9);
    ticks.AdvanceSeconds(0.0005);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), 1'000'011);
    // Stopped: no time taken from the clock.
    dt.SetStopped(true);
    ticks.AdvanceSeconds(5.0);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), 1'000'011);
    // The reset goes back to the start value given to the constructor, not to zero.
    dt.ResetDataStreams();
    EXPECT_EQ(dt.GetCurrent(), 1'000'000);
    dt.Shutdown();
}

// Destroyed without a shutdown, either clock gives back every event it took.
TEST_F(AsyncDateTime, BothClocksGiveBackTheirEventsWhenDestroyed) {
    const char* const events[] = {DateTimeEvents::kHasPaused,       DateTimeEvents::kHasUnpaused,
                                  DateTimeEvents::kPauseRequested,  DateTimeEvents::kResumeRequested,
                                  DateTimeEvents::kForcePublish,    DateTimeEvents::kOffsetRequested};
    auto counts = [&] {
        std::vector<u32> out;
        for (const char* e : events) out.push_back(EventManager::Instance().ListenerCount(e));
        return out;
    };
    // Measured against a baseline, since other listeners may already be registered.
    const std::vector<u32> baseline = counts();
    {
        CGameponentAsynchronousDateTime async(0, &ticks);
        ASSERT_EQ(async.Initialise(nullptr), 0u);
        CGameponentSynchronousDateTime sync;
        ASSERT_EQ(sync.Initialise(nullptr), 0u);
        // Without this check the test would also pass if Initialise registered nothing.
        EXPECT_NE(counts(), baseline);
    }
    EXPECT_EQ(counts(), baseline);
}

// The mask holds one bit per cause: 1 for paused gameplay, 2 for a requested pause, and the clock
// runs at 0. The ticks move on one second per step, yet a second spent paused is dropped: after
// the two paused steps the date goes from 1000 to 2000, not to 4000.
TEST_F(AsyncDateTime, PausesLoseTheirTime) {
    CGameponentAsynchronousDateTime dt(0, &ticks);
    ASSERT_EQ(dt.Initialise(nullptr), 0u);
    const struct {
        const char* event;
        u32 wasActive, paused;
        u32 mask;
        i64 after;  // after one more second
    } steps[] = {
        {DateTimeEvents::kHasPaused, 0, 1, 0, 1000},  // gameplay was not active: keeps running
        {DateTimeEvents::kHasPaused, 1, 1, 1, 1000},
        {DateTimeEvents::kHasUnpaused, 0, 1, 1, 1000},  // still paused: ignored
        {DateTimeEvents::kHasUnpaused, 0, 0, 0, 2000},
        {DateTimeEvents::kPauseRequested, 0, 0, 2, 2000},
        {DateTimeEvents::kResumeRequested, 0, 0, 0, 3000},
    };
    for (const auto& s : steps) {
        if (s.event == DateTimeEvents::kHasPaused || s.event == DateTimeEvents::kHasUnpaused)
            Pause(s.wasActive, s.paused, s.event);
        else
            EventManager::Instance().Post(CEventName(s.event), EventArgNone);
        EXPECT_EQ(dt.GetPauseMask(), s.mask) << s.event;
        ticks.AdvanceSeconds(1.0);
        dt.Update(0.0f);
        EXPECT_EQ(dt.GetCurrent(), s.after) << s.event;
    }
    dt.Shutdown();
    // After shutdown the events reach it no more.
    EventManager::Instance().Post(CEventName(DateTimeEvents::kPauseRequested), EventArgNone);
    EXPECT_EQ(dt.GetPauseMask(), 0u);
}

TEST_F(AsyncDateTime, PublishesWithTheOffsetAndOnRequest) {
    CGameponentAsynchronousDateTime dt(50'000, &ticks);
    ASSERT_EQ(dt.Initialise(nullptr), 0u);
    CGameponentDateTimeData received;
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    ASSERT_EQ(LinkDateTimeInput(received, set), 0u);
    set.GetListenerGroup().SubscribeAll();

    CEventDataDateTimeOffset offset;
    offset.m_iOffset = 3'600'000;
    // Setting the offset publishes at once, with no Update: 50,000 + 3,600,000 = 3,650,000.
    EventManager::Instance().Post(CEventName(DateTimeEvents::kOffsetRequested), SEventArg::Payload(&offset));
    EXPECT_EQ(dt.GetOffset(), 3'600'000);
    EXPECT_EQ(received.m_iCurrent, 3'650'000);
    EXPECT_EQ(received.m_iOffset, 3'600'000);
    EXPECT_EQ(received.m_bPaused, 0);

    EventManager::Instance().Post(CEventName(DateTimeEvents::kPauseRequested), EventArgNone);
    EventManager::Instance().Post(CEventName(DateTimeEvents::kForcePublish), EventArgNone);
    EXPECT_EQ(received.m_bPaused, 1);
    // A payload of another class is no offset.
    CEventDataPlayer other;
    // The handler has to check the payload's class before reading an offset from it; here the
    // earlier value stays.
    EventManager::Instance().Post(CEventName(DateTimeEvents::kOffsetRequested), SEventArg::Payload(&other));
    EXPECT_EQ(dt.GetOffset(), 3'600'000);
    // The event's registered payload (the channel tour posts it) moves it too.
    CEventDataTimeOffset shift;
    shift.m_tOffset = CTimeValue::FromMs(-120'000);
    // The new offset replaces the old one instead of adding to it, so the date goes out as
    // -70,000.
    EventManager::Instance().Post(CEventName(DateTimeEvents::kOffsetRequested), SEventArg::Payload(&shift));
    EXPECT_EQ(dt.GetOffset(), -120'000);
    EXPECT_EQ(received.m_iOffset, -120'000);
    EXPECT_EQ(received.m_iCurrent, 50'000 - 120'000);
    set.GetListenerGroup().UnsubscribeAll();
    dt.Shutdown();
}

TEST_F(AsyncDateTime, FollowsTheSongWhileOnePlays) {
    CGameponentAsynchronousDateTime dt(10, &ticks);
    // The reference arrives as a producer's publication through a link.
    CGameponentSet set;
    ASSERT_NO_FATAL_FAILURE(LinkReference(dt, set));
    CGameponentDateTimeReferenceData published;
    published.SetPublishName(kReferenceName);
    published.m_iBase = 1'000'000;
    published.m_iReference = 500'000;
    published.m_iSongTimeReference = 2'000;
    published.PostPublished(EventManager::Instance());
    EXPECT_TRUE(dt.GetReference().HasReference());
    // The date-time keeps its own copy of the reference, so it follows the song after the link has
    // stopped listening.
    set.GetListenerGroup().UnsubscribeAll();
    CGameTimeRecord::Create()->SetTime(3.5f);
    ticks.AdvanceSeconds(1.0);
    dt.Update(0.0f);
    // 500,000 - 2,000 + 3,500 + 1,000,000 = 1,501,500: the reference date, moved by the song time
    // since its reference point, plus the base. The second that passed on the ticks is not added.
    EXPECT_EQ(dt.GetCurrent(), 500'000 - 2'000 + 3'500 + 1'000'000);
    // Game time at zero: the real clock again.
    CGameTimeRecord::Get()->SetTime(0.0f);
    const i64 before = dt.GetCurrent();
    ticks.AdvanceSeconds(0.25);
    dt.Update(0.0f);
    // The real clock carries on from the last song date. Time that passed while the song led is
    // not made up, so 250 ms of ticks adds 250.
    EXPECT_EQ(dt.GetCurrent(), before + 250);
    dt.Shutdown();
}

// With no reference delivered the zero values name no date: while a song
// plays the date-time keeps running with the real clock instead of falling
// back to the song time counted from 1970. A publication of another class
// under the linked name (the track data) is no reference.
TEST_F(AsyncDateTime, WithoutAReferenceKeepsTheRealClockWhileASongPlays) {
    constexpr i64 kStart = 1'767'225'600'000;  // 2026-01-01
    CGameponentAsynchronousDateTime dt(kStart, &ticks);
    CGameponentSet set;
    ASSERT_NO_FATAL_FAILURE(LinkReference(dt, set));
    CGameponentDataTrack track(kReferenceName);
    track.m_iLoadState = 3;
    // The post goes out under the linked name, but its class differs, so the reference stays
    // unset.
    track.PostPublished(EventManager::Instance());
    EXPECT_FALSE(dt.GetReference().HasReference());

    CGameTimeRecord::Create()->SetTime(42.0f);
    ticks.AdvanceSeconds(1.0);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), kStart + 1000);
    ticks.AdvanceSeconds(0.5);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), kStart + 1500);

    // Once a reference arrives, the date-time follows the song from it.
    CGameponentDateTimeReferenceData published;
    published.SetPublishName(kReferenceName);
    published.m_iReference = kStart + 60'000;
    published.m_iSongTimeReference = 40'000;
    published.PostPublished(EventManager::Instance());
    ticks.AdvanceSeconds(0.1);
    dt.Update(0.0f);
    // The date jumps to 62,000 ms past the start; the 1,500 ms run up on the real clock and the
    // last 100 ms of ticks are replaced, not added.
    EXPECT_EQ(dt.GetCurrent(), kStart + 60'000 - 40'000 + 42'000);
    set.GetListenerGroup().UnsubscribeAll();
    dt.Shutdown();
}

// A restart resets the gameponents' data streams: the reference of the run
// before is gone with them, so the restarted song keeps the real clock from
// the start value until its own reference arrives.
TEST_F(AsyncDateTime, AResetForgetsTheReferenceOfTheRunBefore) {
    constexpr i64 kStart = 1'767'225'600'000;
    CGameponentAsynchronousDateTime dt(kStart, &ticks);
    CGameponentSet set;
    ASSERT_NO_FATAL_FAILURE(LinkReference(dt, set));
    CGameponentDateTimeReferenceData published;
    published.SetPublishName(kReferenceName);
    published.m_iBase = 7;
    published.m_iReference = kStart + 3'600'000;
    published.m_iSongTimeReference = 1'000;
    published.PostPublished(EventManager::Instance());
    ASSERT_TRUE(dt.GetReference().HasReference());

    CGameTimeRecord::Create()->SetTime(2.0f);
    ticks.AdvanceSeconds(0.1);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), kStart + 3'600'000 - 1'000 + 2'000 + 7);

    // The game time record still stands at 2 s here, so it is the missing reference, not a missing
    // song, that puts the date back on the real clock.
    dt.ResetDataStreams();
    const CGameponentDateTimeReferenceData& reference = dt.GetReference();
    EXPECT_FALSE(reference.HasReference());
    EXPECT_EQ(reference.m_iBase, 0);
    EXPECT_EQ(reference.m_iReference, 0);
    EXPECT_EQ(reference.m_iSongTimeReference, 0);
    EXPECT_EQ(dt.GetCurrent(), kStart);
    ticks.AdvanceSeconds(0.25);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), kStart + 250);

    // The restarted run's own reference is followed again.
    published.m_iBase = 0;
    published.m_iReference = kStart + 10'000;
    published.m_iSongTimeReference = 0;
    // The link outlives the reset: the same subscription takes in the new reference.
    published.PostPublished(EventManager::Instance());
    ticks.AdvanceSeconds(0.1);
    dt.Update(0.0f);
    EXPECT_EQ(dt.GetCurrent(), kStart + 10'000 + 2'000);
    set.GetListenerGroup().UnsubscribeAll();
    dt.Shutdown();
}

TEST_F(AsyncDateTime, SynchronousDateTimeReadsTheOnlineClock) {
    struct COnline : IOnlineClock {
        i64 now = 123'456;
        i64 GetCurrentTimeMs() override { return now; }
    } online;
    CGameponentSynchronousDateTime sync(&online);
    ASSERT_EQ(sync.Initialise(nullptr), 0u);
    CGameponentDateTimeData received;
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    LinkDateTimeInput(received, set);
    set.GetListenerGroup().SubscribeAll();
    EventManager::Instance().Post(CEventName(DateTimeEvents::kForcePublish), EventArgNone);
    EXPECT_EQ(received.m_iCurrent, 123'456);
    online.now = 200'000;
    // The online clock is read anew for this publication, giving 200,000 rather than the value of
    // the first.
    sync.PublishOutputData();
    EXPECT_EQ(received.m_iCurrent, 200'000);
    sync.Shutdown();
    // A changed clock value would show up in received if the event still reached the gameponent
    // after Shutdown.
    online.now = 1;
    EventManager::Instance().Post(CEventName(DateTimeEvents::kForcePublish), EventArgNone);
    EXPECT_EQ(received.m_iCurrent, 200'000);
    set.GetListenerGroup().UnsubscribeAll();
}

}  // namespace
