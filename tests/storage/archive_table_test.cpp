// Opening archives into the archive table: header, table of contents, entry
// names under a mount prefix, and damaged archives that must stay unopened.
#include "storage/archive/file_cache.h"
#include "storage/asset/asset_manager.h"
#include "tests/storage/content_fixture.h"

#include <atomic>
#include <thread>
#include <vector>

#include <cstring>

namespace {

void PutBe32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (24 - 8 * i));
}
void PutBe64(std::vector<u8>& b, size_t at, u64 v) {
    PutBe32(b, at, u32(v >> 32));
    PutBe32(b, at + 4, u32(v));
}

class ArchiveTableTest : public ContentTest, public ::testing::WithParamInterface<u32> {
protected:
    u32 Flags() const { return GetParam(); }
};

}  // namespace

TEST_P(ArchiveTableTest, EntriesTakeThePrefixExceptBareBanks) {
    WriteFar("far/hud.far", HudEntries());
    CArchive* archive = ArchiveTable::Get()->Open("FAR\\HUD.FAR", "hud\\", Flags());
    ASSERT_NE(archive, nullptr);
    EXPECT_STREQ(archive->GetPath(), "FAR/HUD.FAR");
    EXPECT_STREQ(archive->GetMountPrefix(), "hud/");
    archive->ReadContents();
    ASSERT_TRUE(archive->IsOpened());
    ASSERT_EQ(archive->GetEntryCount(), 4u);
    EXPECT_STREQ(archive->GetEntry(0).name, "hud/a.txt");
    EXPECT_STREQ(archive->GetEntry(1).name, "hud/b.xml");
    EXPECT_STREQ(archive->GetEntry(2).name, "snd.bnk");
    EXPECT_STREQ(archive->GetEntry(3).name, "hud/X.BNK");

    EXPECT_EQ(archive->FindEntry("HUD\\A.TXT"), &archive->GetEntry(0));
    EXPECT_EQ(archive->FindEntry("snd.bnk"), &archive->GetEntry(2));
    EXPECT_EQ(archive->FindEntry("hud/snd.bnk"), nullptr);
    EXPECT_EQ(archive->FindEntry("a.txt"), nullptr);

    CArchive* found = nullptr;
    const Far::SFarEntry* entry = nullptr;
    ASSERT_TRUE(ArchiveTable::Get()->FindEntry("hud\\x.bnk", found, entry));
    EXPECT_EQ(found, archive);
    EXPECT_EQ(entry, &archive->GetEntry(3));
    // The same name, in another case, gives the same archive; it stays
    // until each open is closed.
    EXPECT_EQ(ArchiveTable::Get()->Open("far/hud.far", "", Flags()), archive);
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 1u);

    ArchiveTable::Get()->Close("far\\Hud.far");
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 1u);
    EXPECT_TRUE(ArchiveTable::Get()->Contains(archive, archive->GetSerial()));
    EXPECT_TRUE(archive->IsOpened());
    ArchiveTable::Get()->Close("far/hud.far");
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 0u);
    EXPECT_FALSE(ArchiveTable::Get()->FindEntry("hud/a.txt", found, entry));
}

TEST_P(ArchiveTableTest, MissingFileGivesNoArchive) {
    EXPECT_EQ(ArchiveTable::Get()->Open("far/none.far", "", Flags()), nullptr);
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 0u);
}

TEST_P(ArchiveTableTest, DamagedArchivesStayUnopened) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<u8>&);
        Far::EStatus expected;
    };
    const Case cases[] = {
        {"version 1", [](std::vector<u8>& b) { PutBe32(b, 4, 1); }, Far::EStatus::OldVersion},
        {"header only", [](std::vector<u8>& b) { b.resize(20); }, Far::EStatus::ShortHeader},
        {"entry count past the file", [](std::vector<u8>& b) { PutBe32(b, 12, 1000000); },
         Far::EStatus::TooManyEntries},
        {"table cut short", [](std::vector<u8>& b) { b.resize(32 + 288 * 3); }, Far::EStatus::TooManyEntries},
        {"data offset past the file", [](std::vector<u8>& b) { PutBe64(b, 32 + 272, 1u << 30); },
         Far::EStatus::DataOutOfRange},
        {"size past the file", [](std::vector<u8>& b) { PutBe64(b, 32 + 256, 1u << 30); },
         Far::EStatus::DataOutOfRange},
        {"last entry's data cut", [](std::vector<u8>& b) { b.pop_back(); }, Far::EStatus::DataOutOfRange},
        {"unterminated name", [](std::vector<u8>& b) { std::memset(&b[32 + 288], 'x', 256); },
         Far::EStatus::BadName},
    };
    for (const Case& c : cases) {
        std::vector<u8> image;
        ASSERT_TRUE(Far::BuildArchive(HudEntries(), image));
        c.damage(image);
        WriteFile("far/bad.far", image);
        CArchive* archive = ArchiveTable::Get()->Open("far/bad.far", "", Flags());
        ASSERT_NE(archive, nullptr) << c.what;
        archive->ReadContents();
        EXPECT_FALSE(archive->IsOpened()) << c.what;
        EXPECT_EQ(archive->GetEntryCount(), 0u) << c.what;
        EXPECT_EQ(archive->GetLastError(), c.expected) << c.what;
        ArchiveTable::Get()->Close("far/bad.far");
    }
}

