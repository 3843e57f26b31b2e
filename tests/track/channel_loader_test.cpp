// Programme items on the channel loader: the item's streamed audio, its
// chart archive through the asset manager and what fails or cancels them.
// The streamed media are real files, enciphered with the item's key, that
// nginx serves to the real "/streamed_data" mount, read deciphered through
// "/encrypted_fast"; the asset manager's loading thread reads the archives.
#include "game/chart/chart_asset_handlers.h"
#include "game/session/game_clock.h"
#include "game/session/start_offset.h"
#include "game/track/song_video_session.h"
#include "render/fade/screen_fade.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/archive/far_writer.h"
#include "storage/asset/asset.h"
#include "storage/asset/asset_manager.h"
#include "storage/crypt/enciphered_format.h"
#include "storage/stream/streamed_content.h"
#include "tests/storage/asset_fixture.h"
#include "tests/storage2/nginx_server.h"
#include "tests/track/track_fixture.h"

#include <cmath>
#include <fstream>

namespace {

using namespace track_test;

std::vector<u8> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(f), {});
}

class ChannelLoader : public TrackFixture {
protected:
    void SetUp() override {
        TrackFixture::SetUp();
        ASSERT_TRUE(m_server.Running());
        CStreamedContentSystem* system = nullptr;
        ASSERT_TRUE(SS::CreateSystem(nullptr, nullptr, &system));
        SS::ReleaseSystem(system);
        SSSettings st;
        SSSettings::Init(st);
        SSSettings::SetBaseUrl(st, m_server.Base().c_str());
        ASSERT_EQ(SS::MountStreamedData(m_fsm, "/streamed_data", st, 0, &m_uStreamed), 0u);
        SEncryptedFilesystemDesc e;
        e.pManager = m_fsm;
        e.pKeyStore = &m_keys;
        e.uFast = 1;
        ASSERT_EQ(m_fsm->MountEncrypted("/encrypted_fast", e, 0, nullptr), 0u);
        ASSERT_TRUE(m_keys.AddKey("d7", kKey, kCounter));
        // The archive stack of the boot: open archives read through the root.
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        m_generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        GameConfig::Get()->StreamMarkup = false;
        m_item.m_uTrackId = 7;
        m_item.m_uAudioRevision = 2;
        m_item.m_uMarkupRevision = 4;
        m_item.m_bHasVideo = 0;
        m_item.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
        m_item.m_tPlayLength = CTimeValue::FromMs(60000);
        m_item.Complete(nullptr, nullptr);
        // The item's audio: a plain stream of the bundle.
        PutAudio();
    }
    void PutAudio() {
        Serve("tracks/live/7/r2/iOS/audio.wem", Bytes(Bundle() + "/tracks/viredarozaz/warmup/audio/warmup_positive.wem"));
    }
    void Serve(const std::string& rel, const std::vector<u8>& bytes) {
        std::vector<u8> file;
        ASSERT_TRUE(Enciphered::Encipher(bytes.data(), bytes.size(), kKey, kCounter, 12, file));
        m_server.Put(rel, std::string(file.begin(), file.end()));
    }
    static constexpr u8 kKey[16] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr u8 kCounter[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    void TearDown() override {
        CTrackManager::Destroy();
        if (m_holder) {
            m_holder->release.Signal();
            CAssetManager::UnregisterHandler(m_holder.Get());
        }
        m_generic.Reset();
        CAssetManager::Destroy();
        ArchiveTable::Destroy();
        m_holder.Reset();
        m_fsm->Unmount(m_uStreamed);
        SS::Shutdown();
        TrackFixture::TearDown();
    }
    void Put(const std::string& rel, const std::string& from) {
        fs::create_directories(fs::path(File(rel)).parent_path());
        fs::copy_file(from, File(rel), fs::copy_options::overwrite_existing);
    }
    // The song's charts and configuration as one archive, at rel (served
    // when streamed).
    // config: the item's configuration text (empty: the demo song's).
    void WriteArchive(const std::string& rel, bool streamed = false, const std::string& config = "") {
        const std::string song = Bundle() + "/tracks/viredarozaz/warmup/";
        std::vector<u8> configBytes = Bytes(Bundle() + "/audio/audiotracks/warmup/trackconfig.xml");
        if (!config.empty()) configBytes.assign(config.begin(), config.end());
        std::vector<Far::SWriterEntry> e = {
            {"Guitar_3X2.xmk", Bytes(song + "guitar_3x2.xmk"), false},
            {"Control.xmk", Bytes(song + "control.xmk"), true},
            {"Trackconfig.xml", configBytes, false},
        };
        std::vector<u8> image;
        ASSERT_TRUE(Far::BuildArchive(e, image));
        if (streamed) return Serve(rel, image);
        fs::create_directories(fs::path(File(rel)).parent_path());
        std::ofstream(File(rel), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    }
    CTrack* Load(CTrackManager* ring) {
        ring->QueueTrack("item", 0, 2, -1, &m_item, false);
        return ring->GetCurrentTrack();
    }
    // Keeps the asset manager's loading thread busy until released.
    void HoldAssetThread() {
        m_holder = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        std::ofstream(File("held.blk")) << "held";
        Pointer<CAssetManager::CAssetBatch> b = CAssetManager::CreateAssetBatch(false);
        b->AddLoose("held.blk");
        CAssetManager::Get()->SubmitBatch(Pointer<CAssetManager::CBatch>(b.Get()));
        m_holder->entered.Wait();
        m_held = Pointer<CAssetManager::CBatch>(b.Get());
    }

    NginxServer m_server{m_dir.Path() / "nginx"};
    u32 m_uStreamed = 0;
    SScheduledTrack m_item;
    Pointer<CGenericFileHandler> m_generic;
    Pointer<CBlockingHandler> m_holder;
    Pointer<CAssetManager::CBatch> m_held;
};

TEST_F(ChannelLoader, AnItemPlaysItsStreamedAudioWithTheChartsOfItsArchive) {
    WriteArchive("far/tracks/qbtv/7.far");
    CEventLog log({"EVENT_VOCAL_MARKUP_AVAILABLE", "EVENT_TRACK_LOADED", "EVENT_GAME_LOCK_ALL_POOLS"});
    CTrack* t = Load(Ring(kTrackModeUnscheduled));
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);
    EXPECT_STREQ(t->GetRecord(kAssetMusic).path.c_str(), "/encrypted_fast/streamed_data/tracks/live/7/r2/iOS/audio.wem?keyname=d7");
    EXPECT_EQ(t->GetRecord(kAssetMarkup).status, kAssetLoaded);
    EXPECT_STREQ(t->GetRecord(kAssetMarkup).path.c_str(), "FAR/Tracks/QBTV/7.FAR");
    EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetNotUsed);
    // The charts came out of the archive's assets.
    ASSERT_NE(t->GetStream(CTrack::kStreamGuitar), nullptr);
    EXPECT_GT(t->GetQueues().Count(CTrackEventQueues::kGems), 0u);
    ASSERT_NE(t->GetStream(CTrack::kStreamControl), nullptr);
    EXPECT_EQ(t->GetStream(CTrack::kStreamVocals), nullptr);
    // The item's configuration became its listing record.
    ASSERT_NE(t->GetLoaderListing(), nullptr);
    EXPECT_STREQ(t->GetLoaderListing()->name.c_str(), "7");
    EXPECT_STREQ(t->GetLoaderListing()->artist.c_str(), "The Engine Band");
    EXPECT_EQ(log.Count("EVENT_VOCAL_MARKUP_AVAILABLE"), 1u);
    t->WaitForLoad();  // the lock is posted after the load returns
    EXPECT_EQ(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 1u);
    // The song clock is the audio's position from the item's play offset.
    EXPECT_GT(t->GetTiming().trackEnd, 1.0f);
    EXPECT_FLOAT_EQ(t->GetTiming().trackStart, 0.0f);
}

