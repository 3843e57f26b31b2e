/*
 * Tests the enciphered file format, the store that holds its keys, and the mount that serves such
 * files through the file system manager. The format tests drive the cipher and the reader directly
 * on bytes in memory. The mount tests encipher a known pattern, write it intact or damaged below a
 * native mount, and read it through an enciphered mount that takes the key's name from the path's
 * query and looks it up in the store. Several of them run the same reads on a plain native file
 * too, to check how requests are reused, held and shared between threads. The final test runs the
 * command-line tool.
 */
#include "bench/alloc_counter.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_stream.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/image/image_filesystem.h"
#include "tests/storage2/log_capture.h"
#include "tests/storage2/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <tomcrypt.h>

namespace {

// The hex texts in the key store test and the digits searched for in the log test spell out these
// same bytes, so they have to change together with them.
const u8 kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const u8 kCounter[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                         0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};

// The product alone repeats every 256 bytes, which would make all full chunks of the mount tests
// equal and hide a read from the wrong one. The added high part sets them apart: byte 0 is 0, byte
// 256 is 1.
std::vector<u8> Pattern(size_t n) {
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = u8(i * 131 + (i >> 8));
    return v;
}

void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class MemorySource final : public Enciphered::ISource {
public:
    explicit MemorySource(std::vector<u8> b) : bytes(std::move(b)) {}
    // The end of the data isn't an error: the call succeeds and reports through got how much there
    // was, down to zero.
    bool ReadAt(u64 offset, u8* dst, u64 size, u64* got) override {
        *got = 0;
        // The subtraction below is unsigned and would wrap to a huge count for an offset past the
        // end.
        if (offset > bytes.size()) return true;
        *got = std::min<u64>(size, bytes.size() - offset);
        std::memcpy(dst, bytes.data() + offset, size_t(*got));
        return true;
    }
    std::vector<u8> bytes;
};

}  // namespace

// The counter mode is the standard one: the first block of the published
// AES-128 counter-mode example.
TEST(EncipheredFormat, CounterModeMatchesTheStandardExample) {
    const u8 plain[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                          0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    const u8 expected[16] = {0x87, 0x4d, 0x61, 0x91, 0xb6, 0x20, 0xe3, 0x26,
                             0x1b, 0xef, 0x68, 0x64, 0x99, 0x0d, 0xb6, 0xce};
    Enciphered::CCipher c;
    ASSERT_TRUE(c.Start(kKey, 16, kCounter, 16));
    u8 block[16];
    std::memcpy(block, plain, 16);
    ASSERT_TRUE(c.Apply(0, block, 16));
    EXPECT_EQ(0, std::memcmp(block, expected, 16));
    // A transform that starts mid-stream gives the same bytes as the whole.
    std::vector<u8> whole = Pattern(1000), part(whole.begin() + 37, whole.begin() + 555);
    ASSERT_TRUE(c.Apply(0, whole.data(), whole.size()));
    // Offset 37 lies five bytes into the third 16-byte block, so the cipher has to start from the
    // right counter value and also skip part of that block's key stream.
    ASSERT_TRUE(c.Apply(37, part.data(), part.size()));
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 37));
}

