// The engine in a real window on a real X server (Xvfb): the window shows
// what the frame capture shows, and closing the window ends the game.
// gtest before Xlib: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include "platform/frame_capture.h"

#include "../support/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct SEngineProcess {
    pid_t pid = -1;
    std::string errFile;
};

SEngineProcess StartEngine(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                           const std::string& errFile) {
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    SEngineProcess p;
    p.errFile = errFile;
    p.pid = fork();
    if (p.pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return p;
}

// The exit status, or -1 when the process did not end in time.
int WaitExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

std::string ReadFile(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}


class EngineWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/engine-window-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
        documents = root + "/documents";
        mkdir(documents.c_str(), 0755);
        std::string error;
        ASSERT_TRUE(xvfb.Start(error)) << error;
    }
    void TearDown() override {
        xvfb.Stop();
        std::system(("rm -rf '" + root + "'").c_str());
    }

    SEngineProcess Launch(const std::string& png) {
        return StartEngine({"--bundle", bundle, "--documents", documents, "--frames", "100000"},
                           // Under LeakSanitizer the X and EGL libraries SDL unloads at exit
                           // leave allocations with no module to blame; the engine's own
                           // leaks are checked by the headless runs.
                           {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                            {"DISPLAY", xvfb.DisplayName()},
                            {"ENGINE_FRAME_PNG", png},
                            {"ENGINE_FRAME_PNG_AT", "300"},
                            {"LP_NUM_THREADS", "2"}},
                           root + "/stderr.txt");
    }

    // Asks the window to close the way a window manager does.
    static void Close(Display* d, Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    }

    std::string root, bundle, documents;
    CXvfbServer xvfb;
};

TEST_F(EngineWindow, TheWindowShowsWhatTheCaptureShowsAndClosingItEndsTheGame) {
    const std::string png = root + "/capture.png";
    SEngineProcess engine = Launch(png);
    ASSERT_GT(engine.pid, 0);
    for (int i = 0; i < 600 && !Exists(png); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Exists(png)) << ReadFile(engine.errFile);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Display* d = XOpenDisplay(xvfb.DisplayName().c_str());
    ASSERT_NE(d, nullptr);
    const Window w = FindTopLevelWindow(d, "engine", true);
    ASSERT_NE(w, 0u) << "no window named \"engine\" is shown";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    XImage* shot = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);

    u32 cw = 0, ch = 0;
    std::vector<u8> capture;
    std::string error;
    ASSERT_TRUE(FrameCapture::ReadPNG(png.c_str(), cw, ch, capture, &error)) << error;
    ASSERT_EQ(int(cw), a.width) << "the window is the view's size";
    ASSERT_EQ(int(ch), a.height);

    auto window = [&](u32 x, u32 y, int c) {
        const unsigned long px = XGetPixel(shot, int(x), int(y));
        return int((px >> (16 - 8 * c)) & 0xFF);
    };
    auto captured = [&](u32 x, u32 y, int c) { return int(capture[(size_t(y) * cw + x) * 4 + size_t(c)]); };
    // The front end's movie: a dark blue backdrop with three bars, the
    // first one lit yellow, in the window as in the capture.
    auto classify = [](int r, int g, int b) {
        if (std::abs(r - 0x18) < 12 && std::abs(g - 0x3C) < 12 && std::abs(b - 0x70) < 12) return 1;  // backdrop
        if (std::abs(r - 0xF0) < 12 && std::abs(g - 0xC0) < 12 && std::abs(b - 0x20) < 12) return 2;  // lit bar
        if (std::abs(r - 0x30) < 12 && std::abs(g - 0x70) < 12 && std::abs(b - 0xC0) < 12) return 3;  // bar
        return 0;
    };
    auto at = [&](u32 x, u32 y, bool fromWindow) {
        return fromWindow ? classify(window(x, y, 0), window(x, y, 1), window(x, y, 2))
                          : classify(captured(x, y, 0), captured(x, y, 1), captured(x, y, 2));
    };
    for (bool fromWindow : {false, true}) {
        const char* which = fromWindow ? "the window" : "the capture";
        EXPECT_EQ(at(cw / 10, ch / 10, fromWindow), 1) << which << ": the backdrop";
        EXPECT_EQ(at(cw / 2, ch * 47 / 100, fromWindow), 2) << which << ": the lit first bar";
        EXPECT_EQ(at(cw / 2, ch * 64 / 100, fromWindow), 3) << which << ": the second bar";
    }

    // Point for point the same picture.
    u32 compared = 0, differing = 0;
    for (u32 y = 8; y < ch; y += 24)
        for (u32 x = 8; x < cw; x += 24) {
            const int a = at(x, y, true);
            const int b = at(x, y, false);
            if (a == 0 || b == 0) continue;
            ++compared;
            if (a != b) ++differing;
        }
    EXPECT_GT(compared, 600u);
    EXPECT_EQ(differing, 0u) << "of " << compared << " points";
    XDestroyImage(shot);

    Close(d, w);
    XCloseDisplay(d);
    const int status = WaitExit(engine.pid, 30);
    if (status < 0) kill(engine.pid, SIGKILL);
    EXPECT_EQ(status, 0) << ReadFile(engine.errFile);
}

// With no session bus to join, the engine starts none on the display: the
// bus library would fork the running engine for it and leave a daemon
// behind (until the display's server ends), which names itself there.
TEST_F(EngineWindow, OnADisplayWithNoSessionBusTheEngineStartsNone) {
    SEngineProcess engine = StartEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "3"},
                                        {{"DISPLAY", xvfb.DisplayName()}, {"XDG_RUNTIME_DIR", root}},
                                        root + "/stderr.txt");
    ASSERT_GT(engine.pid, 0);
    const int status = WaitExit(engine.pid, 60);
    if (status < 0) kill(engine.pid, SIGKILL);
    EXPECT_EQ(status, 0) << ReadFile(engine.errFile);

    Display* d = XOpenDisplay(xvfb.DisplayName().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(XInternAtom(d, "_DBUS_SESSION_BUS_PID", True), Atom(None)) << "a session bus was started";
    XCloseDisplay(d);
}

}  // namespace
