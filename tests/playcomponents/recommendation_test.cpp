// The song-start recommendation: a random shop track from the shop and the
// catalogue, its texts and cover image path.
#include "game/rules/recommendation.h"
#include "play_fixture.h"
#include "shop_fixture.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Runs the recommendation component against a shop database and a track definitions database that
// each test fills through Track before opening the shop. After Initialise, posting the song-begin
// event leaves a request pending, and draining the shop lets it end, so the output is read after
// Drain. The clock is held at a fixed value between set-up and tear-down, which lets a row's
// release value alone decide whether it is already out.
class Recommendation : public PlayComponents {
protected:
    void SetUp() override {
        PlayComponents::SetUp();
        // With this clock a release value of 2000000 lies ahead and one of 10 is past.
        InventoryClock::SetNowMs(1000000);
    }
    void TearDown() override {
        // The clock is set through a static call and would outlive the fixture, so it is put back
        // to 0 for later tests.
        InventoryClock::SetNowMs(0);
        PlayComponents::TearDown();
    }
    // A shop track and its catalogue row.
    void Track(int id, const std::string& title, int purchasable, int owned, long long released) {
        // Shop ids are the catalogue id plus 100: Track(7, ...) makes shop row 107, which points
        // at catalogue row 7 and carries 'promo 7'. The title is pasted into the SQL text as it
        // stands, so it must not hold a single quote.
        RunSql(shop.shop(), "INSERT INTO ShopTrack VALUES(" + std::to_string(100 + id) + ",'p','s'," +
                                std::to_string(id) + ",0,0,0," + std::to_string(purchasable) + ",'promo " +
                                std::to_string(id) + "');");
        if (owned) {
            // Ownership goes by the shop id, not the catalogue id.
            ASSERT_NO_FATAL_FAILURE(shop.Own({{u32(100 + id), 1}}));
        }
        RunSql(shop.definitions(), "INSERT INTO Track VALUES(" + std::to_string(id) + ",'artist " + std::to_string(id) +
                                       "','" + title + "',1,200.0,zeroblob(16),zeroblob(16),0,1,1,1,7,0,2020,0," +
                                       std::to_string(released) + ");"
                                       "INSERT INTO TrackToGenreMapping VALUES(" + std::to_string(id) + ",3);");
    }
    static void SongBegins() { Post("EVENT_SONG_BEGIN"); }
    CShopWorld shop;
};

