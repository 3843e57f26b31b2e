// The zeruzevura settings from the cloud section "Zeruzevuras", delivered by
// the real cloud configuration.
#include "multiplayer/zeruzevuras/zeruzevura_settings.h"
#include "tests/support/cloud_settings_fixture.h"

#include <string>

namespace {

// Wraps a body in the nesting the settings expect, so a test spells out just the elements it is
// about. An empty or partial body still makes a section that counts as a delivery.
std::string Section(const std::string& body) { return "<CloudConfig><Zeruzevuras>" + body + "</Zeruzevuras></CloudConfig>"; }

// Intensities 2 and 4 are left out on purpose, so the tests can see what a gap in the list reads
// as. The ranges and the minimum time all differ from the defaults checked below, so a value that
// was not read shows up as its default.
const char* kFull =
    "<DefaultIntensityModifier Intensity=\"1\" Min=\"0.2\" Max=\"0.4\"/>"
    "<DefaultIntensityModifier Intensity=\"3\" Min=\"0.5\" Max=\"0.9\"/>"
    "<DefaultIntensityModifier Intensity=\"5\" Min=\"0.7\" Max=\"1.25\"/>"
    "<MinTimeLeftInTrackToContinue>12.5</MinTimeLeftInTrackToContinue>"
    "<IntensityLERPRatio Min=\"0.15\" Max=\"0.85\"/>"
    "<IntensityModSpacingRatio Min=\"0.05\" Max=\"0.45\"/>"
    "<IntensityModSpacingMultiplier Min=\"2\" Max=\"7\"/>"
    "<LosertarSkillModifier>0.3</LosertarSkillModifier>";

class ZeruzevuraSettingsTest : public CloudSettings {};

TEST_F(ZeruzevuraSettingsTest, BeforeAnyDeliveryTheDefaultsHold) {
    // Nothing has been loaded yet, so construction registers the listener but receives no section,
    // and the count stays 0.
    CZeruzevuraSettings s;
    EXPECT_TRUE(s.IsListening());
    EXPECT_EQ(s.GetDeliveryCount(), 0u);
    EXPECT_EQ(s.GetIntensityMinList().m_uCount, 0u);
    EXPECT_EQ(s.GetIntensityMaxList().m_uCount, 0u);
    // Runs one step past both ends of the valid intensities 1 to 5. With empty lists the getters
    // must still answer 0 for every index instead of reading an entry.
    for (i32 d = 0; d <= 6; ++d) {
        EXPECT_EQ(s.GetIntensityMin(d), 0.0f) << d;
        EXPECT_EQ(s.GetIntensityMax(d), 0.0f) << d;
    }
    EXPECT_EQ(s.GetMinTimeLeftInTrackToContinue(), 0.0f);
    EXPECT_EQ(s.GetIntensityLerpRatio().m_fMin, 0.0f);
    EXPECT_EQ(s.GetIntensityLerpRatio().m_fMax, 1.0f);
    EXPECT_EQ(s.GetIntensityModSpacingRatio().m_fMin, 0.1f);
    EXPECT_EQ(s.GetIntensityModSpacingRatio().m_fMax, 0.3f);
    EXPECT_EQ(s.GetIntensityModSpacingMultiplier().m_fMin, 1.0f);
    EXPECT_EQ(s.GetIntensityModSpacingMultiplier().m_fMax, 5.0f);
}

TEST_F(ZeruzevuraSettingsTest, AHeldSectionArrivesAtOnceAndFillsEveryValue) {
    // Loaded before the settings object exists: the configuration keeps the section and hands it
    // over during construction, which is why the count is already 1 on the first check.
    Load(Section(kFull));
    CZeruzevuraSettings s;
    EXPECT_EQ(s.GetDeliveryCount(), 1u);
    EXPECT_EQ(s.GetIntensityMinList().m_uCount, 5u);
    // Index 0 stands for intensity 1. The zeros at intensities 2 and 4 are the gaps in kFull: the
    // list grows to five entries and the ones not named stay 0.
    const f32 min[5] = {0.2f, 0.0f, 0.5f, 0.0f, 0.7f};
    const f32 max[5] = {0.4f, 0.0f, 0.9f, 0.0f, 1.25f};
    for (i32 d = 1; d <= 5; ++d) {
        EXPECT_EQ(s.GetIntensityMin(d), min[d - 1]) << d;
        EXPECT_EQ(s.GetIntensityMax(d), max[d - 1]) << d;
    }
    // Just outside the range the answer is 0, not the nearest entry, which would be 0.2 for the
    // minimum at 1 and 1.25 for the maximum at 5.
    EXPECT_EQ(s.GetIntensityMin(0), 0.0f);
    EXPECT_EQ(s.GetIntensityMax(6), 0.0f);
    EXPECT_EQ(s.GetMinTimeLeftInTrackToContinue(), 12.5f);
    EXPECT_EQ(s.GetIntensityLerpRatio().m_fMin, 0.15f);
    EXPECT_EQ(s.GetIntensityLerpRatio().m_fMax, 0.85f);
    EXPECT_EQ(s.GetIntensityModSpacingRatio().m_fMin, 0.05f);
    EXPECT_EQ(s.GetIntensityModSpacingRatio().m_fMax, 0.45f);
    EXPECT_EQ(s.GetIntensityModSpacingMultiplier().m_fMin, 2.0f);
    EXPECT_EQ(s.GetIntensityModSpacingMultiplier().m_fMax, 7.0f);
}

TEST_F(ZeruzevuraSettingsTest, ElementsThatAreNotWholeChangeNothing) {
    struct SCase {
        const char* name;
        const char* body;
    };
    // Each body is well-formed XML with one element that must be ignored as a whole. An intensity
    // needs a number from 1 to 5 and both bounds; a lone Max does not change a ratio, though a
    // lone Min does, as the later-delivery test shows.
    const SCase cases[] = {
        {"intensity 6", "<DefaultIntensityModifier Intensity=\"6\" Min=\"0.5\" Max=\"0.9\"/>"},
        {"intensity 0", "<DefaultIntensityModifier Intensity=\"0\" Min=\"0.5\" Max=\"0.9\"/>"},
        {"intensity not a number", "<DefaultIntensityModifier Intensity=\"two\" Min=\"0.5\" Max=\"0.9\"/>"},
        {"no intensity", "<DefaultIntensityModifier Min=\"0.5\" Max=\"0.9\"/>"},
        {"min without max", "<DefaultIntensityModifier Intensity=\"2\" Min=\"0.5\"/>"},
        {"max without min", "<DefaultIntensityModifier Intensity=\"2\" Max=\"0.9\"/>"},
        {"spacing ratio max only", "<IntensityModSpacingRatio Max=\"0.9\"/>"},
        {"lerp ratio max only", "<IntensityLERPRatio Max=\"0.9\"/>"},
        {"empty minimum time", "<MinTimeLeftInTrackToContinue></MinTimeLeftInTrackToContinue>"},
    };
    for (const SCase& c : cases) {
        Load(Section(c.body));
        // A fresh object per case, so a value wrongly taken from one body cannot hide in or spoil
        // the next. The expected values are therefore the plain defaults.
        CZeruzevuraSettings s;
        // The section itself arrived, so it is counted even though its one element was rejected.
        // This also proves that the defaults below survived a delivery and not the lack of one.
        EXPECT_EQ(s.GetDeliveryCount(), 1u) << c.name;
        for (i32 d = 1; d <= 5; ++d) {
            EXPECT_EQ(s.GetIntensityMin(d), 0.0f) << c.name;
            EXPECT_EQ(s.GetIntensityMax(d), 0.0f) << c.name;
        }
        EXPECT_EQ(s.GetIntensityModSpacingRatio().m_fMin, 0.1f) << c.name;
        EXPECT_EQ(s.GetIntensityModSpacingRatio().m_fMax, 0.3f) << c.name;
        EXPECT_EQ(s.GetIntensityLerpRatio().m_fMin, 0.0f) << c.name;
        EXPECT_EQ(s.GetIntensityLerpRatio().m_fMax, 1.0f) << c.name;
        EXPECT_EQ(s.GetMinTimeLeftInTrackToContinue(), 0.0f) << c.name;
    }
}

TEST_F(ZeruzevuraSettingsTest, ALaterDeliveryKeepsWhatItDoesNotCarry) {
    Load(Section(kFull));
    CZeruzevuraSettings s;
    // The object now exists, so this reaches it as a live update. It carries one plain value, half
    // of a range and one intensity, to show that each is merged separately.
    Load(Section("<MinTimeLeftInTrackToContinue>3</MinTimeLeftInTrackToContinue>"
                 "<IntensityLERPRatio Min=\"0.4\"/>"
                 "<DefaultIntensityModifier Intensity=\"2\" Min=\"0.3\" Max=\"0.6\"/>"));
    EXPECT_EQ(s.GetDeliveryCount(), 2u);
    EXPECT_EQ(s.GetMinTimeLeftInTrackToContinue(), 3.0f);
    EXPECT_EQ(s.GetIntensityLerpRatio().m_fMin, 0.4f);
    // Only Min was sent, so Max keeps 0.85 from the first delivery and does not fall back to its
    // default of 1.
    EXPECT_EQ(s.GetIntensityLerpRatio().m_fMax, 0.85f);
    EXPECT_EQ(s.GetIntensityMin(1), 0.2f);
    EXPECT_EQ(s.GetIntensityMin(2), 0.3f);
    EXPECT_EQ(s.GetIntensityMax(2), 0.6f);
    // Naming intensity 2 fills that gap and leaves its neighbours alone: 1 and 5 still hold the
    // values from kFull.
    EXPECT_EQ(s.GetIntensityMax(5), 1.25f);
    // Without any intensity element the first delivery's values stay.
    Load(Section("<MinTimeLeftInTrackToContinue>4</MinTimeLeftInTrackToContinue>"));
    EXPECT_EQ(s.GetIntensityMin(3), 0.5f);
    EXPECT_EQ(s.GetIntensityMax(3), 0.9f);
    EXPECT_EQ(s.GetIntensityModSpacingMultiplier().m_fMax, 7.0f);
    // A document without the section delivers nothing.
    Load("<CloudConfig><Other/></CloudConfig>");
    // Three deliveries count: kFull, the partial section and the one with just a time of 4. The
    // document without the section adds none and leaves that 4 in place.
    EXPECT_EQ(s.GetDeliveryCount(), 3u);
    EXPECT_EQ(s.GetMinTimeLeftInTrackToContinue(), 4.0f);
}

TEST_F(ZeruzevuraSettingsTest, ItListensToTheRegisteredConfigurationUntilItGoes) {
    // A second configuration beside the main one. It has to be registered before the settings are
    // built, because they pick the configuration to listen to at construction.
    CloudConfig own("OwnCloudConfig");
    IRegistered* r = new CCloudConfigFeature(own);
    ASSERT_EQ(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
    const std::string text = Section("<MinTimeLeftInTrackToContinue>8</MinTimeLeftInTrackToContinue>");
    Load(Section("<MinTimeLeftInTrackToContinue>1</MinTimeLeftInTrackToContinue>"));
    {
        CZeruzevuraSettings s;
        // The section with the value 1 went to the other configuration. Had the settings listened
        // there, they would have received it at once and the count would be 1.
        EXPECT_EQ(s.GetDeliveryCount(), 0u);
        EXPECT_EQ(own.GetListenerCount(), 1u);
        ASSERT_TRUE(own.LoadText(text.c_str(), text.size(), "own"));
        EXPECT_EQ(s.GetMinTimeLeftInTrackToContinue(), 8.0f);
    }
    // The inner block has ended, so the destructor must have removed the listener. Otherwise the
    // next load would call into a destroyed object.
    EXPECT_EQ(own.GetListenerCount(), 0u);
    // A delivery after it has gone reaches nobody.
    ASSERT_TRUE(own.LoadText(text.c_str(), text.size(), "own"));
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners);
    // The registered feature works on own, a local of this test, so the registry is shut down
    // while own is still alive.
    registry.Shutdown();
}

}  // namespace
