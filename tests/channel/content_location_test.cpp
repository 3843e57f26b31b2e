// Locations of streamed content, programme image revisions, and the local
// copies the asset timeline falls back on.
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/payload/payload_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The three helpers and Build share one out buffer, so each call has to replace the former text
// rather than append to it. Whole strings are compared, which pins the order of the path segments
// as well as their values.
TEST(ContentLocation, TrackLocationsCarryTheTrackKeyName) {
    CFixedString<260> out;
    // The track id lands twice, as the directory and after the letter d in the key name, and the
    // last argument becomes the r segment: 1234 and 3 give tracks/1234, r3 and keyname=d1234.
    ContentLocation::GetTrackAudioLocation(out, 1234, 3);
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/tracks/1234/audio/v1/r3/little/audio.wem?keyname=d1234");
    ContentLocation::GetTrackCoverLocation(out, 1234, 3);
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/tracks/1234/art/v1/r3/cover.img?keyname=d1234");
    ContentLocation::GetTrackMarkupLocation(out, 5, 1);
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/tracks/5/markup/v8/r1/markup.far?keyname=d5");
    CFixedString<32> key;
    key.Assign("a9");
    // Build takes the key name from the caller and puts it in unchanged. Id 9 becomes both a
    // directory and the file name, 4 becomes r4, and the language is a directory of its own just
    // before the file.
    ContentLocation::Build(out, 0, 9, 1, key, 4, "fr");
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/ui/9/data/v2/r4/ios/fr/9.far?keyname=a9");
}

