// The records of the game-data block: the channel-session flag and the
// events that set it, the seasons' lifetimes and content references, the
// gameplay record's telemetry values, and the defaults of each.
#include "core/event/event_manager.h"
#include "game/services/game_data.h"
#include "game/services/persistent_records.h"
#include "game/session/game_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the directory of telemetry values and keeps the live registrations as "group/key"
// strings, in the order they were made. Unregister ignores the handle it is given and drops the
// newest entry, so the number of entries stays right whatever the order, but the names stay right
// only when values leave in reverse.
class CRecordingRegistrar final : public IPayloadValueRegistrar {
public:
    std::vector<std::string> live;
    // The key whose registration is turned down with a null handle, compared by content. While
    // this is null every key is accepted.
    const char* refuse = nullptr;
    void* Register(CPayloadValueItem&, const char* key, const char* group) override {
        if (refuse && std::string(key) == refuse) return nullptr;
        live.push_back(std::string(group) + "/" + key);
        // The handle is the new number of entries, so the first one is 1 and a successful
        // registration cannot be mistaken for the null that means refusal.
        return reinterpret_cast<void*>(uptr(live.size()));
    }
    void Unregister(CPayloadValueItem&, void*) override {
        if (!live.empty()) live.pop_back();
    }
};

class PersistentRecordsTest : public ::testing::Test {
protected:
    // The event manager is one instance for the whole process, so only the first test to find it
    // uninitialised sets it up. Nothing here shuts it down again.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    // The tests point this global at game types on their own stack. Clearing it here keeps it from
    // dangling into the next test, even when an ASSERT leaves the body early.
    void TearDown() override { CurrentGameType = nullptr; }
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
};

TEST_F(PersistentRecordsTest, TheChannelSessionFlagIsSetByAChannelSongOnly) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CPersistentQBTVSessionData"));
    // The object stays owned by the unique_ptr and this is just a view of it, which must not be
    // used once the pointer is reset.
    auto* session = dynamic_cast<CPersistentQBTVSessionData*>(made.get());
    ASSERT_NE(session, nullptr) << "made by name, subscribed by its factory";
    EXPECT_FALSE(session->m_bPlayedChannelSong);

    Post("EVENT_SONG_END");
    Post("EVENT_QUIT_SONG");
    EXPECT_FALSE(session->m_bPlayedChannelSong) << "no game type is current";

    CGameType_ViredArozaz concert;
    concert.SetTypeIndex(0);
    CurrentGameType = &concert;
    // The same event that does nothing for this type would set the flag for the channel type, so
    // the result depends on the current game type and not on the event.
    Post("EVENT_SONG_END");
    EXPECT_FALSE(session->m_bPlayedChannelSong) << "the concert type";

    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    CurrentGameType = &channel;
    Post("EVENT_QUIT_SONG");
    EXPECT_TRUE(session->m_bPlayedChannelSong);

    CurrentGameType = &concert;
    Post("EVENT_SONG_END");
    EXPECT_TRUE(session->m_bPlayedChannelSong) << "nothing moves it back";
    CurrentGameType = nullptr;

    // Gone with its record: later events reach nothing freed.
    made.reset();
    Post("EVENT_SONG_END");
    Post("EVENT_QUIT_SONG");
}

TEST_F(PersistentRecordsTest, TheGameDataBlockHoldsItsRecordsWithTheirDefaults) {
    CPersistentGameData* block = CPersistentGameData::Create();
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->GetQBTVSession().m_bPlayedChannelSong);
    EXPECT_EQ(block->GetRivalsSeasons().GetCount(), 0u);
    EXPECT_EQ(block->GetRivalsRanks().m_uCount, 0u);
    const CGameplayData& g = block->GetGameplay();
    EXPECT_FALSE(g.m_bRegistered);
    EXPECT_FALSE(g.m_bSecondFlag);
    EXPECT_EQ(g.m_uModeWord, 2u);
    EXPECT_EQ(g.m_iOnDemandType, -1);
    EXPECT_STREQ(g.m_tSetlistType.Get().c_str(), "");
    EXPECT_STREQ(g.m_tOnDemandType.Get().c_str(), "");
    const CABTestGroupData& ab = block->GetABTestGroup();
    EXPECT_EQ(ab.m_uState, 0u);
    EXPECT_STREQ(ab.m_szGroupName.c_str(), "");
    EXPECT_EQ(ab.m_iGroupValue, -1);
    EXPECT_FALSE(ab.m_bAnswered);

    // The built-in session record hears the song events too.
    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    CurrentGameType = &channel;
    Post("EVENT_SONG_END");
    EXPECT_TRUE(block->GetQBTVSession().m_bPlayedChannelSong);
    CurrentGameType = nullptr;
    CPersistentGameData::Destroy(block);
    // Posted after Destroy to show that the session record inside the block has stopped listening
    // too.
    Post("EVENT_SONG_END");
}

