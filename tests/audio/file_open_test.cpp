// Opening the engine's files through the file system: the record pool, the
// descriptor, and the deferred and blocking hooks' outcomes.
#include "audio/audio_file.h"
#include "tests/audio/audio_fixture.h"
#include "tests/storage/fs_fixture.h"

namespace {

// The base fixture comes up first and the record pool second, and teardown undoes them in reverse.
// Each test starts with a new pool, so a free count equal to kAudioFileRecords means that nothing
// opened so far still holds a record.
class FileOpen : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        ASSERT_TRUE(AudioFiles::CreateRecordPool());
    }
    void TearDown() override {
        AudioFiles::DestroyRecordPool();
        AudioFixture::TearDown();
    }
    // Each field gets a nonzero value, so a refused open that clears or fills even one of them
    // shows up in Same. The pointer is there only to be compared; don't pass it to Record.
    static Snd::SFileDesc Marked() {
        Snd::SFileDesc d;
        d.iFileSize = 77;
        d.uSector = 5;
        d.uCustomParamSize = 9;
        d.pCustomParam = &d;  // any value: it must stay as it was
        d.hFile = 3;
        d.uDeviceId = 4;
        return d;
    }
    // Compares field by field, because a raw byte compare could also see padding, which a copy
    // need not preserve.
    static bool Same(const Snd::SFileDesc& a, const Snd::SFileDesc& b) {
        return a.iFileSize == b.iFileSize && a.uSector == b.uSector && a.uCustomParamSize == b.uCustomParamSize &&
               a.pCustomParam == b.pCustomParam && a.hFile == b.hFile && a.uDeviceId == b.uDeviceId;
    }
    // Meaningful only between a successful open and the release, while pCustomParam points at a
    // pool record.
    static SAudioFileRecord* Record(Snd::SFileDesc& d) { return static_cast<SAudioFileRecord*>(d.pCustomParam); }
};

TEST_F(FileOpen, RefusedOpensLeaveTheDescriptorAndThePool) {
    struct Case {
        const char* what;
        const char* path;
        u32 mode;
        i32 result;
    };
    // The file exists, so the three mode rows are refused for their mode alone.
    WriteBytes(File("a.bin"), {1, 2, 3});
    const Case cases[] = {{"null path", nullptr, Snd::OPEN_READ, 31},
                          {"mode 2", "/a.bin", Snd::OPEN_WRITE_OVERWRITE, 2},
                          {"mode 3", "/a.bin", Snd::OPEN_READ_WRITE, 2},
                          {"mode 9", "/a.bin", 9, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snd::SFileDesc d = Marked();
        // Copied from d itself, so the pointer field matches whatever address Marked left in it.
        const Snd::SFileDesc before = d;
        EXPECT_EQ(OpenAudioFile(c.path, c.mode, d), c.result);
        EXPECT_TRUE(Same(d, before));
        EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
    }
}

// OpenAudioFile answers 1 even for a missing file. Success here means that a record and a handle
// were set up, and the file's own outcome is read later through the handle.
TEST_F(FileOpen, AnOpenHangsAFreshRecordOnTheDescriptor) {
    WriteBytes(File("a.bin"), {1, 2, 3});
    struct Case {
        const char* what;
        const char* path;
        u32 mode;
        u32 infoStatus;  // what the handle answers later
    };
    const Case cases[] = {{"present", "/a.bin", Snd::OPEN_READ, FILE_OK},
                          {"missing: the failure shows later", "/missing.bin", Snd::OPEN_READ, FILE_NOT_OPENED},
                          {"write", "/new.bin", Snd::OPEN_WRITE, FILE_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snd::SFileDesc d;
        ASSERT_EQ(OpenAudioFile(c.path, c.mode, d), 1);
        SAudioFileRecord* r = Record(d);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name.c_str(), c.path);
        EXPECT_EQ(r->readsInFlight.load(), 0u);
        // The plain open leaves no request on the record. The deferred hook's open does leave one,
        // as HookOpensEndAsTheirKindSays checks.
        EXPECT_FALSE(r->openRequest);
        EXPECT_EQ(r->ready, 0);
        EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords - 1);
        Pointer<IFileRequest> info;
        r->handle->GetInfo(info, 0);
        // The status is final only after the wait; read earlier, it could still be that of an
        // unfinished request.
        info->Wait();
        // Both sides are reduced to "OK or not", so the missing file may answer with a failure
        // code other than FILE_NOT_OPENED and still pass.
        EXPECT_EQ(info->GetStatus() == FILE_OK, c.infoStatus == FILE_OK);
        info.Reset();
        AudioFiles::ReleaseRecord(d);
        EXPECT_EQ(d.pCustomParam, nullptr);
        EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
    }
}

