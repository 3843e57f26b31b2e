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

}  // namespace
