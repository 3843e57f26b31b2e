// The built engine on damaged bundles: every case ends start-up with the one
// line "engine: start-up failed: FILE: PROBLEM" naming the real reason, and
// exit status 1 -- no abort, no hang, no run on a heap that is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// What one run of the engine left behind. A status of -1 means no run took place because the pipe
// could not be made; a finished run gives 0 to 255.
struct SResult {
    int status = -1;
    std::string err;
    bool timedOut = false;
};

// Runs the engine headless on the bundle; as the given user when not -1.
SResult RunEngineOn(const std::string& bundle, const std::string& documents, uid_t user = uid_t(-1)) {
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    int pipeFds[2];
    SResult r;
    if (pipe(pipeFds) != 0) return r;
    // The child sends only stderr into the pipe, so anything the engine prints on stdout never
    // reaches r.err.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // The group goes first: once setuid has dropped root, the process may no longer change its
        // group. Exit status 126 lets a caller tell a failed switch of user from a failure of the
        // engine itself. _exit skips the exit handlers and stdio buffers copied from the test
        // process.
        if (user != uid_t(-1) && (setgid(user) != 0 || setuid(user) != 0)) _exit(126);
        execl(exe.c_str(), exe.c_str(), "--headless", "--bundle", bundle.c_str(), "--documents", documents.c_str(),
              "--frames", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its own write end. While any copy stays open, read never reports end
    // of file and the loop would run until the deadline.
    close(pipeFds[1]);
    // A start-up that hangs is a failure, not a stuck test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[512];
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // Recomputed on each pass, so the 60 seconds cover the whole run. An engine that keeps
        // printing cannot extend its time.
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now()).count());
        // The check on left comes before poll because a negative timeout makes poll wait without
        // limit.
        if (left <= 0 || poll(&p, 1, left) <= 0) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // Zero means that every write end is closed, normally because the engine has exited. The
        // buffer has no terminating null, hence the explicit length in the append.
        const ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        r.err.append(buf, size_t(n));
    }
    close(pipeFds[0]);
    int wstatus = 0;
    // Also needed after the kill, as it collects the child and fills wstatus.
    waitpid(pid, &wstatus, 0);
    // Death by a signal maps to 128 plus its number, as shells do: an abort (6) gives 134 and the
    // kill on timeout (9) gives 137. Neither can pass for the expected status 1.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

// Keeps only the lines that begin with "engine: ", without their newline, so other output does not
// disturb the count. For example, "Render: a\nengine: b\n" yields the single entry "engine: b".
std::vector<std::string> EngineLines(const std::string& err) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // A last line without a newline still counts; start then moves past the end and the loop
        // stops.
        if (end == std::string::npos) end = err.size();
        if (err.compare(start, 8, "engine: ") == 0) lines.push_back(err.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A file that cannot be opened reads as an empty string, which Replace and PatchBytes then turn
// into a failed assertion.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the text is written out before
// the engine is started.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the first occurrence; the case fails when the text is not there.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = ReadText(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    WriteText(path, text);
}

// The old file has to go first, since mkfifo fails on an existing path. Opening a FIFO for reading
// blocks while nobody writes to it, so an engine that opened it plainly would hang and run into
// the deadline of RunEngineOn.
void Fifo(const std::string& path) {
    ASSERT_EQ(std::remove(path.c_str()), 0) << path;
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// Overwrites bytes in place and keeps the file's length, so the patched bytes are the only damage.
// A patch that would reach past the end fails the assertion and leaves the file as it was.
void PatchBytes(const std::string& path, size_t at, const std::vector<unsigned char>& bytes) {
    std::string data = ReadText(path);
    ASSERT_LE(at + bytes.size(), data.size());
    for (size_t i = 0; i < bytes.size(); ++i) data[at + i] = char(bytes[i]);
    WriteText(path, data);
}

class BadStartup : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char dir[] = "/tmp/engine_bad_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        chmod(m_root.c_str(), 0755);  // readable by the unprivileged run
    }
    void TearDown() override { std::system(("rm -rf '" + m_root + "'").c_str()); }
    std::string m_root;
    // Gives each Bundle call its own directory: case0, case1 and so on. Damage done for one case
    // therefore never shows in the next.
    int m_next = 0;

    // A fresh copy of the shipped bundle.
    std::string Bundle(std::string& documents) {
        const std::string base = m_root + "/case" + std::to_string(m_next++);
        const std::string bundle = base + "/bundle";
        documents = base + "/documents";
        // The steps are joined with &&, so one failing step makes the whole command nonzero. The
        // capital X adds the execute bit to directories, which another user needs to enter them.
        // EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_EQ(std::system(("mkdir -p '" + documents + "' && chmod -R a+rwx '" + base + "' && cp -r '" +
                               std::string(ENGINE_BINARY_DIR) + "/bundle/.' '" + bundle + "' && chmod -R a+rX '" +
                               bundle + "'").c_str()),
                  0);
        return bundle;
    }
};

