// Files inside open archives, read through the file system manager: stored
// and zlib entries, pieces across block boundaries, and reads that must end
// at the entry or report the device's error.
#include "tests/storage/content_fixture.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "tests/core/watchdog.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <zlib.h>

namespace {

struct SOpened {
    Pointer<IFileHandle> handle;
    u64 size = 0;
};

SOpened OpenEntry(const char* path) {
    SOpened o;
    FileSystemManager::Get()->OpenRead(o.handle, path);
    Pointer<IFileRequest> info;
    o.handle->GetInfo(info, 0);
    info->Wait();
    if (info->GetStatus() == FILE_OK) o.size = info->GetSize();
    return o;
}

u64 ReadPiece(IFileHandle* handle, u8* out, u64 length, u32* status = nullptr, u64 offset = 0) {
    Pointer<IFileRequest> read;
    handle->Read(read, SFileBuffer{out, length}, 0, offset, length);
    read->Wait();
    if (status) *status = read->GetStatus();
    return read->GetTransferred();
}

std::vector<u8> ReadInPieces(IFileHandle* handle, u64 size, u64 piece) {
    std::vector<u8> out(size);
    u64 at = 0;
    while (at < size) {
        const u64 n = ReadPiece(handle, out.data() + at, std::min(piece, size - at));
        if (n == 0) break;
        at += n;
    }
    out.resize(at);
    return out;
}

class ArchiveFsTest : public ContentTest, public ::testing::WithParamInterface<u32> {
protected:
    CArchive* OpenArchive(const char* name, const char* prefix = "") {
        CArchive* a = ArchiveTable::Get()->Open(name, prefix, GetParam());
        if (a) a->ReadContents();
        return a && a->IsOpened() ? a : nullptr;
    }
};

}  // namespace

TEST_P(ArchiveFsTest, StoredAndZlibEntriesReadWhole) {
    const std::vector<u8> text = TextLikeBytes(300000, 1);
    WriteFar("far/mix.far", {{"a.txt", TextBytes("alpha"), false}, {"big.xml", text, true}});
    ASSERT_NE(OpenArchive("far/mix.far", "hud/"), nullptr);
    EXPECT_EQ(ReadAll("/hud/a.txt"), TextBytes("alpha"));
    EXPECT_EQ(ReadAll("HUD\\BIG.XML"), text);
    // Not an entry of any open archive, nor a file: the open fails.
    u32 status = 0;
    EXPECT_TRUE(ReadAll("hud/none.txt", 100, &status).empty());
    EXPECT_EQ(status, FILE_NOT_OPENED);
}

TEST_P(ArchiveFsTest, StoredEntryInPiecesEqualsOneRead) {
    // Several blocks, with the entry starting off a block boundary.
    const std::vector<u8> data = NoiseBytes(0x20000 * 3 + 777, 2);
    WriteFar("far/s.far", {{"pad.bin", NoiseBytes(1234, 3), false}, {"data.bin", data, false}});
    ASSERT_NE(OpenArchive("far/s.far"), nullptr);
    SOpened whole = OpenEntry("data.bin");
    ASSERT_EQ(whole.size, data.size());
    EXPECT_EQ(ReadInPieces(whole.handle.Get(), whole.size, whole.size), data);
    SOpened pieces = OpenEntry("data.bin");
    EXPECT_EQ(ReadInPieces(pieces.handle.Get(), pieces.size, 100), data);
}

TEST_P(ArchiveFsTest, ZlibEntryInflatesAcrossPiecesAndRestartsForANewHandle) {
    const std::vector<u8> text = TextLikeBytes(200000, 4);
    WriteFar("far/z.far", {{"t.txt", text, true}});
    ASSERT_NE(OpenArchive("far/z.far"), nullptr);
    {
        SOpened first = OpenEntry("t.txt");
        ASSERT_EQ(first.size, text.size());
        std::vector<u8> head(1000);
        ASSERT_EQ(ReadPiece(first.handle.Get(), head.data(), head.size()), head.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), text.begin()));
        // The rest continues the same stream, in odd-sized pieces.
        std::vector<u8> rest = ReadInPieces(first.handle.Get(), first.size - 1000, 333);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), text.begin() + 1000));
    }
    // The first handle is gone: a new one starts from the first byte.
    SOpened second = OpenEntry("t.txt");
    EXPECT_EQ(ReadInPieces(second.handle.Get(), second.size, 4096), text);
}