TEST_F(ChannelLoader, AStreamedArchiveIsReadFromItsStreamedPath) {
    GameConfig::Get()->StreamMarkup = true;
    WriteArchive("tracks/live/7/r4/iOS/markup.far", true);
    CTrack* t = Load(Ring(kTrackModeUnscheduled));
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_STREQ(t->GetRecord(kAssetMarkup).path.c_str(),
                 "/encrypted_fast/streamed_data/tracks/live/7/r4/iOS/markup.far?keyname=d7");
    EXPECT_GT(t->GetQueues().Count(CTrackEventQueues::kGems), 0u);
}

TEST_F(ChannelLoader, WhatAnItemLacksDecidesHowItFails) {
    struct Case {
        const char* what;
        bool audioFile, archive, hasAudio;
        u32 playable;
        i32 state;
        i32 music, markup;
        const char* description;
    } cases[] = {
        {"no audio file", false, true, true, SScheduledTrack::PLAYABLE_YES, kLoadMissingAudio, kAssetFailed, kAssetUnset,
         "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL"},
        {"no archive", true, false, true, SScheduledTrack::PLAYABLE_YES, kLoadMissingArchive, kAssetUnset, kAssetFailed,
         "STR_DIALOGDESCRIPTION_MARKUP_LOAD_FAIL"},
        {"no audio", true, true, false, SScheduledTrack::PLAYABLE_YES, kLoadInvalid, kAssetUnset, kAssetUnset, ""},
        {"not playable", true, false, true, SScheduledTrack::PLAYABLE_NO, kLoadReady, kAssetLoaded, kAssetNotUsed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(File("far"));
        if (c.archive) WriteArchive("far/tracks/qbtv/7.far");
        if (!c.audioFile) fs::remove(m_server.Html() / "tracks/live/7/r2/iOS/audio.wem");
        else PutAudio();
        m_item.m_bHasAudio = c.hasAudio;
        m_item.m_ePlayable = c.playable;
        CTrack* t = Load(Ring(kTrackModeUnscheduled));
        ASSERT_TRUE(RunUntilNotLoading(t));
        ASSERT_TRUE(RunUntil(t, c.state, c.state == kLoadReady ? 3000 : 5));
        EXPECT_EQ(t->GetRecord(kAssetMusic).status, c.music);
        EXPECT_EQ(t->GetRecord(kAssetMarkup).status, c.markup);
        EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), c.description);
        CTrackManager::Destroy();
    }
}

