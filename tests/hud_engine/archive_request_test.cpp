// Archive requests filed into batches: flags, the request limit, path and
// prefix normalisation, concurrent filing, and a filed request that loads
// a real archive written by our archive writer.
#include "tests/storage/asset_fixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Copies the batch's requests out through a delegate bound to a local collector, in the order
// ForEachArchive visits them. Copying a pointer adds a reference, so every request counts one more
// for as long as the returned vector lives; the reference check in the limit test relies on that.
std::vector<Pointer<CAssetArchive>> Requests(CAssetManager::CBatch& batch) {
    struct SCollect {
        std::vector<Pointer<CAssetArchive>> all;
        void On(const Pointer<CAssetArchive>& a, u32) { all.push_back(a); }
    } collect;
    batch.ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&collect, &SCollect::On), 0);
    return collect.all;
}

// A class that has no census entry yet counts as zero, so this works before the first request is
// made. The figure covers the whole process, so callers compare it with an earlier reading instead
// of a fixed number.
u32 LiveRequests() {
    ResourceRegistry::SClassCounts c;
    return ResourceRegistry::Instance().GetClassCounts(CAssetArchive::s_TypeInfo.NameHash(), c) ? c.live : 0;
}

TEST(ArchiveRequests, FlagsGetBitTwoAndTheUserValueIsKept) {
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CArchiveBatch::Create();
    batch->AddRequest(CFixedString<260>("far/a.far"), 0, 7, nullptr);
    batch->AddRequest(CFixedString<260>("far/b.far"), 1, 0xFFFFFFFFu, nullptr);
    const auto r = Requests(*batch);
    ASSERT_EQ(r.size(), 2u);
    // Filing adds 4 to the flags the caller passed: 0 becomes 4 and 1 becomes 5, so the caller's
    // own bit survives.
    EXPECT_EQ(r[0]->GetFlags(), 4u);
    EXPECT_EQ(r[1]->GetFlags(), 5u);
    EXPECT_EQ(r[0]->GetUserValue(), 7u);
    EXPECT_EQ(r[1]->GetUserValue(), 0xFFFFFFFFu);
    // Filing opens nothing. A request has no children before its batch is loaded, so these paths
    // need no file behind them.
    EXPECT_EQ(r[0]->GetChildCount(), 0u);
}

TEST(ArchiveRequests, PathsAndPrefixesAreStoredWithSlashes) {
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CArchiveBatch::Create();
    CFixedString<260> prefix("HUDRole1\\Art\\");
    batch->AddRequest(CFixedString<260>("FAR\\Highways\\HW000012.FAR"), 0, 0, &prefix);
    batch->AddRequest(CFixedString<260>("far/plain.far"), 0, 0, nullptr);
    const auto r = Requests(*batch);
    ASSERT_EQ(r.size(), 2u);
    // The backslashes change, the letter case does not.
    EXPECT_STREQ(r[0]->GetName(), "FAR/Highways/HW000012.FAR");
    EXPECT_STREQ(r[0]->GetMountPrefix(), "HUDRole1/Art/");
    EXPECT_STREQ(r[1]->GetMountPrefix(), "") << "no prefix: empty";
}

TEST(ArchiveRequests, AssetPathsKeepTheirExtensionUpToTheQuery) {
    // The extension is what follows the last dot of the file name, read no further than the '?'. A
    // dot in a directory ("dir.d/noext") or in the query ("a?q=x.y") does not count, and a dot
    // with nothing behind it gives an empty extension.
    const struct {
        const char* path;
        const char* normalised;
        const char* extension;
    } cases[] = {
        {"FAR\\HUD.FAR", "FAR/HUD.FAR", "FAR"},
        {"a.b\\c.tex?keyname=player", "a.b/c.tex?keyname=player", "tex"},
        {"dir.d/noext", "dir.d/noext", ""},
        {"a?q=x.y", "a?q=x.y", ""},
        {"noext", "noext", ""},
        {"trailing.", "trailing.", ""},
    };
    for (const auto& c : cases) {
        CAssetManager::SAssetPath out;
        CAssetManager::BuildAssetPath(out, CFixedString<260>(c.path));
        EXPECT_STREQ(out.path.c_str(), c.normalised) << c.path;
        EXPECT_STREQ(out.extension.c_str(), c.extension) << c.path;
    }
    // At most 259 characters.
    CAssetManager::SAssetPath out;
    // An overlong path is cut, not refused: 300 characters go in and 259 come out.
    CAssetManager::BuildAssetPath(out, CHeapString(std::string(300, 'x').c_str()));
    EXPECT_EQ(out.path.Length(), 259u);
}

