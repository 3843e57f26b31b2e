// The download bank over the real filtered download queue and a real HTTP
// server: entries fetched when requested and again after their period,
// only while the online service is connected.
#include "channel/data/download_bank.h"
#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"
#include "tests/storage/temp_dir.h"
#include "tests/storage2/nginx_server.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {
bool g_bOnline = true;
u64 g_uNowMs = 1000;
bool Online() { return g_bOnline; }
u64 Clock() { return g_uNowMs; }

struct SOwner {
    std::vector<std::string> aBodies;
    std::vector<u32> aResults;
    void OnDownloaded(u32 result, const std::vector<u8>& data, const u8*) {
        aResults.push_back(result);
        aBodies.emplace_back(data.begin(), data.end());
    }
};

class DownloadBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bOnline = true;
        g_uNowMs = 1000;
        ASSERT_TRUE(server.Running()) << "nginx must be installed";
        SDownloadSettings settings;
        settings.baseUrl = server.Base();
        queue = new CFilteredFileDownloadQueueFeature();
        queue->Queue().Configure(settings);
        IRegistered* q = queue;
        ASSERT_EQ(registry.RegisterFeature(CFilteredFileDownloadQueueFeature::kKey, &q), 1u);
        bank = new CDownloadBank();
        IRegistered* b = bank;
        ASSERT_EQ(registry.RegisterFeature(CDownloadBank::kKey, &b), 1u);
        bank->SetOnlineSource(Online);
        bank->SetClockSource(Clock);
    }
    void TearDown() override { registry.Shutdown(); }

    void Frame() {
        bank->Update(0.016f);
        queue->Update(0.016f);
    }
    // Frames until the entry is no longer downloading.
    bool Settle(const char* path) {
        Frame();
        return WaitWallTime([&] { return bank->FindEntry(path)->m_eState != CDownloadBank::STATE_DOWNLOADING; },
                            [&] { queue->Update(0.016f); });
    }
    u32 State(const char* path) { return bank->FindEntry(path)->m_eState; }
    CDownloadBank::DownloadedDelegate To(SOwner& owner) {
        return CDownloadBank::DownloadedDelegate(&owner, &SOwner::OnDownloaded);
    }

    TempDir dir;
    NginxServer server{dir.Path()};
    ServiceRegistry registry;
    CFilteredFileDownloadQueueFeature* queue = nullptr;
    CDownloadBank* bank = nullptr;
};

TEST_F(DownloadBankTest, RegistersUnderItsKey) {
    EXPECT_EQ(CDownloadBank::Find(), bank);
    EXPECT_STREQ(CDownloadBank::kKey.m_szName, "DownloadBankRef_featureTypeInfo");
}

TEST_F(DownloadBankTest, ARequestedEntryIsFetchedAndItsOwnerGetsTheBytes) {
    server.Put("bank/news.xml", "<News/>");
    SOwner owner;
    ASSERT_TRUE(bank->AddEntry("bank/news.xml", 0, To(owner)));
    EXPECT_EQ(State("bank/news.xml"), CDownloadBank::STATE_REQUESTED);
    // The bank's own update hands the entry to the queue; the queue's update
    // of the same frame may already finish a fast fetch, so look in between.
    bank->Update(0.016f);
    EXPECT_EQ(State("bank/news.xml"), CDownloadBank::STATE_DOWNLOADING);
    ASSERT_TRUE(Settle("bank/news.xml"));
    const CDownloadBank::SEntry* e = bank->FindEntry("bank/news.xml");
    EXPECT_EQ(e->m_eState, CDownloadBank::STATE_DOWNLOADED);
    EXPECT_EQ(e->m_iResult, 0);
    EXPECT_EQ(e->m_tLastDone, 1000u);
    EXPECT_EQ(std::string(e->m_Data.begin(), e->m_Data.end()), "<News/>");
    ASSERT_EQ(owner.aBodies.size(), 1u);
    EXPECT_EQ(owner.aResults[0], 0u);
    EXPECT_EQ(owner.aBodies[0], "<News/>");
    // Period 0: never fetched again by itself.
    g_uNowMs += 1000000;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(State("bank/news.xml"), CDownloadBank::STATE_DOWNLOADED);
}

TEST_F(DownloadBankTest, AFailedEntryWithoutPeriodStaysFailedUntilRequestedAgain) {
    SOwner owner;
    ASSERT_TRUE(bank->AddEntry("bank/missing.xml", 0, To(owner)));
    ASSERT_TRUE(Settle("bank/missing.xml"));
    EXPECT_EQ(State("bank/missing.xml"), CDownloadBank::STATE_FAILED);
    EXPECT_EQ(bank->FindEntry("bank/missing.xml")->m_iResult, i32(DOWNLOAD_NOT_FOUND));
    EXPECT_TRUE(owner.aResults.empty()) << "the owner hears only of new bytes";
    g_uNowMs += 1000000;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(State("bank/missing.xml"), CDownloadBank::STATE_FAILED);
    server.Put("bank/missing.xml", "here");
    ASSERT_TRUE(bank->Request("bank/missing.xml"));
    ASSERT_TRUE(Settle("bank/missing.xml"));
    EXPECT_EQ(State("bank/missing.xml"), CDownloadBank::STATE_DOWNLOADED);
    ASSERT_EQ(owner.aBodies.size(), 1u);
    EXPECT_EQ(owner.aBodies[0], "here");
}