TEST_P(ArchiveFsTest, ReadsStopAtTheEntryAndIgnoreTheOffsetArgument) {
    WriteFar("far/e.far", {{"one.txt", TextBytes("0123456789"), false},
                           {"two.txt", TextBytes("abcdefghij"), false},
                           {"z.txt", TextBytes("zipped text, zipped text"), true}});
    ASSERT_NE(OpenArchive("far/e.far"), nullptr);
    SOpened one = OpenEntry("one.txt");
    std::vector<u8> buffer(64, 0xEE);
    // The offset argument is not where the read goes: the position is.
    EXPECT_EQ(ReadPiece(one.handle.Get(), buffer.data(), 4, nullptr, 999), 4u);
    EXPECT_EQ(std::memcmp(buffer.data(), "0123", 4), 0);
    // Asking for more than is left gives the entry's last bytes, never the
    // next entry's.
    u32 status = 99;
    EXPECT_EQ(ReadPiece(one.handle.Get(), buffer.data(), 64, &status), 6u);
    EXPECT_EQ(status, FILE_OK);
    EXPECT_EQ(std::memcmp(buffer.data(), "456789", 6), 0);
    EXPECT_EQ(buffer[6], 0xEE);
    EXPECT_EQ(ReadPiece(one.handle.Get(), buffer.data(), 64, &status), 0u);
    EXPECT_EQ(status, FILE_OK);

    SOpened z = OpenEntry("z.txt");
    EXPECT_EQ(ReadPiece(z.handle.Get(), buffer.data(), 64, &status), 24u);
    EXPECT_EQ(status, FILE_OK);
}

TEST_P(ArchiveFsTest, WritesDeletesAndInformationNeverReachTheWorker) {
    WriteFar("far/w.far", {{"f.txt", TextBytes("twelve bytes"), false}});
    ASSERT_NE(OpenArchive("far/w.far"), nullptr);
    SOpened f = OpenEntry("f.txt");
    EXPECT_EQ(f.size, 12u);
    u8 byte = 0;
    Pointer<IFileRequest> r;
    f.handle->Write(r, SFileBuffer{&byte, 1}, 0, 0, 1);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_NOT_SUPPORTED);
    f.handle->Delete(r, 0);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_NOT_SUPPORTED);
    f.handle->QueryStatus(r, 0);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    f.handle->Read(r, SFileBuffer{nullptr, 4}, 0, 0, 4);
    EXPECT_TRUE(r->IsComplete());
    EXPECT_EQ(r->GetStatus(), FILE_FAILED);
    EXPECT_EQ(r->GetTransferred(), 0u);
}

TEST_P(ArchiveFsTest, ClosingOneArchiveAndReadingAnotherRefillsTheCache) {
    const std::vector<u8> a = NoiseBytes(300000, 5), b = NoiseBytes(300000, 6);
    WriteFar("far/a.far", {{"a.bin", a, false}});
    WriteFar("far/b.far", {{"b.bin", b, false}});
    ASSERT_NE(OpenArchive("far/a.far"), nullptr);
    EXPECT_EQ(ReadAll("a.bin"), a);
    ArchiveTable::Get()->Close("far/a.far");
    ASSERT_NE(OpenArchive("far/b.far"), nullptr);
    EXPECT_EQ(ReadAll("b.bin"), b);
    EXPECT_TRUE(ReadAll("a.bin").empty());
}