// Starts with a slash so that it can be appended straight to a bundle path. The files on disk have
// lower-case names, while the expected messages spell them in mixed case.
const char* const kMap = "/system/memorymap.xml";
}  // namespace

TEST_F(BadStartup, EachDamageGivesOneLineWithItsRealReasonAndExitOne) {
    struct SCase {
        const char* what;
        std::function<void(const std::string& bundle)> damage;
        const char* line;  // the whole engine line expected
    } cases[] = {
        {"storage heap too small",
         [](const std::string& b) {
             Replace(b + kMap, "id=\"Storage System\" type=\"Heap\" size=\"6MB\"", "id=\"Storage System\" type=\"Heap\" size=\"1KB\"");
         },
         "System/MemoryMap.xml: heap \"Storage System\" is too small for start-up"},
        {"peripheral heap too small",
         [](const std::string& b) {
             Replace(b + kMap, "id=\"Peripheral System\" type=\"Heap\" size=\"1MB\"",
                     "id=\"Peripheral System\" type=\"Heap\" size=\"1KB\"");
         },
         "System/MemoryMap.xml: heap \"Peripheral System\" is too small for start-up"},
        {"child larger than its parent",
         [](const std::string& b) {
             // 100MB is more than the whole 48MB that the next case finds on the Engine heap.
             Replace(b + kMap, "id=\"Default\" type=\"Heap\" size=\"8MB\"", "id=\"Default\" type=\"Heap\" size=\"100MB\"");
         },
         "System/MemoryMap.xml: pool \"Default\" could not be created: larger than what its parent pool has left"},
        {"engine heap too small for its children",
         [](const std::string& b) {
             Replace(b + kMap, "id=\"Engine\" type=\"Heap\" size=\"48MB\"", "id=\"Engine\" type=\"Heap\" size=\"1KB\"");
         },
         "System/MemoryMap.xml: pool \"Default\" could not be created: larger than what its parent pool has left"},
        {"four billion frames",
         [](const std::string& b) { Replace(b + kMap, "frames=\"2\"", "frames=\"4000000000\""); },
         "System/MemoryMap.xml: pool \"Frame\" could not be created: \"frames\" is above 16"},
        {"high-memory heap too small for the engine archive",
         [](const std::string& b) {
             Replace(b + kMap, "id=\"Temp (Hi)\" type=\"Heap\" size=\"8MB\"", "id=\"Temp (Hi)\" type=\"Heap\" size=\"1KB\"");
         },
         "System/MemoryMap.xml: heap \"Temp (Hi)\" is too small for the engine archive's table of contents"},
        {"memory map is a FIFO", [](const std::string& b) { Fifo(b + kMap); },
         "System/MemoryMap.xml: not a regular file"},
        {"thread map is a directory",
         [](const std::string& b) {
             std::remove((b + "/system/threadmap.xml").c_str());
             mkdir((b + "/system/threadmap.xml").c_str(), 0755);
         },
         "System/ThreadMap.xml: not a regular file"},
        {"render configuration is a FIFO", [](const std::string& b) { Fifo(b + "/configs/rendergeneral.xml"); },
         "Configs/RenderGeneral.xml: not a regular file"},
        {"engine archive is a FIFO", [](const std::string& b) { Fifo(b + "/far/engine.far"); },
         "FAR/Engine.FAR: not a regular file"},
        {"render configuration above the limit",
         [](const std::string& b) {
             const std::string path = b + "/configs/rendergeneral.xml";
             // 5u << 20 is 5,242,880 bytes, above the 4,194,304 of the limit. The padding sits in
             // an XML comment, so size is the only thing wrong with the file.
             WriteText(path, ReadText(path) + "<!--" + std::string(5u << 20, 'x') + "-->");
         },
         "Configs/RenderGeneral.xml: larger than the 4 MiB limit for start-up files"},
        {"memory map above the limit",
         [](const std::string& b) {
             const std::string path = b + kMap;
             WriteText(path, ReadText(path) + "<!--" + std::string(5u << 20, 'x') + "-->");
         },
         "System/MemoryMap.xml: larger than the 4 MiB limit for start-up files"},
        {"engine archive of version 1", [](const std::string& b) { PatchBytes(b + "/far/engine.far", 4, {0, 0, 0, 1}); },
         "FAR/Engine.FAR: the engine archive is damaged: archive version below 2"},
        {"engine archive entry past the end",
         [](const std::string& b) {
             // The offset adds up to 592, so bytes 592 to 599 are replaced.
             PatchBytes(b + "/far/engine.far", 32 + 288 + 272, {0, 0, 1, 0, 0, 0, 0, 0});
         },
         "FAR/Engine.FAR: the engine archive is damaged: entry data lies past the file"},
    };
    for (const SCase& c : cases) {
        std::string documents;
        const std::string bundle = Bundle(documents);
        c.damage(bundle);
        const SResult r = RunEngineOn(bundle, documents);
        EXPECT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        const std::vector<std::string> lines = EngineLines(r.err);
        // Fatal, because lines[0] below needs an entry; the remaining cases are then not run.
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << r.err;
        EXPECT_EQ(lines[0], std::string("engine: start-up failed: ") + c.line) << c.what;
    }
}