TEST_F(DownloadBankTest, NothingLeavesTheRequestedStateWhileDisconnected) {
    server.Put("bank/a.xml", "a");
    SOwner owner;
    ASSERT_TRUE(bank->AddEntry("bank/a.xml", 10, To(owner)));
    g_bOnline = false;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(State("bank/a.xml"), CDownloadBank::STATE_REQUESTED);
    EXPECT_EQ(queue->Queue().GetLiveCount(), 0u);
    g_bOnline = true;
    ASSERT_TRUE(Settle("bank/a.xml"));
    EXPECT_EQ(State("bank/a.xml"), CDownloadBank::STATE_DOWNLOADED);
}

TEST_F(DownloadBankTest, ARefreshAfterThePeriodReplacesTheBytesAndCallsTheOwnerAgain) {
    server.Put("bank/feed.xml", "first");
    SOwner owner;
    ASSERT_TRUE(bank->AddEntry("bank/feed.xml", 60, To(owner)));
    ASSERT_TRUE(Settle("bank/feed.xml"));
    ASSERT_EQ(owner.aBodies.size(), 1u);
    // Not yet due: the period has not passed (the last answer plus it must
    // lie before now).
    g_uNowMs += 60 * 1000;
    Frame();
    EXPECT_EQ(State("bank/feed.xml"), CDownloadBank::STATE_DOWNLOADED);
    server.Put("bank/feed.xml", "second, longer");
    // Newer by the server's one-second clock.
    const auto file = server.Html() / "bank/feed.xml";
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    g_uNowMs += 1;
    ASSERT_TRUE(Settle("bank/feed.xml"));
    EXPECT_EQ(State("bank/feed.xml"), CDownloadBank::STATE_DOWNLOADED);
    ASSERT_EQ(owner.aBodies.size(), 2u);
    EXPECT_EQ(owner.aBodies[1], "second, longer");
    const CDownloadBank::SEntry* e = bank->FindEntry("bank/feed.xml");
    EXPECT_EQ(std::string(e->m_Data.begin(), e->m_Data.end()), "second, longer");
    EXPECT_EQ(e->m_tLastDone, 1000u + 60 * 1000 + 1);
}

TEST_F(DownloadBankTest, AnUnchangedFileOnRefreshCountsAsAFailureAndIsRetriedAfterThePeriod) {
    server.Put("bank/same.xml", "same");
    SOwner owner;
    ASSERT_TRUE(bank->AddEntry("bank/same.xml", 5, To(owner)));
    ASSERT_TRUE(Settle("bank/same.xml"));
    g_uNowMs += 5001;
    ASSERT_TRUE(Settle("bank/same.xml"));
    const CDownloadBank::SEntry* e = bank->FindEntry("bank/same.xml");
    EXPECT_EQ(e->m_eState, CDownloadBank::STATE_FAILED);
    EXPECT_EQ(e->m_iResult, i32(DOWNLOAD_NOT_MODIFIED));
    EXPECT_EQ(std::string(e->m_Data.begin(), e->m_Data.end()), "same") << "the bytes held stay";
    EXPECT_EQ(owner.aBodies.size(), 1u);
    g_uNowMs += 5001;
    bank->Update(0.016f);
    EXPECT_EQ(State("bank/same.xml"), CDownloadBank::STATE_DOWNLOADING) << "retried after the next period";
    ASSERT_TRUE(Settle("bank/same.xml"));
}

TEST_F(DownloadBankTest, EntriesAreKeyedByPathAndBadPathsAreRefused) {
    SOwner owner;
    EXPECT_TRUE(bank->AddEntry("bank/x.xml", 0, To(owner)));
    EXPECT_FALSE(bank->AddEntry("bank/x.xml", 0, To(owner)));
    EXPECT_FALSE(bank->AddEntry("", 0, To(owner)));
    EXPECT_FALSE(bank->AddEntry(nullptr, 0, To(owner)));
    // Longer than a download request holds: it would fetch another file.
    EXPECT_FALSE(bank->AddEntry(std::string(128, 'a').c_str(), 0, To(owner)));
    EXPECT_TRUE(bank->AddEntry(std::string(127, 'a').c_str(), 0, To(owner)));
    EXPECT_EQ(bank->GetEntryCount(), 2u);
    EXPECT_FALSE(bank->Request("bank/unknown.xml"));
    EXPECT_TRUE(bank->RemoveEntry("bank/x.xml"));
    EXPECT_EQ(bank->FindEntry("bank/x.xml"), nullptr);
}

TEST_F(DownloadBankTest, ABankDestroyedMidDownloadTakesItsRequestBack) {
    server.Put("slow/big.bin", std::string(64 * 1024, 'z'));
    SOwner owner;
    auto* own = new CDownloadBank();
    own->SetOnlineSource(Online);
    own->SetClockSource(Clock);
    ASSERT_TRUE(own->AddEntry("slow/big.bin", 0, To(owner)));
    own->Update(0.016f);
    ASSERT_EQ(own->FindEntry("slow/big.bin")->m_eState, CDownloadBank::STATE_DOWNLOADING);
    ASSERT_EQ(queue->Queue().GetLiveCount(), 1u);
    delete own;
    // The queue must not complete into the freed entry.
    // The cancelled transfer ends on the queue's thread: wait by the clock, not by a count.
    WaitWallTime([&] { return queue->Queue().GetLiveCount() == 0; }, [&] { queue->Update(0.016f); }, 10.0);
    EXPECT_EQ(queue->Queue().GetLiveCount(), 0u);
    EXPECT_TRUE(owner.aBodies.empty());
}
}  // namespace
