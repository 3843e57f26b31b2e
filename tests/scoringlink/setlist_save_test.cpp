// The set list's and the track's statistics saved through the real session
// tracker into the user's save folder when their sessions end, and read back.
#include "game/rules/score/setlist_stats.h"
#include "tests/scoringlink/score_session_fixture.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Judges a save by the files on disk, parsed again from their bytes, and not by what the tracker
// reports.
class SetlistSaveTest : public ScoreSessionTest {
protected:
    // The saved session file of that session type (save names are kept in
    // lower case), empty path when none.
    std::filesystem::path SessionFile(const std::string& type) {
        // For example, the type SESSION_SETLIST becomes session_session_setlist_.dat after the
        // loop below.
        std::string name = "session_" + type + "_.dat";
        // The cast matters because tolower is undefined for a negative char.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Searched recursively, so the test does not depend on how the save folders are nested.
        // The first match is taken.
        for (auto& f : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (f.path().filename().string() == name) return f.path();
        return {};
    }
    static std::vector<TelemetrySessionData::SEntry> Entries(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<TelemetrySessionData::SEntry> out;
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void. After a failed
        // parse the caller still gets whatever out holds.
        EXPECT_TRUE(TelemetrySessionData::Parse(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), out));
        return out;
    }
    static bool HasI32(const std::vector<TelemetrySessionData::SEntry>& entries, const char* name, i32 value) {
        // Entries carry the hash of a name and not the name itself, so the lookup hashes too.
        const u32 key = Telemetry::HashName(name);
        for (const auto& e : entries) {
            if (e.m_uKey != key || e.m_bytes.size() != 4) continue;
            const auto* b = reinterpret_cast<const u8*>(e.m_bytes.data());
            // The value is stored lowest byte first: E1 10 00 00 reads as 0x10E1, which is 4321.
            // Each byte is taken as unsigned, or one above 0x7F would spread its sign over the
            // higher bytes.
            return i32(u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24) == value;
        }
        return false;
    }
    void PlayOneSong(i32 score, u32 hits) {
        CEventDataSongBegin begin;
        begin.m_bStageSong = true;
        Post("EVENT_SONG_BEGIN", &begin);
        Pump();  // a song's frames: its sessions open in the tracker
        // Score and hits are those of this song alone; adding them up over the set list is left to
        // the statistics under test.
        state->Record().SetScore(score);
        state->Record().SetNotesHit(hits);
        Post("EVENT_STATE_LEADOUT_ENTER");
        CEventDataSongEnd end;
        Post("EVENT_SONG_END", &end);
        // Lets the sessions that end with the song close and be written before the caller looks
        // for their files.
        Pump();
    }
};

TEST_F(SetlistSaveTest, TheSetlistFiguresAreInTheSaveFileWhenTheResultsEnd) {
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    Pump();
    PlayOneSong(4321, 3);
    PlayOneSong(1000, 1);
    EXPECT_TRUE(SessionFile(CSetlistStats::kSession).empty()) << "nothing saved while the set list plays";

    Post("EVENT_STATE_RESULTS_EXIT");
    Pump();
    const std::filesystem::path file = SessionFile(CSetlistStats::kSession);
    ASSERT_FALSE(file.empty()) << "the set list's session file";
    const auto entries = Entries(file);
    EXPECT_EQ(entries.size(), size_t(CSetlistStats::kItems)) << "every item, no meta value";
    EXPECT_TRUE(HasI32(entries, "TELEMETRY_SETLIST_SONGS_PLAYED", 2));
    // The set list adds both songs up, 4321 + 1000 = 5321 points and 3 + 1 = 4 notes, while the
    // last-track figure holds the second song's 1000 alone.
    EXPECT_TRUE(HasI32(entries, "TELEMETRY_SETLIST_GUITAR_SCORE", 5321));
    EXPECT_TRUE(HasI32(entries, "TELEMETRY_LAST_TRACK_GUITAR_SCORE", 1000));
    EXPECT_TRUE(HasI32(entries, "TELEMETRY_SETLIST_GUITAR_NOTES_HIT", 4));
    EXPECT_FALSE(tracker.IsOpen(CScoreTelemetryBridge::GroupOf(1, CSetlistStats::kSession).c_str()));
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);
    stats->End();
}

TEST_F(SetlistSaveTest, ASetlistStoppedBeforeItsResultsStillSavesWhatItHolds) {
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    Pump();
    PlayOneSong(700, 2);
    // The player's container stops the set list (a new song session with
    // per-track statistics, or the container going away).
    stats->End();
    // Destroyed before the pump, so the save cannot count on the statistics still being there when
    // queued events are delivered.
    stats.reset();
    Pump();
    const std::filesystem::path file = SessionFile(CSetlistStats::kSession);
    ASSERT_FALSE(file.empty());
    const auto entries = Entries(file);
    EXPECT_TRUE(HasI32(entries, "TELEMETRY_SETLIST_GUITAR_SCORE", 700));
    EXPECT_TRUE(HasI32(entries, "TELEMETRY_SETLIST_SONGS_PLAYED", 1));
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);
}

TEST_F(SetlistSaveTest, TheTrackStatisticsFileHoldsTheSongsGuitarFigures) {
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    Pump();
    PlayOneSong(1234, 5);
    // The file is there although the set list's session is still open, because the track's session
    // ends with each song.
    const std::filesystem::path file = SessionFile(CGuitarStatsTelemetryRecord::kSession);
    ASSERT_FALSE(file.empty());
    const auto first = Entries(file);
    EXPECT_TRUE(HasI32(first, "TELEMETRY_SCORE", 1234)) << "saved before the record's items leave the session";
    EXPECT_TRUE(HasI32(first, "TELEMETRY_NOTES_HIT", 5));
    // The same path is read a second time: 99 in place of 1234 shows that the new song's figures
    // took over.
    PlayOneSong(99, 1);
    EXPECT_TRUE(HasI32(Entries(file), "TELEMETRY_SCORE", 99)) << "each song's end writes the file again";
    stats->End();
}

}  // namespace