TEST_P(ArchiveFsTest, AHandleThatOutlivesItsArchiveFailsItsReads) {
    WriteFar("far/gone.far", {{"g.txt", TextBytes("gone soon"), false}});
    ASSERT_NE(OpenArchive("far/gone.far"), nullptr);
    SOpened g = OpenEntry("g.txt");
    ArchiveTable::Get()->Close("far/gone.far");
    std::vector<u8> buffer(16);
    u32 status = 0;
    EXPECT_EQ(ReadPiece(g.handle.Get(), buffer.data(), buffer.size(), &status), 0u);
    EXPECT_EQ(status, FILE_FAILED);
    // The entry went with the archive's contents; the handle still knows
    // the size it opened.
    Pointer<IFileRequest> info;
    g.handle->GetInfo(info, 0);
    info->Wait();
    EXPECT_EQ(info->GetStatus(), FILE_OK);
    EXPECT_EQ(info->GetSize(), 9u);
}

TEST_P(ArchiveFsTest, DamagedZlibDataIsAReadError) {
    std::vector<u8> image = WriteFar("far/d.far", {{"d.txt", TextLikeBytes(50000, 7), true}});
    // Spoil the compressed bytes after the zlib header.
    const size_t data = 32 + 288;
    for (size_t i = data + 10; i < data + 60; ++i) image[i] ^= 0x5A;
    WriteFile("far/d.far", image);
    ASSERT_NE(OpenArchive("far/d.far"), nullptr);
    u32 status = 0;
    ReadAll("d.txt", 1u << 20, &status);
    EXPECT_EQ(status, FILE_FAILED);
}

TEST_P(ArchiveFsTest, AZlibStreamThatEndsBeforeItsEntrysSizeIsAReadError) {
    // The stream itself is sound, but the table promises more bytes than it
    // inflates to: the entry is damaged, as a stored entry read short is.
    const std::vector<u8> text = TextLikeBytes(50000, 24);
    std::vector<u8> image = WriteFar("far/long.far", {{"long.txt", text, true}});
    const u64 promised = text.size() + 100;
    for (int b = 0; b < 8; ++b) image[32 + 256 + size_t(b)] = u8(promised >> (56 - 8 * b));
    WriteFile("far/long.far", image);
    ASSERT_NE(OpenArchive("far/long.far"), nullptr);
    u32 status = FILE_OK;
    ReadAll("long.txt", 1u << 20, &status);
    EXPECT_EQ(status, FILE_FAILED);

    // In pieces: what the stream holds reads, the read past its end fails.
    SOpened h = OpenEntry("long.txt");
    ASSERT_EQ(h.size, promised);
    std::vector<u8> head(text.size());
    EXPECT_EQ(ReadPiece(h.handle.Get(), head.data(), head.size(), &status), text.size());
    EXPECT_EQ(status, FILE_OK);
    EXPECT_EQ(head, text);
    std::vector<u8> tail(100);
    EXPECT_EQ(ReadPiece(h.handle.Get(), tail.data(), tail.size(), &status), 0u);
    EXPECT_EQ(status, FILE_FAILED);
    ArchiveTable::Get()->Close("far/long.far");
}

// Other writers put anything in the second size field: compressed entries
// read whole whatever it holds, bounded only by the next entry's data or the
// end of the file.
TEST_P(ArchiveFsTest, CompressedEntriesReadWholeWhateverTheSecondSizeHolds) {
    const std::vector<u8> first = TextLikeBytes(300000, 21), last = TextLikeBytes(70000, 22);
    const std::vector<u8> stored = TextBytes("stored between them");
    const u64 seconds[] = {0, 1, 17, 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};
    for (const u64 second : seconds) {
        std::vector<u8> image = WriteFar("far/second.far", {{"first.txt", first, true},
                                                             {"mid.txt", stored, false},
                                                             {"last.txt", last, true}});
        for (size_t i = 0; i < 3; ++i)
            for (int b = 0; b < 8; ++b) image[32 + i * 288 + 264 + size_t(b)] = u8(second >> (56 - 8 * b));
        WriteFile("far/second.far", image);
        CArchive* archive = OpenArchive("far/second.far");
        ASSERT_NE(archive, nullptr) << second;
        EXPECT_EQ(archive->GetEntry(0).secondSize, second);
        EXPECT_EQ(ReadAll("first.txt"), first) << second;
        EXPECT_EQ(ReadAll("mid.txt"), stored) << second;
        EXPECT_EQ(ReadAll("last.txt"), last) << second;
        ArchiveTable::Get()->Close("far/second.far");
    }
}

