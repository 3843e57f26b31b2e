// The performance tracker over played songs: the online rig brings the
// processor online, the local player's stored profile is read from and
// written to the user storage through the real file transfer helper, the
// real recorder hears the song's events and the real player rating takes
// the score. And the player-one zeruzevura over records and a choice the
// real gameponents publish, with the rating read through the installed hook.
#include "core/string/paths.h"
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "multiplayer/multiplayer_features.h"
#include "multiplayer/online_file_transfer_helper.h"
#include "multiplayer/zeruzevuras/zeruzevura_performance_tracker.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/user_storage.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/wall_wait.h"
#include "tests/zeruzevura/chooser_fixture.h"
#include "tests/zeruzevura/simulation_fixture.h"

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using choosertest::kOnlineId;
// The scheduled track carries this leaderboard id from SetUp on, and the first test expects to
// find it again as the rating's songBoard.
constexpr i32 kSongBoard = 4711;
// Where the profile is read from and where it is written.
constexpr const char* kReadPath = "/UserStorage/ZeruzevuraProfile?userid=72623859790382856";
constexpr const char* kWritePath = "/UserStorage/ZeruzevuraProfile?userid=72623859790382856&visibility=public";

// Drives the tracker by hand. Loaded brings it to idle with a profile, PlaySong runs one song
// frame by frame, and Settle gives it the idle updates in which it finishes the song and uploads.
// The tracker's guitar and track inputs are written straight into its members, so the objects they
// point to must stay alive as long as the tracker does.
class TrackerTest : public choosertest::ChooserWorld {
protected:
    void SetUp() override {
        // A fatal assertion returns only from the function it is in, so the calls that may raise
        // one are wrapped to stop this function too.
        ASSERT_NO_FATAL_FAILURE(ChooserWorld::SetUp());
        config = GameConfig::Create();
        config->SetDefaults();
        // The documents folder has to be set before the mount, which then lies over the temporary
        // directory instead of the user's own folder.
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        files = std::make_unique<FileSystemManager>(nullptr);
        ASSERT_EQ(CUserStorageFilesystem::Mount(files.get(), nullptr), 0u);
        helper = new OnlineFileTransferHelper();
        // RegisterFeature takes the address of an IRegistered pointer, so the helper needs this
        // base pointer first; the address of the derived member would not convert. The fixture
        // itself never deletes the helper.
        IRegistered* r = helper;
        ASSERT_EQ(registry->RegisterFeature(OnlineFileTransferHelper::kKey, &r), 1u);
        // The stream is handed the addresses of the state tables, so tests can change chord states
        // behind it without rebuilding it.
        stream = std::make_unique<CGemStream>(&gemStates[0], &gemStates[1], &chordStates[0], &chordStates[1],
                                              ZeruzevuraLimits::kGems, false);
        player->SetCurrentUserID(choosertest::kUser);
        player->Activate();
        scheduled.m_iLeaderboardId = kSongBoard;
        // Intensity 3 belongs to index 2 of m_afScorePerReference, the entry the first test
        // checks.
        scheduled.m_iIntensity = 3;
        // The hook that makes the tracker's logic must be in place before Loaded initialises a
        // tracker, or GetLogic has nothing to return there.
        MultiplayerFeatures::Install();
    }
    void TearDown() override {
        // The tracker goes first because it points into the stream, the chord states and the
        // scheduled track. It is null here when a test has already shut its last one down.
        if (tracker) tracker->Shutdown();
        tracker.reset();
        stream.reset();
        ASSERT_NO_FATAL_FAILURE(ChooserWorld::TearDown());
        files.reset();
        Platform::SetDocumentsPath(nullptr);
        GameConfig::Destroy();
    }
    // Uses EXPECT because a function that returns a value cannot hold an ASSERT. A path that does
    // not resolve is reported and the test goes on with whatever string is left.
    static std::string Native(const char* path) {
        std::string native;
        EXPECT_TRUE(UserStorage::ResolvePath(path, native));
        return native;
    }
    static void Put(const std::string& bytes) {
        const std::string native = Native(kReadPath);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the tracker asks for it.
        std::ofstream(native, std::ios::binary) << bytes;
    }
    void Store(const CZeruzevuraProfile& p) { Put(p.Pack()); }
    bool Stored(CZeruzevuraProfile& p) {
        std::ifstream in(Native(kWritePath), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. A file that
        // is not there gives an empty string, and the answer is then whatever Unpack says of zero
        // bytes.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return p.Unpack(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()));
    }
    // The tracker made, online and through its read of the stored profile.
    // The first time the processor goes online here; until then the tracker waits.
    void Loaded() {
        // Each call makes a new tracker. A test that calls this twice shuts the old one down
        // first, as the loop over old profiles does.
        tracker = std::make_unique<CGameponentZeruzevuraPerformanceTracker>();
        ASSERT_EQ(tracker->Initialise(nullptr), 0u);
        ASSERT_NE(tracker->GetLogic(), nullptr) << "the installed hook makes the logic";
        tracker->m_guitar.count = 1;
        tracker->m_guitar.guitarists[0].m_iPlayerIndex = 0;
        tracker->m_guitar.guitarists[0].m_pGemStream = stream.get();
        tracker->m_guitar.guitarists[0].m_pChordStates = &chordStates[0];
        // The track runs from 0 to 10 s, which the 100 frames of 0.1 s in the tests fill exactly.
        tracker->m_track.m_fStartGameTime = 0.0f;
        tracker->m_track.m_fEndGameTime = 10.0f;
        tracker->m_track.m_pScheduledTrack = &scheduled;
        // Going online happens once per test. A second tracker in the same test finds the
        // processor online already, so the waiting state is checked for the first one only.
        if (!online) {
            tracker->Update(0.016f);
            EXPECT_EQ(tracker->m_uState, u32(CGameponentZeruzevuraPerformanceTracker::kWaitOnline));
            ASSERT_NO_FATAL_FAILURE(Online());
            online = true;
        }
        // The file work ends in real time, not after a set number of frames, so this waits by the
        // wall clock. Both need updating: the tracker asks for the profile and moves through its
        // states, the helper carries the transfer to its end.
        ASSERT_TRUE(WaitWallTime([&] { return tracker->m_uState == CGameponentZeruzevuraPerformanceTracker::kIdle; },
                                 [&] {
                                     tracker->Update(0.016f);
                                     helper->Update(0.016f);
                                 }));
    }
    // Call only after Loaded has succeeded: the recorder pointer is dereferenced unchecked, and it
    // stays null for a user without a real id.
    CZeruzevuraPerformanceRecorder& Recorder() {
        return *static_cast<CZeruzevuraPerformanceTrackerLogic*>(tracker->GetLogic())->GetRecorder();
    }
    // Twelve green gems 0.5 s apart from 1 s on.
    void Chart() {
        // Built anew so that the second song of a test also has just these twelve gems, the last
        // at 1 + 11 * 0.5 = 6.5 s.
        chart = ZeruzevuraTest::SChart();
        chart.Singles(ZeruzevuraTest::kGreen, 1.0f, 0.5f, 12);
        song = chart.Song(false);
        stream->BuildAllChords(song.m_gems, -FLT_MAX, FLT_MAX, 0);
        const i32 slots[CGemStream::kWindows] = {0, -1};
        stream->BeginSong(song.m_gems, 1, slots, false);
        // Frame leaves each judged chord at state 5, so a further song needs them put back to 0.
        // Single gems make one chord each, hence the same index for both.
        for (u32 k = 0; k < 12; ++k) chordStates[0].SetState(i32(k), 0);
    }
    // A frame of 0.1 s: gem f judged as a hit while there are gems.
    void Frame(u32 f) {
        CGuitaristData& g = tracker->m_guitar.guitarists[0];
        // The counts are cleared every frame so that a hit is offered to the tracker in one frame
        // only.
        g.hitCount = g.missCount = 0;
        // Gems are judged by frame number, not at their own times: gem 11 lies at 6.5 s but is
        // reported in frame 11, when the clock reads 1.2 s. From frame 12 on nothing is judged.
        if (f < 12) {
            g.hits[0].m_iChordIndex = i32(f);
            g.hits[0].m_uValid = 1;
            g.hitCount = 1;
        }
        // The clock moves before the update, so frame f is sampled at (f + 1) * 0.1 s.
        clock->Step(0.1f);
        tracker->Update(0.1f);
        // Set after the update, so the tracker sees the hit while the chord's state is still the
        // one from before it.
        if (f < 12) chordStates[0].SetState(i32(f), 5);
    }
    // The song begun, played through `frames` frames (the hook runs after
    // each frame's update) and ended after its lead-out.
    template <class Hook>
    void PlaySong(u32 frames, i32 score, Hook hook) {
        Chart();
        // A second song in the same test starts from 0 again and not from where the last one
        // stopped.
        clock->SetTime(0.0f);
        BeginStageSong();
        // The end of a song detaches the score record, so a later song has to attach it again.
        if (!state->IsAttached()) state->Attach("TST0001");
        Play(score, 4, 12, 12, 0);
        for (u32 f = 0; f < frames; ++f) {
            Frame(f);
            // At this point f + 1 updates have run, which matters for times read inside a hook.
            hook(f);
        }
        Post("EVENT_STATE_LEADOUT_ENTER");
        EndStageSong(true);
    }
    void PlaySong(u32 frames, i32 score) {
        PlaySong(frames, score, [](u32) {});
    }
    // Idle frames until the upload has gone through the helper.
    void Settle() {
        // These updates come before the wait because they finish the song and hand over the
        // upload. Until then the helper's count is 0 and the wait would end at once, with nothing
        // written.
        for (int i = 0; i < 3; ++i) tracker->Update(0.016f);
        ASSERT_TRUE(WaitWallTime([&] { return helper->GetCount() == 0; }, [&] { helper->Update(0.016f); }));
    }
    void Autoplay(const char* name) {
        // The payload lives on the stack and is good only during the Post call. It names the local
        // player, whose autoplay the tracker has to notice.
        CEventDataGuitarPlayer e;
        e.m_iPlayerIndex = player->GetPlayerIndex();
        Post(name, &e);
    }

    CGameConfig* config = nullptr;
    bool online = false;
    TempDir dir;
    std::unique_ptr<FileSystemManager> files;
    OnlineFileTransferHelper* helper = nullptr;
    CGemStateTable gemStates[2];
    CChordStateTable chordStates[2];
    std::unique_ptr<CGemStream> stream;
    ZeruzevuraTest::SChart chart;
    SZeruzevuraSong song;
    SScheduledTrack scheduled;
    // Declared last and so destroyed first, ahead of the stream, the chord states and the
    // scheduled track it points to.
    std::unique_ptr<CGameponentZeruzevuraPerformanceTracker> tracker;
};

TEST_F(TrackerTest, APlayedSongIsFoldedIntoTheStoredProfileRatedAndUploaded) {
    CZeruzevuraProfile stored(7);
    // A weight of 3 tells the stored profile from a fresh one, whose weight is 0, and gives the
    // old rates a share in the blend below.
    stored.m_fWeight = 3.0f;
    Store(stored);
    ASSERT_NO_FATAL_FAILURE(Loaded());
    EXPECT_FALSE(tracker->m_bFreshProfile);
    EXPECT_FLOAT_EQ(Recorder().GetProfile()->m_fWeight, 3.0f) << "the stored profile was read";
    PlaySong(100, 8000);
    EXPECT_TRUE(Recorder().IsMerged()) << Recorder().GetSong().coverage;
    EXPECT_FALSE(tracker->m_bCommitted) << "the song is finished by the next idle update";
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(tracker->m_bCommitted);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songScore, 8000u);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songBoard, kSongBoard);
    CZeruzevuraProfile uploaded;
    ASSERT_TRUE(Stored(uploaded));
    const f32 coverage = Recorder().GetSong().coverage;
    EXPECT_GT(coverage, 0.95f) << "sampled from the song's second frame to its end";
    EXPECT_NEAR(uploaded.m_fWeight, 3.0f + coverage, 1e-4f) << "the song adds its coverage";
    // The song's share of the new total weight. With a coverage of 1 it would be 1 / (3 + 1) =
    // 0.25, so each rate moves a quarter of the way from its stored value to the song's: to 1.0
    // for the hits, to 8000 / 10000 = 0.8 for the score.
    const f32 w = coverage / (3.0f + coverage);
    EXPECT_NEAR(uploaded.m_afPatternRates[1], stored.m_afPatternRates[1] + w * (1.0f - stored.m_afPatternRates[1]), 1e-4f)
        << "every gem hit";
    // The song's intensity-3 entry moves toward 8000 of the reference 10000,
    // though the song's end detached the score record before the commit.
    EXPECT_NEAR(uploaded.m_afScorePerReference[2],
                stored.m_afScorePerReference[2] + w * (0.8f - stored.m_afScorePerReference[2]), 1e-4f);
    // Later idle frames finish nothing more.
    rating->ResetToDefault();
    // Block gives a const reference, so the cast is needed to clear the score. With 0 in place, a
    // second commit during the next Settle would show as 8000.
    const_cast<PlayerRating::SBlock&>(rating->Block(PlayerRating::kGuitar)).songScore = 0;
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songScore, 0u);
}

