/*
 * Checks how the stream cache names its files, counts its traffic and makes room when space runs
 * short. The eviction tests write real tracks to a cache device in a temporary folder and mostly
 * call MakeRoom from a second thread, while the test thread pumps the movie's script; the folders
 * left and the free space show what went. The schedule tests put a SQLite file behind the channel
 * database feature for the script to query. The last tests follow the listeners through which a
 * movie is handed to the policy and taken back.
 */
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "game/services/cache_script.h"
#include "game/services/stream_cache_policy.h"
#include "storage/cache/cache_device.h"
#include "storage/sql/database.h"
#include "tests/flash/kit_fixture.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/temp_dir.h"

#include <sqlite3.h>
#include <tomcrypt.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

namespace {

// Works out the expected file names independently of the policy: the MD5 of the text as 32
// lowercase hex digits.
std::string Md5Hex(const std::string& text) {
    hash_state md;
    unsigned char d[16];
    md5_init(&md);
    md5_process(&md, reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
    md5_done(&md, d);
    char hex[33];
    // Each call writes two digits and a terminator, which the next call overwrites. The last one
    // lands at index 32, hence the 33 characters.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

u32 Crc(const std::string& s) { return u32(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size()))); }

}  // namespace

TEST(CacheNames, PathsMapToTheirTrackFolderOrAreRefused) {
    CGameStreamCachePolicy policy;
    // A live setlist path is first rewritten to a track path whose number is the CRC of the
    // setlist name modulo 10000. The hash in the cache name is taken over this rewritten path and
    // not over the one requested.
    const std::string setlist = "assets/tracks/" + std::to_string(Crc("Rock") % 10000) + "/Audio/a.wem";
    // A valid name is a folder from the path's second and third components, followed by the hash
    // of the whole path. The path written with backslashes gets no folder, just the hash. Reserved
    // characters, control characters, components that climb upwards and a path of 260 characters
    // are refused.
    struct Case {
        std::string path;
        bool valid;
        std::string name;
    } cases[] = {
        {"assets/tracks/1234/Audio/song.wem", true, "/tracks/1234/" + Md5Hex("assets/tracks/1234/Audio/song.wem")},
        {"qblive/live/8/Setlists/Rock/Audio/a.wem", true,
         "/tracks/" + std::to_string(Crc("Rock") % 10000) + "/" + Md5Hex(setlist)},
        {"assets/videos/intro.mp4", true, "/videos/intro.mp4/" + Md5Hex("assets/videos/intro.mp4")},
        {"assets\\tracks\\9", true, "/" + Md5Hex("assets\\tracks\\9")},
        {"assets/tra|cks/1/a.wem", false, ""},
        {"assets/tracks/1*/a.wem", false, ""},
        {"assets/tracks/1,2/a.wem", false, ""},
        {"assets/tracks/\x01/a.wem", false, ""},
        // Components that would climb out of the cache folder.
        {"assets/../../etc", false, ""},
        {"a/tracks/..\\..\\x", false, ""},
        {std::string(260, 'a'), false, ""},
    };
    for (const Case& c : cases) {
        // Starts with a leftover value so that a valid path must really replace it. What the
        // string holds after a refusal is not checked.
        std::string name = "stale";
        EXPECT_EQ(policy.GetCacheName(c.path.c_str(), name), c.valid) << c.path;
        if (c.valid) {
            EXPECT_EQ(name, c.name) << c.path;
        }
    }
}

