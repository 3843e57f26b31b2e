/*
 * Writes track listings and per-track XML files to disk, loads them through CTrackListing and
 * checks the records, lookups and reported lines that come out. The listing settles which tracks
 * exist and in what order, then each track's own file fills in its record. A file that cannot be
 * used leaves that record at its defaults and makes LoadListing answer false, without stopping the
 * rest. Files must be written before LoadListing, the call that reads them. Records reached by
 * index belong to the listing and are fetched again after a reload, while those from
 * CreateTrackRecord and AddTrack are handed back through DeleteTrackRecord.
 */
#include "game/config/track_listing.h"
#include "tests/config/config_fixture.h"
#include "tests/support/decimal_comma_locale.h"

#include <memory>
#include <string>

namespace {

class TrackListingFiles : public ConfigFiles {
protected:
    void Listing(const std::string& body) { Write(CTrackListing::kListingPath, "<Tracks>" + body + "</Tracks>"); }
    // The text is written just as given, with no root element added, so a test can supply a byte
    // order mark or malformed XML. The name becomes a folder: "plain" gives
    // Audio/AudioTracks/plain/Trackconfig.xml.
    void TrackConfig(const std::string& name, const std::string& text) {
        Write("Audio/AudioTracks/" + name + "/Trackconfig.xml", text);
    }
    // gtest builds a new fixture object for each test, so no track carries over from one test to
    // the next.
    std::unique_ptr<CTrackListing> m_listing = std::make_unique<CTrackListing>();
};

// A QBL marker gives the digits after it, a TST marker gives them negated, and a name without a
// marker gives its hash. Reading stops at the first character that is not a digit, so
// "QBL1234extra" is 1234 and "QBLabcd", with no digits at all, is 0. The marker's case matters,
// and an empty name gives -1 instead of a hash.
TEST(TrackListing, TrackIdsFromNames) {
    struct SCase {
        const char* name;
        i32 id;
    };
    const SCase cases[] = {
        {"QBL0042", 42},    {"QBL1234extra", 1234}, {"TST0007", -7},  {"TST12", -12},
        {"QBLabcd", 0},     {"warmup", i32(HashName("warmup").Value())},
        // Only a leading marker counts.
        {"xQBL0042", i32(HashName("xQBL0042").Value())},
        {"qbl0042", i32(HashName("qbl0042").Value())},
        {"", -1},
    };
    for (const SCase& c : cases) EXPECT_EQ(CTrackListing::TrackIdFromName(c.name), c.id) << c.name;
}

TEST_F(TrackListingFiles, LoadsTheListingAndEveryTrackConfiguration) {
    // Two of these four elements become tracks: Other is not a Track, and the bare Track has no
    // id. Skipped elements take up no index, so warmup is track 1.
    Listing("<Track id='QBL0042'/><Other id='x'/><Track/><Track id='warmup'/>");
    // The text opens with a UTF-8 byte order mark, which must not hide the root element from the
    // parser. The last escape ends at the "<" because that is not a hex digit; a letter from a to
    // f there would be taken into it.
    TrackConfig("QBL0042",
                "\xEF\xBB\xBF<Track artist='The Band' trackname='Song' intensity='3' useQuickStart='1' tutorialtrack='2'"
                " unlockedInQBLiveByDefault='TRUE' centsTuning='-15' quickplayLeaderboardIndex='4'"
                " countInDurationBars='2.5'>"
                "<Singing key='15'/><Video hasVideo='true' musicStartTime='1.25'/>"
                "<Viredarozaz parentSetlist='Rock Set' trackStartTime='1' quickplayStartTime='2' trackEndTime='200'"
                " quickplayEndTime='100'/>"
                "<Highway newbeginner='1' neweasy='1.5' newmedium='2' newhard='2.5' newexpert='12345678'/>"
                "<StarThresholdOverride Star1Override='10' Star5Override='50'/>"
                "<Light index='2' PosX='1' PosY='2' PosZ='3' ColR='0.5' ColG='0.25' ColB='1'/>"
                "<Light index='7' PosX='9'/><Light PosX='4'/>"
                "<CustomModel ArrayModel='arr' TraditionalModel='trad'/><VocalHighway vocalScrollSpeed='1.5'/>"
                "<Credits>Written by A. </Credits><Unknown/><Credits>Played by B.</Credits>"
                "</Track>");
    TrackConfig("warmup", "<Track artist='Demo'/>");
    ASSERT_TRUE(m_listing->LoadListing());
    ASSERT_EQ(m_listing->GetTrackCount(), 2u);
    const STrackRecord* r = m_listing->GetTrackByIndex(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name.c_str(), "QBL0042");
    EXPECT_EQ(r->id, 42);
    EXPECT_STREQ(r->folder.c_str(), "/");
    EXPECT_STREQ(r->configPath.c_str(), "Audio/AudioTracks/QBL0042/Trackconfig.xml");
    EXPECT_STREQ(r->artist.c_str(), "The Band");
    EXPECT_STREQ(r->trackname.c_str(), "Song");
    EXPECT_EQ(r->intensity, 3u);
    EXPECT_EQ(r->useQuickStart, 1u);
    EXPECT_EQ(r->tutorialTrack, 2u);
    // Written TRUE in the file, while hasVideo is written true, so both spellings must be read as
    // true.
    EXPECT_TRUE(r->unlockedInQBLiveByDefault);
    EXPECT_EQ(r->centsTuning, -15);
    EXPECT_EQ(r->quickplayLeaderboardIndex, 4);
    EXPECT_FLOAT_EQ(r->countInDurationBars, 2.5f);
    // The file says 15 and the record holds 11: the key is held to a range, not wrapped, as
    // wrapping by twelve would give 3. The lower end is 0, shown by the -3 in
    // DefaultsOfTheOptionalParts.
    EXPECT_EQ(r->singingKey, 11);
    EXPECT_TRUE(r->hasVideo);
    EXPECT_FLOAT_EQ(r->musicStartTime, 1.25f);
    EXPECT_STREQ(r->parentSetlist.c_str(), "Rock Set");
    EXPECT_FLOAT_EQ(r->trackEndTime, 200.0f);
    EXPECT_FLOAT_EQ(r->quickplayEndTime, 100.0f);
    // The speeds are stored from newbeginner at 0 to newexpert at 4, so index 1 is neweasy.
    EXPECT_FLOAT_EQ(r->highwaySpeed[1], 1.5f);
    // Track numbers are decimal even when eight characters long.
    EXPECT_FLOAT_EQ(r->highwaySpeed[4], 12345678.0f);
    EXPECT_FLOAT_EQ(r->globalAlpha, 1.0f);
    EXPECT_EQ(r->starOverride[0], 10);
    // Star1Override goes to slot 0 and Star5Override to slot 4. A star the element leaves out
    // reads -1, which tells it apart from an override of 0.
    EXPECT_EQ(r->starOverride[2], -1);
    EXPECT_EQ(r->starOverride[4], 50);
    EXPECT_FLOAT_EQ(r->lights[2].position[2], 3.0f);
    EXPECT_FLOAT_EQ(r->lights[2].colour[1], 0.25f);
    // The file gives three colour components, so the fourth is filled in as 1. The fourth
    // component of a position is 0 instead.
    EXPECT_FLOAT_EQ(r->lights[2].colour[3], 1.0f);
    EXPECT_FLOAT_EQ(r->lights[0].position[0], 4.0f);  // no index: light 0
    EXPECT_FLOAT_EQ(r->lights[0].position[3], 0.0f);
    EXPECT_STREQ(r->arrayModel.c_str(), "arr");
    EXPECT_FLOAT_EQ(r->vocalScrollSpeed, 1.5f);
    // Both Credits elements are joined in document order with nothing put between them. The space
    // is the first element's own trailing blank, so the parser must keep it, and the unknown
    // element between them is passed over.
    EXPECT_STREQ(r->credits.c_str(), "Written by A. Played by B.");

    // Lookup by name ignores case, unlike the marker test in TrackIdFromName.
    const STrackRecord* w = m_listing->FindTrack("WARMUP");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->artist.c_str(), "Demo");
    // Comparing pointers shows that both lookups reach the same stored record, not an equal copy.
    EXPECT_EQ(m_listing->FindTrackById(i32(HashName("warmup").Value())), w);
    EXPECT_EQ(m_listing->FindTrackById(42), r);
    EXPECT_TRUE(m_listing->HasTrack("qbl0042"));
    EXPECT_FALSE(m_listing->HasTrack("missing"));
    EXPECT_EQ(m_listing->GetTrackByIndex(2), nullptr);
    // Each listed track has an override entry at its own index, holding the path of its
    // configuration file.
    EXPECT_EQ(m_listing->GetOverrideCount(), 2u);
    EXPECT_STREQ(m_listing->GetOverride(1).path.c_str(), "Audio/AudioTracks/warmup/Trackconfig.xml");
}