TEST_F(TrackerTest, AnOldProfileOrTheResetKeyStartsFreshAndSkipsTheFirstRating) {
    struct SCase {
        const char* what;
        u32 version;
        // Each case has one reason only to start fresh: an old version without the key, then the
        // current version with it.
        bool reset;
    } cases[] = {{"version 10", 10, false}, {"reset key", CZeruzevuraProfile::kVersion, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CZeruzevuraProfile stored(7);
        stored.m_fWeight = 3.0f;
        stored.m_uVersion = c.version;
        Store(stored);
        // Set before Loaded, since the profile is read and judged in there.
        config->ResetZeruzevuraProfile = c.reset ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(Loaded());
        EXPECT_TRUE(tracker->m_bFreshProfile);
        EXPECT_TRUE(Recorder().IsCurrentVersion());
        EXPECT_FLOAT_EQ(Recorder().GetProfile()->m_fWeight, 0.0f) << "a fresh profile";
        PlaySong(100, 8000);
        ASSERT_NO_FATAL_FAILURE(Settle());
        EXPECT_TRUE(tracker->m_bCommitted);
        EXPECT_FALSE(tracker->m_bFreshProfile);
        EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songScore, 0u) << "no rating for the fresh profile's song";
        CZeruzevuraProfile uploaded;
        ASSERT_TRUE(Stored(uploaded));
        // The stored weight of 3 must be gone: the result is 0 + coverage, not 3 + coverage.
        EXPECT_NEAR(uploaded.m_fWeight, Recorder().GetSong().coverage, 1e-4f) << "folded into the fresh profile";
        tracker->Shutdown();
        tracker.reset();
    }
}