TEST(CacheNames, TrackIdsParseFromCachePaths) {
    // The id is the number after a "tracks" component, with or without a leading slash and with
    // either kind of slash. Other folders, a missing number, text in its place and a null path
    // give -1.
    struct Case {
        const char* path;
        i32 id;
    } cases[] = {{"/tracks/1234/abc", 1234}, {"tracks/77", 77},       {"x\\tracks\\5\\y", 5},
                 {"/tracks/abc/1", -1},      {"/videos/1/2", -1},     {"/tracks/", -1},
                 {nullptr, -1},
                 // Past the range is no id: cut to 32 bits 4294967301 would
                 // name track 5, whose folder an eviction would remove.
                 {"/tracks/2147483647/a", 2147483647}, {"/tracks/4294967301/a", -1},
                 {"/tracks/2147483648", -1}, {"/tracks/99999999999999999999", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CGameStreamCachePolicy::ParseTrackIdFromPath(c.path), c.id) << (c.path ? c.path : "null");
}

TEST(CacheCounters, HitAndMissBytesCountPastFourGigabytes) {
    CGameStreamCachePolicy policy;
    // Two hits of 3 GiB make 6442450944 bytes, while a 32-bit total would wrap to 2147483648. The
    // odd 5 bytes among the misses show that small amounts are not rounded away.
    const u64 three = 3ull << 30;
    policy.OnCacheHit(three);
    policy.OnCacheHit(three);
    policy.OnCacheMiss(three);
    policy.OnCacheMiss(5);
    EXPECT_EQ(policy.GetHitCount(), 2u);
    EXPECT_EQ(policy.GetHitBytes(), 6ull << 30);
    EXPECT_EQ(policy.GetMissCount(), 2u);
    EXPECT_EQ(policy.GetMissedBytes(), three + 5);
    policy.ResetCounters();
    EXPECT_EQ(policy.GetHitCount() + policy.GetHitBytes() + policy.GetMissCount() + policy.GetMissedBytes(), 0u);
}

namespace {

constexpr u64 kMiB = 1ull << 20;

// A cache device of 16 MiB holding tracks written one second apart, so
// their creation times order them.
class EvictionTest : public flashtest::KitFixture {
protected:
    void SetUp() override {
        flashtest::KitFixture::SetUp();
        CacheDeviceDesc d;
        CacheDeviceDesc::Init(d, "StreamCache", nullptr, 0, 16 * kMiB, 0);
        d.tFolder.Assign((dir.Path() / "cache").string().c_str());
        std::filesystem::create_directories(dir.Path() / "cache");
        device = Pointer<CCacheStorageDevice>(new CCacheStorageDevice(d));
        policy.SetDevice(device.Get());
        // Names the test thread as the one the movie runs on. A MakeRoom call from another thread
        // then needs this thread to pump before the script can run.
        policy.SetScriptThread(Thread::GetCurrentId());
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    void TearDown() override {
        // The policy drops its movie before the base fixture is torn down, so it holds no movie
        // pointer from then on.
        policy.OnScriptUnloaded(nullptr);
        flashtest::KitFixture::TearDown();
    }
    // Writes one file into the folder of the given track, named by a hash as the policy names its
    // files. The free space falls by the full size, which the tests rely on in their sums.
    void PutTrack(u32 id, u64 bytes) {
        const std::string path = "/tracks/" + std::to_string(id) + "/" + Md5Hex(std::to_string(id));
        std::vector<u8> data(bytes, u8(id));
        Pointer<IFileHandle> h;
        device->OpenWrite(h, path.c_str(), bytes);
        ASSERT_TRUE(h);
        Pointer<IFileRequest> r;
        h->Write(r, SFileBuffer{data.data(), bytes}, 0, 0, bytes);
        // The write is only a request at this point, and the buffer is a local vector. Waiting
        // keeps the data alive until the device has finished with it and makes the status final.
        r->Wait();
        ASSERT_EQ(r->GetStatus(), u32(FILE_OK));
    }
    // Three tracks of 2 MiB: 10, then 20, then 30 (newest).
    void PutThreeTracks() {
        for (u32 id : {10u, 20u, 30u}) {
            PutTrack(id, 2 * kMiB);
            // Creation times are compared in whole seconds by the script, so a pause of just over
            // one second gives each track a different one. Nothing follows the last track, so it
            // needs no pause.
            if (id != 30) std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        }
    }
    // Looks at the disk and not at the device's own records, so an eviction counts only when the
    // track's whole folder is gone.
    bool Has(u32 id) { return std::filesystem::exists(dir.Path() / "cache" / "tracks" / std::to_string(id)); }
    // MakeRoom on a thread of its own (the cache's), while this thread,
    // where the movie runs, pumps the script stage.
    void MakeRoomFromCacheThread(u64 bytes, bool pump = true) {
        // Shared by the two threads, hence atomic. It is set after MakeRoom returns, so the loop
        // below pumps for as long as the call may still be waiting for the script.
        std::atomic<bool> done{false};
        std::thread cache([&] {
            policy.MakeRoom(bytes, device.Get(), nullptr);
            done = true;
        });
        // Joining straight away would leave a waiting MakeRoom without anyone to run the script.
        // With pump set to false this loop creates just that situation on purpose.
        while (!done) {
            if (pump) policy.PumpScript();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        cache.join();
    }
    // Members are destroyed in reverse order: the policy first, as it was given a plain pointer to
    // the device, then the device, and last the folder that the device works in.
    TempDir dir;
    Pointer<CCacheStorageDevice> device;
    CGameStreamCachePolicy policy;
};

}  // namespace

TEST_F(EvictionTest, WithoutAScriptTheOldestTracksGoUntilTheHeadroomFits) {
    PutThreeTracks();
    // 10 MiB free; 1 MiB more plus the 10 MiB headroom needs one track out.
    MakeRoomFromCacheThread(1 * kMiB);
    EXPECT_FALSE(Has(10));
    EXPECT_TRUE(Has(20));
    EXPECT_TRUE(Has(30));
    // The three tracks leave 10 of 16 MiB free, and 1 plus 10 MiB are wanted. Removing track 10
    // gives 12, which covers the 11, so the eviction stops there.
    EXPECT_EQ(device->GetFreeSpace(), 12 * kMiB);
    EXPECT_EQ(policy.GetFreeSpace(), 12 * kMiB);
    // A request that fits with its headroom evicts nothing.
    policy.MakeRoom(1 * kMiB, device.Get(), nullptr);
    EXPECT_TRUE(Has(20));
    // More than every track frees: all go, and the call returns all the same.
    policy.MakeRoom(15 * kMiB, device.Get(), nullptr);
    EXPECT_FALSE(Has(20));
    EXPECT_FALSE(Has(30));
    // 15 MiB plus the headroom is 25, more than the device holds. Running out of tracks has to end
    // the loop, as no amount of eviction reaches that target.
    EXPECT_EQ(device->GetFreeSpace(), 16 * kMiB);
}

// The script is asked only when the request and its 10 MiB of headroom do
// not fit: with 100 MiB free, 90 MiB (a target of exactly 100) leaves it
// alone, 95 MiB (a target of 105) runs it and then the fallback.
TEST_F(EvictionTest, TheHeadroomDecidesWhetherTheScriptRuns) {
    // This script counts its runs and notes the size asked for but evicts nothing, so any track
    // that goes was taken by the fallback.
    FlashKit::Movie* movie = Load(R"(
        _root.ran = 0;
        _root.myScheduleCacheEviction = { Run: function (required) { _root.ran++; _root.asked = required; } };
    )");
    ASSERT_NE(movie, nullptr);
    policy.OnScriptLoaded(movie);
    CacheDeviceDesc d;
    CacheDeviceDesc::Init(d, "StreamCache", nullptr, 0, 101 * kMiB, 0);
    d.tFolder.Assign((dir.Path() / "cache").string().c_str());
    device = Pointer<CCacheStorageDevice>(new CCacheStorageDevice(d));
    // The policy still points at the device just replaced, so it is given the new one before any
    // call uses it. One track of 1 MiB on 101 MiB then leaves exactly 100 free.
    policy.SetDevice(device.Get());
    PutTrack(10, 1 * kMiB);
    ASSERT_EQ(device->GetFreeSpace(), 100 * kMiB);
    struct SCase {
        u64 required;
        double ran;
        bool kept;
    } const cases[] = {{90 * kMiB, 0, true}, {95 * kMiB, 1, false}};
    FlashKit::Value v;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.required / kMiB);
        MakeRoomFromCacheThread(c.required);
        ASSERT_TRUE(movie->GetVariable(&v, "_root.ran"));
        EXPECT_EQ(v.GetNumeric(), c.ran);
        EXPECT_EQ(Has(10), c.kept);
        // In the second case the only track goes and 101 MiB are free, still short of the 105
        // wanted. The call returns with what it could get.
        EXPECT_EQ(policy.GetFreeSpace(), c.kept ? 100 * kMiB : 101 * kMiB);
    }
    ASSERT_TRUE(movie->GetVariable(&v, "_root.asked"));
    // The script is told the size of the request alone, 95 MiB in bytes, without the headroom that
    // made it run.
    EXPECT_EQ(v.GetNumeric(), double(95 * kMiB));
}

TEST_F(EvictionTest, TheScriptRunsOnTheMovieThreadAndChoosesWhatGoes) {
    // Run notes what each host function gave it in one array: seven values from the first push and
    // the result of EvictTrack as the eighth. The test reads them back by index once MakeRoom has
    // returned.
    FlashKit::Movie* movie = Load(R"(
        _root.calls = [];
        _root.myScheduleCacheEviction = {
            Run: function (required) {
                var tracks = [];
                _root.GetCachedTracks(tracks);
                _root.calls.push(required, tracks.length, tracks[0].TrackID, tracks[2].TrackID,
                                 typeof tracks[0].CreationTime, _root.GetCacheSpaceAvailable(),
                                 _root.IsScheduleAvailable());
                // The newest goes, which the age order would have kept.
                _root.calls.push(_root.EvictTrack(tracks[2].TrackID));
            }
        };
    )");
    ASSERT_NE(movie, nullptr);
    policy.OnScriptLoaded(movie);
    PutThreeTracks();
    MakeRoomFromCacheThread(1 * kMiB);
    EXPECT_TRUE(Has(10));
    EXPECT_TRUE(Has(20));
    // Evicting track 30 raises the free space from 10 to 12 MiB, which covers the 11 wanted. The
    // fallback therefore has nothing left to do and the oldest track survives.
    EXPECT_FALSE(Has(30));
    FlashKit::Value calls, v;
    ASSERT_TRUE(movie->GetVariable(&calls, "_root.calls"));
    ASSERT_EQ(calls.GetArraySize(), 8u);
    // The request in bytes, the number of tracks, then the first and last track ids. Tracks are
    // listed oldest first, so 10 comes at index 0 and 30 at index 2.
    const double expected[] = {double(kMiB), 3, 10, 30};
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_TRUE(calls.GetElement(i, &v));
        EXPECT_EQ(v.GetNumeric(), expected[i]) << i;
    }
    calls.GetElement(4, &v);
    EXPECT_STREQ(v.GetString(), "number");
    calls.GetElement(5, &v);
    EXPECT_EQ(v.GetNumeric(), double(10 * kMiB));
    calls.GetElement(6, &v);
    // No channel database was given to the policy in this test, so the schedule is reported as
    // unavailable.
    EXPECT_FALSE(v.GetBool());
    calls.GetElement(7, &v);
    EXPECT_TRUE(v.GetBool());
}

