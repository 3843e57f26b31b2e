// Video-based lighting palettes: the record's attributes, the palette file
// read through the data-file cache, and the choice of the "Default" one.
#include "game/payload/lighting_palette.h"

#include "core/hash/hash_name.h"
#include "core/serial/property_serialiser.h"
#include "tests/storage/asset_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Files on disk are found by their lower-case paths.
class LightingPaletteTest : public AssetTest {
protected:
    static std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
    // The body is inserted as raw markup after the Name property, so callers pass finished
    // Property elements. An empty body gives a palette that has a name and nothing else.
    static std::string Palette(const std::string& name, const std::string& body) {
        return "<Class Type=\"SVideoBasedLightingData\"><Property Name=\"Name\">" + name + "</Property>" + body +
               "</Class>";
    }
};

TEST_F(LightingPaletteTest, PalettesReadEveryAttributeAndTheLastDefaultIsChosen) {
    const std::string file =
        "<Palettes>" +
        Palette("Default",
                "<Property Name=\"Total Threshold\">0.25</Property>"
                "<Property Name=\"Light Sphere Size\">3</Property>") +
        Palette("Club",
                "<Property Name=\"Maximum Change Rate\">1.5</Property>"
                "<Property Name=\"VBL Total Influence\">0.75</Property>"
                "<Property Name=\"Static Light Total Influence\">0.125</Property>"
                "<Property Name=\"Invert Light Sphere Placement\">TRUE</Property>") +
        "<Class Type=\"CAct\"></Class>" +
        Palette("Default", "<Property Name=\"Total Threshold\">0.5</Property>") + "</Palettes>";
    // Load() is called without a path below, so the file must be written at the cache's default
    // location for it to be found.
    WriteFile("rezorave/videobasedlightingpalette.xml", Bytes(file));

    CVideoBasedLightingCache cache;
    cache.Init();
    ASSERT_TRUE(cache.Load());
    const VideoBasedLightingList& list = cache.GetPalettes();
    // The CAct object sits between Club and the second Default. Skipping it is what puts that
    // Default at index 2 rather than 3.
    ASSERT_EQ(list.Count(), 3u) << "only palettes join the list";
    EXPECT_FLOAT_EQ(list[0]->m_fLightSphereSize, 3.0f);
    const SVideoBasedLightingData& club = *list[1];
    EXPECT_STREQ(club.GetName(), "Club");
    EXPECT_EQ(club.GetNameHash(), HashName("Club").Value());
    EXPECT_FLOAT_EQ(club.m_fMaximumChangeRate, 1.5f);
    EXPECT_FLOAT_EQ(club.m_fVBLTotalInfluence, 0.75f);
    EXPECT_FLOAT_EQ(club.m_fStaticLightTotalInfluence, 0.125f);
    EXPECT_TRUE(club.m_bInvertLightSpherePlacement);
    EXPECT_FALSE(list[0]->m_bInvertLightSpherePlacement) << "absent: false";

    SVideoBasedLightingData current;
    // There are two results: the returned pointer is the list's own entry, and current is filled
    // with that entry's values.
    const SVideoBasedLightingData* chosen = VideoBasedLighting::ChooseDefault(list, current);
    EXPECT_EQ(chosen, list[2]) << "the second Default wins";
    EXPECT_STREQ(current.GetName(), "Default");
    EXPECT_FLOAT_EQ(current.m_fTotalThreshold, 0.5f);
    // The chosen Default gives no sphere size, so zero here shows that the 3 from the first
    // Default was not merged in.
    EXPECT_FLOAT_EQ(current.m_fLightSphereSize, 0.0f);
}

TEST_F(LightingPaletteTest, ALongNameIsCutButHashedWhole) {
    const std::string name(300, 'n');
    WriteFile("rezorave/long.xml", Bytes("<P>" + Palette(name, "") + "</P>"));
    CVideoBasedLightingCache cache;
    cache.Init();
    ASSERT_TRUE(cache.Load("Rezorave/Long.xml"));
    ASSERT_EQ(cache.GetPalettes().Count(), 1u);
    const SVideoBasedLightingData& p = *cache.GetPalettes()[0];
    EXPECT_EQ(std::string(p.GetName()), name.substr(0, 255));
    // The kept text is 255 of the 300 characters, yet the hash covers all 300. Hashing GetName()
    // again would start from a different string, so a match by hash needs the full name.
    EXPECT_EQ(p.GetNameHash(), HashName(name.c_str()).Value());
}

TEST_F(LightingPaletteTest, NoFileOrNoDefaultLeavesTheCurrentPaletteAtZero) {
    CVideoBasedLightingCache cache;
    cache.Init();
    // A failed load returns false and leaves the list empty. The same cache then loads another
    // file without a second Init().
    EXPECT_FALSE(cache.Load("Rezorave/Missing.xml"));
    EXPECT_EQ(cache.GetPalettes().Count(), 0u);

    WriteFile("rezorave/other.xml", Bytes("<Palettes>" + Palette("Stage", "") + "</Palettes>"));
    ASSERT_TRUE(cache.Load("Rezorave/Other.xml"));
    SVideoBasedLightingData current;
    // With no entry named Default the call returns null and current stays as constructed, with an
    // empty name and a hash of 0.
    EXPECT_EQ(VideoBasedLighting::ChooseDefault(cache.GetPalettes(), current), nullptr);
    EXPECT_STREQ(current.GetName(), "");
    EXPECT_EQ(current.GetNameHash(), 0u);
}

}  // namespace