TEST_F(PersistentRecordsTest, DestroyingTheSeasonsReleasesExactlyTheLiveOnes) {
    auto& table = ContentReferenceTable::Instance();
    {
        // The inner scope ends the container's life before the reference counts are read again
        // below.
        CPersistentRivalsArenaSeasonsData seasons;
        const CSeasonData fresh;
        EXPECT_EQ(fresh.m_uFirstWord, 0u);
        EXPECT_EQ(fresh.m_iSeasonId, -1);
        EXPECT_FALSE(fresh.m_tContent.IsLive());
        for (i32 i = 0; i < 2; ++i) {
            CSeasonData* s = seasons.AddSeason();
            ASSERT_NE(s, nullptr);
            s->m_iSeasonId = 40 + i;
            // Each season refers to its own content id, 9100 and 9101, so the counts show
            // separately that each live season released its reference.
            s->m_tContent.Set(4, 9100 + i);
        }
        EXPECT_EQ(seasons.GetCount(), 2u);
        EXPECT_EQ(seasons.GetSeason(1)->m_iSeasonId, 41);
        EXPECT_EQ(seasons.GetSeason(2), nullptr) << "the third is not live";
        EXPECT_EQ(table.GetCount(4, 9100), 1);
        EXPECT_EQ(table.GetCount(4, 9101), 1);
    }
    // At most zero is accepted, so the check does not depend on what the table reports once the
    // last reference has gone.
    EXPECT_LE(table.GetCount(4, 9100), 0);
    EXPECT_LE(table.GetCount(4, 9101), 0);

    CPersistentRivalsArenaSeasonsData full;
    for (u32 i = 0; i < CPersistentRivalsArenaSeasonsData::kCapacity; ++i) ASSERT_NE(full.AddSeason(), nullptr);
    EXPECT_EQ(full.AddSeason(), nullptr) << "three at most";
    EXPECT_EQ(full.GetCount(), 3u);
}

TEST_F(PersistentRecordsTest, TheGameplayTelemetryValuesRegisterAsAPair) {
    CRecordingRegistrar registrar;
    // The registrar is installed by address for all payload values. It has to outlive the record
    // in the scope below, whose destructor still unregisters through it, and is taken out before
    // this function returns.
    CPayloadValueItem::InstallRegistrar(&registrar);
    {
        CGameplayData g;
        ASSERT_TRUE(g.RegisterTelemetry("ctx-7"));
        EXPECT_TRUE(g.m_bRegistered);
        EXPECT_EQ(registrar.live,
                  (std::vector<std::string>{"ctx-7/TELEMETRY_SETLIST_TYPE", "ctx-7/TELEMETRY_ONDEMAND_TYPE"}));
        g.UnregisterTelemetry();
        EXPECT_FALSE(g.m_bRegistered);
        EXPECT_TRUE(registrar.live.empty());

        // The first value registers and makes one live entry, then the second gets null.
        // RegisterTelemetry has to take the first one back, which leaves the list empty.
        registrar.refuse = "TELEMETRY_ONDEMAND_TYPE";
        EXPECT_FALSE(g.RegisterTelemetry("ctx-7"));
        EXPECT_FALSE(g.m_bRegistered);
        EXPECT_TRUE(registrar.live.empty()) << "a refused second value leaves neither registered";
        registrar.refuse = nullptr;
        // Registered once more and left so on purpose: the end of the scope then tests the
        // destructor, without a call to UnregisterTelemetry.
        ASSERT_TRUE(g.RegisterTelemetry("ctx-8"));
    }
    EXPECT_TRUE(registrar.live.empty()) << "the values leave the directory with their record";
    CPayloadValueItem::InstallRegistrar(nullptr);
}

}  // namespace