// The script dates tracks and reads the schedule against "GetNow": it is the
// clock the creation times and the schedule are on, so a track written just
// now is seconds old, not decades away.
TEST_F(EvictionTest, TheScriptsNowIsTheWallClockTheCreationTimesAreOn) {
    // GetNow counts in milliseconds and CreationTime in seconds, so the script divides by 1000
    // before it subtracts.
    FlashKit::Movie* movie = Load(R"(
        _root.myScheduleCacheEviction = {
            Run: function () {
                var tracks = [];
                _root.GetCachedTracks(tracks);
                _root.now = _root.GetNow();
                _root.age = _root.now / 1000 - tracks[0].CreationTime;
            }
        };
    )");
    ASSERT_NE(movie, nullptr);
    policy.OnScriptLoaded(movie);
    // A single track of 7 MiB leaves 9 free, less than the 11 wanted, so the script is certain to
    // be asked.
    PutTrack(10, 7 * kMiB);
    const double before = double(std::time(nullptr)) * 1000.0;
    MakeRoomFromCacheThread(1 * kMiB);
    const double after = double(std::time(nullptr)) * 1000.0;
    FlashKit::Value now, age;
    ASSERT_TRUE(movie->GetVariable(&now, "_root.now"));
    ASSERT_TRUE(movie->GetVariable(&age, "_root.age"));
    EXPECT_GE(now.GetNumeric(), before);
    // The time taken afterwards is cut to whole seconds, so a script time within that same second
    // can be up to 999 ms later. The extra second allows for it; the lower bound needs none, since
    // cutting only makes it earlier.
    EXPECT_LE(now.GetNumeric(), after + 1000.0);
    EXPECT_GE(age.GetNumeric(), 0.0);
    EXPECT_LT(age.GetNumeric(), 10.0);
}