TEST_F(FileOpen, ALongPathOpensItsFirst259Characters) {
    Pointer<IFilesystem> rec(new CRecordingFilesystem("rec"));
    m_fsm->Mount("/rec", rec.Get(), 10, nullptr);
    // "/rec/" is 5 characters, and 5 + 254 = 259. The 41 'g's then bring the path to 300, so the
    // first 'g' is character 260 and must be cut off.
    const std::string name259 = "/rec/" + std::string(254, 'f');
    const std::string path300 = name259 + std::string(41, 'g');
    Snd::SFileDesc d;
    ASSERT_EQ(OpenAudioFile(path300.c_str(), Snd::OPEN_READ, d), 1);
    SAudioFileRecord* r = Record(d);
    EXPECT_EQ(r->name.Length(), 259u);
    EXPECT_EQ(std::string(r->name.c_str()), name259);
    Pointer<IFileRequest> info;
    r->handle->GetInfo(info, 0);
    info->Wait();  // the open has run
    const std::vector<std::string> opens = static_cast<CRecordingFilesystem*>(rec.Get())->Opens();
    ASSERT_EQ(opens.size(), 1u);
    // The two searches pin the cut from both sides: the full run of 254 'f's shows that nothing
    // was lost too early, and the absence of a 'g' shows that nothing past 259 got through.
    EXPECT_NE(opens[0].find(std::string(254, 'f')), std::string::npos);
    EXPECT_EQ(opens[0].find('g'), std::string::npos);
    info.Reset();
    AudioFiles::ReleaseRecord(d);
    m_fsm->Unmount(FileSystemManager::kUnmountAll);
}

TEST_F(FileOpen, WithEveryRecordInUseAnOpenFailsCleanly) {
    WriteBytes(File("a.bin"), {1});
    Snd::SFileDesc held[kAudioFileRecords];
    for (Snd::SFileDesc& d : held) ASSERT_EQ(OpenAudioFile("/a.bin", Snd::OPEN_READ, d), 1);
    EXPECT_EQ(AudioFiles::FreeRecords(), 0u);
    Snd::SFileDesc extra = Marked();
    const Snd::SFileDesc before = extra;
    // The same result as for a refused mode, so 2 alone doesn't tell a caller that the pool is
    // empty.
    EXPECT_EQ(OpenAudioFile("/a.bin", Snd::OPEN_READ, extra), 2);
    EXPECT_TRUE(Same(extra, before));
    // The hook passes the failure on and leaves no record behind.
    CAudioIOHookDeferred hook("/", 7);
    Snd::SFileDesc viaHook;
    bool sync = false;
    EXPECT_EQ(hook.Open("/a.bin", Snd::OPEN_READ, viaHook, sync), Snd::RESULT_FAIL);
    EXPECT_EQ(viaHook.pCustomParam, nullptr);
    // These descriptors were opened by OpenAudioFile directly, not by this hook, yet Close gives
    // their records back all the same.
    for (Snd::SFileDesc& d : held) hook.Close(d);
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
}