TEST_F(ChannelLoader, CancellingEndsTheArchiveWaitAndTheLoad) {
    WriteArchive("far/tracks/qbtv/7.far");
    HoldAssetThread();  // the archive stays pending
    CEventLog log({"EVENT_GAME_LOCK_ALL_POOLS"});
    CTrack* t = Load(Ring(kTrackModeUnscheduled));
    for (int i = 0; i < 50; ++i) Frame();
    ASSERT_TRUE(t->IsLoading());
    const auto before = std::chrono::steady_clock::now();
    t->Unload();  // returns once the load has ended
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(t->IsLoading());
    EXPECT_EQ(t->GetLoadState(), kLoadInvalid);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 1u);
    // The given-up request is skipped once the loading thread is free.
    m_holder->release.Signal();
    m_held->Wait();
}

TEST_F(ChannelLoader, AnArchiveStillLoadingAfterFifteenSecondsFailsTheItemAsMarkup) {
    WriteArchive("far/tracks/qbtv/7.far");
    HoldAssetThread();
    CTrack* t = Load(Ring(kTrackModeUnscheduled));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil(t, kLoadMissingArchive, 100000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(t->GetRecord(kAssetMarkup).status, kAssetFailed);
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "STR_DIALOGDESCRIPTION_MARKUP_LOAD_FAIL");
    m_holder->release.Signal();
    m_held->Wait();
}