TEST(EncipheredFormat, KeysAndCountersOtherThanSixteenBytesAreRefused) {
    Enciphered::CCipher c;
    EXPECT_FALSE(c.Start(kKey, 15, kCounter, 16));
    EXPECT_FALSE(c.Start(kKey, 16, kCounter, 32));
    EXPECT_FALSE(c.Start(nullptr, 16, kCounter, 16));
    EncryptionKeyStore store;
    // Until SetHeap has been called the store takes no keys. A null heap is accepted and still
    // makes the store ready.
    EXPECT_FALSE(store.AddKeyWithCounter("early", kKey, 16, kCounter, 16));  // not initialised
    store.SetHeap(nullptr);
    EXPECT_FALSE(store.AddKeyWithCounter("k", kKey, 24, kCounter, 16));
    EXPECT_FALSE(store.AddKeyWithCounter("k", kKey, 16, kCounter, 8));
    EXPECT_FALSE(store.AddKey("k", nullptr, kCounter));
    EXPECT_FALSE(store.AddKeyWithCounter("", kKey, 16, kCounter, 16));
    EXPECT_TRUE(store.AddKeyWithCounter("k", kKey, 16, kCounter, 16));
    // Each refusal above left the store as it was; only the one accepted key counts.
    EXPECT_EQ(store.GetKeyCount(), 1u);
    u8 k[16], c2[16];
    ASSERT_TRUE(store.Find("k", k, c2));
    EXPECT_EQ(0, std::memcmp(k, kKey, 16));
    EXPECT_EQ(0, std::memcmp(c2, kCounter, 16));
    EXPECT_TRUE(store.RemoveKey("k"));
    EXPECT_FALSE(store.Find("k", k, c2));
}

TEST(KeyStore, HexKeysSaltAndContentTexts) {
    EncryptionKeyStore store;
    store.SetHeap(nullptr);
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", true},
        {"2B7E151628AED2A6ABF7158809CF4F3C", true},
        {"2b7e151628aed2a6abf7158809cf4f3", false},    // 31 digits
        {"2b7e151628aed2a6abf7158809cf4f3c0", false},  // 33 digits
        {"2b7e151628aed2a6abf7158809cf4fxx", false},
        {"", false},
    };
    // All texts go in under one name, the valid ones first. The refused ones after them must leave
    // the stored key alone, which the Find below confirms.
    for (const Case& c : cases) EXPECT_EQ(store.AddKeyHex("hex", c.text), c.ok) << c.text;
    u8 k[16], ctr[16];
    ASSERT_TRUE(store.Find("hex", k, ctr));
    EXPECT_EQ(0, std::memcmp(k, kKey, 16));

    store.SetNetworkKeySalt("0123456789012345678901234567890123456789");
    // An overlong salt is cut to its first 31 characters, whereas an overlong content text is
    // refused.
    EXPECT_EQ(store.GetNetworkKeySaltLength(), 31u);
    EXPECT_STREQ(store.GetNetworkKeySalt(), "0123456789012345678901234567890");

    EXPECT_TRUE(store.SetContentKeyTexts("song", "1234567890123456789", "abc"));
    EXPECT_FALSE(store.SetContentKeyTexts("song", "12345678901234567890", "abc"));  // 20 characters
    CFixedString<32> key, counter;
    ASSERT_TRUE(store.GetContentKeyTexts("song", key, counter));
    // The refused 20-character text left the earlier 19-character one in place.
    EXPECT_STREQ(key.c_str(), "1234567890123456789");
    EXPECT_STREQ(counter.c_str(), "abc");
    EXPECT_FALSE(store.GetContentKeyTexts("other", key, counter));
}

