#include "core/platformhooks/platform_hooks.h"
#include "core/platformhooks/stdio_file.h"
#include "core/string/paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The shell holds plain functions without an object, so the tests steer their answers through
// these globals.
const char* g_language = "en-GB";
bool PreferredLanguage(CString& out, u32) {
    out.Assign(g_language);
    return true;
}
i32 g_idiom = 1;
bool g_external = false;
i32 Idiom() { return g_idiom; }
bool External() { return g_external; }
// Records the last kind passed to the shell; -1 means that no request has arrived yet.
i32 g_kind = -1;
void Request(i32 kind, const char*, i32) { g_kind = kind; }

class PlatformHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        SPlatformShell shell;
        shell.getPreferredLanguage = &PreferredLanguage;
        shell.getUserInterfaceIdiom = &Idiom;
        shell.isExternalDisplayActive = &External;
        shell.requestTextEntry = &Request;
        Platform::SetShell(shell);
    }
    // An empty shell is the same as no shell, which is the state the tests outside this fixture
    // expect.
    void TearDown() override { Platform::SetShell(SPlatformShell{}); }
};

// The low 16 bits hold the language and the high bits its variant: en-gb is 0x10005 and en-us
// 0x20005, both with 5 below. An unknown variant of a known one, as in en-gb-oxford, falls back to
// plain 5. Unknown codes give 0, and values without a code turn into "unknown".
TEST(LanguageCodes, FromCodeAndToCode) {
    struct Case { const char* code; u32 value; } cases[] = {
        {"en-au", 5}, {"en-gb", 0x10005}, {"en-gb-oxford", 5}, {"zh-hk", 0}, {"pt-pt", 14}, {"unknown", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(Language::FromCode(c.code), c.value) << c.code;
    EXPECT_STREQ(Language::ToCode(0x20005), "en-us");
    EXPECT_STREQ(Language::ToCode(19), "unknown");
    EXPECT_STREQ(Language::ToCode(0), "unknown");
}

TEST_F(PlatformHooksTest, ChooseSupportedPrefersExactThenBaseThenFamily) {
    g_language = "en-GB";
    EXPECT_EQ(Language::GetSystemLanguage(), 0x10005u);
    // With 0x10005 wanted, a offers the plain base 5, b another variant of the same base, c
    // nothing related, and d the exact value.
    const u32 a[] = {5, 7}, b[] = {0x20005, 7}, c[] = {7, 8}, d[] = {0x10005, 5};
    EXPECT_EQ(Language::ChooseSupported(a, 2, 0), 5u);
    EXPECT_EQ(Language::ChooseSupported(b, 2, 0), 0x20005u);
    // Nothing in the list is related, so the last argument is returned; it also answers for an
    // empty list.
    EXPECT_EQ(Language::ChooseSupported(c, 2, 5), 5u);
    EXPECT_EQ(Language::ChooseSupported(d, 2, 0), 0x10005u);
    EXPECT_EQ(Language::ChooseSupported(nullptr, 0, 9), 9u);
}

TEST_F(PlatformHooksTest, ScreenKind) {
    // An active external display gives 3 although idiom 1 alone would give 2. An idiom that is not
    // known gives -1.
    struct Case { i32 idiom; bool external; i32 kind; } cases[] = {{1, true, 3}, {0, false, 1}, {1, false, 2}, {4, false, -1}};
    for (const auto& c : cases) {
        g_idiom = c.idiom;
        g_external = c.external;
        EXPECT_EQ(Platform::GetScreenKind(), c.kind);
    }
}

TEST_F(PlatformHooksTest, TextEntryClampsTheKindAndStandsAloneWithoutAShell) {
    ASSERT_TRUE(Platform::SupportsTextEntry());
    CTextEntry* t = CTextEntry::Create(nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CTextEntry::Create(nullptr), t);
    EXPECT_TRUE(CTextEntry::Exists());
    t->Request({7, "x", 10});
    // Kind 7 is out of range and becomes 0, not the nearest valid kind; 3 passes unchanged.
    EXPECT_EQ(g_kind, 0);
    t->Request({3, "x", 10});
    EXPECT_EQ(g_kind, 3);
    // The text entry object outlives its shell here, so its queries have to answer without one:
    // inactive, state 2 and an empty text.
    Platform::SetShell(SPlatformShell{});
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(t->GetState(), 2u);
    EXPECT_STREQ(t->GetText(), "");
    CTextEntry::Destroy();
    EXPECT_FALSE(CTextEntry::Exists());
    EXPECT_EQ(CTextEntry::Get(), nullptr);
}

TEST(FixedHooks, Answers) {
    EXPECT_TRUE(Platform::ReturnTrue());
    EXPECT_TRUE(Platform::ReturnTrue(3));
    EXPECT_FALSE(Platform::ReturnFalse());
    EXPECT_TRUE(Platform::HasOfflineAwards());
}

TEST(ShellHooks, WithoutAShellThereIsNothingToAsk) {
    Platform::SetShell(SPlatformShell{});
    EXPECT_FALSE(Platform::IsNativeFileSystemReady());
    Platform::RegisterRenderHook();
    EXPECT_FALSE(Platform::IsRenderHookRegistered());
    EXPECT_EQ(Language::GetSystemLanguage(), 0u);
    // Without a shell the screen kind is 1, the same as for idiom 0, and not the -1 of an unknown
    // idiom.
    EXPECT_EQ(Platform::GetScreenKind(), 1);
}

TEST(ShellHooks, RenderHookIsRegisteredOnceAndRemovedOnce) {
    // Static, so that the lambdas can use them without capturing and still convert to plain
    // function pointers.
    static int adds, removes;
    static bool accept;
    // Statics keep their values if the test is repeated in one process, so they are set again
    // here.
    adds = removes = 0;
    accept = true;
    SPlatformShell shell;
    shell.registerRenderHook = [] { ++adds; return accept; };
    shell.unregisterRenderHook = [] { ++removes; return true; };
    Platform::SetShell(shell);
    // The second call of a pair must not reach the shell: the counters stay at 1 while the state
    // is unchanged.
    struct Step { void (*call)(); bool registered; int adds, removes; } steps[] = {
        {&Platform::RegisterRenderHook, true, 1, 0},  {&Platform::RegisterRenderHook, true, 1, 0},
        {&Platform::UnregisterRenderHook, false, 1, 1}, {&Platform::UnregisterRenderHook, false, 1, 1}};
    for (const Step& st : steps) {
        st.call();
        EXPECT_EQ(Platform::IsRenderHookRegistered(), st.registered);
        EXPECT_EQ(adds, st.adds);
        EXPECT_EQ(removes, st.removes);
    }
    // When the shell declines, the hook is not marked as registered, which leaves a later attempt
    // possible.
    accept = false;  // no render system yet
    Platform::RegisterRenderHook();
    EXPECT_FALSE(Platform::IsRenderHookRegistered());
    Platform::SetShell(SPlatformShell{});
}

TEST(StdioFile, ModesAndClosedFiles) {
    const auto dir = std::filesystem::temp_directory_path() / ("stdio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Platform::SetDocumentsPath(dir.c_str());
    CStdioFile f;
    // With no file open, a mode that is none of the three returns false, and reading, writing and
    // asking for the size give 0.
    EXPECT_FALSE(f.Open("Notes.TXT", 3));
    char buf[16];
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(f.Write("x", 1), 0u);
    EXPECT_EQ(f.GetSize(), 0u);
    ASSERT_TRUE(f.Open("Notes.TXT", CStdioFile::kWrite));
    EXPECT_EQ(f.Write("hello", 5), 5u);
    f.Close();
    // Another spelling opens the same file, because paths are lowered before use.
    ASSERT_TRUE(f.Open("notes.txt", CStdioFile::kAppend));
    EXPECT_EQ(f.Write("!", 1), 1u);
    EXPECT_TRUE(f.Open("x", 3));  // another mode answers whether a file is open
    f.Close();
    ASSERT_TRUE(f.Open("NOTES.txt", CStdioFile::kRead));  // reading falls back to the documents directory
    EXPECT_EQ(f.GetSize(), 6u);
    EXPECT_EQ(f.Read(buf, sizeof buf), 6u);
    EXPECT_EQ(std::string(buf, 6), "hello!");
    f.Close();
    EXPECT_FALSE(f.Open("../outside.txt", CStdioFile::kWrite));  // paths may not climb out
    Platform::SetDocumentsPath(nullptr);
    std::filesystem::remove_all(dir);
}


// A write the device refuses (a full disk; here a file size limit, which
// fails the same way) must not be counted as written: the count is what
// reached the file, not what sits in a buffer lost at close.
TEST(StdioFile, AWriteTheDeviceRefusesIsNotCountedAsWritten) {
    const auto dir = std::filesystem::temp_directory_path() / ("stdio_full_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Platform::SetDocumentsPath(dir.c_str());
    for (const rlim_t room : {rlim_t(0), rlim_t(3), rlim_t(7)}) {
        // The size limit is set in a child process, because it would otherwise stay in force for
        // the rest of the test run.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process when the limit is crossed. Ignored, it lets
            // the write fail with an error that the file class has to handle.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{room, room};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
            CStdioFile f;
            if (!f.Open("full.txt", CStdioFile::kWrite)) _exit(101);
            // With room for 7 bytes the first write counts 5 and the second 2; with room for 3 the
            // counts are 3 and 0. The sum is at most 10, so it fits an exit status and cannot be
            // mistaken for 100 or 101.
            const u64 written = f.Write("hello", 5) + f.Write("world", 5);
            f.Close();
            // Leaves without running the exit handlers that the child copied from the test
            // program.
            _exit(int(written));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "room " << room;
        EXPECT_EQ(u64(WEXITSTATUS(status)), u64(room)) << "room " << room;
        EXPECT_EQ(std::filesystem::file_size(dir / "full.txt"), u64(room)) << "room " << room;
    }
    Platform::SetDocumentsPath(nullptr);
    std::filesystem::remove_all(dir);
}

// A bundle directory long enough that no data path under it fits: the file
// that is there must be reported as a path too long, not as missing.
TEST(StdioFile, APathThatDoesNotFitIsReportedAsTooLong) {
    const auto root = std::filesystem::temp_directory_path() / ("stdio_long_" + std::to_string(::getpid()));
    // Grows by 61 characters at a time, so it ends between 420 and 480.
    std::filesystem::path bundle = root;
    while (bundle.native().size() < 420) bundle /= std::string(60, 'b');
    const std::filesystem::path documents = root / "documents";
    std::filesystem::create_directories(bundle / "system");
    std::filesystem::create_directories(documents);
    // Created directly and in lower case, the spelling that the lookup turns the requested name
    // into.
    std::FILE* shipped = std::fopen((bundle / "system" / "memorymap.xml").c_str(), "wb");
    ASSERT_NE(shipped, nullptr);
    std::fclose(shipped);
    std::FILE* own = std::fopen((documents / "own.txt").c_str(), "wb");
    ASSERT_NE(own, nullptr);
    std::fclose(own);
    Platform::SetBundlePath(bundle.c_str());
    Platform::SetDocumentsPath(documents.c_str());

    CStdioFile f;
    // The bundle path cannot be formed and documents has no such file, so the length is reported
    // as the cause.
    EXPECT_FALSE(f.Open("System/MemoryMap.xml", CStdioFile::kRead));
    EXPECT_EQ(f.GetError(), CStdioFile::kErrorTooLong);
    EXPECT_STREQ(CStdioFile::ErrorText(f.GetError()), "path too long");
    // What the documents directory holds still opens; a name missing there
    // and too long for the bundle is not called missing.
    EXPECT_TRUE(f.Open("own.txt", CStdioFile::kRead));
    f.Close();
    EXPECT_FALSE(f.Open("absent.txt", CStdioFile::kRead));
    EXPECT_EQ(f.GetError(), CStdioFile::kErrorTooLong);
    // Writing under a documents directory with no room left.
    Platform::SetDocumentsPath(bundle.c_str());
    // The long directory now serves as documents, so there is no other place to turn to for
    // writing.
    EXPECT_FALSE(f.Open("save.bin", CStdioFile::kWrite));
    EXPECT_EQ(f.GetError(), CStdioFile::kErrorTooLong);
    // A path that climbs out is still refused as before, not as too long.
    Platform::SetDocumentsPath(documents.c_str());
    EXPECT_FALSE(f.Open("../outside.txt", CStdioFile::kWrite));
    EXPECT_EQ(f.GetError(), CStdioFile::kErrorNotFound);

    Platform::SetBundlePath(nullptr);
    Platform::SetDocumentsPath(nullptr);
    std::filesystem::remove_all(root);
}

}  // namespace
