// The video builder over the real level-of-detail feature and the shared
// video manager: the time at each quality level, the level changes, the
// test card's time and the buffering records of each measured song, posted
// as "DATASET_VIDEO" at its end.
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/song_video_records.h"
#include "telemetry/builders/video_telemetry_builder.h"
#include "tests/telemetry/builder_fixture.h"
#include "video/media_player.h"
#include "video/video_lod.h"
#include "video/video_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using B = VideoTelemetryBuilder;

// The names serve twice: SetUp declares them as the fields of the data set, and the first test
// walks them after End to check that no provider is left behind.
const std::vector<const char*> kKeys = {B::kTimeInLods,     B::kNumLodUps,        B::kNumLodDowns, B::kTestCardTime,
                                        B::kSampleDuration, B::kWaitingToBuffer, B::kTimeToBuffer};
constexpr u32 kVideoId = 22;

class VideoBuilder : public BuilderTest {
protected:
    void SetUp() override {
        // A fatal failure inside a called function only leaves that function, so the wrapper is
        // what stops this SetUp from going on with a half-built base fixture.
        ASSERT_NO_FATAL_FAILURE(BuilderTest::SetUp());
        LoadDataSets(DataSet(B::kDataSet, kVideoId, B::kSession, kKeys));
        // SetUp runs once the test object is complete, so the override in a derived fixture
        // decides here. When it says false, lod stays null and Stream must not be called.
        if (WithLod()) {
            lod = new CVideoLod();
            // RegisterFeature takes the address of an IRegistered pointer. The address of lod has
            // another pointer type and would not convert, hence the separate variable.
            IRegistered* r = lod;
            ASSERT_EQ(registry->RegisterFeature(CVideoLod::kKey, &r), 1u);
        }
        SongVideoRecords::Clear();
        builder = std::make_unique<B>(Context());
    }
    void TearDown() override {
        // The builder goes first, while the registry, the tracker and the shared video manager it
        // was used with still exist.
        builder.reset();
        SongVideoRecords::Clear();
        // A test may end with the card still showing, as the one without the level-of-detail
        // feature does. Its slot must be stopped before DestroyShared below.
        if (m_iCardSlot >= 0) CVideoManager::GetShared()->Stop(m_iCardSlot, 0);
        CMediaPlayer::Destroy();
        CVideoManager::DestroyShared();
        BuilderTest::TearDown();
    }
    virtual bool WithLod() const { return true; }
    // A stream follows the level of detail, at this level.
    void Stream(i32 level) { ASSERT_TRUE(lod->Register(&m_stream, "video", 0, level)); lod->SetLevel(level); }
    // The shared manager shows its test card: the current video cannot play.
    void ShowTestCard(bool on) {
        Pointer<CVideoManager> m = CVideoManager::GetShared();
        if (!on) {
            m->Stop(m_iCardSlot, 0);
            // Back to -1, which means no card, so that TearDown does not stop the slot a second
            // time.
            m_iCardSlot = -1;
            return;
        }
        SVideoRequest r;
        r.path = "Video/missing.webm";
        m_iCardSlot = m->QueueRequest(r);
        ASSERT_GE(m_iCardSlot, 0);
        m->Prepare(m_iCardSlot);
        m->StartNow(m_iCardSlot);
        // Only the video manager is updated here, never the builder, so bringing the card up adds
        // nothing to the measured times. The steps are of zero seconds, and the limit of 64 keeps
        // a decoder that never goes idle from hanging the test.
        for (u32 i = 0; i < 64 && !m->IsDecoderIdle(); ++i) m->Update(0.0f);
        m->Update(0.0f);
        ASSERT_NE(m->GetTestCardFlag(), 0u);
    }
    void SongBegin(bool scheduled = true) {
        CEventDataSongBegin begin;
        begin.m_szTrackName.Assign("opening");
        begin.m_pScheduledTrack = scheduled ? &m_track : nullptr;
        Post(B::kSongBegin, &begin);
    }
    void Frames(u32 n, f32 dt = 0.1f) {
        for (u32 i = 0; i < n; ++i) builder->Update(dt);
    }
    // The index in the result is the level. A missing field reads as null from a const Json::Value
    // and gives an empty vector, so check the size before indexing.
    static std::vector<double> Levels(const Json::Value& record) {
        std::vector<double> out;
        for (const Json::Value& v : record[B::kTimeInLods]) out.push_back(v.asDouble());
        return out;
    }