// Track configurations write a full stop whatever the user's locale says.
TEST_F(TrackListingFiles, DecimalsReadAFullStopUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    Listing("<Track id='QBL0042'/>");
    TrackConfig("QBL0042", "<Track countInDurationBars='2.5'><Video hasVideo='true' musicStartTime='1.25'/>"
                           "<Light index='2' ColR='0.5'/></Track>");
    ASSERT_TRUE(m_listing->LoadListing());
    const STrackRecord* r = m_listing->GetTrackByIndex(0);
    ASSERT_NE(r, nullptr);
    // A C library conversion that follows the locale would stop at the full stop, turning 2.5 into
    // 2, 1.25 into 1 and 0.5 into 0.
    EXPECT_FLOAT_EQ(r->countInDurationBars, 2.5f);
    EXPECT_FLOAT_EQ(r->musicStartTime, 1.25f);
    EXPECT_FLOAT_EQ(r->lights[2].colour[0], 0.5f);
}

// A track's time or scale that is not finite is refused and the value held
// stays: a NaN start time reached the song's start offset and its audio and
// video offsets. One line names the attribute and the track's file.
TEST_F(TrackListingFiles, ANumberThatIsNotFiniteKeepsTheValueHeld) {
    Listing("<Track id='QBL0042'/>");
    TrackConfig("QBL0042", "<Track countInDurationBars='inf'><Video hasVideo='true' musicStartTime='nan'/>"
                           "<Viredarozaz trackStartTime='1' quickplayStartTime='-inf' trackEndTime='1e39'/>"
                           "<Highway newexpert='NaN' globalAlpha='nan'/><VocalHighway vocalScrollSpeed='-nan'/>"
                           "<Light index='1' PosX='inf' ColR='0.5'/></Track>");
    // Refusing a value does not fail the load, so the answer is still true.
    ASSERT_TRUE(m_listing->LoadListing());
    const STrackRecord* r = m_listing->GetTrackByIndex(0);
    ASSERT_NE(r, nullptr);
    // Supplies the expected value for fields that start from the record's own defaults. EXPECT_EQ
    // also catches a NaN that slipped through, since NaN equals nothing. Fields compared with 1
    // are those that hold 1 after a load that does not mention them.
    const STrackRecord fresh;
    EXPECT_FLOAT_EQ(r->countInDurationBars, 1.0f);
    EXPECT_EQ(r->musicStartTime, fresh.musicStartTime);
    // Refusal works per attribute: this value is taken although two others of the same element are
    // refused.
    EXPECT_FLOAT_EQ(r->trackStartTime, 1.0f);
    EXPECT_EQ(r->quickplayStartTime, fresh.quickplayStartTime);
    // 1e39 is an ordinary number as text but lies above the largest float, about 3.4e38, so it
    // turns infinite on conversion and is refused too.
    EXPECT_EQ(r->trackEndTime, fresh.trackEndTime);
    EXPECT_EQ(r->highwaySpeed[4], fresh.highwaySpeed[4]);
    EXPECT_FLOAT_EQ(r->globalAlpha, 1.0f);
    EXPECT_FLOAT_EQ(r->vocalScrollSpeed, 1.0f);
    EXPECT_EQ(r->lights[1].position[0], fresh.lights[1].position[0]);
    EXPECT_FLOAT_EQ(r->lights[1].colour[0], 0.5f);
    for (const char* name : {"countInDurationBars", "musicStartTime", "quickplayStartTime", "trackEndTime",
                             "newexpert", "globalAlpha", "vocalScrollSpeed", "PosX"})
        EXPECT_EQ(LinesContaining(std::string(name) + "="), 1u) << name;
    // Eight attributes are refused, so the path appears eight times; the accepted trackStartTime
    // and ColR add no line.
    EXPECT_EQ(LinesContaining("QBL0042/Trackconfig.xml"), 8u);
}