TEST(ArchiveRequests, TheThirtyFirstRequestIsDroppedAndLeavesTheCensus) {
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CArchiveBatch::Create();
    const u32 before = LiveRequests();
    for (u32 i = 0; i < 30; ++i) batch->AddRequest(CFixedString<260>("far/x.far"), 0, i, nullptr);
    EXPECT_EQ(batch->GetItemCount(), 30u);
    EXPECT_EQ(LiveRequests(), before + 30);
    batch->AddRequest(CFixedString<260>("far/extra.far"), 0, 99, nullptr);
    EXPECT_EQ(batch->GetItemCount(), 30u);
    EXPECT_EQ(LiveRequests(), before + 30) << "the dropped request was destroyed";
    const auto r = Requests(*batch);
    // The last value is still 29, so the extra request, filed with 99, did not push out or
    // overwrite the thirtieth.
    EXPECT_EQ(r.back()->GetUserValue(), 29u);
    for (const auto& a : r) EXPECT_EQ(a->GetRefCount(), 2) << "the batch's reference and ours";
}

TEST(ArchiveRequests, TwoThreadsFillOneBatchUpToTheLimit) {
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CArchiveBatch::Create();
    auto add = [&](u32 base) {
        // Two threads file 20 each, 40 for 30 places, so ten are dropped and neither thread can
        // end with fewer than ten. Their bases 0 and 100 tell the values apart.
        for (u32 i = 0; i < 20; ++i) batch->AddRequest(CFixedString<260>("far/t.far"), 0, base + i, nullptr);
    };
    std::thread a(add, 0), b(add, 100);
    // Both threads must have ended before the batch is read; the joins also make their additions
    // visible here.
    a.join();
    b.join();
    const auto r = Requests(*batch);
    ASSERT_EQ(r.size(), 30u);
    // Each thread's requests keep their own order.
    u32 lastA = 0, lastB = 100, seenA = 0, seenB = 0;
    for (const auto& x : r) {
        const u32 v = x->GetUserValue();
        if (v < 100) {
            // The first value of a thread equals the starting mark (0 or 100) and would fail a
            // strict comparison, so it is let through by the count.
            EXPECT_TRUE(seenA == 0 || v > lastA);
            lastA = v;
            ++seenA;
        } else {
            EXPECT_TRUE(seenB == 0 || v > lastB);
            lastB = v;
            ++seenB;
        }
    }
    EXPECT_EQ(seenA + seenB, 30u);
}

class FiledRequests : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        AudioAssets::CreateHandlers();
    }
};

TEST_F(FiledRequests, AFiledRequestLoadsItsArchiveUnderItsPrefix) {
    // The file is written in lower case and requested as "FAR\\HUD.FAR"; its text is later looked
    // up under "hudrole1/" although the prefix was "HUDRole1\\". Neither lookup depends on case.
    WriteFar("far/hud.far", HudEntries());
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
    CFixedString<260> prefix("HUDRole1\\");
    batch->AddRequest(CFixedString<260>("FAR\\HUD.FAR"), 0, 3, &prefix);
    Manager().SubmitBatch(CBatchPtr(batch.Get()));
    // The status, the files and the children are read only after the wait, once loading has ended.
    batch->Wait();
    EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
    EXPECT_EQ(Text(Manager().FindGenericFile("hudrole1/a.txt")), "alpha text");
    const auto r = Requests(*batch);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->GetChildCount(), 4u);
}

}  // namespace