    CVideoLod* lod = nullptr;
    std::unique_ptr<B> builder;

private:
    int m_stream = 0;
    SScheduledTrack m_track;
    i32 m_iCardSlot = -1;
};

// With the default frame of 0.1 s, 80 frames make 8 s without the card and 20 more make 2 s with
// it. The level time and the sample duration therefore both reach 10 s, and the card's time 2 s.
TEST_F(VideoBuilder, ATenSecondSongAtLevelOneWithTwoSecondsOfTestCard) {
    ASSERT_NO_FATAL_FAILURE(Stream(1));
    SSongVideoRecord* record = SongVideoRecords::GetCurrentPlayerEntry(SongVideoRecords::kCurrent);
    ASSERT_NE(record, nullptr);
    record->m_bWaitingForVideoToBuffer = 1;
    record->m_fTimeToBufferInitialVideo = 3.5f;
    builder->Begin();
    Pump();
    EXPECT_TRUE(tracker.IsOpen(B::kSession));
    SongBegin();
    ASSERT_TRUE(builder->IsSongActive());
    Frames(80);
    ASSERT_NO_FATAL_FAILURE(ShowTestCard(true));
    Frames(20);
    ASSERT_NO_FATAL_FAILURE(ShowTestCard(false));
    EXPECT_TRUE(Posted().empty());
    Post(B::kSongEnd);

    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, kVideoId);
    const Json::Value& v = posted[0].record;
    const std::vector<double> levels = Levels(v);
    ASSERT_EQ(levels.size(), 3u) << v.toStyledString();
    EXPECT_EQ(levels[0], 0.0);
    // 0.1 has no exact binary form, so a sum of such frames needs a tolerance. The 3.5 below is
    // exact and is compared directly.
    EXPECT_NEAR(levels[1], 10.0, 1e-4);
    EXPECT_EQ(levels[2], 0.0);
    EXPECT_NEAR(v[B::kTestCardTime].asDouble(), 2.0, 1e-4);
    EXPECT_NEAR(v[B::kSampleDuration].asDouble(), 10.0, 1e-4);
    EXPECT_EQ(v[B::kWaitingToBuffer], true);
    EXPECT_EQ(v[B::kTimeToBuffer], 3.5);
    EXPECT_EQ(v[B::kNumLodUps], 0u);
    EXPECT_EQ(v[B::kNumLodDowns], 0u);

    // A second song end posts nothing, and frames after it add nothing.
    Post(B::kSongEnd);
    Frames(10);
    EXPECT_EQ(Posted().size(), 1u);
    // The data set keeps the finished song's values after the post; the ten late frames would have
    // made it 11 s.
    EXPECT_NEAR(Current(B::kDataSet)[B::kSampleDuration].asDouble(), 10.0, 1e-4);

    builder->End();
    Pump();
    EXPECT_FALSE(tracker.IsOpen(B::kSession));
    for (const char* k : kKeys) EXPECT_EQ(directory->GetProvider(k, B::kSession), nullptr) << k;
}