TEST_F(TrackerTest, AFailedDownloadWithFatalErrorsPostsTheDialogAndKeepsGoing) {
    // Made before Loaded so that it is already listening when the read fails.
    CPostRecorder posts({"ERROR_ONLINE"});
    config->ZeruzevuraErrorsAreFatal = 1;
    // A 1-byte file is no profile: the read fails.
    Put("x");
    ASSERT_NO_FATAL_FAILURE(Loaded());
    EXPECT_TRUE(tracker->m_bFreshProfile);
    EXPECT_EQ(posts.Named("ERROR_ONLINE").size(), 1u);
    EXPECT_EQ(tracker->m_uState, u32(CGameponentZeruzevuraPerformanceTracker::kIdle));
}

TEST_F(TrackerTest, AutoplayTurnedOnMidSongStopsSamplingForTheRestOfIt) {
    Store(CZeruzevuraProfile(7));
    ASSERT_NO_FATAL_FAILURE(Loaded());
    f32 sampledAtOverride = -1.0f;
    // The hook of frame 29 runs after 30 updates. The first only starts the sampling, so 29 * 0.1
    // = 2.9 s have been sampled. Fifty more frames follow the disabling in frame 49, and none of
    // them may add to that.
    PlaySong(100, 8000, [&](u32 f) {
        if (f == 29) {
            Autoplay("EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_ENABLED");
            sampledAtOverride = Recorder().GetSong().sampledTime;
        }
        if (f == 49) Autoplay("EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_DISABLED");
    });
    // The first frame of a song moves the tracker to sampling.
    EXPECT_NEAR(sampledAtOverride, 2.9f, 1e-4f);
    EXPECT_NEAR(Recorder().GetSong().sampledTime, 2.9f, 1e-4f) << "disabling does not resume the song";
    EXPECT_FALSE(Recorder().IsMerged());
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_FALSE(tracker->m_bCommitted);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songScore, 0u);
    // The next song is played by hand again.
    for (u32 k = 0; k < 12; ++k) chordStates[0].SetState(i32(k), 0);
    // No autoplay event is posted during this song, so the flag left by the last one must have
    // been cleared for it to be merged.
    PlaySong(100, 6000);
    EXPECT_FALSE(tracker->m_bSongAutoplayed);
    EXPECT_TRUE(Recorder().IsMerged());
}

