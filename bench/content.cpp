// Reading a 32 MiB archive entry through the whole path (deferred handle,
// archive file system, block cache, inflate) against pread, and pread plus
// zlib inflate, of the same bytes in the same run.
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/archive/far_writer.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

// 32 << 20 is 33,554,432 bytes, the unpacked size of both entries and the total each read is
// checked or counted against.
constexpr u64 kEntrySize = 32ull << 20;
// Reads of 1 MiB, and of the whole entry in one request (what a handler
// reading a file through a stream does).
constexpr u64 kMaxChunk = kEntrySize;

// Builds one archive with an incompressible and a compressible entry in a temporary directory,
// mounts it, and records where the raw bytes lie so the pread benchmarks can bypass the file
// system. The benchmarks share its buffers, so they must not run at the same time.
struct SContentBench {
    std::filesystem::path dir;
    std::unique_ptr<FileSystemManager> fsm;
    u64 storedStart = 0, zlibStart = 0, zlibPacked = 0;
    // Holds the largest chunk. A benchmark argument above kMaxChunk would write past its end.
    std::vector<u8> buffer = std::vector<u8>(kMaxChunk);
    std::vector<u8> packed;

    SContentBench() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/bench_content_XXXXXX";
        dir = mkdtemp(pattern);
        std::mt19937 rng(11);
        std::vector<u8> noise(kEntrySize);
        for (u8& b : noise) b = u8(rng());
        // Text-like data: compresses about as well as the game's XML.
        static const char kWords[][8] = {"<note ", "t=\"12\" ", "len=4 ", "/>\n", "<beat>", "</beat>"};
        std::vector<u8> text;
        text.reserve(kEntrySize);
        // Random words are appended until the size is reached. The inner size test cuts the last
        // word short, so the entry is exactly kEntrySize bytes and the read totals can be compared
        // for equality.
        while (text.size() < kEntrySize) {
            const char* w = kWords[rng() % 6];
            for (; *w && text.size() < kEntrySize; ++w) text.push_back(u8(*w));
        }
        std::vector<u8> image;
        Far::BuildArchive({{"stored.bin", noise, false}, {"text.xml", text, true}}, image);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the archive is opened below.
        std::ofstream((dir / "bench.far").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));

        Far::SFarHeader header;
        Far::DecodeHeader(image.data(), image.size(), header);
        Far::SFarEntry e;
        // The first entry record is decoded at byte 32 and the second 288 bytes later, at 320.
        // This relies on the records keeping the order given to BuildArchive: stored.bin, then
        // text.xml.
        Far::DecodeEntry(image.data() + 32, header, image.size(), e);
        storedStart = Far::EntryDataStart(header, e);
        Far::DecodeEntry(image.data() + 32 + 288, header, image.size(), e);
        zlibStart = Far::EntryDataStart(header, e);
        zlibPacked = e.secondSize;  // our packer writes the stream length there
        packed.resize(zlibPacked);

        // The order matters: the manager comes first, then the native file system over the
        // temporary directory, then the archive table and archive file system, and last the
        // archive, which is opened by its name relative to that directory.
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(dir.string().c_str());
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CArchive* archive = ArchiveTable::Get()->Open("bench.far", "", 0);
        if (archive) archive->ReadContents();
    }
    ~SContentBench() {
        // Teardown runs against the order of construction, and the directory goes last, once the
        // objects that read from it are gone.
        ArchiveTable::Destroy();
        fsm.reset();
        std::filesystem::remove_all(dir);
    }
};

// The environment is built on the first call and destroyed at program exit, so the benchmarks
// reuse one archive.
SContentBench& Env() {
    static SContentBench env;
    return env;
}

