#include "setlist_files.h"

namespace {

TEST_F(SetlistPopulator, AConcertListLongerThanFourIsPublishedInParts) {
    WriteSetlists({{"Seven", 7}, {"Four", 4}});
    const struct {
        const char* name;
        i32 first;
        std::vector<std::vector<std::string>> frames;
    } cases[] = {
        {"seven", 0,
         {{"track0", "track1", "track2", "track3"}, {"track4", "track5", "track6"}, {}}},
        {"FOUR", 0, {{"track0", "track1", "track2", "track3"}, {}, {}}},
        {"Seven", 5, {{"track5", "track6"}, {}}},  // from the first index on
    };
    for (const auto& c : cases) {
        CSetlistPopulatorGameponent populator(Concert(c.name, c.first));
        ASSERT_EQ(populator.Initialise(nullptr), 0u);
        EXPECT_STREQ(populator.GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST_TRACKS");
        for (u32 f = 0; f < c.frames.size(); ++f) {
            populator.Update(0.016f);
            EXPECT_EQ(Names(populator.GetOutput()), c.frames[f]) << c.name << " frame " << f;
        }
        EXPECT_TRUE(static_cast<CConcertSetlistPopulator*>(populator.GetStrategy())->IsDone());
        populator.Shutdown();
        EXPECT_EQ(populator.GetStrategy(), nullptr);
    }
}

TEST_F(SetlistPopulator, AnUndefinedSetListGivesAnEmptyListAndOneLogLine) {
    WriteSetlists({{"Seven", 7}, {"Empty", 0}});
    for (const char* name : {"Missing", "Empty"}) {
        CSetlistPopulatorGameponent populator(Concert(name));
        ASSERT_EQ(populator.Initialise(nullptr), 0u);
        for (int f = 0; f < 5; ++f) {
            populator.Update(0.016f);
            EXPECT_EQ(populator.GetOutput().m_uCount, 0u);
        }
        u32 lines = 0;
        for (const std::string& line : m_log.Lines()) lines += line.find(std::string("\"") + name + "\"") != std::string::npos;
        EXPECT_EQ(lines, 1u) << name;
    }
}

TEST_F(SetlistPopulator, ASingleTrackIsPublishedOnceAndAnUnknownKindPublishesNothing) {
    SSetlistPopulatorSetup single = Concert("Seven");
    single.m_uTrackId = 1;
    single.m_auTrackIds[0] = 4242;
    single.m_uTrackIdCount = 1;
    CSetlistPopulatorGameponent populator(single);
    ASSERT_EQ(populator.Initialise(nullptr), 0u);
    populator.Update(0.016f);
    ASSERT_EQ(populator.GetOutput().m_uCount, 1u);
    EXPECT_EQ(populator.GetOutput().m_aEntries[0].m_tTrack.m_uTrackId, 4242u);
    populator.Update(0.016f);
    EXPECT_EQ(populator.GetOutput().m_uCount, 0u);

    SSetlistPopulatorSetup unknown;
    unknown.m_iKind = 9;
    CSetlistPopulatorGameponent none(unknown);
    ASSERT_EQ(none.Initialise(nullptr), 0u);
    EXPECT_EQ(none.GetStrategy(), nullptr);
    none.Update(0.016f);
    EXPECT_EQ(none.GetOutput().m_uCount, 0u);
}

TEST_F(SetlistPopulator, AChannelsTrackListIsTakenFourAtATime) {
    channel.Programme(0, std::vector<i64>(6, 60000));
    SSetlistPopulatorSetup setup;
    setup.m_iKind = 3;
    CSetlistPopulatorGameponent populator(setup);
    ASSERT_EQ(populator.Initialise(nullptr), 0u);
    populator.Update(0.016f);
    EXPECT_EQ(populator.GetOutput().m_uCount, 0u);  // no current channel yet
    channel.channelTracks = 6;
    populator.Update(0.016f);
    EXPECT_EQ(Names(populator.GetOutput()), (std::vector<std::string>{"item0", "item1", "item2", "item3"}));
    populator.Update(0.016f);
    EXPECT_EQ(Names(populator.GetOutput()), (std::vector<std::string>{"item4", "item5"}));
    populator.Update(0.016f);
    EXPECT_EQ(populator.GetOutput().m_uCount, 0u);
}

// A track list played to its end, left and played again (or followed by
// another channel's shorter list) starts over at its first track: each run
// gets its strategy afresh.
TEST_F(SetlistPopulator, EveryRunOfAChannelsTrackListStartsAtItsFirstTrack) {
    channel.Programme(0, std::vector<i64>(6, 60000));
    const std::vector<std::string> firstFour{"item0", "item1", "item2", "item3"};
    for (i32 kind : {2, 3, 4}) {
        SSetlistPopulatorSetup setup;
        setup.m_iKind = kind;
        CSetlistPopulatorGameponent populator(setup);
        const struct {
            i32 tracks;
            std::vector<std::vector<std::string>> frames;
        } runs[] = {
            {6, {firstFour, {"item4", "item5"}, {}}},
            {2, {{"item0", "item1"}, {}}},  // shorter than where the last run stopped
            {6, {firstFour, {"item4", "item5"}, {}}},
        };
        for (u32 r = 0; r < std::size(runs); ++r) {
            channel.channelTracks = runs[r].tracks;
            ASSERT_EQ(populator.Initialise(nullptr), 0u);
            for (u32 f = 0; f < runs[r].frames.size(); ++f) {
                populator.Update(0.016f);
                EXPECT_EQ(Names(populator.GetOutput()), runs[r].frames[f]) << "kind " << kind << " run " << r << " frame " << f;
            }
            populator.Shutdown();
        }
    }
}

class ScheduledPopulator : public SetlistPopulator {
protected:
    void Ready(CScheduledSetlistPopulator& p) {
        Post(SetlistEvents::kChannelLoaded);
        Post(SetlistEvents::kChannelChangeResetCompleted);
        EXPECT_EQ(p.GetFlags(), 0u);
    }
    static std::vector<std::string> Fill(CScheduledSetlistPopulator& p) {
        CSetlistPopulatorGameponentData list;
        p.Fill(list);
        return Names(list);
    }
};

TEST_F(ScheduledPopulator, ItemsEndingWithinTenSecondsAreSkipped) {
    const struct {
        i64 firstEnd;  // of the item on air now, in ms after now
        const char* firstTaken;
    } cases[] = {
        {9000, "item1"},   // ends 9 s after now: skipped
        {9999, "item1"},
        {10000, "item0"},  // ends 10 s after now: taken
    };
    for (const auto& c : cases) {
        channel.items.clear();
        channel.items.push_back({"item0", 0, c.firstEnd});
        for (i64 k = 1; k <= 4; ++k)
            channel.items.push_back({"item" + std::to_string(k), c.firstEnd + 1 + (k - 1) * 60000, c.firstEnd + k * 60000});
        now.m_iCurrent = 0;
        CScheduledSetlistPopulator p(&now);
        Ready(p);
        const std::vector<std::string> taken = Fill(p);
        ASSERT_EQ(taken.size(), 4u) << c.firstEnd;
        EXPECT_EQ(taken[0], c.firstTaken) << c.firstEnd;
    }
}

TEST_F(ScheduledPopulator, AnItemWithoutLengthEndsTheSearchInsteadOfBeingFoundForever) {
    // The item on air ends 5 s from now; the one after it has no length, so
    // asking for the item after its end finds it again.
    channel.items = {{"onAir", 0, 5000},
                     {"empty", 5001, 5000},
                     {"next", 5001, 65000},
                     {"later", 65001, 125000},
                     {"last", 125001, 185000}};
    now.m_iCurrent = 0;
    CScheduledSetlistPopulator p(&now);
    Ready(p);
    EXPECT_TRUE(Fill(p).empty());
    EXPECT_LE(channel.afterQueries, 2u);
    // Once the item on air is over, the items after it are found at their
    // own times; the one without length is never handed out.
    now.m_iCurrent = 5001;
    EXPECT_EQ(Fill(p), (std::vector<std::string>{"next", "later", "last"}));
    EXPECT_LE(channel.afterQueries, 4u);
}

TEST_F(ScheduledPopulator, TheQueueKeepsFourAndRefillsOnePlaceAfterEachSongBegin) {
    channel.Programme(0, std::vector<i64>(8, 60000));
    now.m_iCurrent = 0;
    CScheduledSetlistPopulator p(&now);
    EXPECT_TRUE(Fill(p).empty());  // the channel mode has not loaded
    Ready(p);
    EXPECT_EQ(Fill(p), (std::vector<std::string>{"item0", "item1", "item2", "item3"}));
    EXPECT_EQ(p.GetFlags(), u32(CScheduledSetlistPopulator::kQueueFilled));
    EXPECT_TRUE(Fill(p).empty());
    CEventDataSongBegin begin;  // no set-list value: not a scheduled song
    PostPayload(SetlistEvents::kSongBegin, begin);
    EXPECT_TRUE(Fill(p).empty());
    begin.m_iTrackValueB = 0;
    PostPayload(SetlistEvents::kSongBegin, begin);
    EXPECT_EQ(p.GetQueueCount(), 3u);
    EXPECT_STREQ(p.GetQueued(0).m_szName.c_str(), "item1");
    EXPECT_EQ(Fill(p), (std::vector<std::string>{"item4"}));  // each item is handed out once
    // Blocked: nothing is fetched, whatever the queue holds.
    PostPayload(SetlistEvents::kSongBegin, begin);
    Post(SetlistEvents::kPopulatorBlock);
    EXPECT_TRUE(Fill(p).empty());
    Post(SetlistEvents::kPopulatorUnblock);
    EXPECT_EQ(Fill(p), (std::vector<std::string>{"item5"}));
    // A channel change empties the queue; the new channel's items come after
    // its reset has completed.
    Post(SetlistEvents::kChannelRequestedIdSet);
    Post(SetlistEvents::kChannelChangeRequested);
    EXPECT_EQ(p.GetQueueCount(), 0u);
    channel.Programme(500000, std::vector<i64>(4, 60000));
    now.m_iCurrent = 500000;
    EXPECT_TRUE(Fill(p).empty());
    Post(SetlistEvents::kChannelChangeResetCompleted);
    EXPECT_EQ(Fill(p), (std::vector<std::string>{"item0", "item1", "item2", "item3"}));
}

}  // namespace

// The entry list's clear releases each held entry's content reference once
// (an empty list releases nothing); its copy drops the references it held,
// takes one of its own per entry of the other list and the other's count.
TEST(SetlistEntryList, ClearAndCopyCountTheContentReferences) {
    const ContentReferenceTable& table = ContentReferenceTable::Instance();
    const u32 kind = SScheduledTrack::kTrackKind;
    ContentHandle elsewhere;
    elsewhere.Set(kind, 7701);
    CSetlistPopulatorGameponentData empty;
    empty.Release();
    EXPECT_EQ(empty.m_uCount, 0u);
    EXPECT_EQ(table.GetCount(kind, 7701), 1) << "nothing released";

    CSetlistPopulatorGameponentData from;
    for (i32 i = 0; i < 2; ++i) {
        SSetlistEntry e;
        e.m_szName.Assign(i == 0 ? "first" : "second");
        e.m_tTrack.m_Content.Set(kind, 7710 + i);
        ASSERT_TRUE(from.Append(e));
    }
    EXPECT_EQ(table.GetCount(kind, 7710), 1);
    CSetlistPopulatorGameponentData to;
    {
        SSetlistEntry e;
        e.m_tTrack.m_Content.Set(kind, 7720);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(to.Append(e));
    }
    EXPECT_EQ(table.GetCount(kind, 7720), 3);
    to.CopyFrom(from);
    EXPECT_EQ(to.m_uCount, 2u);
    EXPECT_LE(table.GetCount(kind, 7720), 0);
    EXPECT_EQ(table.GetCount(kind, 7710), 2);
    EXPECT_EQ(table.GetCount(kind, 7711), 2);
    EXPECT_STREQ(to.m_aEntries[1].m_szName.c_str(), "second");
    EXPECT_EQ(to.m_aEntries[1].m_tTrack.m_Content.GetIndex(), 7711);

    to.Release();
    EXPECT_EQ(to.m_uCount, 0u);
    EXPECT_EQ(table.GetCount(kind, 7710), 1);
    to.Release();
    EXPECT_EQ(table.GetCount(kind, 7710), 1) << "a second clear releases nothing";
    EXPECT_EQ(table.GetCount(kind, 7701), 1);
}