TEST_P(ArchiveFsTest, ACutStreamStopsAtTheNextEntrysData) {
    // The first stream lost its end; what follows it is another entry's
    // stored data, which must not be taken as more of the stream.
    const std::vector<u8> text = TextLikeBytes(200000, 23);
    std::vector<u8> packed(compressBound(uLong(text.size())));
    uLongf packedLength = uLongf(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedLength, text.data(), uLong(text.size()), 9), Z_OK);
    std::vector<u8> image = WriteFar("far/cut.far", {{"cut.txt", text, true}, {"tail.bin", NoiseBytes(4096, 5), false}});
    const u64 cut = packedLength / 2;
    // Move the stored entry down over the lost half of the stream.
    const size_t dataStart = 32 + 2 * 288;
    const u64 tailOffset = packedLength;
    std::memmove(&image[dataStart + cut], &image[dataStart + tailOffset], 4096);
    image.resize(dataStart + cut + 4096);
    for (int b = 0; b < 8; ++b) image[32 + 288 + 272 + size_t(b)] = u8(cut >> (56 - 8 * b));
    WriteFile("far/cut.far", image);
    CArchive* archive = OpenArchive("far/cut.far");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetEntry(0).StoredLength(), cut);
    u32 status = FILE_OK;
    ReadAll("cut.txt", 1u << 20, &status);
    EXPECT_EQ(status, FILE_FAILED);
    EXPECT_EQ(ReadAll("tail.bin"), NoiseBytes(4096, 5));
    ArchiveTable::Get()->Close("far/cut.far");
}

INSTANTIATE_TEST_SUITE_P(DeviceAndMemory, ArchiveFsTest, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<u32>& info) {
                             return info.param ? std::string("InMemory") : std::string("OnDevice");
                         });

TEST_P(ArchiveFsTest, FailedBlockReadsAreReportedNotPassedOffAsData) {
    const std::vector<u8> data = NoiseBytes(0x20000 * 3, 8);
    std::vector<u8> image;
    ASSERT_TRUE(Far::BuildArchive({{"f.bin", data, false}, {"z.txt", TextLikeBytes(0x50000, 9), true}}, image));
    // The device fails every read that reaches the second block of the file.
    Pointer<CHeldFilesystem> flaky(new CHeldFilesystem("/flaky.far", image, false));
    flaky->handle->failFrom.store(0x20000);
    m_fsm->Mount("/", flaky.Get(), 99, nullptr);

    CArchive* archive = ArchiveTable::Get()->Open("/flaky.far", "", GetParam());
    ASSERT_NE(archive, nullptr);
    archive->ReadContents();
    if (GetParam() == 0u) {
        ASSERT_TRUE(archive->IsOpened());
        SOpened f = OpenEntry("f.bin");
        std::vector<u8> buffer(data.size());
        u32 status = 0;
        const u64 n = ReadPiece(f.handle.Get(), buffer.data(), buffer.size(), &status);
        EXPECT_EQ(status, FILE_FAILED);
        EXPECT_LT(n, 0x20000u);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(n), data.begin()));
        ReadAll("z.txt", 1u << 20, &status);
        EXPECT_EQ(status, FILE_FAILED);
    } else {
        // Held in memory: the table lies in the first block and reads, the
        // entries' later blocks do not.
        ASSERT_TRUE(archive->IsOpened());
        u32 status = 0;
        ReadAll("f.bin", 1u << 20, &status);
        EXPECT_EQ(status, FILE_FAILED);
    }
}