TEST_F(TrackerTest, ASongEndingAfterAChannelChangeIsFinishedAtOnce) {
    Store(CZeruzevuraProfile(7));
    ASSERT_NO_FATAL_FAILURE(Loaded());
    PlaySong(100, 8000, [&](u32 f) {
        // Posted one frame before the last, so the request is still open when the song ends.
        if (f == 98) Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
    });
    // There is no Settle before this check. In an ordinary song the flag is still false at this
    // point, as the first test shows.
    EXPECT_TRUE(tracker->m_bCommitted) << "finished by the song end itself";
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songScore, 8000u);
}

TEST_F(TrackerTest, NobodysIdMakesNoRecorder) {
    for (u64 id : {CCorventUserID::kNull, CCorventUserID::kInvalid}) {
        // This local object hides the fixture's own ids, which is why that one is reached through
        // this-> below. It answers with the id under test for every player.
        struct CIds final : CPlayerServices {
            u64 id = 0;
            u64 GetOnlineUserId(u32) override { return id; }
        } ids;
        ids.id = id;
        // The primary user stays the same as in the other tests, so the online id is the only
        // thing that can hold the recorder back.
        ids.SetPrimaryUser(choosertest::kUser);
        CPlayerServices::Install(&ids);
        tracker = std::make_unique<CGameponentZeruzevuraPerformanceTracker>();
        ASSERT_EQ(tracker->Initialise(nullptr), 0u);
        ASSERT_NO_FATAL_FAILURE(Online());
        // Several updates show that the tracker stays in kCreate and does not merely pass through
        // it.
        for (int i = 0; i < 5; ++i) tracker->Update(0.016f);
        EXPECT_EQ(tracker->m_uState, u32(CGameponentZeruzevuraPerformanceTracker::kCreate)) << id;
        EXPECT_EQ(static_cast<CZeruzevuraPerformanceTrackerLogic*>(tracker->GetLogic())->GetRecorder(), nullptr);
        tracker->Shutdown();
        tracker.reset();
        // The local services die at the end of this pass, so the fixture's are installed again
        // before that pointer can dangle. The tracker is shut down first, while its services still
        // exist.
        CPlayerServices::Install(&this->ids);
    }
}