TEST_F(Recommendation, NoQualifyingTrackKeepsThePreviousTexts) {
    Track(1, "Later", 1, 0, 2000000);   // released after now
    Track(2, "Gone", 0, 0, 10);         // neither for sale nor owned
    ASSERT_TRUE(shop.Open());
    CGameponentRecommendation g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    EXPECT_STREQ(g.GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_RECOMMENDATION");
    SongBegins();
    // The event queues the request at once, but its result arrives through the drain below.
    EXPECT_EQ(g.GetPendingCount(), 1u);
    ASSERT_TRUE(shop.Drain());
    EXPECT_EQ(g.GetPendingCount(), 0u);
    // The previous texts are the starting ones here: an empty title and track id -1. The request
    // ends without touching them.
    EXPECT_STREQ(g.GetOutput().m_szTitle.c_str(), "");
    EXPECT_EQ(g.GetOutput().m_iTrackId, -1);
}

// The choice is random, so track 1, not yet released, must be ruled out for the expectations to
// hold. Ownership lets track 7 through although its purchasable flag is 0.
TEST_F(Recommendation, AnOwnedTrackNoLongerForSaleIsRecommendedWithItsCover) {
    Track(1, "Later", 1, 0, 2000000);
    Track(7, "Kept", 0, 1, 10);
    ASSERT_TRUE(shop.Open());
    CGameponentRecommendation g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    SongBegins();
    ASSERT_TRUE(shop.Drain());
    const CGameponentRecommendationData& d = g.GetOutput();
    EXPECT_EQ(d.m_iTrackId, 7);
    EXPECT_STREQ(d.m_szTitle.c_str(), "Kept");
    EXPECT_STREQ(d.m_szArtist.c_str(), "artist 7");
    EXPECT_STREQ(d.m_szPromoText.c_str(), "promo 7");
    EXPECT_STREQ(d.m_szImagePath.c_str(), "img:///streamed_data/assets/tracks/7/art/v1/r7/cover.img?keyname=d7");
    // The handle's index is the recommended track's id, and the handle stays live after its
    // request has ended.
    EXPECT_EQ(g.GetTrackHandle().GetKind(), 3u);
    EXPECT_EQ(g.GetTrackHandle().GetIndex(), 7);
    EXPECT_TRUE(g.GetTrackHandle().IsLive());
}

TEST_F(Recommendation, ALongTitleIsCutTo127Characters) {
    Track(3, std::string(200, 't'), 1, 0, 10);
    ASSERT_TRUE(shop.Open());
    CGameponentRecommendation g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    SongBegins();
    ASSERT_TRUE(shop.Drain());
    EXPECT_EQ(std::string(g.GetOutput().m_szTitle.c_str()), std::string(127, 't'));
}

TEST_F(Recommendation, EachCompletionRemovesTheOldestPendingRequest) {
    Track(3, "Three", 1, 0, 10);
    ASSERT_TRUE(shop.Open());
    CGameponentRecommendation g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    SongBegins();
    SongBegins();
    ASSERT_EQ(g.GetPendingCount(), 2u);
    // Kept so that the survivor can be told by identity once the list has shrunk.
    Pointer<SqlRequest> second = g.GetPending(1);
    // Wait for the first to end: the second is then the oldest.
    for (int i = 0; i < 5000 && g.GetPendingCount() == 2; ++i) {
        // One frame and a 1 ms wait per turn: a stuck request ends the loop after 5000 turns, at
        // least five seconds, instead of hanging the test.
        shop.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // (Both may end within one update; when one is left it is the newer.)
    if (g.GetPendingCount() == 1) {
        EXPECT_EQ(g.GetPending(0).Get(), second.Get());
    }
    ASSERT_TRUE(shop.Drain());
    EXPECT_EQ(g.GetPendingCount(), 0u);
}

TEST_F(Recommendation, DestructionWithPendingRequestsCancelsThem) {
    Track(3, "Three", 1, 0, 10);
    ASSERT_TRUE(shop.Open());
    Pointer<SqlRequest> held;
    {
        // The inner scope destroys the component while its request is still pending, as no frame
        // runs in between.
        CGameponentRecommendation g;
        ASSERT_EQ(g.Initialise(nullptr), 0u);
        SongBegins();
        // This reference lets the cancelled state be read after the component is gone.
        held = g.GetPending(0);
    }
    EXPECT_TRUE(held->IsCancelled());
    ASSERT_TRUE(shop.Drain());
}

// Fault mended: the data's copy dropped the track id.
TEST_F(Recommendation, ItsDataCopiesTheTrackIdWithTheTexts) {
    CGameponentRecommendationData from;
    from.m_szArtist.Assign("a");
    from.m_szTitle.Assign("t");
    from.m_iTrackId = 42;
    CGameponentRecommendationData to;
    EXPECT_EQ(to.m_iTrackId, -1);
    // The payload travels as a plain integer, so the cast to IObject fixes the base address before
    // the type is lost.
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&from)));
    EXPECT_EQ(to.m_iTrackId, 42);
    EXPECT_STREQ(to.m_szTitle.c_str(), "t");
    EXPECT_EQ(to.Reset(), 0u);
    EXPECT_STREQ(to.m_szArtist.c_str(), "");
    EXPECT_EQ(to.m_iTrackId, 42) << "a reset keeps the id";
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentRecommendationData"));
    ASSERT_NE(dynamic_cast<CGameponentRecommendationData*>(made.get()), nullptr);
    // The data class can be made by name; the component itself is not registered, and asking for
    // it yields null.
    EXPECT_EQ(TypeRegistry::Create("CGameponentRecommendation"), nullptr);
}

}  // namespace