TEST_F(EvictionTest, AMovieThreadThatDoesNotAnswerLeavesTheFallbackToMakeRoom) {
    FlashKit::Movie* movie = Load("_root.ran = 0; _root.myScheduleCacheEviction = { Run: function () { _root.ran++; } };");
    ASSERT_NE(movie, nullptr);
    policy.OnScriptLoaded(movie);
    // Shortens the time MakeRoom waits for the movie's thread, so the test does not sit through
    // the usual wait.
    policy.SetScriptWaitMs(50);
    PutThreeTracks();
    MakeRoomFromCacheThread(1 * kMiB, /*pump=*/false);
    // After the wait runs out the tracks go by age. Track 10 alone is enough, just as it is
    // without any script.
    EXPECT_FALSE(Has(10));
    EXPECT_TRUE(Has(30));
    policy.PumpScript();  // the abandoned stage is not run late
    FlashKit::Value ran;
    movie->GetVariable(&ran, "_root.ran");
    EXPECT_EQ(ran.GetNumeric(), 0.0);
}

TEST_F(EvictionTest, AChannelMovieUnloadedSinceItWasHandedOverIsNeverCalled) {
    ServiceRegistry registry;
    auto* script = new CCacheScript;
    IRegistered* r = script;
    ASSERT_EQ(registry.RegisterFeature(CCacheScript::kKey, &r), 1u);
    FlashKit::Movie* movie = Load("_root.ran = 0; _root.myScheduleCacheEviction = { Run: function () { _root.ran++; } };");
    ASSERT_NE(movie, nullptr);
    bool loaded = true;
    // The finder reads the flag by reference at each call, so clearing it makes the movie look
    // unloaded while the object itself stays alive. That lets the test still read the run count
    // from it afterwards.
    script->SetMovieFinder([&](const char*) { return loaded ? movie : nullptr; });
    // Register adds the policy's listeners to the script feature, so it has to come before the
    // notice that hands the movie over.
    policy.Register();
    script->NotifyScriptLoaded();
    ASSERT_EQ(policy.GetScriptMovie(), movie);
    PutThreeTracks();
    auto ran = [&] {
        FlashKit::Value v;
        movie->GetVariable(&v, "_root.ran");
        return v.GetNumeric();
    };
    // 10 MiB free: 1 MiB more runs the script, and the age order takes 10.
    MakeRoomFromCacheThread(1 * kMiB);
    EXPECT_EQ(ran(), 1.0);
    EXPECT_FALSE(Has(10));
    // The game leaves the channel modes and the movie is unloaded: the next
    // shortage is met by age alone and the movie handed over is let go.
    loaded = false;
    MakeRoomFromCacheThread(3 * kMiB);
    // 12 MiB are free after the first round and 13 are wanted. Track 20 goes, which makes 14, and
    // the run count stays at 1 because the movie was not called.
    EXPECT_EQ(ran(), 1.0);
    EXPECT_FALSE(Has(20));
    EXPECT_TRUE(Has(30));
    // No unload notice was sent. The policy and the feature dropped the movie because the finder,
    // when asked again, no longer returned it.
    EXPECT_EQ(policy.GetScriptMovie(), nullptr);
    EXPECT_EQ(script->GetMovie(), nullptr);
    // The movie back: the channel mode's start hands it over again.
    loaded = true;
    script->NotifyScriptLoaded();
    EXPECT_EQ(policy.GetScriptMovie(), movie);
    // The policy takes its listeners off while the feature is still registered, then the registry
    // is shut down.
    policy.Unregister();
    registry.Shutdown();
}