TEST_F(BadStartup, AnUnreadableFileSaysPermissionDenied) {
    // Root reads whatever the mode says: the engine then runs as nobody.
    const uid_t user = geteuid() == 0 ? 65534 : uid_t(-1);
    struct SCase {
        const char* file;
        const char* named;
    } cases[] = {{"system/memorymap.xml", "System/MemoryMap.xml"},
                 {"configs/rendergeneral.xml", "Configs/RenderGeneral.xml"},
                 {"far/engine.far", "FAR/Engine.FAR"}};
    for (const SCase& c : cases) {
        std::string documents;
        const std::string bundle = Bundle(documents);
        // Has to follow Bundle, whose chmod makes every copied file readable.
        ASSERT_EQ(chmod((bundle + "/" + c.file).c_str(), 0), 0);
        const SResult r = RunEngineOn(bundle, documents, user);
        ASSERT_NE(r.status, 126) << "could not become an unprivileged user";
        EXPECT_EQ(r.status, 1) << r.err;
        const std::vector<std::string> lines = EngineLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0], std::string("engine: start-up failed: ") + c.named + ": permission denied");
    }
}

// After start-up the engine's errors are no longer silent: they reach the
// shell's log (stderr) as lines of their own.
TEST_F(BadStartup, ADamagedShippedShaderIsReportedOnStderr) {
    std::string documents;
    const std::string bundle = Bundle(documents);
    // The undamaged run comes first to show that the bundle starts and that the shader is not
    // mentioned. A mention in the second run must then come from the damage.
    const SResult clean = RunEngineOn(bundle, documents);
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err.find("shaders/sprite_textured.vsl"), std::string::npos) << clean.err;
    WriteText(bundle + "/shaders/sprite_textured.vsl", "this is no shader file");
    const SResult r = RunEngineOn(bundle, documents);
    // The renderer's own line says what is wrong with it; the main job needs
    // the shader, so start-up then stops naming it.
    EXPECT_NE(r.err.find("\nRender: shader shaders/sprite_textured.vsl: "), std::string::npos) << r.err;
    // Searches for the start of the line only, so the reason after the shader's name is left open.
    EXPECT_NE(r.err.find("engine: start-up failed: shaders/Sprite_Textured.vsl: "), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
}