// A name given again takes the new key and the new counter together (a key
// replaced with its old counter would read the content wrongly); a name
// longer than 63 characters is refused, and so are content texts.
TEST(KeyStore, ANameGivenAgainTakesTheNewKeyAndCounterAndLongNamesAreRefused) {
    EncryptionKeyStore store;
    store.SetHeap(nullptr);
    u8 key2[16], counter2[16];
    for (u32 i = 0; i < 16; ++i) {
        // XOR with a nonzero constant changes every byte, so even a single byte left over from the
        // old entry would show.
        key2[i] = u8(kKey[i] ^ 0x5A);
        counter2[i] = u8(kCounter[i] ^ 0xA5);
    }
    ASSERT_TRUE(store.AddKeyWithCounter("dlc", kKey, 16, kCounter, 16));
    ASSERT_TRUE(store.AddKeyWithCounter("dlc", key2, 16, counter2, 16));
    u8 k[16], ctr[16];
    ASSERT_TRUE(store.Find("dlc", k, ctr));
    EXPECT_EQ(0, std::memcmp(k, key2, 16));
    EXPECT_EQ(0, std::memcmp(ctr, counter2, 16));
    // The second add replaced the entry rather than putting another beside it.
    EXPECT_EQ(store.GetKeyCount(), 1u);

    ASSERT_TRUE(store.SetContentKeyTexts("song", "old key", "old counter"));
    ASSERT_TRUE(store.SetContentKeyTexts("song", "new key", "new counter"));
    CFixedString<32> keyText, counterText;
    ASSERT_TRUE(store.GetContentKeyTexts("song", keyText, counterText));
    EXPECT_STREQ(keyText.c_str(), "new key");
    EXPECT_STREQ(counterText.c_str(), "new counter");

    const std::string longest(EncryptionKeyStore::kMaxNameLength, 'n'), tooLong = longest + "n";
    EXPECT_TRUE(store.AddKeyWithCounter(longest.c_str(), kKey, 16, kCounter, 16));
    EXPECT_FALSE(store.AddKeyWithCounter(tooLong.c_str(), kKey, 16, kCounter, 16));
    EXPECT_FALSE(store.SetContentKeyTexts(tooLong.c_str(), "k", "c"));
    // The 63-character name is in the store, so a lookup that cut its argument to that length
    // would wrongly find it.
    EXPECT_FALSE(store.Find(tooLong.c_str(), k, ctr));
}

// Reads through the real manager: a native folder and the enciphered mount
// over it.
class EncipheredMount : public ::testing::Test {
protected:
    // The native mount comes first because the enciphered one reaches its files through the
    // manager, under /data/enc. The folder itself is created only after mounting, so mounting
    // doesn't depend on it being there.
    void SetUp() override {
        keys.SetHeap(nullptr);
        ASSERT_TRUE(keys.AddKeyWithCounter("good", kKey, 16, kCounter, 16));
        u8 other[16];
        std::memcpy(other, kKey, 16);
        // The wrong key is in the store under a valid name and differs from the good one in a
        // single bit, so its refusal comes from the file's own check and not from a failed lookup.
        other[15] ^= 1;
        ASSERT_TRUE(keys.AddKeyWithCounter("wrong", other, 16, kCounter, 16));
        SNativeFilesystemDesc nd;
        nd.tBasePath.Assign(dir.Path().string().c_str());
        ASSERT_EQ(CNativeFilesystem::Create(&fsm, "/data", nd, 99, nullptr), 0u);
        SEncryptedFilesystemDesc ed;
        ed.pManager = &fsm;
        ed.pKeyStore = &keys;
        ed.tPath.Assign("/data/enc");
        u32 id = 0;
        ASSERT_EQ(fsm.MountEncrypted("/enc", ed, 0, &id), 0u);
        EXPECT_GE(id, 1u);
        std::filesystem::create_directories(dir.Path() / "enc");
        // 868 bytes make three full chunks and one of 100 bytes, since the shift of 8 gives chunks
        // of 256.
        plain = Pattern(3 * 256 + 100);
        ASSERT_TRUE(Enciphered::Encipher(plain.data(), plain.size(), kKey, kCounter, 8, file));
    }
    // The bytes read at [offset, offset+size) or the failed status.
    u32 ReadRange(const char* path, u64 offset, u64 size, std::vector<u8>& out) {
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, path, 0);
        // The status is this helper's own way to report a null handle; out keeps whatever it held
        // before.
        if (!h) return FILE_NOT_OPENED;
        out.assign(size_t(size), 0);
        Pointer<IFileRequest> r;
        h->Read(r, SFileBuffer{out.data(), size}, 0, offset, size);
        // The count and the status are final only once the request has completed.
        r->Wait();
        // Reads that cross the end of the file give fewer bytes than asked, and a failed read
        // gives none.
        out.resize(size_t(r->GetTransferred()));
        return r->GetStatus();
    }
    TempDir dir;
    FileSystemManager fsm{nullptr};
    EncryptionKeyStore keys;
    std::vector<u8> plain, file;
};

