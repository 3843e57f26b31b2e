// The frame pass's saved frame asked for through the environment.
#include "tests/render4/render4_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace {

class FramePassEnvironment : public Render4Fixture {};

// The hand-off whose frame a pass installed with this ENGINE_FRAME_PNG_AT
// saves; 0 when none of the first six does.
u32 SavedHandOff(CRenderSystem& system, CFramePass& fixturePass, const char* at) {
    const std::string png = std::string(::testing::TempDir()) + "/frame_at_" + std::to_string(getpid()) + ".png";
    std::filesystem::remove(png);
    fixturePass.Uninstall();
    setenv("ENGINE_FRAME_PNG", png.c_str(), 1);
    setenv("ENGINE_FRAME_PNG_AT", at, 1);
    u32 saved = 0;
    {
        CFramePass pass;
        pass.Install(system);
        unsetenv("ENGINE_FRAME_PNG");
        unsetenv("ENGINE_FRAME_PNG_AT");
        // A frame's pass is done once the next hand-off returns.
        system.WaitForRenderThread();
        for (u32 i = 2; i <= 7 && !saved; ++i) {
            system.WaitForRenderThread();
            if (std::filesystem::exists(png)) saved = i - 1;
        }
        pass.Uninstall();
    }
    fixturePass.Install(system);
    std::filesystem::remove(png);
    return saved;
}

// A frame number that is no whole number of the count is refused and the
// first frame saved, as when none is given: strtoul read -1 as 4294967295,
// a frame never reached, and cut 4294967298 to 2.
TEST_F(FramePassEnvironment, ACaptureFrameThatIsNoWholeNumberSavesTheFirst) {
    const struct {
        const char* at;
        u32 saved;
    } cases[] = {
        {"3", 3}, {"1", 1}, {"0", 1}, {"", 1}, {"-1", 1}, {"4294967298", 1}, {"2x", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(SavedHandOff(*m_system, m_pass, c.at), c.saved) << "'" << c.at << "'";
}

// A repeat count is read as strictly: 4294967297 was cut to 1, a frame
// saved at every hand-off.
TEST_F(FramePassEnvironment, ARepeatCountThatIsNoWholeNumberRepeatsNothing) {
    const std::string dir = std::string(::testing::TempDir()) + "/frame_every_" + std::to_string(getpid());
    const struct {
        const char* every;
        bool repeats;
    } cases[] = {{"2", true}, {"4294967297", false}, {"-1", false}, {"2x", false}, {"0", false}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        m_pass.Uninstall();
        setenv("ENGINE_FRAME_PNG", (dir + "/f.png").c_str(), 1);
        setenv("ENGINE_FRAME_PNG_EVERY", c.every, 1);
        {
            CFramePass pass;
            pass.Install(*m_system);
            unsetenv("ENGINE_FRAME_PNG");
            unsetenv("ENGINE_FRAME_PNG_EVERY");
            for (int i = 0; i < 6; ++i) m_system->WaitForRenderThread();
            pass.Uninstall();
        }
        m_pass.Install(*m_system);
        int repeated = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("f_", 0) == 0) ++repeated;
        EXPECT_EQ(repeated > 0, c.repeats) << "'" << c.every << "': " << repeated << " repeated frames";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
