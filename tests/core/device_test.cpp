/*
 * Checks how a device model string becomes an id, a tier, a support flag and a platform name, and
 * where that string comes from. An explicit SetModelString wins over the ENGINE_DEVICE_MODEL
 * variable, which wins over the machine name from uname. The answer is cached in process-wide
 * state, so tests that change it hold an SRestore. The rest covers the command-line option for the
 * model and the text of the system version.
 */
#include "core/device/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/utsname.h>

namespace {
// As a destructor this also runs when a failed ASSERT returns early. Passing null drops the
// override and the cached values.
struct SRestore {
    ~SRestore() {
        unsetenv("ENGINE_DEVICE_MODEL");
        Device::SetModelString(nullptr);
    }
};
}  // namespace

TEST(Device, ModelTableAndTiers) {
    SRestore restore;
    // Matching is case-sensitive: "iphone5,2" gets the same id 23 and tier 4 as an unknown model.
    // Support is separate from tier, as "iPad2,4" has tier 4 yet is unsupported. The tier 1 rows
    // expect "ios.low".
    struct SCase {
        const char* model;
        u32 id, tier;
        bool supported;
        const char* platform;
    } cases[] = {
        {"iPhone5,2", 9, 1, true, "ios.low"},   {"iPad3,5", 19, 2, true, "ios"},
        {"iPhone7,2", 11, 4, true, "ios"},      {"iPhone7,1", 12, 4, true, "ios"},
        {"iPad2,4", 7, 4, false, "ios"},        {"iPad2,6", 15, 1, true, "ios.low"},
        {"iPhone6,1", 10, 2, true, "ios"},      {"AppleTV5,3", 24, 4, true, "ios"},
        {"iphone5,2", 23, 4, true, "ios"},      {"NoSuchModel9,9", 23, 4, true, "ios"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.model);
        Device::SetModelString(c.model);
        EXPECT_EQ(Device::GetModelId(), c.id);
        EXPECT_EQ(Device::GetTier(), c.tier);
        EXPECT_EQ(Device::IsSupported(), c.supported);
        EXPECT_STREQ(Platform::GetPlatformName(), c.platform);
    }
}

TEST(Device, EnvironmentThenMachineNameAndTheValuesAreCached) {
    SRestore restore;
    Device::SetModelString(nullptr);
    setenv("ENGINE_DEVICE_MODEL", "iPhone5,2", 1);
    EXPECT_EQ(Device::GetModelId(), 9u);
    setenv("ENGINE_DEVICE_MODEL", "iPad3,5", 1);  // read once: still the first
    EXPECT_EQ(Device::GetModelId(), 9u);
    EXPECT_EQ(Device::GetTier(), 1u);

    // The option overrides the environment.
    Device::SetModelString("iPad3,5");
    // The tier changes from 1 to 2, so setting a model also replaces values already cached.
    EXPECT_EQ(Device::GetTier(), 2u);

    unsetenv("ENGINE_DEVICE_MODEL");
    Device::SetModelString(nullptr);
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    char model[256];
    EXPECT_STREQ(Device::GetModelString(model, sizeof(model)), u.machine);
    // Compared with the lookup of the same string, not a fixed id, so the test holds on whatever
    // machine runs it.
    EXPECT_EQ(Device::GetModelId(), Device::ModelIdFromString(u.machine));
}

#include "app/options.h"

TEST(Device, ProgramEntryOptionNamesTheModel) {
    SRestore restore;
    char prog[] = "engine", b[] = "--bundle", dir[] = "/", d[] = "--device-model", model[] = "iPad2,5";
    char* argv[] = {prog, b, dir, d, model};
    SProgramOptions o;
    std::string error;
    ASSERT_TRUE(ParseProgramOptions(5, argv, o, error)) << error;
    EXPECT_EQ(o.deviceModel, "iPad2,5");
    char empty[] = "";
    // An empty model is rejected, and the error must name the option.
    char* bad[] = {prog, b, dir, d, empty};
    EXPECT_FALSE(ParseProgramOptions(5, bad, o, error));
    EXPECT_NE(error.find("--device-model"), std::string::npos);
}

TEST(Device, OSVersionIsTheSystemsNameAndReleaseCutToTheBuffer) {
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    const std::string full = std::string(u.sysname) + " " + u.release;
    char text[128];
    ASSERT_TRUE(Device::GetOSVersion(text, sizeof text));
    EXPECT_EQ(std::string(text), full.substr(0, sizeof text - 1));
    // Filled with non-zero characters so that a missing terminator would show. Four bytes hold
    // three characters and the terminator: "Linux" would become "Lin".
    char shortText[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(Device::GetOSVersion(shortText, sizeof shortText));
    EXPECT_EQ(std::string(shortText), full.substr(0, 3));
    EXPECT_FALSE(Device::GetOSVersion(nullptr, 16));
    EXPECT_FALSE(Device::GetOSVersion(shortText, 0));
}
