// The real game booted in the engine on the shipped bundle, headless: the
// boot makes the content mounts and registers the concert key, so an
// enciphered stem the build shipped reads through "/encrypted" as a sound
// file, while its stored bytes are not one. The game data's heaps are those
// of the shipped memory map.
#include "app/application_thread.h"
#include "audio/track_audio.h"
#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "core/string/paths.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/services/game_storage.h"
#include "storage/cache/cache_device.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_stream.h"
#include "storage/fs/file_system_manager.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// libsndfile over bytes in memory.
struct SMemoryFile {
    // Borrowed, not copied: the vector must outlive the SNDFILE opened over it, so SoundFrames
    // closes the handle before it returns.
    const std::vector<u8>* bytes;
    // The read position in bytes. MemSeek and MemRead keep it between 0 and the size, so the
    // pointer sum in MemRead stays inside the vector.
    sf_count_t at = 0;
};
sf_count_t MemLength(void* user) { return sf_count_t(static_cast<SMemoryFile*>(user)->bytes->size()); }
// Works out the target from the start, the position or the end, then clamps it to the data. With
// 100 bytes and the position at 40, SEEK_CUR with -50 lands on 0, and SEEK_END with +10 lands on
// 100. The clamped position is what libsndfile gets back.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<SMemoryFile*>(user);
    const sf_count_t size = sf_count_t(f->bytes->size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->at + offset : size + offset;
    f->at = to < 0 ? 0 : to > size ? size : to;
    return f->at;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<SMemoryFile*>(user);
    // A read that runs past the end is cut short: asking for 100 bytes at position 90 of 120
    // copies 30. At the end n is 0, nothing is copied and the 0 returned tells libsndfile that the
    // data is over.
    const sf_count_t n = std::min<sf_count_t>(count, sf_count_t(f->bytes->size()) - f->at);
    if (n > 0) std::memcpy(out, f->bytes->data() + f->at, size_t(n));
    f->at += n > 0 ? n : 0;
    return n > 0 ? n : 0;
}
// Fills the write slot of the callback table; SoundFrames opens with SFM_READ only.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<SMemoryFile*>(user)->at; }

// Frames of the sound file the bytes hold; -1 when they are not one.
i64 SoundFrames(const std::vector<u8>& bytes, int& channels) {
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SMemoryFile f{&bytes};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &f);
    // The caller's channels keeps its old value on this path, since it is assigned only after a
    // successful decode.
    if (!sf) return -1;
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    // Decoding all the samples, rather than trusting the frame count in the header, makes the
    // result the number of frames that could really be read.
    const sf_count_t got = sf_readf_float(sf, samples.data(), info.frames);
    sf_close(sf);
    channels = info.channels;
    return got;
}

// Reads a path through the engine's file systems. The result is empty both for a failed open and
// for an empty file, so opened is what tells them apart.
std::vector<u8> ReadWhole(const char* path, bool& opened) {
    std::vector<u8> out;
    CFileStream stream;
    opened = stream.Open(path, CFileStream::MODE_READ);
    if (!opened) return out;
    out.resize(size_t(stream.GetSize()));
    u64 got = 0;
    if (!out.empty()) stream.Read(out.data(), out.size(), &got);
    // Trims the buffer to the bytes delivered, so a short read leaves no zero padding that could
    // pass for file content.
    out.resize(size_t(got));
    stream.Close();
    return out;
}

// What the probe game notes while the engine is alive. The tests check it after RunOnce, when the
// loop and its game are gone, so it holds plain values and copies, not pointers into the engine.
// The defaults describe a failed run: a step that was never reached leaves its expectation unmet.
struct SSeen {
    std::map<std::string, bool> mounted;
    u64 sqlCapacity = 0, streamCacheCapacity = 0;
    bool concertKey = false;
    bool stemOpened = false, storedOpened = false;
    std::vector<u8> stem, stored;
    u32 cacheCreatedPosts = 0;
    bool booted = false, mountsGoneAtShutdown = false;
    // The game data's heaps in the engine's own memory map.
    bool gameDataHeap = false, blockInGameData = false, defaultsHeap = false, defaultsGone = false;
};

