// Touch play's lanes: where they lie for the device, from the HUD
// configuration, and how far a wiggle must go, from the guitar's.
#include "game/config/guitar_config.h"
#include "game/config/hud_common_config.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "tests/config/config_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TouchZone = ConfigFiles;

// The zone follows the device: a tablet's keys, a phone's portrait or
// landscape keys.
TEST_F(TouchZone, TheTouchZoneComesFromTheHUDConfigurationForTheDevice) {
    std::string body;
    const struct {
        const char* prefix;
        // The bases are 100 apart, further than the length of a key name can bridge, so a value
        // tells which layout it was read from.
        f32 base;
    } layouts[] = {{"", 100.0f}, {"Portrait", 200.0f}, {"PhoneLandscape", 300.0f}};
    for (const auto& l : layouts)
        for (const char* key : {"TouchButtonWidth", "TouchButtonHeight", "TouchButtonX", "TouchButtonY"}) {
            // Adds the length of the key name, without its prefix, to the base. TouchButtonHeight
            // has 17 letters, so the portrait height is 200 + 17 = 217, and the checks below add
            // the same lengths.
            const f32 v = l.base + f32(std::string(key).size());
            body += std::string("<") + l.prefix + key + ">" + std::to_string(v) + "</" + l.prefix + key + ">";
        }
    // The two swipe limits are written once, without a layout prefix, so each device case below
    // expects the same 21 and 31.
    body += "<TouchButtonMinSwipeDistance>21</TouchButtonMinSwipeDistance>";
    body += "<TouchButtonMaxVerticalTravelDistance>31</TouchButtonMaxVerticalTravelDistance>";
    Write(CGuitarConfig::kPath, ConfigDoc("<TouchWhammyMinimumWiggle>0.5</TouchWhammyMinimumWiggle>"
                                          "<TouchWhammyMaximumWiggle>8</TouchWhammyMaximumWiggle>"));
    CHUDCommonConfig* hud = HUDCommonConfig::Create();
    ASSERT_NE(hud, nullptr);
    // The text is kept in a variable because LoadFromMemory is handed a pointer into it and its
    // size, so it must live through the call.
    const std::string doc = ConfigDoc(body);
    ASSERT_TRUE(hud->LoadFromMemory(doc.data(), doc.size(), CHUDCommonConfig::kPath));
    const struct {
        i32 idiom;
        bool portrait;
        // Idiom 1 takes the unprefixed keys in either orientation. For idiom 0 the orientation
        // decides between the portrait and the landscape set.
        f32 base;
    } cases[] = {{1, true, 100.0f}, {1, false, 100.0f}, {0, true, 200.0f}, {0, false, 300.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const STouchZone z = CGameponentGuitarLocalPlay::TouchZoneFor(c.idiom, c.portrait);
        EXPECT_FLOAT_EQ(z.width, c.base + 16);
        EXPECT_FLOAT_EQ(z.height, c.base + 17);
        EXPECT_FLOAT_EQ(z.x, c.base + 12);
        EXPECT_FLOAT_EQ(z.y, c.base + 12);
        EXPECT_FLOAT_EQ(z.minSwipeDistance, 21.0f);
        EXPECT_FLOAT_EQ(z.maxVerticalTravel, 31.0f);
        EXPECT_FLOAT_EQ(z.minWiggle, 0.5f) << "the guitar configuration's wiggle";
        EXPECT_FLOAT_EQ(z.maxWiggle, 8.0f);
    }
    // Both configurations are shared by the process; left in place they could carry this test's
    // numbers into another.
    HUDCommonConfig::Destroy();
    GuitarConfig::Destroy();
}

}  // namespace