// Loading threads open, read and close one archive at once, as two batches
// of one archive do: each open finds the one archive of the name (never a
// second copy), a holder's archive stays in the table until it closes it,
// and the last close leaves the table empty.
TEST_P(ArchiveTableTest, ThreadsOpeningOneNameShareOneArchiveUntilTheLastClose) {
    WriteFar("far/hud.far", HudEntries());
    constexpr u32 kThreads = 6, kRounds = 150;
    std::atomic<u32> lost{0}, copies{0}, unread{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (u32 r = 0; r < kRounds; ++r) {
                CArchive* archive = ArchiveTable::Get()->Open(t % 2 ? "FAR\\HUD.FAR" : "far/hud.far", "hud/", Flags());
                if (archive == nullptr) {
                    ++lost;
                    continue;
                }
                const u64 serial = archive->GetSerial();
                if (ArchiveTable::Get()->GetCount() > 1) ++copies;
                if (!archive->IsContentsLoaded()) archive->ReadContents();
                if (!archive->IsOpened() || archive->GetEntryCount() != 4) ++unread;
                CArchive* found = nullptr;
                const Far::SFarEntry* entry = nullptr;
                // Still ours: no other thread's close took it away.
                if (!ArchiveTable::Get()->Contains(archive, serial) ||
                    !ArchiveTable::Get()->FindEntry("hud/b.xml", found, entry) || found != archive)
                    ++lost;
                ArchiveTable::Get()->Close("far/hud.far");
            }
        });
    }
    go.store(true);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(lost.load(), 0u);
    EXPECT_EQ(copies.load(), 0u);
    EXPECT_EQ(unread.load(), 0u);
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 0u);
}

// Assets are asked for by their key, which the asset manager folds to lower
// case letters beyond ASCII too (Latin-1, Cyrillic); the archive's names keep
// the packer's spelling. The lookup must fold the same letters, or a name
// with such a capital is in the archive and never found.
TEST_P(ArchiveTableTest, NamesMatchInEveryCaseTheAssetKeysFold) {
    WriteFar("far/songs.far", {{"\xC3\x9C" "ber.xml", TextBytes("over"), false},  // capital U diaeresis
                               {"\xD0\xAF.txt", TextBytes("ya"), false},           // Cyrillic capital YA
                               {"caf\xC3\xA9.txt", TextBytes("cafe"), false}});
    CArchive* archive = ArchiveTable::Get()->Open("far/songs.far", "songs/", Flags());
    ASSERT_NE(archive, nullptr);
    archive->ReadContents();
    ASSERT_EQ(archive->GetEntryCount(), 3u);
    const struct { const char* asked; int entry; } cases[] = {
        {"Songs/\xC3\x9C" "ber.xml", 0},  // as packed
        {"songs/\xC3\xBC" "ber.xml", 0},
        {"SONGS/\xC3\x9C" "BER.XML", 0},
        {"songs/\xD1\x8F.txt", 1},
        {"songs/CAF\xC3\x89.TXT", 2},
        {"songs/caf\xC3\xA8.txt", -1},  // another letter
        {"songs/\xC3\xBD" "ber.xml", -1},
    };
    for (const auto& c : cases) {
        const Far::SFarEntry* e = archive->FindEntry(c.asked);
        EXPECT_EQ(e, c.entry < 0 ? nullptr : &archive->GetEntry(u32(c.entry))) << c.asked;
    }
    CFixedString<260> key;
    CAssetManager::NormaliseAssetKey("Songs/\xC3\x9C" "ber.xml", key);
    const std::vector<u8> bytes = ReadAll(key.c_str());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "over") << key.c_str();
}

INSTANTIATE_TEST_SUITE_P(DeviceAndMemory, ArchiveTableTest, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<u32>& info) {
                             return info.param ? std::string("InMemory") : std::string("OnDevice");
                         });

class FileCacheTest : public ContentTest {};

TEST_F(FileCacheTest, BlocksCoverTheFileRoundedUp) {
    struct Case {
        u64 size;
        u32 blocks;
        u64 lastLength;
    };
    const Case cases[] = {{0x20000, 1, 0x20000}, {0x20001, 2, 1}, {100, 1, 100}, {0x60000, 3, 0x20000}};
    for (const Case& c : cases) {
        std::vector<u8> bytes = NoiseBytes(size_t(c.size), u32(c.size));
        WriteFile("cache.bin", bytes);
        SFileCacheRecord* record = FileCache::Load("cache.bin", c.size, 1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->blockCount, c.blocks);
        EXPECT_EQ(FileCache::RoundedSize(c.size), u64(c.blocks) * 0x20000);
        EXPECT_EQ(record->blocks[c.blocks - 1].buffer.uSize, c.lastLength);
        ASSERT_TRUE(FileCache::WaitRange(record, 0, c.size));
        EXPECT_EQ(std::memcmp(record->image, bytes.data(), bytes.size()), 0);
        EXPECT_FALSE(FileCache::WaitRange(record, 0, c.size + 1));
        FileCache::Release(record);
    }
    EXPECT_EQ(FileCache::Load("missing.bin", 10, 1), nullptr);
    EXPECT_EQ(FileCache::Load("cache.bin", 0, 1), nullptr);
}

TEST_F(FileCacheTest, ReleaseWaitsForReadsStillWritingIntoTheImage) {
    Pointer<CHeldFilesystem> held(new CHeldFilesystem("/held.bin", std::vector<u8>(0x20000 * 2 + 10), true));
    m_fsm->Mount("/", held.Get(), 99, nullptr);
    SFileCacheRecord* record = FileCache::Load("/held.bin", 0x20000 * 2 + 10, 1);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(held->handle->HeldCount(), 3u);

    std::thread releaser([record] { FileCache::Release(record); });
    // Release is now waiting for a read it found still running.
    held->handle->waiting.Wait();
    // The device finishes its reads into the image only now; the image
    // must still be there (AddressSanitizer reports it otherwise).
    held->handle->CompleteHeld();
    releaser.join();
}