// ---- the player-one zeruzevura ----

class CJoinedEar {
public:
    CJoinedEar() { EventManager::Instance().Subscribe(kName, EventDelegate(this, &CJoinedEar::On)); }
    // Unsubscribing builds a second delegate from the same object and method, which has to match
    // the one subscribed.
    ~CJoinedEar() { EventManager::Instance().Unsubscribe(kName, EventDelegate(this, &CJoinedEar::On)); }
    void On(u32, u32 kind, u32, uptr payload) {
        // A payload of another kind is passed over. The event data is copied because the poster's
        // object need not outlive the call, though m_pRecord in the copy still points to the
        // original record.
        if (const auto* e = PayloadAs<CEventDataZeruzevuraPlayer>(kind, payload)) heard.push_back(*e);
    }
    static constexpr const char* kName = CGameponentPlayerOneZeruzevura::kJoinedEvent;
    std::vector<CEventDataZeruzevuraPlayer> heard;
};

class PlayerOneTest : public choosertest::ChooserWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ChooserWorld::SetUp());
        MultiplayerFeatures::Install();
        player->SetCurrentUserID(choosertest::kUser);
        player->Activate();
        ASSERT_EQ(one.Initialise(nullptr), 0u);
        // Subscribed once the event manager is up.
        ear = std::make_unique<CJoinedEar>();
    }
    // The ear unsubscribes in its destructor, so it has to go while the event manager is still up,
    // before the base class tears the world down.
    void TearDown() override {
        ear.reset();
        one.Shutdown();
        ASSERT_NO_FATAL_FAILURE(ChooserWorld::TearDown());
    }
    void Records(std::initializer_list<std::pair<u64, f32>> rows) {
        zeruzevuras.m_records.Clear();
        for (const auto& [id, skill] : rows) {
            CZeruzevuraRecord r;
            r.m_userId = CCorventUserID(id);
            r.m_fSkill = skill;
            zeruzevuras.m_records.Add(r);
        }
        // A uptr carries no type, so the output is first turned into an IObject pointer, the type
        // a receiver of this payload kind can read back. The address of a base can differ from
        // that of the whole object.
        one.m_zeruzevura.Receive(0, kEventArgPayload2, 0, uptr(static_cast<IObject*>(&zeruzevuras.m_output)));
    }
    void Chosen(bool updated) {
        chooser.m_output.m_bUpdated = updated;
        one.m_chooser.Receive(0, kEventArgPayload2, 0, uptr(static_cast<IObject*>(&chooser.m_output)));
    }
    CGameponentZeruzevuras zeruzevuras;
    CGameponentZeruzevuraChooser chooser;
    CGameponentPlayerOneZeruzevura one;
    std::unique_ptr<CJoinedEar> ear;
};