// What is opened for a location: a streamed one behind the enciphered mount
// given, anything else as it is; one that would not fit opens nothing.
TEST(ContentLocation, AStreamedLocationOpensBehindTheEncipheredMount) {
    const std::string fits = "/streamed_data/" + std::string(234, 'x');  // 249 + "/encrypted" = 259
    // The prefix has to match up to and including its closing slash, so /streamed_dataX is left
    // alone. A location already under /encrypted is not prefixed a second time. The longest case
    // that fits has 259 characters, which with the terminator fills CFixedString<260>; the added y
    // makes it 260 and the call fails.
    const struct {
        std::string location;
        const char* mount;
        bool ok;
        std::string opened;
    } cases[] = {
        {"/streamed_data/a/7.far?keyname=a7", ContentLocation::kEncipheredMount, true,
         "/encrypted/streamed_data/a/7.far?keyname=a7"},
        {"/streamed_data/a/7.far?keyname=a7", "/encrypted_fast", true, "/encrypted_fast/streamed_data/a/7.far?keyname=a7"},
        {"/encrypted/local/7.far?keyname=t0", ContentLocation::kEncipheredMount, true,
         "/encrypted/local/7.far?keyname=t0"},
        {"FAR/Tracks/QBTV/7.FAR", ContentLocation::kEncipheredMount, true, "FAR/Tracks/QBTV/7.FAR"},
        {"/streamed_dataX/a.far", ContentLocation::kEncipheredMount, true, "/streamed_dataX/a.far"},
        {fits, ContentLocation::kEncipheredMount, true, "/encrypted" + fits},
        {fits + "y", ContentLocation::kEncipheredMount, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // Starting from old text shows that a failed call empties the result instead of leaving
        // what was there.
        CFixedString<260> out("stale");
        EXPECT_EQ(ContentLocation::OpenedPath(out, c.location.c_str(), c.mount), c.ok);
        EXPECT_EQ(std::string(out.c_str()), c.opened);
        // The location may be the result's own text.
        CFixedString<260> same(c.location.c_str());
        // Here the source and the result are the same buffer, so the text must be kept or moved
        // before the mount is written over its start. The case that does not fit must still end up
        // empty.
        EXPECT_EQ(ContentLocation::OpenedPath(same, same.c_str(), c.mount), c.ok);
        EXPECT_EQ(std::string(same.c_str()), c.opened);
    }
}

// The art types do not follow the order of the fields: 15 is square, 16 blurred square, 17
// envelope and 18 small envelope. Types 14 and 19 lie just outside that range and, like 99, give
// revision 0.
TEST(ContentLocation, ProgrammeImageRevisionsByArtType) {
    SChannelProgramme p;
    p.m_uEnvelopeImageRevision = 1;
    p.m_uSquareImageRevision = 2;
    p.m_uBlurredSquareImageRevision = 3;
    p.m_uSmallEnvelopeImageRevision = 4;
    const struct {
        u32 type, revision;
    } cases[] = {{15, 2}, {16, 3}, {17, 1}, {18, 4}, {14, 0}, {19, 0}, {99, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetProgrammeImageRevision(p, c.type), c.revision) << c.type;
}

class LocalAssets : public ::testing::Test {
protected:
    std::unique_ptr<CScheduledContentOverrideSystem> system = std::make_unique<CScheduledContentOverrideSystem>();
    bool Load(const std::string& xml) {
        return CScheduledContentOverrideSystem::LoadFromText(*system, xml.data(), u32(xml.size()));
    }
};

TEST_F(LocalAssets, AssetsOfOneFileNameShareAGroupOfTenAndTheEleventhIsDropped) {
    std::string xml = "<LocalDynamicContent>";
    // Makes L0/S0 to L10/S10 under one file name. Indexes 0 to 9 fill the group, so the asset with
    // index 10 finds no room.
    for (int i = 0; i < 11; ++i)
        xml += "<LocalAsset filename=\"7.far\" localpath=\"L" + std::to_string(i) + "\" serverpath=\"S" +
               std::to_string(i) + "\"/>";
    xml += "<LocalAsset filename=\"8.far\" localpath=\"M\" serverpath=\"T\"/></LocalDynamicContent>";
    ASSERT_TRUE(Load(xml));
    EXPECT_TRUE(system->m_bFlag);
    // The count is of groups, not assets: twelve elements were read, but they name only two files.
    ASSERT_EQ(system->m_uEntryCount, 2u);
    const SLocalAssetGroup& group = system->m_aGroups[0];
    EXPECT_STREQ(group.m_aEntries[1].m_szServerPath.c_str(), "S1");
    EXPECT_STREQ(group.m_aEntries[9].m_szLocalPath.c_str(), "L9");
    // The length tells the two candidates apart: L0 has two characters, while L10 would have
    // three.
    EXPECT_EQ(CScheduledContentOverrideSystem::FindAsset(*system, "7.far", "S10")->m_szLocalPath.Length(), 2u)
        << "S10 was dropped: the first entry answers";
    EXPECT_STREQ(CScheduledContentOverrideSystem::FindAsset(*system, "7.far", "S4")->m_szLocalPath.c_str(), "L4");
    EXPECT_STREQ(CScheduledContentOverrideSystem::FindAsset(*system, "7.far", "nope")->m_szLocalPath.c_str(), "L0");
    // An unknown server path still gets the group's first entry, but an unknown file name gives
    // null, so a caller must check before using the result.
    EXPECT_EQ(CScheduledContentOverrideSystem::FindAsset(*system, "9.far", "S0"), nullptr);
}

TEST_F(LocalAssets, ElementsBeforeTheFirstLocalAssetAreSkippedAndNestedContentIsReadAfterIt) {
    // The first nested LocalDynamicContent stands before any LocalAsset directly under the root,
    // so its contents are never read. Once 1.far has been met, the second one is entered. Other
    // elements are passed over in both places.
    ASSERT_TRUE(Load("<Root>"
                     "<LocalDynamicContent><LocalAsset filename=\"skipped.far\" localpath=\"x\"/></LocalDynamicContent>"
                     "<Other/>"
                     "<LocalAsset filename=\"1.far\" localpath=\"a\" serverpath=\"b\"/>"
                     "<Other/>"
                     "<LocalDynamicContent><Other/><LocalAsset filename=\"2.far\" localpath=\"c\"/></LocalDynamicContent>"
                     "</Root>"));
    ASSERT_EQ(system->m_uEntryCount, 2u);
    EXPECT_STREQ(system->m_aGroups[0].m_szFileName.c_str(), "1.far");
    EXPECT_STREQ(system->m_aGroups[1].m_szFileName.c_str(), "2.far");
    EXPECT_STREQ(system->m_aGroups[1].m_aEntries[0].m_szServerPath.c_str(), "") << "an absent attribute is empty";
}

TEST_F(LocalAssets, FortyGroupsAtMostAndABrokenManifestLoadsNothing) {
    // Every name is new, so each call asks for a group of its own: 0.far to 39.far get one, and
    // the last five are refused without changing the count.
    for (int i = 0; i < 45; ++i)
        CScheduledContentOverrideSystem::AddAsset(*system, (std::to_string(i) + ".far").c_str(), "l", "s");
    EXPECT_EQ(system->m_uEntryCount, 40u);
    // A separate system is needed because the fixture's already holds 40 groups; only an empty one
    // can show that neither failed load added anything.
    auto fresh = std::make_unique<CScheduledContentOverrideSystem>();
    const std::string broken = "<LocalDynamicContent><LocalAsset";
    EXPECT_FALSE(CScheduledContentOverrideSystem::LoadFromText(*fresh, broken.data(), u32(broken.size())));
    EXPECT_FALSE(CScheduledContentOverrideSystem::Load(*fresh, "no/such/manifest.xml"));
    EXPECT_EQ(fresh->m_uEntryCount, 0u);
}

TEST_F(LocalAssets, TheFallbackPointsTheAssetAtItsLocalCopyWithSlashesOnly) {
    CScheduledContentRecord record;
    record.Init(1, CTimeValue::FromMs(0), CTimeValue::FromMs(10), 77, 1, "", 0, 0, "", 0, 2, nullptr, nullptr, false);
    // A state other than 0 is set first, so that the 0 checked below can only come from the
    // fallback.
    record.m_eTimelineState = 6;
    SLocalAssetEntry entry;
    // The literal holds two backslashes at each place once the escapes are read. Each one becomes
    // a slash and runs are not merged, hence the double slashes in the expected path. The language
    // and the record's 77 are then added as en/77.far.
    entry.m_szLocalPath.Assign("DynamicContent\\\\Local\\\\");
    EXPECT_EQ(ApplyLocalAssetFallback(record, entry, "en"), 1u);
    EXPECT_STREQ(record.m_szAssetPath.c_str(), "/encrypted/DynamicContent//Local//en/77.far?keyname=t0");
    EXPECT_EQ(record.m_eTimelineState, 0);
    EXPECT_TRUE(record.m_Load.IsEmpty());
}

}  // namespace