TEST_F(EncipheredMount, ReadsAsTheKeyAndTheBytesAllow) {
    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> damage;
        const char* path;
        u64 offset, size;
        u32 status;
    };
    // Leaves the bytes as they are, for the cases that need no damage.
    auto none = [](std::vector<u8>&) {};
    // Damage offsets follow the stored layout: 32 bytes of header, then each chunk's 256 bytes
    // with a 16-byte tag behind them. Chunk 2 thus starts at 32 + 2 * 272 = 576, and the first tag
    // at 32 + 256 = 288. Damage to the header already stops the open, while damage to a chunk
    // shows only when a read touches it.
    const Case cases[] = {
        {"whole file", none, "/enc/a.bin?keyname=good", 0, 868, FILE_OK},
        {"across chunks", none, "/enc/a.bin?keyname=good", 250, 300, FILE_OK},
        {"odd offset in the last chunk", none, "/enc/a.bin?keyname=good", 801, 500, FILE_OK},
        {"key name among other words", none, "/enc/a.bin?userid=1&keyname=good", 5, 5, FILE_OK},
        {"wrong key", none, "/enc/a.bin?keyname=wrong", 0, 10, FILE_NOT_OPENED},
        {"unknown key name", none, "/enc/a.bin?keyname=none", 0, 10, FILE_NOT_OPENED},
        {"no key name", none, "/enc/a.bin", 0, 10, FILE_NOT_OPENED},
        {"flipped byte in chunk 2", [](std::vector<u8>& f) { f[32 + 2 * 272 + 7] ^= 0x10; },
         "/enc/a.bin?keyname=good", 0, 868, FILE_READ_FAILED},
        {"flipped byte in a tag", [](std::vector<u8>& f) { f[32 + 256] ^= 1; }, "/enc/a.bin?keyname=good", 0, 10,
         FILE_READ_FAILED},
        {"flipped length in the header", [](std::vector<u8>& f) { f[8] ^= 1; }, "/enc/a.bin?keyname=good", 0, 10,
         FILE_NOT_OPENED},
        {"truncated file", [](std::vector<u8>& f) { f.resize(f.size() - 20); }, "/enc/a.bin?keyname=good", 700, 100,
         FILE_READ_FAILED},
        {"header only", [](std::vector<u8>& f) { f.resize(20); }, "/enc/a.bin?keyname=good", 0, 10, FILE_NOT_OPENED},
    };
    for (const Case& c : cases) {
        // Every case damages its own copy, so no damage carries over into the next.
        std::vector<u8> bytes = file;
        c.damage(bytes);
        WriteBytes((dir.Path() / "enc" / "a.bin").string(), bytes);
        std::vector<u8> got;
        EXPECT_EQ(ReadRange(c.path, c.offset, c.size, got), c.status) << c.name;
        if (c.status == FILE_OK) {
            // A read past the end is cut short: 500 bytes asked at 801 give 868 - 801 = 67.
            const u64 n = std::min<u64>(c.size, plain.size() - c.offset);
            ASSERT_EQ(got.size(), n) << c.name;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + long(c.offset))) << c.name;
        } else {
            // That holds for the whole read: when chunk 2 is damaged, the intact chunks 0 and 1 in
            // front of it aren't counted as transferred either.
            EXPECT_TRUE(got.empty()) << c.name;  // nothing of a damaged chunk comes out
        }
    }
}

TEST_F(EncipheredMount, StreamsSeeThePlainSizeAndExistsAcceptsKeyNames) {
    WriteBytes((dir.Path() / "enc" / "a.bin").string(), file);
    EXPECT_TRUE(fsm.Exists("/enc/a.bin?keyname=good"));
    // Exists has to check the file against the key, as the file is there and the key's name is
    // known.
    EXPECT_FALSE(fsm.Exists("/enc/a.bin?keyname=wrong"));
    EXPECT_FALSE(fsm.Exists("/enc/missing.bin?keyname=good"));
    Pointer<IFileHandle> h;
    fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, "/enc/a.bin?keyname=good", 0);
    ASSERT_TRUE(h);
    Pointer<IFileRequest> r;
    h->GetInfo(r, 0);
    // The size is that of the plain content, 868 bytes, and not that of the stored file, which
    // also holds the header and four tags.
    EXPECT_EQ(r->GetSize(), plain.size());
    EXPECT_EQ(std::string(CEncryptedFilesystem(SEncryptedFilesystemDesc()).GetName()), "CEncryptedFilesystem");
}