// The loader keeps the item in the track's video and hands the video the
// controller-layout row it loads with: row 0 for the first request of a
// ring, row 1 after it.
TEST_F(ChannelLoader, TheVideoKeepsTheItemAndTheLayoutRowOfItsLoad) {
    WriteArchive("far/tracks/qbtv/7.far");
    EnableVideos();
    m_item.m_bHasVideo = 1;
    CTrackManager* ring = Ring(kTrackModeUnscheduled);
    const i32 expected[2][3] = {{TrackLayout::kLayoutTable[0][0], TrackLayout::kLayoutTable[0][1], TrackLayout::kLayoutTable[0][2]},
                                {TrackLayout::kLayoutTable[1][0], TrackLayout::kLayoutTable[1][1], TrackLayout::kLayoutTable[1][2]}};
    for (i32 slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_EQ(ring->QueueTrack("item", 0, 2, slot, &m_item, false), slot);
        CTrack* t = ring->GetTrack(slot);
        ASSERT_TRUE(RunUntilNotLoading(t));
        ASSERT_NE(t->GetVideo(), nullptr);
        ASSERT_TRUE(t->GetVideo()->HasScheduledRecord());
        EXPECT_EQ(t->GetVideo()->GetScheduledRecord().m_uTrackId, 7u);
        bool playable = false;
        f32 offset = -1.0f;
        ASSERT_TRUE(t->GetVideo()->GetScheduledPlay(playable, offset));
        EXPECT_TRUE(playable);
        EXPECT_FLOAT_EQ(offset, 0.0f);
        i32 values[3];
        t->GetVideo()->GetLayoutValues(values);
        EXPECT_EQ(std::vector<i32>(values, values + 3), std::vector<i32>(expected[slot], expected[slot] + 3));
    }
}

// A quick-start item asks the game object for its start offset: minus its
// music start less its quick-play start.
TEST_F(ChannelLoader, AQuickStartItemRequestsTheGamesStartOffset) {
    const char* quick =
        "<Track trackname=\"Quick\" useQuickStart=\"1\"><Video hasVideo=\"false\" musicStartTime=\"3\"/>"
        "<Viredarozaz quickplayStartTime=\"10\"/></Track>";
    for (const bool quickStart : {false, true}) {
        SCOPED_TRACE(quickStart);
        fs::remove_all(File("far"));
        WriteArchive("far/tracks/qbtv/7.far", false, quickStart ? quick : "");
        CStartOffsetRequest request;
        CStartOffsetRequest::Install(&request);
        CTrack* t = Load(Ring(kTrackModeUnscheduled));
        ASSERT_TRUE(RunUntil(t, kLoadReady));
        ASSERT_NE(t->GetLoaderListing(), nullptr);
        EXPECT_EQ(t->GetLoaderListing()->useQuickStart, quickStart ? 1u : 0u);
        EXPECT_EQ(request.IsPending(), quickStart);
        if (quickStart) {
            EXPECT_FLOAT_EQ(request.GetOffset(), 7.0f);
        }
        CTrackManager::Destroy();
        CStartOffsetRequest::Install(nullptr);
    }
}

// A concert song's charts come from the shipped track archive.
TEST_F(ChannelLoader, AConcertSongReadsItsChartsFromItsTrackArchive) {
    Link("far/tracks/viredarozaz/warmup.far");
    for (const char* c : {"guitar_3x2.xmk", "control.xmk", "touchguitar.xmk"}) Remove(std::string("tracks/viredarozaz/warmup/") + c);
    CTrackManager* ring = Ring();
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(t->GetRecord(kAssetMarkup).status, kAssetLoaded);
    EXPECT_STREQ(t->GetRecord(kAssetMarkup).path.c_str(), "FAR/Tracks/ViredArozaz/warmup.FAR");
    ASSERT_NE(t->GetStream(CTrack::kStreamGuitar), nullptr);
    ASSERT_NE(t->GetStream(CTrack::kStreamControl), nullptr);
    EXPECT_GT(t->GetQueues().Count(CTrackEventQueues::kGems), 0u);
    CTrackManager::Destroy();

    // Without its archive the song fails as markup, not silently.
    Remove("far/tracks/viredarozaz/warmup.far");
    ring = Ring();
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadMissingArchive));
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "STR_DIALOGDESCRIPTION_MARKUP_LOAD_FAIL");
}

