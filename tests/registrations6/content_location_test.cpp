// Streamed content locations by asset type.
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContentLocations, EachAssetTypeNamesItsFamilyGroupVersionAndFile) {
    struct SCase {
        u32 type;
        u32 id;
        u32 revision;
        // Passed to Build ready made and expected unchanged after "keyname=".
        const char* key;
        const char* location;
    };
    // The v number is fixed by the type, while r is the revision passed in: type 10 with id 9 and
    // revision 2 gives "tracks/9/markup/v8/r2". Type 0 uses its id twice, as folder and as file
    // name. Type 26 has a family but no file, and type 29 has neither, so its segments stay empty
    // and its version is v0, yet a location is still built.
    const SCase cases[] = {
        {9, 1234, 3, "d1234", "/streamed_data/assets/tracks/1234/audio/v1/r3/little/audio.wem?keyname=d1234"},
        {11, 1234, 3, "d1234", "/streamed_data/assets/tracks/1234/art/v1/r3/cover.img?keyname=d1234"},
        {8, 9, 0, "d9", "/streamed_data/assets/tracks/9/video/v1/r0/mp4/video.xml?keyname=d9"},
        {10, 9, 2, "d9", "/streamed_data/assets/tracks/9/markup/v8/r2/markup.far?keyname=d9"},
        {0, 77, 4, "k77", "/streamed_data/assets/ui/77/data/v2/r4/ios/fr/77.far?keyname=k77"},
        {1, 5, 1, "v5", "/streamed_data/assets/vantapowers/5/data/v2/r1/ios/vantapower.far?keyname=v5"},
        {6, 12, 6, "h12", "/streamed_data/assets/highways/12/art/v1/r6/ios/medium.img?keyname=h12"},
        {13, 787, 2, "p787", "/streamed_data/assets/playercards/787/art/v1/r2/ios/small.img?keyname=p787"},
        {23, 1, 1, "c1", "/streamed_data/assets/crm/1/data/v1/r1/ios/fr/crm.far?keyname=c1"},
        {28, 3, 1, "x3", "/streamed_data/assets/channels/3/art/v1/r1/ios/rivals.img?keyname=x3"},
        {26, 3, 1, "x3", "/streamed_data/assets/misc/3/ui/v1/r1/?keyname=x3"},
        {29, 3, 1, "x3", "/streamed_data/assets//3//v0/r1/?keyname=x3"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        CFixedString<260> out;
        // The language is passed for every type but appears only in the locations of types 0 and
        // 23.
        ContentLocation::Build(out, c.type, c.id, 0, CFixedString<32>(c.key), c.revision, "fr");
        EXPECT_STREQ(out.c_str(), c.location);
        CFixedString<260> other;
        ContentLocation::Build(other, c.type, c.id, 1, CFixedString<32>(c.key), c.revision, "fr");
        EXPECT_STREQ(other.c_str(), c.location) << "both variants share the template";
    }
}

TEST(ContentLocations, TrackLocationsUseTheTracksKeyName) {
    CFixedString<32> key;
    // Checks the key name by itself first, so a failure in the getters below can be told apart
    // from a wrong key.
    ASSERT_TRUE(ContentKeyName::Make(key, 3, 1234));
    ASSERT_STREQ(key.c_str(), "d1234");
    CFixedString<260> out;
    // The getter takes just the id and the revision and works out the key itself: 1234 becomes
    // "d1234".
    ContentLocation::GetTrackCoverLocation(out, 1234, 3);
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/tracks/1234/art/v1/r3/cover.img?keyname=d1234");
    // The same buffer is used for each call, so a getter has to replace what is there and not
    // append to it.
    ContentLocation::GetTrackAudioLocation(out, 1234, 3);
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/tracks/1234/audio/v1/r3/little/audio.wem?keyname=d1234");
    // Revision 0 is an ordinary value and is written out as "r0".
    ContentLocation::GetTrackMarkupLocation(out, 55, 0);
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/tracks/55/markup/v8/r0/markup.far?keyname=d55");
    ContentLocation::GetTrackVideoLocation(out, 55, 1);
    EXPECT_STREQ(out.c_str(), "/streamed_data/assets/tracks/55/video/v1/r1/mp4/video.xml?keyname=d55");
}

}  // namespace