TEST_F(ContentTest, UnmountingFinishesTheReadsAlreadyQueued) {
    const std::vector<u8> data = NoiseBytes(0x20000 * 4, 12);
    WriteFar("far/q.far", {{"q.bin", data, false}});
    CArchive* archive = ArchiveTable::Get()->Open("far/q.far", "", 0);
    ASSERT_NE(archive, nullptr);
    archive->ReadContents();
    Pointer<IFileHandle> handle;
    CArchiveFilesystem::Get()->OpenRead(handle, "q.bin");
    ASSERT_TRUE(handle);
    std::vector<u8> out(data.size());
    std::vector<Pointer<IFileRequest>> reads(4);
    for (u32 i = 0; i < 4; ++i)
        handle->Read(reads[i], SFileBuffer{out.data() + i * 0x20000, 0x20000}, 0, 0, 0x20000);
    // The archive file system is the last root mount: unmount it now.
    const u32 last = m_fsm->GetMountCount() - 1;
    ASSERT_STREQ(m_fsm->GetMount(last).tFilesystem->GetName(), "ArchiveFileSystem");
    EXPECT_EQ(m_fsm->Unmount(m_fsm->GetMount(last).uId), 0u);
    for (Pointer<IFileRequest>& r : reads) {
        EXPECT_TRUE(r->IsComplete());
        EXPECT_EQ(r->GetStatus(), FILE_OK);
    }
    EXPECT_EQ(out, data);
}

TEST_F(ContentTest, TableOfContentsReadsMustDeliverEveryByte) {
    std::vector<u8> image;
    ASSERT_TRUE(Far::BuildArchive(HudEntries(), image));
    struct Case {
        u32 table;
        bool opens;
    };
    // A short read is rejected even with status 0; a read that reports an
    // error but delivered the whole table is taken.
    const Case cases[] = {{CHeldHandle::TABLE_SHORT, false}, {CHeldHandle::TABLE_ERROR_BUT_WHOLE, true}};
    for (const Case& c : cases) {
        Pointer<CHeldFilesystem> flaky(new CHeldFilesystem("/flaky.far", image, false));
        flaky->handle->table.store(c.table);
        u32 id = 0;
        m_fsm->Mount("/", flaky.Get(), 99, &id);
        CArchive* archive = ArchiveTable::Get()->Open("/flaky.far", "", 0);
        ASSERT_NE(archive, nullptr);
        archive->ReadContents();
        EXPECT_EQ(archive->IsOpened(), c.opens) << c.table;
        EXPECT_EQ(archive->GetEntryCount(), c.opens ? 4u : 0u) << c.table;
        if (!c.opens) {
            EXPECT_EQ(archive->GetLastError(), Far::EStatus::ShortContents);
        }
        ArchiveTable::Get()->Close("/flaky.far");
        m_fsm->Unmount(id);
    }
}

TEST_F(ContentTest, ACancelledReadIsCompletedWith4WithoutReading) {
    std::vector<u8> image;
    // Compressed: a stored entry of a device archive never reaches the worker.
    ASSERT_TRUE(Far::BuildArchive({{"c.bin", NoiseBytes(5000, 13), true}}, image));
    Pointer<CHeldFilesystem> held(new CHeldFilesystem("/held.far", image, false));
    m_fsm->Mount("/", held.Get(), 99, nullptr);
    CArchive* archive = ArchiveTable::Get()->Open("/held.far", "", 0);
    ASSERT_NE(archive, nullptr);
    archive->ReadContents();
    ASSERT_TRUE(archive->IsOpened());

    // The worker's first read waits on the device.
    held->handle->hold.store(true);
    SOpened c = OpenEntry("c.bin");
    std::vector<u8> first(100), second(100, 0xEE);
    Pointer<IFileRequest> r1, r2;
    c.handle->Read(r1, SFileBuffer{first.data(), 100}, 0, 0, 100);
    held->handle->waiting.Wait();
    c.handle->Read(r2, SFileBuffer{second.data(), 100}, 0, 0, 100);
    r2->Cancel();
    held->handle->hold.store(false);
    held->handle->CompleteHeld();
    r1->Wait();
    r2->Wait();
    EXPECT_EQ(r1->GetStatus(), FILE_OK);
    EXPECT_EQ(r2->GetStatus(), FILE_CANCELLED);
    EXPECT_EQ(r2->GetTransferred(), 0u);
    EXPECT_EQ(second[0], 0xEE);
}