// The schedule puts the programme past the end of the item's audio, within
// its playable length: the audio refuses the seek, and the item fails as
// music instead of being announced loaded.
TEST_F(ChannelLoader, AProgrammeItemWhoseAudioRefusesTheScheduleSeekFailsAsMusic) {
    WriteArchive("far/tracks/qbtv/7.far");
    CEventLog log({"EVENT_TRACK_LOADED", "EVENT_TRACK_ASSET_ERROR"});
    CTrackManager* ring = Ring(kTrackModeScheduled);
    CTrack* t = ring->GetTrack(0);
    t->SetProgramme(5000.0f, 0.0f, 6000.0f);
    ASSERT_EQ(Load(ring), t);
    ASSERT_TRUE(RunUntilNotLoading(t));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(t->GetLoadState(), kLoadMissingAudio);
    EXPECT_TRUE(t->HasLoadFailed());
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL");
    EXPECT_EQ(t->GetRecord(kAssetMusic).status, kAssetFailed);
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 0u);
    EXPECT_GE(log.Count("EVENT_TRACK_ASSET_ERROR"), 1u);
}

TEST(ChannelMedia, StreamedPathsFollowTheTemplateAndTheItemsKey) {
    SScheduledTrack s;
    s.m_uTrackId = 1234;
    s.m_uAudioRevision = 5;
    s.m_uMarkupRevision = 6;
    s.m_uVideoRevision = 7;
    CFixedString<260> p;
    ASSERT_TRUE(TrackLoading::StreamedMediaPath(s, TrackLoading::kMediaAudio, p));
    EXPECT_STREQ(p.c_str(), "/streamed_data/tracks/live/1234/r5/iOS/audio.wem?keyname=d1234");
    ASSERT_TRUE(TrackLoading::StreamedMediaPath(s, TrackLoading::kMediaMarkup, p));
    EXPECT_STREQ(p.c_str(), "/streamed_data/tracks/live/1234/r6/iOS/markup.far?keyname=d1234");
    ASSERT_TRUE(TrackLoading::StreamedMediaPath(s, TrackLoading::kMediaVideo, p));
    EXPECT_STREQ(p.c_str(), "/streamed_data/tracks/live/1234/r7/iOS/video/video.xml?keyname=d1234");
    s.m_uTrackId = 0;  // no song: no media
    EXPECT_FALSE(TrackLoading::StreamedMediaPath(s, TrackLoading::kMediaAudio, p));
    EXPECT_TRUE(p.IsEmpty());
    // A template that would not fit gives nothing rather than a cut path.
    EXPECT_FALSE(TrackLoading::BuildStreamedAssetPath(p, std::string(250, 'a').c_str(), 1, 0, 0, "d1"));
    EXPECT_TRUE(p.IsEmpty());
}

}  // namespace