TEST_F(VideoBuilder, LevelChangesAreCountedOutsideSongsAndClearedByTheNextSong) {
    ASSERT_NO_FATAL_FAILURE(Stream(1));
    builder->Begin();
    // A lower number is a higher quality. From level 1, going to 2 is a down, 2 to 0 is one up
    // although it skips a level, and 0 to 1 is a down: one up and two downs. The SetLevel in
    // Stream came before Begin and is not counted.
    lod->SetLevel(2);
    lod->SetLevel(0);
    lod->SetLevel(1);
    Frames(10);
    Json::Value now = Current(B::kDataSet);
    EXPECT_EQ(now[B::kNumLodUps], 1u);
    EXPECT_EQ(now[B::kNumLodDowns], 2u);
    EXPECT_EQ(Levels(now), (std::vector<double>{0.0, 0.0, 0.0})) << "no song, no time";
    EXPECT_EQ(now[B::kSampleDuration], 0.0);

    SongBegin();
    now = Current(B::kDataSet);
    EXPECT_EQ(now[B::kNumLodUps], 0u);
    EXPECT_EQ(now[B::kNumLodDowns], 0u);
    // 1 s at level 1, 2 s at level 0, 1 s at level 2.
    Frames(4, 0.25f);
    lod->SetLevel(0);
    Frames(8, 0.25f);
    lod->SetLevel(2);
    Frames(4, 0.25f);
    Post(B::kSongEnd);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    // The list is ordered by level, not by time: level 0 had 8 frames of 0.25 s, levels 1 and 2
    // had 4 each. Quarters add up exactly, so plain equality holds.
    EXPECT_EQ(Levels(posted[0].record), (std::vector<double>{2.0, 1.0, 1.0}));
    EXPECT_EQ(posted[0].record[B::kNumLodUps], 1u);
    EXPECT_EQ(posted[0].record[B::kNumLodDowns], 1u);
    EXPECT_EQ(posted[0].record[B::kSampleDuration], 4.0);
    EXPECT_EQ(posted[0].record[B::kWaitingToBuffer], false);
}