// The way from the event callback to the current results. RunOnce sets it before the loop exists
// and clears it afterwards; it must not be null while SCacheCreated is subscribed.
SSeen* g_pSeen = nullptr;
struct SCacheCreated {
    void On(u32, u32, u32, uptr) { ++g_pSeen->cacheCreatedPosts; }
} g_cacheCreated;

// Runs the real game and looks at it from inside: it counts events around the boot, samples the
// services after an update and checks what is left after the shutdown.
class CStorageProbeGame final : public CGame {
public:
    explicit CStorageProbeGame(SSeen& seen) : m_seen(seen) {}
    u32 Initialise(void* records) override {
        // Subscribed before the base class boots, because the event is posted during that call,
        // and unsubscribed right after it, so that only posts made by the boot are counted.
        EventManager::Instance().Subscribe("EVENT_CACHE_STORAGE_DEVICE_CACHE_CREATED",
                                           EventDelegate(&g_cacheCreated, &SCacheCreated::On));
        const u32 booted = CGame::Initialise(records);
        EventManager::Instance().Unsubscribe("EVENT_CACHE_STORAGE_DEVICE_CACHE_CREATED",
                                             EventDelegate(&g_cacheCreated, &SCacheCreated::On));
        return booted;
    }
    u32 UpdateActive(f32 step) override {
        // The base update runs first so that the boot state and the mounts are sampled after it.
        // Its result is dropped; this override returns 0 on both of its paths.
        CGame::UpdateActive(step);
        m_seen.booted = IsBootComplete();
        FileSystemManager* files = FileSystemManager::Get();
        if (!files) return 0;
        for (const char* name : {"/QBTV", "/encrypted", "/encrypted_fast", "/sql", "/streamcache", "/streamed_data"}) {
            bool found = false;
            // Mounts are compared by the hash of their name, so the name has to go through
            // HashMountName first.
            for (u32 i = 0; i < files->GetMountCount(); ++i) found |= files->GetMount(i).uHash == HashMountName(name);
            // Stored for missing mounts too, so the map ends up with all six names and the test
            // can report which one is absent.
            m_seen.mounted[name] = found;
        }
        if (CGameStorage* storage = GameStorage::Get())
            if (Pointer<CCacheStorageDevice> sql = files->FindById(storage->GetSqlMountId()))
                m_seen.sqlCapacity = sql->GetCapacity();
        if (Pointer<CCacheStorageDevice> cache = files->FindById(CGameStorage::GetStreamCacheMountId()))
            m_seen.streamCacheCapacity = cache->GetCapacity();
        if (EncryptionKeyStore* keys = CEncryptionKeyStoreFeature::Find()) {
            u8 key[EncryptionKeyStore::kKeySize], counter[EncryptionKeyStore::kKeySize];
            // Only whether the key is found matters here; the two buffers are there because Find
            // needs somewhere to write.
            m_seen.concertKey = keys->Find(TrackAudio::kConcertKeyName, key, counter);
        }
        CFixedString<260> song, left, right;
        if (BuildEncryptedTrackAudioPath("warmup", song, left, right)) m_seen.stem = ReadWhole(song.c_str(), m_seen.stemOpened);
        // The same song's file by its plain path, without the "/encrypted" mount, which gives the
        // bytes as they lie on disk.
        m_seen.stored = ReadWhole("/tracks/viredarozaz/warmup/audio/warmup_song.wem", m_seen.storedOpened);
        if (HeapManager* heaps = HeapManager::Instance()) {
            IAllocPool* gameData = heaps->FindHeap(CPersistentGameData::kHeapName);
            m_seen.gameDataHeap = gameData != nullptr;
            CPersistentGameData* block = GetGameData() ? GetGameData()->GetGameDataBlock() : nullptr;
            // Asks the heap whether it owns the block's address, which shows where the block was
            // really allocated and not merely that the heap exists.
            m_seen.blockInGameData = gameData && block && gameData->Owns(block);
            m_seen.defaultsHeap = heaps->FindHeap(CGameData::kDefaultsHeapName) != nullptr;
        }
        return 0;
    }
    u32 Shutdown() override {
        // The base shutdown must come first: the lines after it record what it left behind.
        const u32 r = CGame::Shutdown();
        m_seen.mountsGoneAtShutdown = GameStorage::Get() == nullptr && CGameStorage::GetStreamCacheMountId() == 0;
        if (HeapManager* heaps = HeapManager::Instance())
            m_seen.defaultsGone = heaps->FindHeap(CGameData::kDefaultsHeapName) == nullptr;
        return r;
    }

private:
    SSeen& m_seen;
};