// The ring's video session on a channel: each slot's fade handler fades the
// item's video in once it shows, and out before the item's end on the set
// list's clock.
class ChannelRingVideo : public ChannelLoader {
protected:
    void TearDown() override {
        CTrackManager::Destroy();
        CScreenFade::DestroyInstance();
        CTrackVideoSession::SetFactory(nullptr);
        ChannelLoader::TearDown();
    }
    // A channel ring with the game's video session, the item's video (the
    // media given) where its streamed path leads, and the set list's clock.
    CTrackManager* RingWithVideo(const std::string& media) {
        WriteArchive("far/tracks/qbtv/7.far");
        EnableVideos();
        m_server.Put("tracks/live/7/r0/iOS/video/video.xml", std::string(R"(<video media="video.webm" loop="true"/>)"));
        m_server.Put("tracks/live/7/r0/iOS/video/video.webm", media);
        m_item.m_bHasVideo = 1;
        SongVideoSession::InstallFactory();
        CScreenFade::CreateInstance();
        CTrackManager* ring = Ring(kTrackModeUnscheduled);
        ring->SetDateTime(&m_date);
        return ring;
    }
    std::string Media() const {
        const std::vector<u8> b = Bytes(Bundle() + "/video/warmup/positive/video.webm");
        return std::string(b.begin(), b.end());
    }
    CGameponentDateTimeData m_date;
};

TEST_F(ChannelRingVideo, TheRingsFadeHandlerFadesTheItemsVideoInAndOutOnTheSetListsClock) {
    CTrackManager* ring = RingWithVideo(Media());
    CScreenFade* fade = CScreenFade::GetInstance();
    CGameponentDateTimeData& date = m_date;
    for (u32 slot = 0; slot < CTrackManager::kSlots; ++slot)
        EXPECT_NE(ring->GetVideoSession()->GetHandler(slot), nullptr) << slot;
    ASSERT_NE(ring->GetTransitionManager(), nullptr);
    EXPECT_EQ(ring->GetTransitionState(), 0);  // a channel song has one version
    CTrack* t = Load(ring);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ASSERT_EQ(t->GetRecord(kAssetVideo).status, kAssetLoaded);
    const f64 itemEnd = f64(m_item.m_tEnd.GetMs()) / 1000.0;
    // The previous item faded out to black.
    const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    fade->FadeTo(0.0f, black, 1.0f, 0.0f, false);
    fade->Update(0.001f);
    ASSERT_FLOAT_EQ(fade->GetAlpha(), 1.0f);
    ring->BeginSong();
    CGameTimeRecord::Get()->SetTime(1.0f);  // the song has begun
    struct {
        const char* what;
        f64 now;    // the set list's date-time, seconds
        f32 alpha;  // the fade once the frames have run
    } steps[] = {
        {"the video shows: faded in", 10.0, 0.0f},
        {"more than half a second before the end: still in", itemEnd - 0.6, 0.0f},
        {"half a second before the end: faded out", itemEnd - 0.4, 1.0f},
    };
    // Each step gets little more than the fade's half second: the 4 s video
    // must not reach its own end, which fades out too.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        date.m_iCurrent = i64(s.now * 1000.0);
        for (int i = 0; i < 40 && std::fabs(fade->GetAlpha() - s.alpha) > 1e-3f; ++i) {
            Frame();
            fade->Update(1.0f / 60.0f);
        }
        EXPECT_NEAR(fade->GetAlpha(), s.alpha, 1e-3f);
        for (int i = 0; i < 20; ++i) {
            Frame();
            fade->Update(1.0f / 60.0f);
        }
        EXPECT_NEAR(fade->GetAlpha(), s.alpha, 1e-3f) << "held";
    }
    EXPECT_LT(m_pManager->GetVideoTime(t->GetVideo()->GetCurrentSlot()), 3.0);
    EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetLoaded);
}

TEST_F(ChannelRingVideo, AVideoThatFailsToDecodeMarksTheItemsVideoRecordFailed) {
    CTrackManager* ring = RingWithVideo("not a video at all");
    CTrack* t = Load(ring);
    ASSERT_TRUE(RunUntilNotLoading(t));
    ring->BeginSong();
    for (int i = 0; i < 600 && t->PeekRecord(kAssetVideo).status != kAssetFailed; ++i) Frame();
    EXPECT_EQ(t->PeekRecord(kAssetVideo).status, kAssetFailed);
    EXPECT_EQ(m_pManager->GetSlotState(t->GetVideo()->GetCurrentSlot()), CVideoManager::kSlotFailed);
}