// No stream follows the level of detail: its level is none.
TEST_F(VideoBuilder, WithoutALevelTheSongStillCountsItsTime) {
    builder->Begin();
    SongBegin();
    Frames(8, 0.5f);
    Post(B::kSongEnd);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(Levels(posted[0].record), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(posted[0].record[B::kSampleDuration], 4.0);
}

class VideoBuilderWithoutLod : public VideoBuilder {
protected:
    bool WithLod() const override { return false; }
};

// Four frames of 0.5 s before the card and two with it give 3 s of song and 1 s of card. The
// levels stay at zero because there is no feature to ask.
TEST_F(VideoBuilderWithoutLod, TheSongStillCountsItsTimeAndTheTestCard) {
    builder->Begin();
    SongBegin();
    Frames(4, 0.5f);
    ASSERT_NO_FATAL_FAILURE(ShowTestCard(true));
    Frames(2, 0.5f);
    Post(B::kSongEnd);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(Levels(posted[0].record), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(posted[0].record[B::kSampleDuration], 3.0);
    EXPECT_EQ(posted[0].record[B::kTestCardTime], 1.0);
}

TEST_F(VideoBuilder, ASongWithoutAScheduledTrackIsNotMeasured) {
    ASSERT_NO_FATAL_FAILURE(Stream(0));
    builder->Begin();
    SongBegin(false);
    EXPECT_FALSE(builder->IsSongActive());
    // Three begins must be refused: one with a null scheduled track, one carrying event data of
    // another type, and one with no data at all. The builder has to check the data before reading
    // a track from it.
    CEventDataOnlineError other;
    Post(B::kSongBegin, &other);
    Post(B::kSongBegin);
    EXPECT_FALSE(builder->IsSongActive());
    Frames(20);
    Post(B::kSongEnd);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Levels(Current(B::kDataSet)), (std::vector<double>{0.0, 0.0, 0.0}));

    // Unbound, a scheduled song is not measured either.
    builder->End();
    SongBegin();
    EXPECT_FALSE(builder->IsSongActive());
    lod->SetLevel(2);
    Post(B::kSongEnd);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(VideoBuilder, TheValuesTakeTheSinksTheConfigurationRoutesThemTo) {
    ASSERT_NO_FATAL_FAILURE(Apply(
        "<Telemetry><Session Name=\"SESSION_VIDEO\">"
        "<Element Name=\"TELEMETRY_VIDEO_TIME_SPENT_IN_LODS\"><Destination DispatcherName=\"EventLog\"/>"
        "<Destination DispatcherName=\"KeyArchive\"/></Element>"
        "<Element Name=\"TELEMETRY_VIDEO_SAMPLE_DURATION\"><Destination DispatcherName=\"EventLog\"/></Element>"
        "</Session></Telemetry>"));
    builder->Begin();
    TelemetryProvider* levels = directory->GetProvider(B::kTimeInLods, B::kSession);
    TelemetryProvider* duration = directory->GetProvider(B::kSampleDuration, B::kSession);
    TelemetryProvider* ups = directory->GetProvider(B::kNumLodUps, B::kSession);
    ASSERT_NE(levels, nullptr);
    ASSERT_NE(duration, nullptr);
    ASSERT_NE(ups, nullptr);
    // The reset at Begin marked the routed sinks changed, and only them.
    EXPECT_TRUE(levels->IsChanged(Telemetry::kSinkEventLog));
    EXPECT_TRUE(levels->IsChanged(Telemetry::kSinkKeyArchive));
    // The configuration names no analytics destination for this element, so a reset must leave
    // that sink unmarked.
    EXPECT_FALSE(levels->IsChanged(Telemetry::kSinkAnalytics));
    EXPECT_TRUE(duration->IsChanged(Telemetry::kSinkEventLog));
    EXPECT_FALSE(duration->IsChanged(Telemetry::kSinkKeyArchive));
    EXPECT_FALSE(ups->IsChanged(Telemetry::kSinkEventLog)) << "not routed";
    // Each frame of a song marks the list again for both.
    u32 type = 0;
    bool changed = false;
    // A read, closed by EndRead, clears the changed mark of the sink it names, which the check
    // below relies on.
    levels->BeginRead(type, Telemetry::kSinkEventLog, changed);
    levels->EndRead(Telemetry::kSinkEventLog);
    EXPECT_EQ(type, u32(kFieldCollection));
    EXPECT_FALSE(levels->IsChanged(Telemetry::kSinkEventLog));
    ASSERT_NO_FATAL_FAILURE(Stream(1));
    SongBegin();
    // Read again after the song has begun, so that a mark set by the begin itself is cleared and
    // the one seen after the next frame can only come from that frame.
    levels->BeginRead(type, Telemetry::kSinkEventLog, changed);
    levels->EndRead(Telemetry::kSinkEventLog);
    Frames(1);
    EXPECT_TRUE(levels->IsChanged(Telemetry::kSinkEventLog));
}

}  // namespace

namespace {

TEST(SongVideoRecords, EntriesZeroToThreeAndTheCurrentOne) {
    SongVideoRecords::Clear();
    SSongVideoRecord* first = SongVideoRecords::GetCurrentPlayerEntry(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SongVideoRecords::GetCurrentPlayerEntry(-1), first) << "entry 0 is current after a clear";
    // The indices -2 and 4 lie just outside the accepted range. -1 is left out because it stands
    // for the current entry and is checked inside the loop.
    const struct {
        i32 index;
        bool found;
    } cases[] = {{-2, false}, {0, true}, {1, true}, {2, true}, {3, true}, {4, false}};
    i32 current = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(SongVideoRecords::GetCurrentPlayerEntry(c.index) != nullptr, c.found);
        // Called for the bad indices too: after 3 has been set, 4 must leave the current index at
        // 3.
        SongVideoRecords::SetCurrentEntry(c.index);
        if (c.found) current = c.index;
        EXPECT_EQ(SongVideoRecords::GetCurrentEntryIndex(), current) << "an index out of range is ignored";
        if (c.found) {
            EXPECT_EQ(SongVideoRecords::GetCurrentPlayerEntry(-1), SongVideoRecords::GetCurrentPlayerEntry(c.index));
        }
    }
    // Entry 3 is current at this point, so marking entry 2 shows that Clear resets the other
    // entries as well and takes the current index from 3 back to 0.
    SongVideoRecords::GetCurrentPlayerEntry(2)->m_bWaitingForVideoToBuffer = 1;
    SongVideoRecords::Clear();
    EXPECT_EQ(SongVideoRecords::GetCurrentPlayerEntry(2)->m_bWaitingForVideoToBuffer, 0u);
    EXPECT_EQ(SongVideoRecords::GetCurrentEntryIndex(), 0);
}

}  // namespace