TEST_F(TrackListingFiles, DefaultsOfTheOptionalParts) {
    Listing("<Track id='plain'/>");
    TrackConfig("plain", "<Track><Singing key='-3'/><Highway newexpert='2'/></Track>");
    ASSERT_TRUE(m_listing->LoadListing());
    const STrackRecord* r = m_listing->GetTrackByIndex(0);
    EXPECT_EQ(r->singingKey, 0);
    EXPECT_FLOAT_EQ(r->globalAlpha, 1.0f);
    EXPECT_FLOAT_EQ(r->highwayOpacityMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(r->highwaySpeed[4], 2.0f);
    EXPECT_EQ(r->intensity, 1u);
    EXPECT_EQ(r->id, i32(HashName("plain").Value()));
    EXPECT_FLOAT_EQ(r->countInDurationBars, 1.0f);
    EXPECT_FLOAT_EQ(r->vocalScrollSpeed, 1.0f);
    EXPECT_FALSE(r->hasVideo);
    EXPECT_TRUE(r->credits.IsEmpty());

    // The same track is loaded again from an empty element. The 2 read earlier for newexpert must
    // be gone, so a reload cannot build on the old record.
    TrackConfig("plain", "<Track/>");
    ASSERT_TRUE(m_listing->LoadListing());
    for (f32 s : m_listing->GetTrackByIndex(0)->highwaySpeed) EXPECT_EQ(s, 0.0f);
}

TEST_F(TrackListingFiles, EveryRecordHasItsTelemetryEntriesAndAReloadStartsThemAfresh) {
    Listing("<Track id='plain'/>");
    TrackConfig("plain", "<Track artist='One'/>");
    ASSERT_TRUE(m_listing->LoadListing());
    STrackRecord* r = m_listing->GetTrackByIndex(0);
    const u32 ids[] = {7, 9};
    const u32 values[] = {1, 2, 3};
    for (CTelemetryIdListArray& entry : r->telemetryArrays) {
        EXPECT_EQ(entry.Count(), 0u);
        entry.SetIds(ids, 2);
        // SetIds is given a count of ids, whereas SetArray is given a size in bytes, here 12 for
        // three values.
        entry.SetArray(values, sizeof(values));
    }
    EXPECT_EQ(r->telemetryList.Count(), 0u);
    r->telemetryList.SetIds(ids, 1);
    r->credits.Append("Someone");

    ASSERT_TRUE(m_listing->LoadListing());
    r = m_listing->GetTrackByIndex(0);
    for (const CTelemetryIdListArray& entry : r->telemetryArrays) {
        EXPECT_EQ(entry.Count(), 0u);
        EXPECT_EQ(entry.ValueCount(), 0u);
    }
    EXPECT_EQ(r->telemetryList.Count(), 0u);
    // Loading appends credits text, so a record that was not reset would keep "Someone" and grow
    // with every reload.
    EXPECT_TRUE(r->credits.IsEmpty());
    EXPECT_STREQ(r->artist.c_str(), "One");
}

TEST_F(TrackListingFiles, MissingOrBrokenFilesLeaveDefaultsAndTheOthersLoad) {
    Listing("<Track id='first'/><Track id='second'/><Track id='third'/>");
    TrackConfig("first", "<Track artist='One'/>");
    TrackConfig("third", "<Track artist='Three' intensity=4/>");  // malformed
    EXPECT_FALSE(m_listing->LoadListing());
    ASSERT_EQ(m_listing->GetTrackCount(), 3u);
    EXPECT_STREQ(m_listing->GetTrackByIndex(0)->artist.c_str(), "One");
    EXPECT_STREQ(m_listing->GetTrackByIndex(1)->artist.c_str(), "");
    // The artist stands before the fault in the text and still does not reach the record: a file
    // that fails to parse contributes nothing.
    EXPECT_STREQ(m_listing->GetTrackByIndex(2)->artist.c_str(), "");
    EXPECT_EQ(m_listing->GetTrackByIndex(2)->intensity, 1u);
    EXPECT_EQ(LinesContaining("Audio/AudioTracks/second/Trackconfig.xml"), 1u);
    // The line for third shows that loading went on after second was found missing.
    EXPECT_EQ(LinesContaining("Audio/AudioTracks/third/Trackconfig.xml"), 1u);
}

TEST_F(TrackListingFiles, WithoutAListingTheCatalogueIsEmpty) {
    Listing("<Track id='a'/>");
    TrackConfig("a", "<Track/>");
    ASSERT_TRUE(m_listing->LoadListing());
    ASSERT_EQ(m_listing->GetTrackCount(), 1u);
    // remove_all does not fail when the folder is absent, so a wrong path here would show up as
    // the next load succeeding.
    std::filesystem::remove_all(m_dir.Path() / "audio");
    EXPECT_FALSE(m_listing->LoadListing());
    // A listing that cannot be read empties the catalogue; the track from the earlier load does
    // not linger.
    EXPECT_EQ(m_listing->GetTrackCount(), 0u);
    EXPECT_EQ(m_listing->FindTrack("a"), nullptr);
}

TEST_F(TrackListingFiles, AtMostFiftyTracksAndNamesAreCut) {
    std::string body;
    for (int i = 0; i < 52; ++i) body += "<Track id='t" + std::to_string(i) + "'/>";
    body += "<Track id='" + std::string(40, 'n') + "'/>";
    Listing(body);
    EXPECT_FALSE(m_listing->LoadListing());  // no configuration files at all
    // The listing names 53 tracks, t0 to t51 and the long one. The first fifty are kept, so the
    // last is t49.
    EXPECT_EQ(m_listing->GetTrackCount(), 50u);
    EXPECT_STREQ(m_listing->GetTrackByIndex(49)->name.c_str(), "t49");
    EXPECT_FALSE(m_listing->AddListedTrack("more"));
    // The long name comes after the fiftieth track above and is dropped, so the cut from 40
    // characters to 31 is checked on an empty listing.
    CTrackListing fresh;
    ASSERT_TRUE(fresh.AddListedTrack(std::string(40, 'n').c_str()));
    EXPECT_EQ(fresh.GetTrackByIndex(0)->name.Length(), 31u);
}

TEST_F(TrackListingFiles, NamesThatLeaveTheirFolderAreNotRead) {
    // Audio/AudioTracks/../secret resolves to this file, so following the name would make the
    // artist read "Outside".
    Write("Audio/secret/Trackconfig.xml", "<Track artist='Outside'/>");
    Listing("<Track id='../secret'/><Track id='a/b'/><Track id='ok'/>");
    TrackConfig("ok", "<Track artist='Inside'/>");
    EXPECT_FALSE(m_listing->LoadListing());
    // Refused names make the load answer false but keep their places, so ok stays at index 2.
    // Their configPath is left empty, for a plain separator as much as for a step upwards.
    ASSERT_EQ(m_listing->GetTrackCount(), 3u);
    EXPECT_STREQ(m_listing->GetTrackByIndex(0)->artist.c_str(), "");
    EXPECT_STREQ(m_listing->GetTrackByIndex(0)->configPath.c_str(), "");
    EXPECT_STREQ(m_listing->GetTrackByIndex(1)->configPath.c_str(), "");
    EXPECT_STREQ(m_listing->GetTrackByIndex(2)->artist.c_str(), "Inside");
}

TEST_F(TrackListingFiles, StreamedRecordsAndTheirLinkToTheListedTrack) {
    Listing("<Track id='Song'/>");
    TrackConfig("Song", "<Track artist='Listed'><Light index='1' PosX='5'/></Track>");
    ASSERT_TRUE(m_listing->LoadListing());
    Write("QBTV/streamed/song.xml", "<Track artist='Streamed'><Credits>Streamed credits</Credits></Track>");

    // The part before the double underscore becomes the folder and the rest the name. The record
    // belongs to the caller and joins no listing.
    STrackRecord* bare = CTrackListing::CreateTrackRecord("QBTV__song");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->name.c_str(), "song");
    EXPECT_STREQ(bare->folder.c_str(), "/QBTV/");
    EXPECT_EQ(bare->id, -1);
    EXPECT_EQ(bare->lights[3].colour[3], 0.0f);
    EXPECT_EQ(bare->lights[3].position[3], 0.0f);
    EXPECT_EQ(bare->intensity, 1u);
    CTrackListing::DeleteTrackRecord(bare);
    CTrackListing::DeleteTrackRecord(nullptr);

    // Without its prefix the name matches the listed Song whatever the case, so that track's
    // override at index 0 now points to the streamed file. The record returned is a separate one,
    // which is why it is deleted below while the track count stays at 1.
    STrackRecord* streamed = m_listing->AddTrack("QBTV__SONG", "QBTV/streamed/song.xml");
    ASSERT_NE(streamed, nullptr);
    EXPECT_STREQ(streamed->artist.c_str(), "Streamed");
    EXPECT_STREQ(streamed->credits.c_str(), "Streamed credits");
    // The streamed file has no Light, so loading itself sets this to 1; the bare record above held
    // 0.
    EXPECT_EQ(streamed->lights[0].colour[3], 1.0f);
    EXPECT_STREQ(m_listing->GetOverride(0).path.c_str(), "QBTV/streamed/song.xml");
    // The listed record itself is untouched.
    EXPECT_STREQ(m_listing->GetTrackByIndex(0)->artist.c_str(), "Listed");
    EXPECT_EQ(m_listing->GetTrackCount(), 1u);
    CTrackListing::DeleteTrackRecord(streamed);

    // A record is returned even when its file is missing.
    STrackRecord* missing = m_listing->AddTrack("QBTV__other", "QBTV/none.xml");
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->name.c_str(), "other");
    CTrackListing::DeleteTrackRecord(missing);
}

}  // namespace
