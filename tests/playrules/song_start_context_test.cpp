// What a player's activation in a channel song judges its start by: the
// ring's current track (its load state, its first failed asset or else its
// music, its track start) while the channel type plays under a song state
// machine, and the game object's timing state.
#include "game/session/game_types.h"
#include "game/session/player_data.h"
#include "game/session/song_state_machine.h"
#include "game/stage/song_session_hosts.h"
#include "tests/audio/audio_fixture.h"
#include "tests/track/track_fixture.h"

#include <memory>

using namespace track_test;

namespace {

// Loads a song from a wav and lets a test choose two details: whether the markup record ends up
// failed, and whether the track start is known.
struct SSongLoader final : public CTrackAssetLoader {
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        // Marks the records unused first, so just the ones set below can influence the state a
        // test reads.
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        r.records[kAssetMusic].path.Assign(path.c_str());
        if (!PlayTrackAudioStems(*r.audio, path.c_str(), "", "", 0.0f)) {
            r.records[kAssetMusic].status = kAssetFailed;
            return false;
        }
        r.records[kAssetMusic].status = kAssetLoaded;
        // A failed markup does not fail the load: the function still returns true, and the track
        // can become ready while carrying a failed record.
        if (failMarkup) {
            r.records[kAssetMarkup].status = kAssetFailed;
            r.records[kAssetMarkup].path.Assign("/charts/Guitar_3X2.xmk");
        }
        // Without this the timing stays as Reset left it, which the context reports as having no
        // timing.
        if (hasStart) out.timing.trackStart = 4.5f;
        return true;
    }
    void ResetFlags() override {}
    void Cancel() override {}
    std::string path;
    bool failMarkup = false;
    bool hasStart = true;
};

struct SSongChoice {
    std::string path;
    bool failMarkup = false;
    bool hasStart = true;
} g_song;
// The factory's arguments carry no song, so the choice comes from g_song, which must be filled in
// before the ring makes its loader.
std::unique_ptr<CTrackAssetLoader> MakeLoader(i32, i32, void*) {
    auto loader = std::make_unique<SSongLoader>();
    loader->path = g_song.path;
    loader->failMarkup = g_song.failMarkup;
    loader->hasStart = g_song.hasStart;
    return loader;
}

class SongStartContext : public TrackFixture {
protected:
    // The game type made by the test goes before the fixture is torn down, and the pending index
    // returns to -1 so the choice does not reach the next test.
    void TearDown() override {
        holder.Clear();
        SetPendingGameType(-1);
        TrackFixture::TearDown();
    }
    CTrack* LoadSong(bool failMarkup, bool hasStart) {
        WriteSineWav(File("song.wav"), 48000, 2, 1.0, 440.0, 0.25f);
        g_song = SSongChoice{"/song.wav", failMarkup, hasStart};
        CTrackManager* ring = Ring(kTrackModeConcert, &MakeLoader);
        EXPECT_EQ(ring->QueueTrack("song", 0, 2, -1, nullptr, false), 0);
        CTrack* t = ring->GetCurrentTrack();
        if (!t) return nullptr;
        RunUntilNotLoading(t);
        // Leaving the loading state is not yet being ready, so frames are run until it is. The
        // 2000 rounds bound the wait; a track that never gets ready is still returned, and the
        // callers assert its state.
        for (u32 i = 0; i < 2000 && t->GetLoadState() != kLoadReady; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return t;
    }
    // Sets the pending index and then creates the type from it, in that order. Index 0 gives the
    // concert type and 1 the channel type.
    void MakeType(i32 index) {
        SetPendingGameType(index);
        CreatePendingGameType(holder, this);
    }
    CGameTypeHolder holder;
};

TEST_F(SongStartContext, OnlyTheChannelTypeUnderASongStateMachineWithACurrentTrackIsJudged) {
    // The context exists only while the hosts do, so they are made before Get is called.
    CSongSessionHosts hosts;
    ISongStartContext* context = ISongStartContext::Get();
    ASSERT_NE(context, nullptr) << "the session hosts install it";
    ISongStartContext::STrack track;
    CTrack* t = LoadSong(false, true);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLoadState(), kLoadReady);
    EXPECT_FALSE(context->GetCurrentTrack(track)) << "no song state machine, no game type";
    auto machine = std::unique_ptr<CSongStateMachine>(CSongStateMachine::Create());
    MakeType(0);
    EXPECT_FALSE(context->GetCurrentTrack(track)) << "the concert type";
    // The concert type is dropped before the channel type is made in the same holder.
    holder.Clear();
    MakeType(1);
    ASSERT_TRUE(IsQBTVGameType());
    ASSERT_TRUE(context->GetCurrentTrack(track));
    EXPECT_EQ(track.loadState, 3u);
    EXPECT_EQ(track.assetState, 0u) << "the music loaded";
    EXPECT_TRUE(track.hasTiming);
    EXPECT_FLOAT_EQ(track.songStartTime, 4.5f);
    EXPECT_EQ(context->GetSongStartTimingState(), 0) << "no game object";
    // The channel type and the current track are still there, so the refusal below can come only
    // from the missing state machine.
    machine.reset();
    EXPECT_FALSE(context->GetCurrentTrack(track));
}

TEST_F(SongStartContext, AFailedAssetIsTheTracksStateWithItsPathAndKind) {
    CSongSessionHosts hosts;
    auto machine = std::unique_ptr<CSongStateMachine>(CSongStateMachine::Create());
    MakeType(1);
    CTrack* t = LoadSong(true, false);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLoadState(), kLoadReady);
    ISongStartContext::STrack track;
    ASSERT_TRUE(ISongStartContext::Get()->GetCurrentTrack(track));
    // The music did load in this song, yet the failed markup is what gets reported: a failed
    // record takes precedence over the music's state.
    EXPECT_EQ(track.assetState, u32(kAssetFailed));
    EXPECT_STREQ(track.assetName, "/charts/Guitar_3X2.xmk");
    EXPECT_EQ(track.assetValue, u32(kAssetMarkup));
    EXPECT_FALSE(track.hasTiming) << "the song's start is not known";
}

TEST_F(SongStartContext, TheHostsTakeTheirContextAwayWhenTheyGo) {
    {
        CSongSessionHosts hosts;
        EXPECT_NE(ISongStartContext::Get(), nullptr);
    }
    // The block above has destroyed the hosts, so a caller has to expect null here and not keep an
    // older pointer.
    EXPECT_EQ(ISongStartContext::Get(), nullptr);
}

}  // namespace
