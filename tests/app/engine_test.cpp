// Runs the built engine executable as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
struct SRun {
    int status = -1;
    std::string err;
};

SRun RunEngine(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    int errPipe[2];
    SRun run;
    if (pipe(errPipe) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0) run.err.append(buf, size_t(n));
    close(errPipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

int Lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/engine_run_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        bundle = root + "/bundle";
        documents = root + "/documents";
        ASSERT_EQ(mkdir(bundle.c_str(), 0755), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
    std::string root, bundle, documents;
};
}  // namespace

TEST_F(EngineRun, RunsFramesAndExitsCleanly) {
    const SRun run = RunEngine({"--bundle", bundle, "--documents", documents, "--frames", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    // stderr carries the shell's system log, and no error.
    EXPECT_NE(run.err.find("AppDelegate : App in run state: Start Scanning for BLE Devices\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("engine: "), std::string::npos) << run.err;
    EXPECT_EQ(access(documents.c_str(), F_OK), 0);  // made when missing
}

TEST_F(EngineRun, HeadlessWhenAskedEvenWithADisplay) {
    const SRun run = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "3"},
                               {{"DISPLAY", ":99"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("No window could be opened"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("App in run state"), std::string::npos) << run.err;
}

TEST_F(EngineRun, FallsBackToHeadlessWhenNoWindowOpens) {
    const SRun run = RunEngine({"--bundle", bundle, "--documents", documents, "--frames", "3"},
                               {{"DISPLAY", ":99"}, {"SDL_VIDEODRIVER", "x11"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("No window could be opened: running headless"), std::string::npos) << run.err;
}

TEST_F(EngineRun, UnsupportedDeviceShowsTheAlertAndExitsWithoutTheEngine) {
    const SRun run = RunEngine({"--bundle", bundle, "--documents", documents},
                               {{"ENGINE_DEVICE_MODEL", "iPad2,1"}, {"ENGINE_LANGUAGES", "de"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("ALERT Ger\u00e4t nicht unterst\u00fctzt"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("App in run state"), std::string::npos) << run.err;
}

TEST_F(EngineRun, BadCommandLinesGiveOneLineAndFail) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bundle", bundle, "--unknown"},
        {"--bundle", root + "/missing", "--frames", "5"},
        {"--frames", "5"},
        {"--bundle", bundle, "--frames", "-3"},
        {"--bundle", bundle, "--frames"},
        {"--bundle", bundle, "--two\nlines"},
        {"--bundle", root + "/no\nsuch"},
        {"--bundle", bundle, "--documents", std::string(600, 'd')},
    };
    for (const auto& args : cases) {
        const SRun run = RunEngine(args);
        EXPECT_NE(run.status, 0) << args.back();
        EXPECT_NE(run.status, 127) << "engine not found";
        EXPECT_EQ(Lines(run.err), 1) << run.err;  // refused before the shell starts
        EXPECT_EQ(run.err.rfind("engine: ", 0), 0u) << run.err;
    }
}