// A mount whose folder is long: the folder and the file's name must fit the
// 259 characters of the inner path whole. Cut, they name another file of the
// packed image below, which would open with the key and read as this one.
TEST_F(EncipheredMount, AnInnerPathTooLongOpensNothingRatherThanItsCutName) {
    const std::string folder(60, 'f');
    const std::string name = std::string(193, 'n') + std::string(7, 'x');
    // The inner path begins with "/img/", the folder and a slash, 5 + 60 + 1 = 66 characters,
    // which leaves 259 - 66 = 193 for the name. The 200-character name would be cut exactly where
    // its run of n ends.
    const std::string cut = name.substr(0, 259 - (5 + folder.size() + 1));
    ASSERT_EQ(cut, std::string(193, 'n'));
    std::vector<u8> image;
    std::string error;
    // The image holds a good enciphered file under the cut name, so a cut path would open and read
    // without any error. The second entry shows that the mount itself works.
    ASSERT_TRUE(DiscImage::BuildImage({{folder + "/" + cut, file}, {folder + "/short.bin", file}}, image, &error))
        << error;
    WriteBytes((dir.Path() / "disc.img").string(), image);
    SNativeFilesystemDesc nd;
    nd.tBasePath.Assign(dir.Path().string().c_str());
    Pointer<IFilesystem> disc(new CFilesystem(Pointer<IFilesystem>(new CNativeFilesystem(nd)).Get(), "disc.img"));
    ASSERT_EQ(fsm.Mount("/img", disc.Get(), 99, nullptr), 0u);
    SEncryptedFilesystemDesc ed;
    ed.pManager = &fsm;
    ed.pKeyStore = &keys;
    ed.tPath.Assign(("/img/" + folder).c_str());
    ASSERT_EQ(fsm.MountEncrypted("/e", ed, 0, nullptr), 0u);

    std::vector<u8> got;
    ASSERT_EQ(ReadRange("/e/short.bin?keyname=good", 0, plain.size(), got), FILE_OK);
    EXPECT_EQ(got, plain);
    // The full inner path is 266 characters long, so the open has to fail.
    EXPECT_EQ(ReadRange(("/e/" + name + "?keyname=good").c_str(), 0, plain.size(), got), FILE_NOT_OPENED);
    EXPECT_EQ(ReadRange(("/e/" + cut + "?keyname=good").c_str(), 0, plain.size(), got), FILE_OK)
        << "the name that fits is still read";
}

TEST_F(EncipheredMount, KeysNeverReachTheLog) {
    CLogCapture log;
    std::vector<u8> bytes = file;
    // Byte 40 belongs to the first chunk's data, so the good key fails at the read and the wrong
    // key at the open; both kinds of failure get a chance to log.
    bytes[40] ^= 1;
    WriteBytes((dir.Path() / "enc" / "a.bin").string(), bytes);
    std::vector<u8> got;
    ReadRange("/enc/a.bin?keyname=good", 0, 10, got);
    ReadRange("/enc/a.bin?keyname=wrong", 0, 10, got);
    // An empty log would let the loop below pass without checking a line.
    ASSERT_FALSE(log.Lines().empty());  // the failures are named
    for (const std::string& line : log.Lines()) {
        // These are the first two bytes of the key in either case of letters. The wrong key shares
        // them, as it differs only in its last byte.
        EXPECT_EQ(line.find("2b7e"), std::string::npos) << line;
        EXPECT_EQ(line.find("2B7E"), std::string::npos) << line;
    }
}