TEST_F(ContentTest, FileInputSourceFeedsTheInflateStreamFromAnOffset) {
    const std::vector<u8> text = TextLikeBytes(100000, 14);
    std::vector<u8> image = WriteFar("far/src.far", {{"pad.txt", TextBytes("padding"), false}, {"t.txt", text, true}});
    const u64 start = 32 + 2 * 288 + 7;  // after the padding entry's bytes

    Pointer<IFileHandle> file;
    FileSystemManager::Get()->OpenRead(file, "far/src.far");
    CFileInputSource source(file, start);
    CInflateInputStream inflate;
    inflate.SetSource(&source);
    std::vector<u8> out(text.size());
    u64 got = 0;
    EXPECT_EQ(inflate.Read(out.data(), out.size(), &got), u32(STREAM_OK));
    EXPECT_EQ(got, text.size());
    EXPECT_EQ(out, text);
    EXPECT_GT(source.GetConsumed(), 0u);

    u8 byte = 0;
    u64 n = 1;
    CFileInputSource none;
    EXPECT_EQ(none.Read(&byte, 1, &n), u32(STREAM_SHORT));
    EXPECT_EQ(n, 0u);

    Pointer<CHeldFilesystem> failing(new CHeldFilesystem("/bad.bin", image, false));
    failing->handle->failFrom.store(0);
    m_fsm->Mount("/", failing.Get(), 99, nullptr);
    Pointer<IFileHandle> bad;
    FileSystemManager::Get()->OpenRead(bad, "/bad.bin");
    CFileInputSource broken(bad, 0);
    EXPECT_EQ(broken.Read(&byte, 1, &n), u32(STREAM_CORRUPT));
}

// Readers on several threads share the one worker: some find their answer
// while they poll, others behind a long inflate sleep until it comes. (One
// compressed entry: the worker keeps one inflate stream.)
TEST_P(ArchiveFsTest, ReadersOnManyThreadsEachGetTheirEntry) {
    constexpr int kReaders = 4;
    std::vector<std::vector<u8>> data;
    std::vector<Far::SWriterEntry> sources;
    for (int i = 0; i < kReaders; ++i) {
        data.push_back(i == 1 ? TextLikeBytes(0x20000 * 40, 40) : NoiseBytes(0x20000 * 5 + 17 * size_t(i), u32(40 + i)));
        sources.push_back({"r" + std::to_string(i) + ".bin", data.back(), i == 1});
    }
    WriteFar("far/many.far", sources);
    ASSERT_NE(OpenArchive("far/many.far"), nullptr);
    std::vector<std::vector<u8>> got(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                SOpened o = OpenEntry(("r" + std::to_string(i) + ".bin").c_str());
                got[i] = ReadInPieces(o.handle.Get(), o.size, 0x10000 + 4096 * u64(i));
                if (got[i] != data[i]) return;
            }
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kReaders; ++i) EXPECT_EQ(got[i], data[i]) << i;
}

