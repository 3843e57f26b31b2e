// Enciphered reads in MB/s through the enciphered mount, against native
// reads of the same bytes and against LibTomCrypt's GCM alone.
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <tomcrypt.h>
#include <unistd.h>

namespace {

// Times reading 8 MB as plain bytes, as the same bytes enciphered on disk, and as a pure in-memory
// GCM decryption. The two files are written once, on first use. Both read benchmarks go through
// ReadAll with identical mounts and differ only in the path, so the gap between them is the cost
// of the enciphered layer.
constexpr size_t kSize = 8u << 20;
constexpr u64 kBlock = 1u << 20;
const u8 kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const u8 kCounter[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("engine_bench_enc_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        std::vector<u8> plain(kSize);
        // The pattern repeats every 256 bytes, as 7 is odd: i = 37 gives 259, stored as 3.
        for (size_t i = 0; i < kSize; ++i) plain[i] = u8(i * 7);
        std::ofstream(d / "plain.bin", std::ios::binary).write(reinterpret_cast<char*>(plain.data()), kSize);
        std::vector<u8> enc;
        Enciphered::Encipher(plain.data(), kSize, kKey, kCounter, Enciphered::kDefaultChunkShift, enc);
        std::ofstream(d / "enc.bin", std::ios::binary).write(reinterpret_cast<char*>(enc.data()), std::streamsize(enc.size()));
        return d;
    }();
    return dir;
}

void ReadAll(benchmark::State& state, const char* path) {
    FileSystemManager fsm(nullptr);
    SNativeFilesystemDesc d;
    d.tBasePath.Assign(Folder().c_str());
    CNativeFilesystem::Create(&fsm, "/data", d, 99, nullptr);
    EncryptionKeyStore keys;
    keys.SetHeap(nullptr);
    // The name must match the keyname in the path that BM_EncipheredRead opens, and the key and
    // counter must be those Folder enciphered with.
    keys.AddKey("bench", kKey, kCounter);
    SEncryptedFilesystemDesc e;
    e.pManager = &fsm;
    e.pKeyStore = &keys;
    // The enciphered mount reads from the native one, which is why /data is created first.
    e.tPath.Assign("/data");
    fsm.MountEncrypted("/enc", e, 0, nullptr);
    Pointer<IFileHandle> h;
    fsm.ResolveOpen(0, h, path, 0);
    if (!h) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<u8> buffer(kBlock);
    for (auto _ : state) {
        // Eight reads of 1 MB make one iteration. Each is waited for before the next starts,
        // because they all fill the same buffer.
        for (u64 at = 0; at < kSize; at += kBlock) {
            Pointer<IFileRequest> r;
            h->Read(r, SFileBuffer{buffer.data(), kBlock}, 0, at, kBlock);
            r->Wait();
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kSize));
}

void BM_NativeRead(benchmark::State& state) { ReadAll(state, "/data/plain.bin"); }
void BM_EncipheredRead(benchmark::State& state) { ReadAll(state, "/enc/enc.bin?keyname=bench"); }

// Authenticated decryption of the same bytes with GCM, in 64 KB chunks.
void BM_GcmAlone(benchmark::State& state) {
    // LibTomCrypt names ciphers by their index in its table, which gcm_memory needs.
    const int cipher = register_cipher(&aes_desc);
    std::vector<u8> data(kSize, 0x5A), out(kSize);
    // One 16-byte tag per chunk: 8 MB / 64 KB = 128 chunks, so 2,048 bytes.
    std::vector<u8> tags(kSize / 65536 * 16);
    u8 iv[12] = {};
    for (size_t c = 0; c < kSize / 65536; ++c) {
        unsigned long tagLength = 16;
        gcm_memory(cipher, kKey, 16, iv, 12, nullptr, 0, data.data() + c * 65536, 65536, out.data() + c * 65536,
                   tags.data() + c * 16, &tagLength, GCM_ENCRYPT);
    }
    for (auto _ : state) {
        for (size_t c = 0; c < kSize / 65536; ++c) {
            // The length is both input and output, so it is set again before each call.
            unsigned long tagLength = 16;
            u8 tag[16];
            // gcm_memory takes the tag through a non-const pointer; the copy keeps the stored tag
            // intact for later rounds.
            std::memcpy(tag, tags.data() + c * 16, 16);
            // The plaintext argument comes before the ciphertext in both directions, so here out
            // is the input and data receives the result.
            gcm_memory(cipher, kKey, 16, iv, 12, nullptr, 0, data.data() + c * 65536, 65536, out.data() + c * 65536,
                       tag, &tagLength, GCM_DECRYPT);
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kSize));
}

}  // namespace

BENCHMARK(BM_NativeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncipheredRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GcmAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
