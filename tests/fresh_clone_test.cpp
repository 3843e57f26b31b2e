// A new user's first run: the README's main command on a fresh clone, with
// no earlier build, draws the scene (not one flat colour) and exits 0.
#include "platform/frame_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Single quotes make the shell take spaces and dollar signs in a path literally.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Gives the command's exit code, or 128 plus the signal number when a signal ended it, as shells
// do: signal 9 gives 137.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FreshClone, TheMainCommandBuildsWhatItLoadsAndDrawsTheScene) {
    char tmpl[] = "/tmp/engine-fresh-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    const std::string clone = root + "/engine";
    // A clone carries committed files only, so a needed file that was never added to git makes the
    // run below fail.
    ASSERT_EQ(Shell("git clone --quiet " + Quote(ENGINE_SOURCE_DIR) + " " + Quote(clone)), 0)
        << "the source tree must be a git checkout";
    const std::string png = root + "/frame.png";
    const std::string log = root + "/run.log";
    // Both display variables are removed, so the run cannot lean on a window system. The frame is
    // taken at 260, ahead of the end at 270, so the run reaches it before it stops by itself.
    const int status = Shell("cd " + Quote(clone) + " && env -u DISPLAY -u WAYLAND_DISPLAY ENGINE_FRAME_PNG=" + Quote(png) +
                           " ENGINE_FRAME_PNG_AT=260 LP_NUM_THREADS=2 bash scripts/run.sh --headless --frames 270 > " + Quote(log) +
                           " 2>&1");
    std::string output;
    // The log is read before the status is checked, so that a failure can show its last 4000
    // characters.
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) output.append(buf, n);
        std::fclose(f);
    }
    ASSERT_EQ(status, 0) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
    std::string error;
    ASSERT_TRUE(FrameCapture::ReadPNG(png.c_str(), w, h, rgba, &error)) << error;
    std::set<u32> colours;
    // Samples one pixel in 97, a step of 388 bytes, and ignores alpha; the bound i + 3 keeps the
    // last read inside the buffer.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 97)
        colours.insert(u32(rgba[i]) << 16 | u32(rgba[i + 1]) << 8 | u32(rgba[i + 2]));
    EXPECT_GE(colours.size(), 3u) << "the frame is one flat colour: nothing was drawn";
    // The front end's movie: its backdrop and its lit yellow bar are among them.
    auto seen = [&](u32 rgb) {
        for (u32 c : colours) {
            const int dr = int(c >> 16) - int(rgb >> 16), dg = int((c >> 8) & 0xFF) - int((rgb >> 8) & 0xFF),
                      db = int(c & 0xFF) - int(rgb & 0xFF);
            // Each channel may differ by up to 11, so a red of 0x18 (24) accepts 13 to 35.
            if (std::abs(dr) < 12 && std::abs(dg) < 12 && std::abs(db) < 12) return true;
        }
        return false;
    };
    EXPECT_TRUE(seen(0x183C70)) << "the front end's backdrop";
    EXPECT_TRUE(seen(0xF0C020)) << "the front end's lit bar";
    Shell("rm -rf " + Quote(root));
}

}  // namespace