// Boots the real game in the engine on the shipped bundle for one frame.
void RunOnce(SSeen& seen, std::string& err) {
    const std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
    // A writable array, because mkdtemp replaces the X characters in place.
    char docs[] = "/tmp/engine_storage_XXXXXX";
    // A fatal assertion leaves only this function. The caller goes on with seen untouched, and its
    // own check of booted then stops the test.
    ASSERT_NE(mkdtemp(docs), nullptr);
    Platform::SetBundlePath(bundle.c_str());
    Platform::SetDocumentsPath(docs);
    g_pSeen = &seen;
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the loop before the capture ends and the paths are reset, so
        // messages from the teardown land in err and the engine never runs without its paths.
        GameLoopThread loop;
        loop.GetApplication().SetDataRequired(true);
        loop.GetApplication().SetGame(new CStorageProbeGame(seen));
        loop.Start();
        loop.Stop();
        EXPECT_FALSE(loop.GetApplication().HasStartupFailed());
    }
    err = testing::internal::GetCapturedStderr();
    g_pSeen = nullptr;
    Platform::SetBundlePath(nullptr);
    Platform::SetDocumentsPath(nullptr);
    std::system((std::string("rm -rf '") + docs + "'").c_str());
}

}  // namespace

TEST(EngineStorage, TheBootMountsTheContentAndAnEncipheredStemPlaysThroughEncrypted) {
    SSeen seen;
    std::string err;
    RunOnce(seen, err);
    ASSERT_TRUE(seen.booted) << err;
    // Startup can complete and still report trouble, so the captured text is searched for messages
    // with the game's prefix.
    EXPECT_EQ(err.find("Game: "), std::string::npos) << err;
    for (const auto& [name, found] : seen.mounted) EXPECT_TRUE(found) << name << " is not mounted";
    // Guards the loop above, which would pass without checking anything if the map were empty.
    EXPECT_EQ(seen.mounted.size(), 6u);
    // 0x800000 bytes are 8 MiB, and the 0x40000000 below is 1 GiB.
    EXPECT_EQ(seen.sqlCapacity, 0x800000u);
    EXPECT_EQ(seen.streamCacheCapacity, 0x40000000u);
    EXPECT_EQ(seen.cacheCreatedPosts, 1u);
    EXPECT_TRUE(seen.concertKey);

    // The stored stem is enciphered: no sound file; through the mount it is.
    ASSERT_TRUE(seen.storedOpened);
    ASSERT_TRUE(seen.stemOpened);
    int channels = 0;
    // Negative means that libsndfile refused the bytes; zero frames would mean a valid but silent
    // container.
    EXPECT_LT(SoundFrames(seen.stored, channels), 0);
    const i64 frames = SoundFrames(seen.stem, channels);
    EXPECT_GT(frames, 48000);  // longer than a second
    EXPECT_EQ(channels, 2);    // the song stem is stereo
    EXPECT_TRUE(seen.mountsGoneAtShutdown);
}

TEST(EngineGameData, TheGameDataLivesInTheHeapsOfTheShippedMemoryMap) {
    SSeen seen;
    std::string err;
    RunOnce(seen, err);
    ASSERT_TRUE(seen.booted) << err;
    EXPECT_TRUE(seen.gameDataHeap);
    // Needs the heap, the block and the ownership together, so it also fails when the game data
    // was never made.
    EXPECT_TRUE(seen.blockInGameData);
    EXPECT_TRUE(seen.defaultsHeap);
    EXPECT_TRUE(seen.defaultsGone);  // with the game
}