// A deferred open succeeds at once and leaves the outcome to Poll, while a blocking one has it
// before returning. They also differ on an empty file: deferred ends in success with size 0,
// blocking fails the open.
TEST_F(FileOpen, HookOpensEndAsTheirKindSays) {
    WriteBytes(File("audio/present.bnk"), std::vector<u8>(1000, 7));
    WriteBytes(File("audio/empty.bnk"), {});
    struct Case {
        const char* what;
        bool blocking;
        const char* name;
        Snd::Result open;
        bool knownAtOpen;
        // The blocking rows never call Poll, but "blocking present" needs RESULT_SUCCESS here to
        // reach the size and Close checks below.
        Snd::Result poll;  // deferred only
        i64 size;
    };
    const Case cases[] = {
        {"deferred present", false, "present.bnk", Snd::RESULT_SUCCESS, false, Snd::RESULT_SUCCESS, 1000},
        {"deferred missing", false, "missing.bnk", Snd::RESULT_SUCCESS, false, Snd::RESULT_FAIL, 0},
        {"deferred empty", false, "empty.bnk", Snd::RESULT_SUCCESS, false, Snd::RESULT_SUCCESS, 0},
        {"blocking present", true, "present.bnk", Snd::RESULT_SUCCESS, true, Snd::RESULT_SUCCESS, 1000},
        {"blocking missing", true, "missing.bnk", Snd::RESULT_FAIL, false, Snd::RESULT_FAIL, 0},
        {"blocking empty", true, "empty.bnk", Snd::RESULT_FAIL, false, Snd::RESULT_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioIOHookDeferred deferred("/audio/", 11);
        CAudioIOHookBlocking blocking("/audio/", 12);
        // Both hooks are used through the deferred type, so the same steps run for each. Their
        // ids, 11 and 12, show in uDeviceId which one did the open.
        CAudioIOHookDeferred& hook = c.blocking ? blocking : deferred;
        Snd::SFileDesc d;
        bool sync = false;
        ASSERT_EQ(hook.Open(c.name, Snd::OPEN_READ, d, sync), c.open);
        if (c.open != Snd::RESULT_SUCCESS) {
            EXPECT_EQ(d.pCustomParam, nullptr);
            EXPECT_EQ(d.uDeviceId, 0u);  // cleared whole
            EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
            continue;
        }
        EXPECT_EQ(sync, c.knownAtOpen);
        EXPECT_EQ(d.uCustomParamSize, kAudioFileRecordMarker);
        EXPECT_EQ(d.uDeviceId, c.blocking ? 12u : 11u);
        EXPECT_EQ(d.uSector, 0u);
        EXPECT_EQ(d.hFile, 0u);
        if (!c.knownAtOpen) {
            // The size stays 0 until Poll has collected the answer, so at this point 0 doesn't
            // mean an empty file.
            EXPECT_EQ(d.iFileSize, 0);
            EXPECT_TRUE(Record(d)->openRequest);
            EXPECT_EQ(hook.Poll(d, 5000), c.poll);
        }
        // After a failed Poll there is no Close: Poll itself has already given the record back and
        // cleared the pointer, which the two checks after this block confirm.
        if (c.poll == Snd::RESULT_SUCCESS) {
            EXPECT_EQ(d.iFileSize, c.size);
            EXPECT_EQ(Record(d)->ready, 1);
            EXPECT_FALSE(Record(d)->openRequest);
            EXPECT_EQ(hook.Close(d), Snd::RESULT_SUCCESS);
        }
        EXPECT_EQ(d.pCustomParam, nullptr);
        EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
    }
}

TEST_F(FileOpen, AFileHasOneReadInFlightAtATime) {
    std::vector<u8> bytes(5000);
    // The pattern repeats every 256 bytes, and the two reads start at different points in it:
    // offset 1000 holds 7000 mod 256 = 88, offset 2000 holds 14000 mod 256 = 176. Data from the
    // wrong offset would therefore not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = u8(i * 7);
    WriteBytes(File("audio/r.bin"), bytes);
    CAudioIOHookDeferred hook("/audio/", 1);
    Snd::SFileDesc d;
    // The flag is an input as well as an output: set to true, it makes even the deferred hook
    // finish the open, so the size is there without a Poll.
    bool sync = true;  // asks for the size at once
    ASSERT_EQ(hook.Open("r.bin", Snd::OPEN_READ, d, sync), Snd::RESULT_SUCCESS);
    EXPECT_TRUE(sync);
    EXPECT_EQ(d.iFileSize, 5000);
    u8 a[100], b[100];
    Snd::SIOTransfer first, second;
    first.pBuffer = a, first.uOffset = 1000, first.uSize = 100;
    second.pBuffer = b, second.uOffset = 2000, second.uSize = 100;
    ASSERT_EQ(hook.Read(d, first), Snd::RESULT_SUCCESS);
    EXPECT_EQ(Record(d)->readsInFlight.load(), 1u);
    // RESULT_PENDING means that the second read was not started, so it has to be issued again once
    // Update has finished the first and the count is back to 0.
    EXPECT_EQ(hook.Read(d, second), Snd::RESULT_PENDING);
    hook.Update(d, first, 5000);
    EXPECT_EQ(first.eState, Snd::SIOTransfer::DONE);
    EXPECT_EQ(first.uTransferred, 100u);
    EXPECT_EQ(Record(d)->readsInFlight.load(), 0u);
    EXPECT_EQ(0, std::memcmp(a, bytes.data() + 1000, 100));
    ASSERT_EQ(hook.Read(d, second), Snd::RESULT_SUCCESS);
    hook.Update(d, second, 5000);
    EXPECT_EQ(0, std::memcmp(b, bytes.data() + 2000, 100));
    hook.Close(d);
    // By file id: "<id>.wem" below the base path.
    WriteBytes(File("audio/123.wem"), {1, 2});
    CAudioIOHookBlocking blocking("/audio/", 2);
    // Reset because the earlier open left it true; the blocking hook must deliver the size without
    // being asked.
    sync = false;
    // The unsigned argument selects the overload that takes a file id instead of a name.
    ASSERT_EQ(blocking.Open(123u, Snd::OPEN_READ, d, sync), Snd::RESULT_SUCCESS);
    EXPECT_STREQ(Record(d)->name.c_str(), "/audio/123.wem");
    EXPECT_EQ(d.iFileSize, 2);
    blocking.Close(d);
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
}

}  // namespace
