/*
 * Checks the rules around launching a stage from a set list: which track ids a restart keeps,
 * which names may become folder paths, and when the onboarding set list counts as done. The first
 * two are table-driven and call the StageLaunch functions directly on a launch record or a name.
 * The onboarding test builds a completion object over a launch record, a progress record and the
 * game data, then feeds it track increases. The completion writes back into those same objects, so
 * the test reads its results there and in an event log.
 */
#include "game/payload/player_payloads.h"
#include "game/services/game_data.h"
#include "game/setlist/stage_launch.h"
#include "setlist_fixture.h"

namespace {

class StageLaunchRules : public SetlistTest {};

TEST_F(StageLaunchRules, ARestartDropsTheFirstTrackIdAndNeverWrapsAnEmptyList) {
    // Each row gives a restart kind, the ids before it and the ids expected after it. Kinds 1 and
    // 2 drop the front id, so {5, 6, 7} becomes {6, 7}.
    const struct {
        u32 kind;
        std::vector<u32> ids;
        std::vector<u32> after;
    } cases[] = {
        {1, {5, 6, 7}, {6, 7}},
        {2, {5}, {}},  // one id: the clone has none
        {1, {}, {}},   // none left: the count stays 0
        {2, {}, {}},
        {0, {5, 6}, {5, 6}},  // other kinds keep the full list
        {3, {5, 6}, {5, 6}},
    };
    for (const auto& c : cases) {
        SViredArozazLaunchData launch;
        for (u32 id : c.ids) launch.m_auTrackIds[launch.m_uTrackIdCount++] = id;
        // The return value tells whether an id was removed: true for {5, 6, 7} with kind 1, false
        // for an empty list or for kind 0.
        EXPECT_EQ(StageLaunch::ApplyRestart(launch, c.kind), c.ids.size() != c.after.size());
        // The count must be right before the next line uses it as the end of a range: an unsigned
        // count that wrapped below 0 would run far past the array.
        ASSERT_EQ(launch.m_uTrackIdCount, c.after.size()) << c.kind;
        EXPECT_EQ(std::vector<u32>(launch.m_auTrackIds, launch.m_auTrackIds + launch.m_uTrackIdCount), c.after);
    }
    // Restarts of the clone after the last id keep the count at 0.
    SViredArozazLaunchData one;
    one.m_auTrackIds[one.m_uTrackIdCount++] = 9;
    for (int i = 0; i < 3; ++i) StageLaunch::ApplyRestart(one, 1);
    EXPECT_EQ(one.m_uTrackIdCount, 0u);
    SViredArozazLaunchData full;
    // Fills the array to its limit with the ids 1 to 20. Removing the front one must shift 2 to 20
    // into slots 0 to 18.
    for (u32 i = 0; i < SViredArozazLaunchData::kMaxTrackIds; ++i) full.m_auTrackIds[full.m_uTrackIdCount++] = i + 1;
    EXPECT_TRUE(full.RemoveFirstTrackId());
    EXPECT_EQ(full.m_uTrackIdCount, 19u);
    EXPECT_EQ(full.m_auTrackIds[0], 2u);
    EXPECT_EQ(full.m_auTrackIds[18], 20u);
    // The slot freed at the end is zeroed, so no second copy of id 20 stays behind the count.
    EXPECT_EQ(full.m_auTrackIds[19], 0u);
}

TEST_F(StageLaunchRules, ASetListNameNamesOneFolderAndNeverAPath) {
    const struct {
        const char* name;
        const char* archive;  // null: refused
    } cases[] = {
        {"Warm-up Set", "FAR/Setlists/Warm-up Set/MetaData.FAR"},
        {"Q2V4_QfkAecjfBminovz", "FAR/Setlists/Q2V4_QfkAecjfBminovz/MetaData.FAR"},
        {"", nullptr},
        {"..", nullptr},
        {"../../Configs", nullptr},
        {"a/b", nullptr},
        {"a\\b", nullptr},
        {"/abs", nullptr},
        {"C:x", nullptr},
        {"%s%s%n", nullptr},
        {"set?keyname=x", nullptr},
        {"line\nbreak", nullptr},
    };
    for (const auto& c : cases) {
        // Both outputs start with old text, so a refused name has to empty them and not just
        // return false.
        CFixedString<260> archive("stale");
        CFixedString<260> custom("stale");
        EXPECT_EQ(StageLaunch::MetaDataArchivePath(c.name, archive), c.archive != nullptr) << c.name;
        EXPECT_EQ(StageLaunch::CustomisationsPath(c.name, custom), c.archive != nullptr) << c.name;
        if (c.archive) {
            EXPECT_STREQ(archive.c_str(), c.archive);
            // The customisations path has no "FAR/" in front: "Warm-up Set" gives
            // "Setlists/Warm-up Set/customisations.xml".
            EXPECT_EQ(std::string(custom.c_str()), std::string("Setlists/") + c.name + "/customisations.xml");
        } else {
            EXPECT_TRUE(archive.IsEmpty());
            EXPECT_TRUE(custom.IsEmpty());
        }
    }
    // A null name is refused like an empty one.
    CFixedString<260> none;
    EXPECT_FALSE(StageLaunch::MetaDataArchivePath(nullptr, none));
}

TEST_F(StageLaunchRules, TheOnboardingSetListCompletesOnboardingOnce) {
    CSetlistEventLog log({"EVENT_LIVE_ONBOARDING_COMPLETE", "EVENT_TUTORIAL_ENDED",
                          "EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED", "EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED"});
    // The second round has a progress record that is not ready. The events, the launch record and
    // the difficulty must come out the same; IsComplete alone differs.
    for (const bool ready : {true, false}) {
        log.entries.clear();
        SViredArozazLaunchData launch;
        launch.m_szSetlistName.Assign(StageLaunch::kOnboardingSetlist);
        launch.m_bTutorial = 1;
        launch.m_iFirstTrackIndex = 0;
        SOnboardingProgress record;
        record.tDone.SetReady(ready);
        CGameData data;
        COnboardingSetlistCompletion completion(launch, record, &data);
        // Indices 0 and 2 complete nothing; the step to index 1 is the one that does. The log must
        // still be empty before it.
        EXPECT_FALSE(completion.OnSetlistIncreasedTrack(0));
        EXPECT_FALSE(completion.OnSetlistIncreasedTrack(2));
        EXPECT_TRUE(log.entries.empty());
        EXPECT_TRUE(completion.OnSetlistIncreasedTrack(1));
        // The whole list is compared, so the order of the four events counts as well as their
        // presence.
        EXPECT_EQ(log.Names(), (std::vector<std::string>{"EVENT_LIVE_ONBOARDING_COMPLETE", "EVENT_TUTORIAL_ENDED",
                                                         "EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED",
                                                         "EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED"}));
        EXPECT_EQ(launch.m_iFirstTrackIndex, 1);
        EXPECT_EQ(launch.m_bTutorial, 0);
        EXPECT_EQ(data.GetDynamicDifficulty(0), 1);
        EXPECT_EQ(COnboardingProgress::IsComplete(record), ready);
        // A second post completes nothing, whether or not the record could keep it.
        EXPECT_FALSE(completion.OnSetlistIncreasedTrack(1));
        // The log is not cleared after the first completion, so 4 entries mean that the second
        // call posted nothing.
        EXPECT_EQ(log.entries.size(), 4u);
        EXPECT_EQ(launch.m_iFirstTrackIndex, 1);
    }
    // Any other set list never completes it, nor a name that only begins alike.
    for (const char* name : {"Warm-up Set", "Q2V4_QfkAecjfBminovzX", "q2v4_qfkaecjfbminovz"}) {
        // The match is exact. Compared with the folder name in the path table above, the second
        // name has one more letter and the third differs in case alone.
        SViredArozazLaunchData launch;
        launch.m_szSetlistName.Assign(name);
        SOnboardingProgress record;
        record.tDone.SetReady(true);
        COnboardingSetlistCompletion completion(launch, record, nullptr);
        EXPECT_FALSE(completion.OnSetlistIncreasedTrack(1)) << name;
        EXPECT_EQ(launch.m_iFirstTrackIndex, 0);
    }
}

}  // namespace