// The paths the request tests read: a plain file of the native mount under
// the enciphered one, and the enciphered file itself.
struct SReadPath {
    const char* name;
    const char* path;
};
// The request tests run over both paths because each kind of handle has to keep the same rules
// about its requests.
const SReadPath kReadPaths[] = {{"native", "/data/plain.bin"}, {"enciphered", "/enc/a.bin?keyname=good"}};

// Reads size bytes at offset on handle into buffer through out, and checks
// the status, the count and the bytes against plain. Allocates nothing.
bool ReadAndCheck(IFileHandle* h, Pointer<IFileRequest>& out, std::vector<u8>& buffer, u64 offset, u64 size,
                  const std::vector<u8>& plain) {
    // The request's own record is checked as well as the bytes: its offset and its buffer pointer
    // must be those of this call, which a reused request with old values would fail.
    h->Read(out, SFileBuffer{buffer.data(), size}, 0, offset, size);
    if (!out) return false;
    out->Wait();
    // The offset must not lie past the end of plain, or the unsigned subtraction would wrap.
    const u64 n = std::min<u64>(size, plain.size() - offset);
    return out->IsComplete() && out->GetStatus() == FILE_OK && out->GetTransferred() == n &&
           out->GetOffset() == offset && out->GetBuffer().pData == buffer.data() &&
           std::equal(buffer.begin(), buffer.begin() + long(n), plain.begin() + long(offset));
}

// A stem streamed in small reads: after the first read, neither the
// enciphered handle nor the native one under it allocates a request.
TEST_F(EncipheredMount, AReadLoopAllocatesNothingAfterTheFirstRead) {
    WriteBytes((dir.Path() / "enc" / "a.bin").string(), file);
    WriteBytes((dir.Path() / "plain.bin").string(), plain);
    for (const SReadPath& c : kReadPaths) {
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, c.path, 0);
        ASSERT_TRUE(h) << c.name;
        std::vector<u8> buffer(300);
        Pointer<IFileRequest> kept;
        // This read may allocate, so it comes before the counting starts, as does the buffer.
        ASSERT_TRUE(ReadAndCheck(h.Get(), kept, buffer, 0, 300, plain)) << c.name;
        CCountingEntry counter;
        ASSERT_TRUE(counter.Push());
        // Failures are only tallied inside the loop and asserted after Pop, so no assertion runs
        // while allocations are being counted.
        u32 failures = 0;
        for (u32 i = 0; i < 64; ++i) {
            // Offsets all over the file, so chunks load again and again. The
            // caller mostly reads into the pointer that holds its last
            // request, sometimes into a new one after letting the last go.
            const u64 offset = (i * 211u) % plain.size();
            // In every fourth round the held request is let go before the next read starts. If it
            // were still held, the handle couldn't reuse it and would need another.
            if (i % 4 == 3) {
                kept.Reset();
                Pointer<IFileRequest> fresh;
                failures += ReadAndCheck(h.Get(), fresh, buffer, offset, 300, plain) ? 0 : 1;
            } else {
                failures += ReadAndCheck(h.Get(), kept, buffer, offset, 300, plain) ? 0 : 1;
            }
        }
        // The last request is released before Pop, so letting go of it is counted too.
        kept.Reset();
        counter.Pop();
        EXPECT_EQ(failures, 0u) << c.name;
        EXPECT_EQ(counter.Count(), 0u) << c.name;
    }
}