// In the first case 10, 14 and 14 all lie 2 away from 12, and index 0 wins. In the second the null
// id would be at distance 0 but is passed over, leaving 2.5 against 1 and so index 2. In the third
// a real player 8 away still beats an invalid one at the rating. With nobody real the result is
// -1.
TEST(PlayerOneZeruzevura, TheClosestRealPlayerWinsAndTheFirstOnTies) {
    struct SCase {
        const char* what;
        std::vector<std::pair<u64, f32>> rows;
        f32 rating;
        i32 chosen;
    } cases[] = {
        {"all at distance 2", {{11, 10.0f}, {12, 14.0f}, {13, 14.0f}}, 12.0f, 0},
        {"the null id at the rating", {{0, 12.0f}, {12, 14.5f}, {13, 11.0f}}, 12.0f, 2},
        {"the invalid id at the rating", {{CCorventUserID::kInvalid, 12.0f}, {12, 20.0f}}, 12.0f, 1},
        {"nobody real", {{0, 12.0f}, {CCorventUserID::kInvalid, 12.0f}}, 12.0f, -1},
        {"none", {}, 12.0f, -1},
    };
    for (const SCase& c : cases) {
        ZeruzevuraRecordList list;
        for (const auto& [id, skill] : c.rows) {
            CZeruzevuraRecord r;
            r.m_userId = CCorventUserID(id);
            r.m_fSkill = skill;
            list.Add(r);
        }
        EXPECT_EQ(CGameponentPlayerOneZeruzevura::ChooseClosest(list, c.rating), c.chosen) << c.what;
    }
}

TEST_F(PlayerOneTest, AFreshChoiceAnnouncesTheZeruzevuraClosestToTheRating) {
    ASSERT_NO_FATAL_FAILURE(RatingLoaded(0.5f));
    ASSERT_FLOAT_EQ(rating->GetRating(), 0.5f);
    // These skills are exact in binary, so 0.25 and 0.75 tie at exactly 0.25 from the rating;
    // 0.875 lies 0.375 away.
    Records({{0, 0.5f}, {21, 0.25f}, {22, 0.75f}, {23, 0.875f}});
    Chosen(false);
    one.Update(0.016f);
    EXPECT_TRUE(ear->heard.empty()) << "no new choice yet";
    Chosen(true);
    one.Update(0.016f);
    ASSERT_EQ(ear->heard.size(), 1u);
    const CEventDataZeruzevuraPlayer& e = ear->heard[0];
    EXPECT_EQ(e.m_iIndex, player->GetPlayerIndex());
    // Compares addresses: the event points at the entry in the published list, not at a copy of
    // it.
    EXPECT_EQ(e.m_pRecord, &zeruzevuras.m_records[1]) << "0.25 ties 0.75 and comes first; the null id never";
    EXPECT_EQ(e.m_uValue, 0u);
    EXPECT_EQ(e.m_iValue, 0);
    EXPECT_EQ(e.m_bJoined, 0u);
    EXPECT_FALSE(player->IsActivated()) << "the first guitar player makes room";
}

TEST_F(PlayerOneTest, WithoutRecordsRatingOrLocalPlayerNothingIsAnnounced) {
    struct SCase {
        const char* what;
        bool records, rating, local;
    } cases[] = {
        {"no records", false, true, true},
        {"no rating service", true, false, true},
        {"no local player", true, true, false},
    };
    // Each pass takes away one of the three conditions and leaves the other two, so a missing
    // check for any of them would show as an event.
    for (const SCase& c : cases) {
        if (c.records)
            Records({{21, 0.25f}});
        else
            Records({});
        // The plus turns the lambda into a plain function pointer, without which the two branches
        // would have no common type.
        PlayerRatingHooks::SetQuery(c.rating ? +[](f32& r) { r = 0.3f; return true; } : nullptr);
        // User 7 is not the one the player was given in SetUp, so no player counts as local.
        ids.SetPrimaryUser(c.local ? choosertest::kUser : 7);
        Chosen(true);
        one.Update(0.016f);
        EXPECT_TRUE(ear->heard.empty()) << c.what;
        EXPECT_TRUE(player->IsActivated()) << c.what;
    }
    ids.SetPrimaryUser(choosertest::kUser);
    // The loop has replaced the rating query, so the usual hooks are installed again.
    MultiplayerFeatures::Install();
}

}  // namespace