// Reads sequentially, one request at a time, and advances by the count actually transferred, so a
// short read just continues from where it ended. The loop stops at a failed status or at zero
// bytes: with 1 MiB chunks and full reads, 32 requests carry data and a 33rd finds the end. Bytes
// of a failed request are not counted, so callers detect errors by comparing the total.
u64 ReadThroughArchive(const char* path, u64 chunk) {
    SContentBench& env = Env();
    Pointer<IFileHandle> handle;
    FileSystemManager::Get()->OpenRead(handle, path);
    u64 total = 0;
    for (;;) {
        Pointer<IFileRequest> read;
        handle->Read(read, SFileBuffer{env.buffer.data(), chunk}, 0, total, chunk);
        read->Wait();
        const u64 n = read->GetTransferred();
        if (read->GetStatus() != FILE_OK || n == 0) break;
        benchmark::DoNotOptimize(env.buffer.data());
        total += n;
    }
    return total;
}

void BM_ArchiveStored(benchmark::State& state) {
    for (auto _ : state)
        if (ReadThroughArchive("stored.bin", u64(state.range(0))) != kEntrySize) state.SkipWithError("short read");
    state.SetBytesProcessed(i64(state.iterations() * kEntrySize));
}

void BM_PreadStored(benchmark::State& state) {
    // Fetched ahead of the timed loop, so if this is the first use, building the archive is not
    // measured.
    SContentBench& env = Env();
    const int fd = open((env.dir / "bench.far").c_str(), O_RDONLY);
    const u64 chunk = u64(state.range(0));
    for (auto _ : state) {
        u64 total = 0;
        while (total < kEntrySize) {
            // pread takes its own offset and leaves the descriptor's position alone, so each
            // iteration starts again at the entry without a seek. Both chunk sizes divide the
            // entry evenly, so full reads end exactly at its last byte.
            const ssize_t n = pread(fd, env.buffer.data(), chunk, off_t(env.storedStart + total));
            if (n <= 0) break;
            benchmark::DoNotOptimize(env.buffer.data());
            total += u64(n);
        }
    }
    close(fd);
    state.SetBytesProcessed(i64(state.iterations() * kEntrySize));
}

void BM_ArchiveZlib(benchmark::State& state) {
    for (auto _ : state)
        if (ReadThroughArchive("text.xml", u64(state.range(0))) != kEntrySize) state.SkipWithError("short read");
    state.SetBytesProcessed(i64(state.iterations() * kEntrySize));
}

void BM_PreadInflate(benchmark::State& state) {
    SContentBench& env = Env();
    const int fd = open((env.dir / "bench.far").c_str(), O_RDONLY);
    const u64 chunk = u64(state.range(0));
    for (auto _ : state) {
        u64 got = 0;
        // The whole packed stream is read before inflating. The chunk argument therefore sets only
        // the size of the output pieces here, not that of the reads.
        while (got < env.zlibPacked) {
            const ssize_t n = pread(fd, env.packed.data() + got, env.zlibPacked - got, off_t(env.zlibStart + got));
            if (n <= 0) break;
            got += u64(n);
        }
        // Zeroed allocator fields make zlib use its default allocation functions.
        z_stream z{};
        inflateInit(&z);
        z.next_in = env.packed.data();
        z.avail_in = uInt(got);
        u64 produced = 0;
        int r = Z_OK;
        // Z_OK means there is more to do; the end of the stream or an error leaves the loop. Each
        // round reuses the buffer and adds the part that was filled, chunk minus avail_out. A
        // truncated input ends in an error code and shows up as a wrong total below.
        while (r == Z_OK) {
            z.next_out = env.buffer.data();
            z.avail_out = uInt(chunk);
            r = inflate(&z, Z_NO_FLUSH);
            produced += chunk - z.avail_out;
            benchmark::DoNotOptimize(env.buffer.data());
        }
        inflateEnd(&z);
        if (produced != kEntrySize) state.SkipWithError("inflate");
    }
    close(fd);
    state.SetBytesProcessed(i64(state.iterations() * kEntrySize));
}

// The archive path works on its worker thread: wall-clock time compares.
BENCHMARK(BM_PreadStored)->Arg(1 << 20)->Arg(kEntrySize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveStored)->Arg(1 << 20)->Arg(kEntrySize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreadInflate)->Arg(1 << 20)->Arg(kEntrySize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveZlib)->Arg(1 << 20)->Arg(kEntrySize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