// A request the caller still holds is never handed out again: its results
// stay while further reads and queries run on the same handle.
TEST_F(EncipheredMount, ARequestStillHeldKeepsItsResultsWhileTheHandleReadsOn) {
    WriteBytes((dir.Path() / "enc" / "a.bin").string(), file);
    WriteBytes((dir.Path() / "plain.bin").string(), plain);
    for (const SReadPath& c : kReadPaths) {
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, c.path, 0);
        ASSERT_TRUE(h) << c.name;
        std::vector<u8> first(10), second(400);
        Pointer<IFileRequest> a, b, info;
        ASSERT_TRUE(ReadAndCheck(h.Get(), a, first, 3, 10, plain)) << c.name;
        // Of the 400 bytes asked only 868 - 700 = 168 exist.
        ASSERT_TRUE(ReadAndCheck(h.Get(), b, second, 700, 400, plain)) << c.name;  // a short read at the end
        h->GetInfo(info, 0);
        // Both reads and the size query are still held here, so they have to be three different
        // requests.
        EXPECT_NE(a.Get(), b.Get()) << c.name;
        EXPECT_NE(info.Get(), a.Get()) << c.name;
        EXPECT_NE(info.Get(), b.Get()) << c.name;
        EXPECT_EQ(a->GetTransferred(), 10u) << c.name;
        EXPECT_EQ(a->GetOffset(), 3u) << c.name;
        EXPECT_EQ(a->GetSize(), 10u) << c.name;
        EXPECT_EQ(a->GetBuffer().pData, first.data()) << c.name;
        EXPECT_EQ(b->GetTransferred(), plain.size() - 700) << c.name;
        EXPECT_EQ(info->GetSize(), plain.size()) << c.name;
        // A semaphore or callback given to a finished request fires at once.
        CSemaphore sem;
        a->AddWaitSemaphore(&sem);
        // TimedWait returns true on a timeout, so false with no waiting time means that the
        // semaphore was already signalled.
        EXPECT_FALSE(sem.TimedWait(0)) << c.name;
        // Once let go, a request may be the next read's, which starts afresh.
        b.Reset();
        std::vector<u8> third(5);
        ASSERT_TRUE(ReadAndCheck(h.Get(), b, third, 100, 5, plain)) << c.name;
        // The count starts again for the new read: 5, with nothing left of the 168 from before,
        // while the request still held keeps its 10.
        EXPECT_EQ(b->GetTransferred(), 5u) << c.name;
        EXPECT_EQ(a->GetTransferred(), 10u) << c.name;
    }
}

// Two threads reading one handle at once each get their own bytes; some
// hold a request across their next read.
TEST_F(EncipheredMount, TwoThreadsReadOneHandleAtOnce) {
    WriteBytes((dir.Path() / "enc" / "a.bin").string(), file);
    WriteBytes((dir.Path() / "plain.bin").string(), plain);
    for (const SReadPath& c : kReadPaths) {
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, c.path, 0);
        ASSERT_TRUE(h) << c.name;
        // Both threads add to this count, and it is checked after the joins.
        std::atomic<u32> failures{0};
        auto reader = [&](u32 seed) {
            // Each thread has its own buffers. The second one is written only by the reads whose
            // request is kept, so the ordinary reads can't disturb it.
            std::vector<u8> buffer(200), held(200);
            Pointer<IFileRequest> keep;
            u64 keptOffset = 0;
            for (u32 i = 0; i < 400; ++i) {
                // The step of 97 moves through all chunks, and the sizes from 1 to 200 make some
                // reads stay in one chunk and others cross into the next.
                const u64 offset = (seed + i * 97u) % plain.size();
                Pointer<IFileRequest> r;
                if (!ReadAndCheck(h.Get(), r, buffer, offset, 1 + (i % 200), plain)) failures.fetch_add(1);
                if (i % 7 == 0) {
                    // The held one must still read as it did.
                    if (keep && (keep->GetOffset() != keptOffset || keep->GetBuffer().pData != held.data()))
                        failures.fetch_add(1);
                    // The offset is noted along with the read that replaces the kept request, for
                    // the comparison seven rounds later.
                    keptOffset = offset;
                    if (!ReadAndCheck(h.Get(), keep, held, offset, 200, plain)) failures.fetch_add(1);
                }
            }
        };
        // The second thread starts near the middle of the 868 bytes, so the two begin in different
        // chunks of the same handle.
        std::thread t1(reader, 0u), t2(reader, 433u);
        t1.join();
        t2.join();
        EXPECT_EQ(failures.load(), 0u) << c.name;
    }
}