// Reads of a compressed entry go on where the handle stopped, whatever was
// read in between: another entry, or the same entry through another handle.
TEST_P(ArchiveFsTest, CompressedReadsResumeAfterOtherReadsInBetween) {
    const std::vector<u8> text = TextLikeBytes(0x20000 * 3, 50);
    const std::vector<u8> plain = NoiseBytes(5000, 51);
    WriteFar("far/mixed.far", {{"t.xml", text, true}, {"p.bin", plain, false}});
    ASSERT_NE(OpenArchive("far/mixed.far"), nullptr);
    SOpened a = OpenEntry("t.xml"), b = OpenEntry("t.xml"), p = OpenEntry("p.bin");
    std::vector<u8> gotA(text.size()), gotB(text.size()), gotP(plain.size());
    const u64 piece = 10000;
    u64 atA = 0, atB = 0, atP = 0;
    while (atA < text.size() || atB < text.size()) {
        const u64 before = atA + atB;
        if (atA < text.size()) atA += ReadPiece(a.handle.Get(), gotA.data() + atA, std::min<u64>(piece, text.size() - atA));
        if (atP < plain.size()) atP += ReadPiece(p.handle.Get(), gotP.data() + atP, std::min<u64>(700, plain.size() - atP));
        if (atB < text.size()) atB += ReadPiece(b.handle.Get(), gotB.data() + atB, std::min<u64>(piece / 3, text.size() - atB));
        if (atA + atB == before) break;  // no progress: the checks below fail
    }
    EXPECT_EQ(gotA, text);
    EXPECT_EQ(gotB, text);
    EXPECT_EQ(gotP, plain);
}

// A stored entry of an archive on the device is read by the caller itself:
// its reads are complete when Read returns, even while the worker is stuck
// on a device read for a compressed entry of another archive.
TEST_F(ContentTest, StoredReadsOfADeviceArchiveDoNotWaitForTheWorker) {
    const std::vector<u8> text = TextLikeBytes(0x30000, 21);
    std::vector<u8> image;
    ASSERT_TRUE(Far::BuildArchive({{"z.txt", text, true}}, image));
    Pointer<CHeldFilesystem> held(new CHeldFilesystem("/held.far", image, false));
    m_fsm->Mount("/", held.Get(), 99, nullptr);
    CArchive* slow = ArchiveTable::Get()->Open("/held.far", "", 0);
    ASSERT_NE(slow, nullptr);
    slow->ReadContents();
    ASSERT_TRUE(slow->IsOpened());
    const std::vector<u8> data = NoiseBytes(0x20000 + 5000, 22);
    WriteFar("far/s.far", {{"pad.txt", TextBytes("padding"), false}, {"s.bin", data, false}});
    CArchive* fast = ArchiveTable::Get()->Open("far/s.far", "", 0);
    ASSERT_NE(fast, nullptr);
    fast->ReadContents();
    ASSERT_TRUE(fast->IsOpened());

    held->handle->hold.store(true);
    SOpened z = OpenEntry("z.txt");
    std::vector<u8> inflated(text.size());
    Pointer<IFileRequest> stuck;
    z.handle->Read(stuck, SFileBuffer{inflated.data(), inflated.size()}, 0, 0, inflated.size());
    held->handle->waiting.Wait();  // the worker waits on the device

    SOpened s = OpenEntry("s.bin");
    ASSERT_EQ(s.size, data.size());
    std::vector<u8> out(data.size(), 0);
    // Pieces across the block boundary, then a read past the entry's end.
    const u64 pieces[] = {100, 0x20000, data.size()};
    u64 at = 0;
    for (u64 piece : pieces) {
        Pointer<IFileRequest> read;
        s.handle->Read(read, SFileBuffer{out.data() + at, out.size() - at}, 0, 0, piece);
        ASSERT_TRUE(read->IsComplete()) << piece;
        EXPECT_EQ(read->GetStatus(), FILE_OK) << piece;
        at += read->GetTransferred();
    }
    EXPECT_EQ(at, data.size());
    EXPECT_EQ(out, data);
    EXPECT_FALSE(stuck->IsComplete());

    held->handle->hold.store(false);
    held->handle->CompleteHeld();
    stuck->Wait();
    EXPECT_EQ(stuck->GetStatus(), FILE_OK);
    EXPECT_EQ(stuck->GetTransferred(), text.size());
    EXPECT_EQ(inflated, text);
}


