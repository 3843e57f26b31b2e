// The game fills the video switch from its configuration's "DisableVideos"
// at its boot (video/ cannot read the game's configuration itself).
#include "tests/game_object/game_fixture.h"
#include "video/video_manager.h"
#include "video/video_settings.h"

namespace {
class GameVideoSetting : public GameFixture {
protected:
    void TearDown() override {
        GameFixture::TearDown();
        VideoSettings::SetDisableVideos(false);
    }
};

TEST_F(GameVideoSetting, TheBootTakesDisableVideosFromTheGameConfiguration) {
    struct Case {
        const char* setting;  // null: the configuration's default
        bool before;          // the switch as the boot finds it
        bool enabled;
    };
    const Case cases[] = {
        {"DisableVideos=1", false, false},
        {"DisableVideos=0", true, true},
        {nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        ConfigOverrides::Clear();
        GameConfig::Destroy();
        std::string error;
        if (c.setting) {
            ASSERT_TRUE(ConfigOverrides::Add(c.setting, error)) << error;
        }
        VideoSettings::SetDisableVideos(c.before);
        CGame& game = Booted();
        EXPECT_EQ(VideoSettings::AreVideosEnabled(), c.enabled);
        // What the video code then answers: no slot while disabled.
        CVideoManager manager;
        SVideoRequest r;
        r.path = "Video/a/positive/video.xml";
        EXPECT_EQ(manager.QueueRequest(r) >= 0, c.enabled);
        game.Shutdown();
        m_game.Reset();
    }
}
}  // namespace