TEST(EncipheredHeader, DamagedHeadersNameTheirFault) {
    std::vector<u8> f;
    // Enciphering nothing gives a file that is only a header, so every byte changed below belongs
    // to the header.
    ASSERT_TRUE(Enciphered::Encipher(nullptr, 0, kKey, kCounter, 16, f));
    ASSERT_EQ(f.size(), Enciphered::kHeaderSize);
    struct Case {
        const char* name;
        size_t at;
        u8 value;
        u32 status;
    } cases[] = {
        {"magic", 0, 'X', Enciphered::BAD_MAGIC},
        {"version", 4, 9, Enciphered::BAD_VERSION},
        {"chunk shift too small", 6, 7, Enciphered::BAD_CHUNK_SIZE},
        {"chunk shift too large", 6, 21, Enciphered::BAD_CHUNK_SIZE},
        {"tag", 20, 0, Enciphered::BAD_TAG},
    };
    // The two refused shifts, 7 and 21, lie just outside the range from 8 to 20.
    for (const Case& c : cases) {
        MemorySource src(f);
        // If the byte already has the chosen value, the next value is written instead, so the
        // header really is changed. This matters for the tag, whose bytes depend on the key: a tag
        // byte of 0 becomes 1.
        src.bytes[c.at] = c.value == src.bytes[c.at] ? u8(c.value + 1) : c.value;
        Enciphered::CReader reader;
        EXPECT_EQ(reader.Open(&src, kKey, 16, kCounter, 16), c.status) << c.name;
    }
    MemorySource ok(f);
    Enciphered::CReader reader;
    ASSERT_EQ(reader.Open(&ok, kKey, 16, kCounter, 16), Enciphered::OK);
    u8 b[4];
    // It starts at 9 so that the zero checked below must have been written by Read.
    u64 got = 9;
    EXPECT_EQ(reader.Read(0, b, 4, &got), Enciphered::OK);  // empty file: nothing to give
    EXPECT_EQ(got, 0u);
}

// The enciphering tool takes a chunk shift that is a whole number of the
// readable range, or refuses it: cut to 16 bits, 65552 was the default 16,
// and "16x" was 16.
TEST(EncipheredTool, AChunkShiftThatIsNoWholeNumberOfTheRangeIsRefused) {
    // The large and negative values are those that narrowing would turn into a valid 16: 65552 is
    // 65536 + 16, -65520 is -65536 + 16, and 4294967312 is 2 to the 32nd plus 16.
    const struct {
        const char* shift;
        bool accepted;
    } cases[] = {
        {"8", true}, {"20", true}, {"7", false}, {"21", false}, {"65552", false},
        {"-65520", false}, {"16x", false}, {"", false}, {"4294967312", false},
    };
    TempDir dir;
    const std::string out = dir.File("out.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        // An output left by the case before would otherwise pass for one written by this run.
        std::filesystem::remove(out);
        // The single quotes keep each argument whole, so that the empty shift still reaches the
        // tool as an argument of its own.
        const std::string command = "'" ENGINE_BINARY_DIR "/tools/encf/encf' '" ENGINE_SOURCE_DIR
                                    "/data/enciphered/sample.keys' '" ENGINE_SOURCE_DIR
                                    "/data/enciphered/sample.txt' '" + out + "' '" + c.shift + "' 2>/dev/null";
        // The result of std::system is 0 only when the command ran and exited with 0.
        EXPECT_EQ(std::system(command.c_str()) == 0, c.accepted);
        std::ifstream in(out, std::ios::binary);
        // If the tool wrote no file the stream fails to open and this string is empty, which the
        // size check then takes as a refusal.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.size() >= Enciphered::kHeaderSize, c.accepted) << "a refused shift writes no file";
        // The size is tested again because a failed EXPECT doesn't end the round, and byte 6 can
        // be read only if the header is there.
        if (c.accepted && bytes.size() >= Enciphered::kHeaderSize) EXPECT_EQ(std::to_string(u8(bytes[6])), c.shift) << "the header's chunk shift";
    }
}