TEST_F(EvictionTest, ATrackBeingStreamedIsNeitherOfferedNorEvicted) {
    NginxServer server(dir.Path() / "nginx");
    ASSERT_TRUE(server.Running());
    // The folder in this address carries the same track number, 20, as one of the cached tracks.
    // That number is what links the request to the track on the device.
    server.Put("slow/tracks/20/big.bin", std::string(64 * 1024, 's'));
    ASSERT_TRUE(SS::CreateSystem(nullptr, nullptr, nullptr));
    SS::SetServerBase(server.Base().c_str());
    CStreamedContentSystem* system = SS::GetSystem();
    Pointer<CStreamRequest> streaming;
    // The request is held until the end of the test and has to be still under way while MakeRoom
    // runs, or track 20 would be an ordinary candidate.
    ASSERT_EQ(system->RequestFile("slow/tracks/20/big.bin", streaming), 1u);

    // Notes every track offered, then tries to evict track 20 directly, though it was not in the
    // list. Both ways to reach a streamed track are tested.
    FlashKit::Movie* movie = Load(R"(
        _root.seen = [];
        _root.myScheduleCacheEviction = { Run: function () {
            var t = []; _root.GetCachedTracks(t);
            for (var i = 0; i < t.length; i++) _root.seen.push(t[i].TrackID);
            _root.evicted = _root.EvictTrack(20);
        } };
    )");
    policy.OnScriptLoaded(movie);
    PutThreeTracks();
    MakeRoomFromCacheThread(5 * kMiB);  // needs two tracks out of three
    // 10 MiB are free and 15 are wanted. With tracks 10 and 30 gone there are 14, so the fallback
    // would still have a reason to take track 20 and leaves it only because it is being streamed.
    EXPECT_TRUE(Has(20));
    EXPECT_FALSE(Has(10));
    EXPECT_FALSE(Has(30));
    FlashKit::Value seen, v;
    movie->GetVariable(&seen, "_root.seen");
    ASSERT_EQ(seen.GetArraySize(), 2u);
    seen.GetElement(0, &v);
    EXPECT_EQ(v.GetNumeric(), 10.0);
    seen.GetElement(1, &v);
    EXPECT_EQ(v.GetNumeric(), 30.0);
    movie->GetVariable(&v, "_root.evicted");
    EXPECT_FALSE(v.GetBool());
    // The request is cancelled before the system is released and shut down, so no transfer is left
    // running when the server goes.
    system->CancelRequest(streaming.Get());
    SS::ReleaseSystem(system);
    SS::Shutdown();
}