// The archive filesystem keeps its handle and request blocks as long as it
// lives. A caller that pushed a short-lived heap for a load (the HUD does)
// must not find them in it once that heap is torn down.
TEST(ArchiveObjectPool, BlocksComeFromTheHeapCurrentWhenThePoolWasMade) {
    const bool made = HeapManager::Instance() == nullptr;
    HeapManager* heaps = made ? HeapManager::Create() : HeapManager::Instance();
    ASSERT_NE(heaps, nullptr);
    auto* owner = new CHeap(Mem::DefaultHeap(), 1 << 20, "Pool owner");
    auto* borrowed = new CHeap(Mem::DefaultHeap(), 1 << 20, "Borrowed");
    ASSERT_TRUE(heaps->AddHeap(owner));
    ASSERT_TRUE(heaps->AddHeap(borrowed));
    constexpr size_t kBlock = 1616;
    {
        CArchiveObjectPool* pool;
        {
            CScopedThreadHeap scope(owner);
            pool = new CArchiveObjectPool(kBlock);
        }
        {
            CScopedThreadHeap scope(borrowed);
            void* a = pool->Take();
            void* b = pool->Take();
            EXPECT_TRUE(owner->Owns(a));
            EXPECT_TRUE(owner->Owns(b));
            EXPECT_EQ(borrowed->GetUsedBytes(), 0u);
            pool->Recycle(a);
            EXPECT_EQ(pool->Take(), a) << "a recycled block is taken again";
            pool->Recycle(a);
            pool->Recycle(b);
        }
        EXPECT_GE(owner->GetUsedBytes(), 2 * kBlock);
        delete pool;
    }
    EXPECT_EQ(owner->GetUsedBytes(), 0u);
    heaps->RemoveHeap(borrowed);
    heaps->RemoveHeap(owner);
    delete borrowed;
    delete owner;
    if (made) HeapManager::Destroy();
}

namespace {
class ArchiveFsStop : public ContentTest {};
}  // namespace

// Reads keep coming from another thread while the worker stops: one queued
// after the worker took its stop must be answered (failed), not left waiting
// for a worker that is gone.
TEST_F(ArchiveFsStop, AReadQueuedAsTheWorkerStopsIsAnsweredNotLeftWaiting) {
    WriteFar("far/stop.far", {{"t.txt", TextLikeBytes(100000, 9), true}});
    CArchive* archive = ArchiveTable::Get()->Open("far/stop.far", "", 1);
    ASSERT_NE(archive, nullptr);
    archive->ReadContents();
    ASSERT_TRUE(archive->IsOpened());
    // A deadlock guard: the rounds take half a second alone, far longer on a
    // machine whose cores other work holds.
    const CWatchdog guard("reads across a stop of the archive worker", std::chrono::seconds(120));
    u32 failedAfterStop = 0;
    for (int round = 0; round < 300; ++round) {
        Pointer<CArchiveFilesystem> fs(new CArchiveFilesystem);
        Pointer<IFileHandle> handle;
        fs->OpenRead(handle, "t.txt");
        ASSERT_TRUE(handle);
        std::atomic<bool> stopped{false};
        std::atomic<u32> reads{0};
        u32 failed = 0;
        std::thread reader([&] {
            u8 piece[16];
            // Compressed: every read goes through the worker's queue.
            for (;;) {
                const bool after = stopped.load();
                Pointer<IFileRequest> read;
                handle->Read(read, SFileBuffer{piece, sizeof piece}, 0, 0, sizeof piece);
                read->Wait();
                reads.fetch_add(1);
                if (read->GetStatus() != FILE_OK) ++failed;
                if (after) break;
            }
        });
        while (reads.load() < 3)
            std::this_thread::yield();
        fs->OnUnmount();
        stopped.store(true);
        reader.join();
        failedAfterStop += failed;
        handle.Reset();
    }
    // Reads made once the worker had gone failed at once.
    EXPECT_GT(failedAfterStop, 0u);
}