namespace {

// The channel database feature over a real SQLite file.
class CTestDatabaseFeature final : public IChannelDatabaseFeature {
public:
    // One listener of each kind is enough here, so adding replaces the one before and removing
    // clears it without looking at the argument. The tests call the stored listeners themselves to
    // play an opened or closed database.
    void AddOpenedListener(const OpenedListener& l) override { opened = l; }
    void RemoveOpenedListener(const OpenedListener&) override { opened.Reset(); }
    void AddClosedListener(const ClosedListener& l) override { closed = l; }
    void RemoveClosedListener(const ClosedListener&) override { closed.Reset(); }
    void AddUse() override { ++uses; ++everUsed; }
    void ReleaseUse() override { --uses; }
    OpenedListener opened;
    ClosedListener closed;
    // The first must be back at zero when a run is over, which shows that uses are paired. The
    // second only grows and tells whether the database was taken at all.
    int uses = 0, everUsed = 0;
};

class ScheduleTest : public EvictionTest {
protected:
    void SetUp() override {
        EvictionTest::SetUp();
        const std::string path = dir.File("channel.db");
        // The table is made through a plain SQLite connection, closed again before the database
        // object opens the same file.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE schedule(track INTEGER, channel TEXT, start REAL);"
                               "INSERT INTO schedule VALUES(10,'rock',1.5),(30,'rock',2.5),(20,'pop',3.5);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        // Opened for writing on purpose: a write that the script attempts is then refused by the
        // policy's own query path and not by the way the file was opened.
        db.Open(path.c_str(), SQLITE_OPEN_READWRITE, nullptr);
        // Opening is a request completed by Update, so it is pumped until none is pending. The
        // limit of 2000 rounds of about a millisecond keeps a stuck open from hanging the test.
        for (int i = 0; i < 2000 && db.HasPendingRequests(); ++i) {
            db.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(db.IsOpen());
        feature = new CTestDatabaseFeature;
        IRegistered* r = feature;
        ASSERT_EQ(registry.RegisterFeature(IChannelDatabaseFeature::kKey, &r), 1u);
        policy.Register();
        // The listener is there only once the policy has registered, so the opened notice is sent
        // after that. It is what gives the policy its database.
        ASSERT_TRUE(feature->opened.IsBound());
        feature->opened(&db);
    }
    void TearDown() override {
        // The policy leaves the features first, while they are still registered, and the base
        // fixture is torn down last.
        policy.Unregister();
        registry.Shutdown();
        EvictionTest::TearDown();
    }
    // Counts over a connection of its own, so it sees what is stored in the file. A failed query
    // gives -1, which no real count can equal.
    i64 RowCount() {
        sqlite3* raw = nullptr;
        sqlite3_open(dir.File("channel.db").c_str(), &raw);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM schedule", -1, &s, nullptr);
        i64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(raw);
        return n;
    }
    ServiceRegistry registry;
    CDatabase db;
    CTestDatabaseFeature* feature = nullptr;
};

}  // namespace

TEST_F(ScheduleTest, QueriesBindTheirValuesAndOnlyRead) {
    // One run makes four queries: one with a bound value, one whose value holds SQL text, a DELETE
    // and one on a table that does not exist. Their result codes and rows are kept for the checks
    // below.
    FlashKit::Movie* movie = Load(R"(
        _root.out = {};
        _root.myScheduleCacheEviction = { Run: function () {
            var rows = [];
            _root.out.available = _root.IsScheduleAvailable();
            _root.out.code = _root.QuerySchedule("SELECT track, start, channel FROM schedule WHERE channel = ? ORDER BY track",
                function (row) { rows.push([_root.ColumnAsInt(row, 0), _root.ColumnAsNumber(row, 1), _root.ColumnAsString(row, 2)]); },
                ["rock"]);
            _root.out.rows = rows;
            var spliced = 0;
            _root.out.injected = _root.QuerySchedule("SELECT track FROM schedule WHERE channel = ?",
                function (row) { spliced++; }, ["rock'; DROP TABLE schedule; --"]);
            _root.out.spliced = spliced;
            _root.out.write = _root.QuerySchedule("DELETE FROM schedule", function () {});
            _root.out.bad = _root.QuerySchedule("SELECT nothing FROM nowhere", function () {});
        } };
    )");
    policy.OnScriptLoaded(movie);
    PutTrack(10, 7 * kMiB);
    MakeRoomFromCacheThread(1 * kMiB);
    auto get = [&](const char* path) {
        FlashKit::Value v;
        EXPECT_TRUE(movie->GetVariable(&v, path)) << path;
        return v;
    };
    EXPECT_TRUE(get("_root.out.available").GetBool());
    EXPECT_EQ(get("_root.out.code").GetNumeric(), 0.0);
    FlashKit::Value rows = get("_root.out.rows"), row, cell;
    // Two rows are on the channel "rock", sorted by track: 10 with 1.5 and 30 with 2.5. The second
    // is read cell by cell to test the integer, number and string columns.
    ASSERT_EQ(rows.GetArraySize(), 2u);
    rows.GetElement(1, &row);
    row.GetElement(0, &cell);
    EXPECT_EQ(cell.GetNumeric(), 30.0);
    row.GetElement(1, &cell);
    EXPECT_EQ(cell.GetNumeric(), 2.5);
    row.GetElement(2, &cell);
    EXPECT_STREQ(cell.GetString(), "rock");
    EXPECT_EQ(get("_root.out.injected").GetNumeric(), 0.0);
    // The text with the quote is compared as one whole value. It matches no channel, so the query
    // succeeds with no rows and nothing after the quote is run.
    EXPECT_EQ(get("_root.out.spliced").GetNumeric(), 0.0);
    EXPECT_EQ(get("_root.out.write").GetNumeric(), double(SQLITE_READONLY));
    EXPECT_EQ(get("_root.out.bad").GetNumeric(), double(SQLITE_ERROR));
    // All three rows are still there, so neither the DROP inside the bound text nor the DELETE
    // reached the table.
    EXPECT_EQ(RowCount(), 3);
    // The whole run of four queries took the database once and gave it back, including after the
    // two that failed.
    EXPECT_EQ(feature->everUsed, 1);
    EXPECT_EQ(feature->uses, 0);
}

TEST_F(ScheduleTest, ColumnsAndTracksAreNamedOnlyByWholeNumbersInRange) {
    // Several of these numbers would become valid if simply cut to an integer: 0.5 and 4294967296
    // would name column 0, and 10.5 and 10 + 4294967296 would name track 10. They have to be
    // rejected before any conversion.
    FlashKit::Movie* movie = Load(R"(
        _root.out = { cols: [] };
        _root.myScheduleCacheEviction = { Run: function () {
            _root.QuerySchedule("SELECT track, start * 1e10, channel FROM schedule WHERE track = 10", function (row) {
                var odd = [NaN, -1, 0.5, 4294967296, 1e300, -Infinity];
                for (var i = 0; i < odd.length; i++) _root.out.cols.push(_root.ColumnAsInt(row, odd[i]) === undefined);
                _root.out.track = _root.ColumnAsInt(row, 0);
                _root.out.big = _root.ColumnAsInt(row, 1);
            });
            _root.out.evicted = [_root.EvictTrack(10.5), _root.EvictTrack(10 + 4294967296), _root.EvictTrack(NaN),
                                 _root.EvictTrack(-1e300)];
        } };
    )");
    ASSERT_NE(movie, nullptr);
    policy.OnScriptLoaded(movie);
    PutTrack(10, 7 * kMiB);
    MakeRoomFromCacheThread(1 * kMiB);
    FlashKit::Value list, v;
    ASSERT_TRUE(movie->GetVariable(&list, "_root.out.cols"));
    ASSERT_EQ(list.GetArraySize(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        ASSERT_TRUE(list.GetElement(i, &v));
        EXPECT_TRUE(v.GetBool()) << "odd index " << i << " names no column";
    }
    ASSERT_TRUE(movie->GetVariable(&v, "_root.out.track"));
    // The value must arrive as an integer and not as a double that happens to equal 10.
    EXPECT_EQ(v.GetType(), u32(FlashKit::VT_Int));
    EXPECT_EQ(v.GetInt(), 10);
    // 1.5e10 as the script's own `| 0` makes it.
    ASSERT_TRUE(movie->GetVariable(&v, "_root.out.big"));
    // 15000000000 less three times 4294967296 leaves 2115098112. That is below 2147483648, so it
    // stays positive as a signed 32-bit number.
    EXPECT_EQ(v.GetInt(), 2115098112);
    ASSERT_TRUE(movie->GetVariable(&list, "_root.out.evicted"));
    ASSERT_EQ(list.GetArraySize(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_TRUE(list.GetElement(i, &v));
        EXPECT_FALSE(v.GetBool()) << "id " << i << " names no track";
    }
}

TEST_F(ScheduleTest, AClosedDatabaseAnswersFourteenWithoutRunning) {
    // The feature stays registered and just reports its database closed, so the policy has to
    // forget the database it was given in SetUp.
    feature->closed();
    FlashKit::Movie* movie = Load(R"(
        _root.myScheduleCacheEviction = { Run: function () {
            _root.available = _root.IsScheduleAvailable();
            _root.called = 0;
            _root.code = _root.QuerySchedule("SELECT 1", function () { _root.called++; });
        } };
    )");
    policy.OnScriptLoaded(movie);
    PutTrack(10, 7 * kMiB);
    MakeRoomFromCacheThread(1 * kMiB);
    FlashKit::Value v;
    movie->GetVariable(&v, "_root.available");
    EXPECT_FALSE(v.GetBool());
    movie->GetVariable(&v, "_root.code");
    // A code other than zero, so the script can tell a closed database from a query that ran and
    // found no rows.
    EXPECT_EQ(v.GetNumeric(), 14.0);
    movie->GetVariable(&v, "_root.called");
    EXPECT_EQ(v.GetNumeric(), 0.0);
    // The answer is given without taking a use of the feature, so there is nothing to give back.
    EXPECT_EQ(feature->everUsed, 0);
}

TEST(CacheScriptFeature, ListenersAreKeptOnceInOrderAndHearTheQbtvMovie) {
    // This test has no fixture, yet it subscribes to events and posts them, so it makes sure of
    // the event manager itself.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    ServiceRegistry registry;
    auto* script = new CCacheScript;
    IRegistered* r = script;
    ASSERT_EQ(registry.RegisterFeature(CCacheScript::kKey, &r), 1u);
    ASSERT_EQ(CCacheScript::Find(), script);

    // Writes each call to a shared log, so that one list shows which listener was called, in what
    // order, and whether it was given a movie.
    struct SRecorder {
        std::vector<std::string>* log;
        std::string name;
        void Loaded(FlashKit::Movie* m) { log->push_back(name + (m ? "+movie" : "+none")); }
        void Unloaded(FlashKit::Movie*) { log->push_back(name + "-"); }
    };
    std::vector<std::string> log;
    SRecorder a{&log, "a"}, b{&log, "b"};
    script->AddScriptLoadedListener(CCacheScript::Listener(&a, &SRecorder::Loaded));
    script->AddScriptLoadedListener(CCacheScript::Listener(&b, &SRecorder::Loaded));
    // The same object and method as the first listener. It is not added a second time, so the
    // count is 2 and "a" keeps its place ahead of "b".
    script->AddScriptLoadedListener(CCacheScript::Listener(&a, &SRecorder::Loaded));
    // Added in the opposite order to the loaded listeners, so the log shows that each list keeps
    // an order of its own.
    script->AddScriptUnloadedListener(CCacheScript::Listener(&b, &SRecorder::Unloaded));
    script->AddScriptUnloadedListener(CCacheScript::Listener(&a, &SRecorder::Unloaded));
    EXPECT_EQ(script->GetLoadedListenerCount(), 2u);

    auto* fakeMovie = reinterpret_cast<FlashKit::Movie*>(&log);  // only compared, never used
    bool loaded = false;
    std::string asked;
    script->SetMovieFinder([&](const char* name) {
        asked = name;
        return loaded ? fakeMovie : nullptr;
    });
    script->SubscribeEvents();
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_STARTED"), EventArgNone);
    // The event made the feature ask for the movie by name and get null. The listeners are then
    // not called at all, and not called with null either.
    EXPECT_TRUE(log.empty());  // the movie is not loaded yet
    EXPECT_EQ(asked, "QBTV");
    loaded = true;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_STARTED"), EventArgNone);
    script->NotifyScriptUnloaded();
    // The first event left no trace. The second gives "a" then "b", and the unload notice gives
    // "b" then "a", each in the order of its list.
    EXPECT_EQ(log, (std::vector<std::string>{"a+movie", "b+movie", "b-", "a-"}));
    registry.Shutdown();
    EXPECT_EQ(CCacheScript::Find(), nullptr);
}

TEST(CacheScriptFeature, ThePolicyFollowsTheScriptThroughTheFeature) {
    ServiceRegistry registry;
    auto* script = new CCacheScript;
    IRegistered* r = script;
    ASSERT_EQ(registry.RegisterFeature(CCacheScript::kKey, &r), 1u);
    CGameStreamCachePolicy policy;
    policy.Register();  // no database feature: skipped
    // Register adds one listener to each of the two lists, and Unregister below has to empty both,
    // or the feature would keep calling a policy that is gone.
    EXPECT_EQ(script->GetLoadedListenerCount(), 1u);
    policy.Unregister();
    EXPECT_EQ(script->GetLoadedListenerCount(), 0u);
    EXPECT_EQ(script->GetUnloadedListenerCount(), 0u);
    registry.Shutdown();
}

// A listener that removes another from its handler: the one removed is not
// called by that round, whichever of the two lists it is on.
TEST(CacheScriptFeature, AListenerRemovedByAnotherDuringTheRoundIsNotCalled) {
    // Logs one letter per call and then runs an optional action, which lets a listener change the
    // list while it is being gone through.
    struct SRecorder {
        std::string* log;
        char who;
        std::function<void()> then;
        void Heard(FlashKit::Movie*) {
            *log += who;
            if (then) then();
        }
        // Builds a new listener at each call. Removal still finds the one added earlier, because
        // listeners are equal when object and method are the same.
        CCacheScript::Listener D() { return CCacheScript::Listener(this, &SRecorder::Heard); }
    };
    // The same steps are run on the loaded list and then on the unloaded one, as each has its own
    // way of adding, removing and notifying.
    for (const bool loaded : {true, false}) {
        CCacheScript script;
        std::string log;
        auto* fakeMovie = reinterpret_cast<FlashKit::Movie*>(&log);  // only compared, never used
        script.SetMovieFinder([&](const char*) { return fakeMovie; });
        SRecorder a{&log, 'A', {}}, b{&log, 'B', {}}, c{&log, 'C', {}};
        for (SRecorder* r : {&a, &b, &c}) {
            if (loaded)
                script.AddScriptLoadedListener(r->D());
            else
                script.AddScriptUnloadedListener(r->D());
        }
        // Set after all three are added, so "A" removes "B" when "B" is next in line and has not
        // been called yet.
        a.then = [&] {
            if (loaded)
                script.RemoveScriptLoadedListener(b.D());
            else
                script.RemoveScriptUnloadedListener(b.D());
        };
        if (loaded)
            script.NotifyScriptLoaded();
        else
            script.NotifyScriptUnloaded();
        // The missing "B" shows that the removal takes effect within the round. The "C" shows that
        // the round still goes on to the listener behind the one removed.
        EXPECT_EQ(log, "AC") << (loaded ? "loaded" : "unloaded");
    }
}
