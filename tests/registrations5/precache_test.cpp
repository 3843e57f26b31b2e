// Precache requests of scheduled content on the real asset manager and its
// loading thread, the reset of a scheduled record, and the lists, pages,
// history window and slot ring of the schedule.
#include "game/rules/channel_gameponents.h"
#include "game/rules/scheduled_content.h"
#include "tests/storage/asset_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies the characters alone, without a closing zero, so the file written from them is exactly as
// long as the text.
std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// The asset manager with its loading thread held by a batch that blocks.
class Precache : public AssetTest {
protected:
    // Submits a batch whose one file is taken by the blocking handler, and returns once the
    // loading thread is inside that handler. Batches submitted afterwards stay queued until
    // Unblock, which lets tests check queue states without racing the loader. The returned pointer
    // keeps the blocking batch alive.
    CBatchPtr BlockLoader() {
        m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        WriteFile("hold.blk", Bytes("held"));
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("hold.blk");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        // Without this wait the hold batch might still be in the queue. Tests that count pending
        // batches rely on it having been taken: two requests must give exactly 2.
        m_blocker->entered.Wait();
        return CBatchPtr(batch.Get());
    }
    void Unblock() {
        // The check lets a test call this even if it did not hold the loader first.
        if (m_blocker) m_blocker->release.Signal();
    }
    void TearDown() override {
        // The fixture drops its reference to the handler before the base class takes down what
        // AssetTest set up.
        m_blocker.Reset();
        AssetTest::TearDown();
    }
    // Lists the name and flags of each archive filed in a batch, so a test can see what would be
    // loaded while the loader is still held.
    static std::vector<std::pair<std::string, u32>> Requests(const CBatchPtr& batch) {
        std::vector<std::pair<std::string, u32>> out;
        struct SCollect {
            std::vector<std::pair<std::string, u32>>* out;
            void Visit(const Pointer<CAssetArchive>& a, u32) { out->push_back({a->GetName(), a->GetFlags()}); }
        } collect{&out};
        // The delegate carries the address of the local collector, and the collector points at the
        // result. Both live until the function returns, which is after the walk has finished.
        batch->ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&collect, &SCollect::Visit), 0);
        return out;
    }
    Pointer<CBlockingHandler> m_blocker;
};

// Objects that note in a shared log when they are destroyed.
class CNotedBatch : public CAssetManager::CAssetBatch {
public:
    explicit CNotedBatch(std::vector<std::string>* log) : m_pLog(log) {}
    // Writes to a log it does not own, so the log has to be declared before the objects that note
    // in it and so outlive them.
    ~CNotedBatch() override { m_pLog->push_back("batch"); }
    std::vector<std::string>* m_pLog;
};
class CNotedResource : public IResource {
public:
    explicit CNotedResource(std::vector<std::string>* log) : m_pLog(log) {}
    ~CNotedResource() override { m_pLog->push_back("second"); }
    std::vector<std::string>* m_pLog;
};

// The table is one instance shared by the whole process, so counts carry over between tests. Tests
// that read counts use separate index ranges for that reason.
i32 ContentCount(u32 kind, i32 index) { return ContentReferenceTable::Instance().GetCount(kind, index); }

}  // namespace

TEST(PrecachePath, TheQueryParameterJoinsThePathOrItsQuery) {
    // The suffix has 14 characters, whether it starts with ? or, after an existing query, with &.
    // The text holds 259 characters and its closing zero: 245 + 14 = 259 just fits and 246 + 14 =
    // 260 does not. With ?k=1 the path has 244 characters and ends at 258.
    const struct {
        std::string path;
        bool fits;
        std::string result;
    } cases[] = {
        {"/streamed_data/video/12.far", true, "/streamed_data/video/12.far?precache=true"},
        {"/streamed_data/12.far?keyname=show", true, "/streamed_data/12.far?keyname=show&precache=true"},
        {"", true, "?precache=true"},
        {std::string(245, 'a'), true, std::string(245, 'a') + "?precache=true"},
        {std::string(240, 'a') + "?k=1", true, std::string(240, 'a') + "?k=1&precache=true"},
        // A cut suffix would ask for another asset: such paths are refused.
        {std::string(246, 'a'), false, ""},
        {std::string(250, 'a'), false, ""},
        {std::string(259, 'a'), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.size());
        // Starts with old text on purpose: a refused path must leave the output empty, not
        // unchanged.
        CFixedString<260> out("stale");
        EXPECT_EQ(CContentPrecache::BuildPrecachePath(c.path.c_str(), u32(c.path.size()), out), c.fits);
        EXPECT_EQ(std::string(out.c_str()), c.result);
        EXPECT_EQ(out.Length(), c.result.size());
    }
}

// A streamed location is read through the enciphered mount, which
// deciphers it with the key it names; a local copy's path names its mount.
TEST_F(Precache, ARequestQueuesOneLoadOfTheRewrittenPathWithThePrecacheOption) {
    CBatchPtr holder = BlockLoader();
    const struct {
        const char* path;
        const char* requested;
    } cases[] = {
        {"/streamed_data/show/7.far?keyname=show", "/encrypted/streamed_data/show/7.far?keyname=show&precache=true"},
        {"/encrypted/local/7.far?keyname=t0", "/encrypted/local/7.far?keyname=t0&precache=true"},
    };
    std::vector<CBatchPtr> jobs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each holder ends with its turn of the loop. The copy put in jobs keeps the batch
        // available for the waits below.
        CContentPrecache precache;
        precache.Request(CFixedString<260>(c.path));
        ASSERT_TRUE(precache.m_pLoadJob);
        // This can be relied on because the loader is held. With a free loader the job could
        // already have moved on from the submitted state.
        EXPECT_EQ(precache.m_pLoadJob->GetState(), CAssetManager::STATE_SUBMITTED);
        const auto requests = Requests(precache.m_pLoadJob);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].first, c.requested);
        // The flags are masked because other bits may be set beside the precache option.
        EXPECT_EQ(requests[0].second & CContentPrecache::kPrecacheOption, CContentPrecache::kPrecacheOption);
        jobs.push_back(precache.m_pLoadJob);
    }
    // One pending batch for each request. The batch that holds the loader has left the queue and
    // is not counted.
    EXPECT_EQ(Manager().GetPendingCount(), 2u);
    Unblock();
    for (const CBatchPtr& job : jobs) {
        job->Wait();
        EXPECT_TRUE(job->IsFinished());
    }
}

// A streamed location that fits alone but not behind the enciphered mount
// is refused like any path too long: cut, it would name another file.
TEST_F(Precache, AStreamedLocationTooLongForTheEncipheredMountLeavesNoJob) {
    CContentPrecache precache;
    // The path has 15 + 230 = 245 characters, which with the 14 of the suffix makes 259 and would
    // fit alone. The mount's 10 more make 269, so it is refused. The second path has 235, and 235
    // + 10 + 14 = 259 is the longest that fits.
    precache.Request(CFixedString<260>(("/streamed_data/" + std::string(230, 'c')).c_str()));
    EXPECT_FALSE(precache.m_pLoadJob);
    precache.Request(CFixedString<260>(("/streamed_data/" + std::string(220, 'c')).c_str()));
    EXPECT_TRUE(precache.m_pLoadJob);
    // The loader is free in this test, so the job is waited for before the fixture goes away.
    if (precache.m_pLoadJob) precache.m_pLoadJob->Wait();
}

TEST_F(Precache, ANewRequestCancelsTheQueuedOneSoItsWaitersWake) {
    CBatchPtr holder = BlockLoader();
    CContentPrecache precache;
    precache.Request(CFixedString<260>("first.far"));
    // This copy keeps the first batch alive after the holder lets go of it, so its state can still
    // be read.
    CBatchPtr first = precache.m_pLoadJob;
    ASSERT_TRUE(first);
    precache.Request(CFixedString<260>("second.far"));
    ASSERT_TRUE(precache.m_pLoadJob);
    EXPECT_NE(precache.m_pLoadJob.Get(), first.Get());
    // The cancel is only asked for at this point. The batch stays in the queue and becomes
    // cancelled when the loading thread reaches it.
    EXPECT_EQ(first->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    // Before the second request there were three references: the holder's, this test's and the
    // queue's. A count of 3 here would mean the holder had kept the replaced batch.
    EXPECT_EQ(first->GetRefCount(), 2) << "the holder's reference is gone: this test's and the queue's are left";
    Unblock();
    first->Wait();  // finished by the loading thread, not left to load
    EXPECT_EQ(first->GetState(), CAssetManager::STATE_CANCELLED);
    precache.m_pLoadJob->Wait();
    // The test writes no second.far, so it asks only that the job was not cancelled, whatever the
    // load came to.
    EXPECT_NE(precache.m_pLoadJob->GetState(), CAssetManager::STATE_CANCELLED);
}

TEST_F(Precache, APathTooLongLeavesNoJobAndCancelsTheOneBefore) {
    CBatchPtr holder = BlockLoader();
    CContentPrecache precache;
    precache.Request(CFixedString<260>("first.far"));
    CBatchPtr first = precache.m_pLoadJob;
    // 250 characters and the 14 of the suffix make 264, past the 259 that fit. The old job must be
    // cancelled even though no new one takes its place.
    precache.Request(CFixedString<260>(std::string(250, 'b').c_str()));
    EXPECT_FALSE(precache.m_pLoadJob);
    EXPECT_EQ(first->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    // The one still pending is the first batch: a cancelled batch counts until the loader takes it
    // out.
    EXPECT_EQ(Manager().GetPendingCount(), 1u) << "nothing more queued";
    Unblock();
    first->Wait();
}

TEST_F(Precache, WhileTheLoaderStopsARequestEndsRefusedAndDoneWithNothingQueued) {
    CBatchPtr holder = BlockLoader();
    // Destroy runs on its own thread so that this one stays free to make requests during the stop
    // and to let the loader go afterwards.
    std::thread destroyer([] { CAssetManager::Destroy(); });
    // The request made once stopping has begun is refused at once.
    CContentPrecache precache;
    // The other thread may not have begun to stop yet, so early rounds can still be accepted, and
    // each new request replaces the one before. Both conditions are needed to leave the loop,
    // since a full queue refuses requests too.
    for (;;) {
        precache.Request(CFixedString<260>("late.far"));
        ASSERT_TRUE(precache.m_pLoadJob);
        if (precache.m_pLoadJob->GetState() == CAssetManager::STATE_REFUSED && CAssetManager::IsStopping()) break;
        std::this_thread::yield();
    }
    EXPECT_TRUE(precache.m_pLoadJob->IsFinished());
    precache.m_pLoadJob->Wait();  // returns: its waiters are not left hanging
    // The loader is let go before the join. In the other order this thread could wait for the
    // destroyer while the destroyer waited for the held loader.
    Unblock();
    destroyer.join();
    holder->Wait();
}

// The queue's answer sets the state: a precache the full queue refuses ends
// refused and done, its waiters woken, never left showing queued.
TEST_F(Precache, ARequestTheFullQueueRefusesEndsRefusedAndDone) {
    CBatchPtr holder = BlockLoader();
    std::vector<Pointer<CAssetManager::CAssetBatch>> queued;
    // Empty batches are enough to fill the queue. The batch holding the loader takes no place in
    // it, so exactly kMaxPending are accepted.
    for (u32 i = 0; i < CAssetManager::kMaxPending; ++i) {
        queued.push_back(CAssetManager::CreateAssetBatch(false));
        Manager().SubmitBatch(CBatchPtr(queued.back().Get()));
    }
    ASSERT_EQ(Manager().GetPendingCount(), CAssetManager::kMaxPending);
    CContentPrecache precache;
    precache.Request(CFixedString<260>("/streamed_data/full.far?keyname=k"));
    ASSERT_TRUE(precache.m_pLoadJob);
    // The loader is still held here, so a job that had been queued could not finish and this wait
    // would hang.
    precache.m_pLoadJob->Wait();  // returns at once
    EXPECT_EQ(precache.m_pLoadJob->GetState(), CAssetManager::STATE_REFUSED);
    EXPECT_TRUE(precache.m_pLoadJob->IsFinished());
    EXPECT_EQ(Manager().GetPendingCount(), CAssetManager::kMaxPending) << "nothing more queued";
    Unblock();
    for (auto& b : queued) b->Wait();
}

TEST_F(Precache, QueueLoadFilesOneRequestWithItsOptionsValueAndFolder) {
    const CFixedString<260> folder("Songs\\Pack\\");
    // Bit 4 is set in each result: options 1 give 5, options 0 give 4, and options 4 stay 4.
    // Backslashes become slashes in both the path and the folder, while the case of the letters is
    // kept, as in FAR/Game.FAR.
    const struct {
        const char* path;
        u32 options;
        u32 second;
        const CFixedString<260>* secondPath;
        const char* name;
        u32 flags;
        const char* prefix;
    } cases[] = {
        {"/streamed_data/7.far?precache=true", 1, 0, nullptr, "/streamed_data/7.far?precache=true", 5, ""},
        {"FAR\\Game.FAR", 0, 3, nullptr, "FAR/Game.FAR", 4, ""},
        {"far/show.far", 0, 0xFFFFFFFFu, &folder, "far/show.far", 4, "Songs/Pack/"},
        {"far/item.far", 4, 0, nullptr, "far/item.far", 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CBatchPtr batch;
        CAssetManager::NewBatch(batch, nullptr);
        ASSERT_TRUE(batch);
        AsyncLoader::QueueLoad(batch, CFixedString<260>(c.path), c.options, c.second, c.secondPath);
        struct SCollect {
            // Holds counted pointers, so the archives can be examined after the walk has ended.
            std::vector<Pointer<CAssetArchive>> items;
            void Visit(const Pointer<CAssetArchive>& a, u32) { items.push_back(a); }
        } collect;
        batch->ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&collect, &SCollect::Visit), 0);
        ASSERT_EQ(collect.items.size(), 1u);
        EXPECT_STREQ(collect.items[0]->GetName(), c.name);
        EXPECT_EQ(collect.items[0]->GetFlags(), c.flags);
        EXPECT_EQ(collect.items[0]->GetUserValue(), c.second);
        EXPECT_STREQ(collect.items[0]->GetMountPrefix(), c.prefix);
        EXPECT_EQ(batch->GetState(), CAssetManager::STATE_CREATED) << "filing queues nothing";
    }

    AsyncLoader::QueueLoad(CBatchPtr(), CFixedString<260>("far/x.far"), 0, 0, nullptr);  // no batch: nothing
}

TEST(PrecacheHolder, ItsDestructionDropsTheBatchAndThenTheSecondReference) {
    std::vector<std::string> log;
    {
        CContentPrecache holder;
        holder.m_pLoadJob = ResourceRegistry::Instance().Create<CNotedBatch>(nullptr, &log);
        holder.m_pResource = ResourceRegistry::Instance().Create<CNotedResource>(nullptr, &log);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"batch", "second"}));

    // A reference held elsewhere keeps its object: the holder drops only its own.
    log.clear();
    Pointer<CNotedResource> kept = ResourceRegistry::Instance().Create<CNotedResource>(nullptr, &log);
    {
        CContentPrecache holder;
        holder.m_pResource = kept;
        // Two references: the one held by kept and the holder's own. After the block the count
        // must be 1 and the log still empty, since the resource has not been destroyed.
        EXPECT_EQ(kept->GetRefCount(), 2);
    }
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_TRUE(log.empty());
}

// Each case builds a record, lets it go out of scope, and compares the state of its batch and the
// count of its content item before and after.
TEST_F(Precache, DestroyingARecordCancelsItsQueuedLoadAndGivesBackItsHandleOnce) {
    enum EBatch { NO_BATCH, FRESH_BATCH, QUEUED_BATCH };
    const struct {
        const char* name;
        EBatch batch;
        bool handle;
        i32 stateAfter;
    } cases[] = {
        {"no batch, a handle", NO_BATCH, true, -1},
        {"a batch never queued", FRESH_BATCH, true, CAssetManager::STATE_CREATED},
        {"a queued batch", QUEUED_BATCH, true, CAssetManager::STATE_CANCEL_REQUESTED},
        {"a queued batch, no handle", QUEUED_BATCH, false, CAssetManager::STATE_CANCEL_REQUESTED},
    };
    CBatchPtr holder = BlockLoader();
    const u32 kKind = 0;
    i32 item = 7600;
    std::vector<CBatchPtr> queued;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh item for each case, 7601 to 7604, so that a count left wrong by one case cannot
        // hide in the next.
        ++item;
        // The test's own handle on the item: a second give-back by the
        // record would take this one's count too.
        ContentHandle ours;
        ours.Set(kKind, item);
        CBatchPtr job;
        {
            CScheduledContentRecord record;
            record.m_szAssetPath.Assign("/streamed_data/item.far");
            if (c.handle) record.m_hContent.Set(kKind, item);
            if (c.batch == FRESH_BATCH) {
                // A batch that was made but not submitted. Destroying the record must leave it in
                // the created state, since there is no queued load to cancel.
                CAssetManager::NewBatch(record.m_Load.m_pLoadJob, nullptr);
            } else if (c.batch == QUEUED_BATCH) {
                record.m_Load.Request(record.m_szAssetPath);
                ASSERT_TRUE(record.m_Load.m_pLoadJob);
                ASSERT_EQ(record.m_Load.m_pLoadJob->GetState(), CAssetManager::STATE_SUBMITTED);
            }
            // Copied while the record still exists. Afterwards this is the test's one way to reach
            // the batch.
            job = record.m_Load.m_pLoadJob;
            EXPECT_EQ(ContentCount(kKind, item), c.handle ? 2 : 1);
        }
        EXPECT_EQ(ContentCount(kKind, item), 1) << "the record gave back its own reference, once";
        EXPECT_TRUE(ours.IsLive());
        if (c.batch == NO_BATCH) continue;
        ASSERT_TRUE(job);
        EXPECT_EQ(job->GetState(), c.stateAfter);
        // Left: this test's reference, and the manager's while it is queued.
        EXPECT_EQ(job->GetRefCount(), c.batch == QUEUED_BATCH ? 2 : 1);
        if (c.batch == QUEUED_BATCH) queued.push_back(job);
    }
    Unblock();
    for (const CBatchPtr& job : queued) {
        // The loader meets the cancelled batches once it is let go, and each wait returns with the
        // request turned into the final cancelled state.
        job->Wait();
        EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCELLED) << "finished, never loaded";
    }
}

TEST_F(Precache, ResettingARecordCancelsOnlyAQueuedLoadAndDropsItsReferences) {
    // Fixes the clock at 1234567, so the start and end times that the reset writes can be compared
    // exactly. The setting is shared, which is why the last line of the test takes it out again.
    ScheduleTimeSource::Set([] { return i64(1234567); });
    CBatchPtr holder = BlockLoader();
    CScheduledContentRecord queued;
    queued.m_szAssetPath.Assign("/streamed_data/a.far");
    queued.m_szTitle.Assign("Show");
    queued.m_uItemId = 9;
    queued.m_Load.Request(queued.m_szAssetPath);
    // Taken before the reset, which empties the record's own pointer.
    CBatchPtr job = queued.m_Load.m_pLoadJob;
    ASSERT_TRUE(job);
    ASSERT_EQ(job->GetState(), CAssetManager::STATE_SUBMITTED);
    ClearScheduledTrackInfo(queued);
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    EXPECT_TRUE(queued.m_Load.IsEmpty());
    EXPECT_EQ(queued.m_szAssetPath.Length(), 0u);
    EXPECT_EQ(queued.m_szTitle.Length(), 0u);
    // The reset does not clear everything to zero: the kind goes back to 1, and both times are set
    // to the current schedule time.
    EXPECT_EQ(queued.m_uKind, 1u);
    EXPECT_EQ(queued.m_tStart.GetMs(), 1234567);
    EXPECT_EQ(queued.m_tEnd.GetMs(), 1234567);

    // A job that was never queued keeps its state.
    CScheduledContentRecord fresh;
    Pointer<CAssetManager::CBatch> idle;
    CAssetManager::NewBatch(idle, nullptr);
    // The holder is given a batch directly, without Request, so the batch was not submitted. The
    // reset drops the reference and must not mark the batch as cancelled.
    fresh.m_Load.m_pLoadJob = idle;
    ClearScheduledTrackInfo(fresh);
    EXPECT_EQ(idle->GetState(), CAssetManager::STATE_CREATED);
    EXPECT_TRUE(fresh.m_Load.IsEmpty());
    Unblock();
    job->Wait();
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCELLED);
    ScheduleTimeSource::Set(nullptr);
}

TEST_F(Precache, TheAssetTimelineReleasesTheLoadsItHolds) {
    CBatchPtr holder = BlockLoader();
    CGameponentAssetTimeline timeline;
    ASSERT_EQ(timeline.Initialise(nullptr), 0u);
    CScheduleRing ring;
    CScheduledContentRecord& slot = ring.m_aSlots[4];
    slot.m_szAssetPath.Assign("b.far");
    // Any value but 0 would do, so that the return to 0 on shutdown can be seen.
    slot.m_eTimelineState = 3;
    slot.m_Load.Request(slot.m_szAssetPath);
    CBatchPtr job = slot.m_Load.m_pLoadJob;
    ASSERT_TRUE(job);
    // The list it holds is the one the provider published.
    CGameponentAssetChannelData published;
    published.m_iChannel = 2;
    // The published data points at the ring and does not contain it. What Shutdown does through
    // this pointer is therefore visible in the local slot.
    published.m_pAssets = &ring;
    timeline.m_AssetChannelInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&published));
    // Called while the ring and the published data still exist, since the timeline reaches the
    // slot through them. It has to cancel the queued load, empty the holder and put the slot's
    // state back to 0.
    timeline.Shutdown();
    EXPECT_TRUE(slot.m_Load.IsEmpty());
    EXPECT_EQ(slot.m_eTimelineState, 0);
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    Unblock();
    job->Wait();
}

TEST(ScheduleRing, ARecordGoesToTheFirstFreeSlotFromTheCursor) {
    const struct {
        std::vector<u32> freeSlots;
        u32 cursor;
        i32 stored;
    } cases[] = {
        {{5, 2}, 4, 5},
        {{5, 2}, 6, 2},  // wraps past the last slot
        {{1}, 10, 1},
        {{29}, 29, 29},
        {{0}, 3, 0},
        {{}, 0, -1},  // every slot in use: nothing is stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        CScheduleRing ring;
        for (CScheduledContentRecord& r : ring.m_aSlots) r.m_szAssetPath.Assign("in use");
        // A slot counts as free when its asset path is empty, so clearing the path is all it takes
        // to open one.
        for (u32 f : c.freeSlots) ring.m_aSlots[f].m_szAssetPath.Assign("");
        CScheduledContentRecord record;
        record.m_szAssetPath.Assign("new.far");
        record.m_uItemId = 77;
        EXPECT_EQ(ring.NextAvailable(c.cursor, record), c.stored);
        u32 newOnes = 0;
        // Each match adds one. The total shows that the record was stored in a single slot, or in
        // none when the ring was full.
        for (const CScheduledContentRecord& r : ring.m_aSlots) newOnes += std::string(r.m_szAssetPath.c_str()) == "new.far";
        EXPECT_EQ(newOnes, c.stored < 0 ? 0u : 1u);
        if (c.stored >= 0) {
            EXPECT_EQ(ring.m_aSlots[c.stored].m_uItemId, 77u);
        }
    }
    CScheduleRing empty;
    empty.m_uCount = 0;
    CScheduledContentRecord record;
    record.m_szAssetPath.Assign("new.far");
    EXPECT_EQ(empty.NextAvailable(3, record), -1) << "a ring without slots stores nothing";
}

// Inserts 21 tracks with ids 1 to 21, so that the history, the recent list and the two pages all
// reach their limits in one run, and then checks that Reset empties them for use again.
TEST(ScheduleBuffer, TheHistoryWindowDropsTheOldestAndThePagesFillInTurn) {
    CScheduleBuffer<SScheduledTrack> buffer;
    auto track = [](u32 id) {
        SScheduledTrack t;
        t.m_uTrackId = id;
        return t;
    };
    bool room = true;
    for (u32 id = 1; id <= 21; ++id) {
        room = buffer.Insert(track(id));
        // Insert reports whether the pages have room left after the call. The 20th track fills the
        // second page of ten, so the answer is true up to 19 and false from 20 on.
        EXPECT_EQ(room, id < 20) << id;
    }
    ASSERT_EQ(buffer.HistoryCount(), 20u);
    // The window holds 20 tracks, so the 21st pushed out id 1 and left 2 to 21. The pages took 1
    // to 10 and 11 to 20, and the 21st went into neither.
    EXPECT_EQ(buffer.History(0).m_uTrackId, 2u);
    EXPECT_EQ(buffer.History(19).m_uTrackId, 21u);
    EXPECT_EQ(buffer.RecentCount(), 8u) << "the recent list keeps its first eight";
    EXPECT_EQ(buffer.PageCount(0), 10u);
    EXPECT_EQ(buffer.PageCount(1), 10u);
    EXPECT_EQ(buffer.Page(1, 0).m_uTrackId, 11u);
    EXPECT_EQ(buffer.Page(1, 9).m_uTrackId, 20u);
    EXPECT_FALSE(room) << "both pages full";
    buffer.Reset();
    EXPECT_EQ(buffer.HistoryCount(), 0u);
    EXPECT_EQ(buffer.RecentCount(), 0u);
    EXPECT_EQ(buffer.PageCount(0), 0u);
    EXPECT_EQ(buffer.CurrentPage(), 0u);
    // True again after the reset, because filling starts over at the first page.
    EXPECT_TRUE(buffer.Insert(track(1)));
    EXPECT_TRUE(buffer.AddRecent(track(2)));
}

TEST(ScheduleBuffer, ARecordOfTheHistoryInsertedAgainIsKeptWhole) {
    // A full window drops its oldest before it takes the record; at 5 it has room.
    const struct {
        // How many tracks the window holds before the insert, and which of them, counted from the
        // oldest, is inserted again.
        u32 held;
        u32 taken;
    } cases[] = {{20, 0}, {20, 7}, {20, 19}, {5, 0}};
    constexpr u32 kKind = SScheduledTrack::kTrackKind;
    i32 base = 20000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " held, " << c.taken << " taken");
        // Moves each case to its own hundred of content indices, so the counts checked at its end
        // belong to that case alone.
        base += 100;
        {
            CScheduleBuffer<SScheduledTrack> buffer;
            for (u32 i = 0; i < c.held; ++i) {
                SScheduledTrack t;
                t.m_uTrackId = 100 + i;
                t.m_szTitle.Assign(("title " + std::to_string(i)).c_str());
                t.m_Content.Set(kKind, base + i32(i));
                buffer.Insert(t);
            }
            // The argument refers to a record inside the buffer itself. In a full window, index 0
            // is the very record about to be dropped, so its id, title and content reference must
            // survive that step. In the case {20, 7}, id 107 ends up last and id 101 first.
            buffer.Insert(buffer.History(c.taken));
            const u32 count = c.held < 20 ? c.held + 1 : 20;
            ASSERT_EQ(buffer.HistoryCount(), count);
            const SScheduledTrack& last = buffer.History(count - 1);
            EXPECT_EQ(last.m_uTrackId, 100 + c.taken);
            EXPECT_EQ(std::string(last.m_szTitle.c_str()), "title " + std::to_string(c.taken));
            EXPECT_EQ(last.m_Content.GetIndex(), base + i32(c.taken));
            if (c.held == 20) {
                EXPECT_EQ(buffer.History(0).m_uTrackId, 101u) << "the oldest went first";
            }
        }
        // The buffer is gone by now. The copies it made in its history, recent list and pages must
        // all have given back their references, leaving 0 for each index.
        for (u32 i = 0; i < c.held; ++i) EXPECT_EQ(ContentCount(kKind, base + i32(i)), 0) << "every reference given back";
    }
}

// A full window takes a content record, its own or another, without passing
// it through a copy that goes: that copy's end would cancel the queued load
// the record shares with the caller's and the window's.
TEST_F(Precache, AFullHistoryWindowKeepsTheQueuedLoadOfTheRecordItTakes) {
    CBatchPtr holder = BlockLoader();
    // Held by pointer so the buffer can be destroyed at a chosen moment, before the final cancels
    // and waits.
    auto buffer = std::make_unique<CScheduleBuffer<CScheduledContentRecord>>();
    auto queue = [](CScheduledContentRecord& r, const char* path) {
        r.m_szAssetPath.Assign(path);
        r.m_Load.Request(r.m_szAssetPath);
        CBatchPtr job = r.m_Load.m_pLoadJob;
        return job;
    };
    // Kept while the test runs: a record that goes cancels the load its
    // copies share.
    CScheduledContentRecord ownSource;
    ownSource.m_uItemId = 5;
    CBatchPtr own = queue(ownSource, "/streamed_data/own.far");
    for (u32 i = 0; i < 20; ++i) {
        CScheduledContentRecord r;
        r.m_uItemId = i;
        // Both choices are lvalues of the same type, so the expression names one of them and makes
        // no temporary copy. A temporary record would cancel the shared load when it ended.
        buffer->Insert(i == 5 ? ownSource : r);
    }
    ASSERT_TRUE(own);
    CScheduledContentRecord other;
    other.m_uItemId = 99;
    CBatchPtr otherJob = queue(other, "/streamed_data/other.far");
    ASSERT_TRUE(otherJob);
    struct SStep {
        const char* what;
        u32 taken;  // a window index, or 20 for the record outside it
        u32 item;
        CBatchPtr* job;
    } steps[] = {{"a record from outside", 20, 99, &otherJob}, {"the window's own", 4, 5, &own}};
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        buffer->Insert(step.taken < 20 ? buffer->History(step.taken) : other);
        const CScheduledContentRecord& last = buffer->History(19);
        EXPECT_EQ(last.m_uItemId, step.item);
        EXPECT_EQ(last.m_Load.m_pLoadJob.Get(), step.job->Get());
        // Checked after each insert. A copy that came and went inside Insert would have left the
        // state at cancel requested.
        EXPECT_EQ((*step.job)->GetState(), CAssetManager::STATE_SUBMITTED) << "the load still queued";
    }
    EXPECT_EQ(own->GetState(), CAssetManager::STATE_SUBMITTED);
    EXPECT_EQ(otherJob->GetState(), CAssetManager::STATE_SUBMITTED);
    buffer.reset();
    // Both loads are cancelled before the loader is let go, so the waits end with batches that are
    // finished off rather than loaded.
    other.m_Load.Cancel();
    ownSource.m_Load.Cancel();
    Unblock();
    own->Wait();
    otherJob->Wait();
}

TEST(ScheduleBuffer, ContentRecordsTakeAReferenceOnTheirHandleWhenCopied) {
    CScheduleBuffer<CScheduledContentRecord> buffer;
    CScheduledContentRecord record;
    record.m_szAssetPath.Assign("x.far");
    record.m_hContent.Set(3, 12);
    buffer.Insert(record);
    EXPECT_TRUE(buffer.History(0).m_hContent.IsLive());
    EXPECT_EQ(buffer.History(0).m_hContent.GetIndex(), 12);
    // Drops the references held by the buffer's copies. The handle of the source record must stay
    // live, which shows that copying took a reference of its own.
    buffer.Reset();
    EXPECT_TRUE(record.m_hContent.IsLive()) << "the source keeps its own";
}

TEST(ScheduleLists, EachListRefusesPastItsLimitAndTheTrackArrayGrows) {
    ScheduledContentList content;
    CScheduledContentRecord record;
    for (u32 i = 0; i < 80; ++i) ASSERT_TRUE(content.Add(record)) << i;
    EXPECT_FALSE(content.Add(record));
    EXPECT_EQ(content.Count(), 80u);
    ScheduledContentList copy;
    copy.Add(record);
    // The target already holds one record. A count of 80 shows that Assign replaces what was there
    // instead of adding to it.
    copy.Assign(content);
    EXPECT_EQ(copy.Count(), 80u);

    PremiumShowEntryList shows;
    SPremiumShowEntry show;
    EXPECT_EQ(show.m_iProgrammeID, -1);
    for (u32 i = 0; i < 20; ++i) ASSERT_TRUE(shows.Add(show)) << i;
    EXPECT_FALSE(shows.Add(show));
    EXPECT_EQ(shows.Count(), 20u);

    ScheduledTrackArray tracks;
    SScheduledTrack t;
    tracks.PushBack(t);
    // The first push reserves room for 16 tracks, and the 16th still fits. The 17th doubles the
    // capacity to 32.
    EXPECT_EQ(tracks.Capacity(), 16u);
    for (u32 i = 1; i < 16; ++i) tracks.PushBack(t);
    EXPECT_EQ(tracks.Capacity(), 16u);
    tracks.PushBack(t);
    EXPECT_EQ(tracks.Capacity(), 32u);
    EXPECT_EQ(tracks.Count(), 17u);
}

TEST(ScheduleLists, ATrackOfTheArrayPushedOntoItsEndIsCopiedWholeWithItsOwnReference) {
    // The array grows at 16 and 32 tracks; at 5 it has room.
    const struct {
        u32 held;
        u32 copied;
    } cases[] = {{16, 0}, {32, 31}, {5, 2}};
    constexpr u32 kKind = SScheduledTrack::kTrackKind;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // Gives each case its own range of content indices: 8600 for 16 tracks, 10200 for 32 and
        // 7500 for 5.
        const i32 base = i32(7000 + 100 * c.held);
        {
            ScheduledTrackArray tracks;
            for (u32 i = 0; i < c.held; ++i) {
                SScheduledTrack t;
                t.m_uTrackId = 100 + i;
                t.m_szTitle.Assign(("title " + std::to_string(i)).c_str());
                t.m_Content.Set(kKind, base + i32(i));
                tracks.PushBack(t);
            }
            // The argument refers to an element of the array that is about to grow. With 16 or 32
            // tracks held, the push needs new storage, so the element has to be copied before the
            // old storage goes.
            tracks.PushBack(tracks[c.copied]);
            ASSERT_EQ(tracks.Count(), c.held + 1);
            const SScheduledTrack& copy = tracks[c.held];
            EXPECT_EQ(copy.m_uTrackId, 100 + c.copied);
            EXPECT_EQ(std::string(copy.m_szTitle.c_str()), "title " + std::to_string(c.copied));
            EXPECT_TRUE(copy.m_Content.IsLive());
            EXPECT_EQ(copy.m_Content.GetIndex(), base + i32(c.copied));
            // One reference belongs to the original element and one to the copy at the end.
            // Growing the array must not leave extra references behind.
            EXPECT_EQ(ContentCount(kKind, base + i32(c.copied)), 2) << "the copy holds a reference of its own";
        }
        EXPECT_EQ(ContentCount(kKind, base + i32(c.copied)), 0) << "both references given back";
    }
}

TEST(ScheduleRequests, EachIdTakesTheStatementOfItsOneRow) {
    // Longer than a request's text can hold, to show that the copy is cut. It is declared before
    // the table because one row points into it.
    const std::string longText(1500, 'x');
    // Id 12 has two rows and id 4 has none. These are the two ids the loop at the end expects to
    // be refused.
    const SScheduleQueryRow table[] = {
        {2, "SELECT tracks"}, {3, "SELECT more tracks"}, {10, longText.c_str()}, {11, "SELECT items"},
        {12, "SELECT a"},     {12, "SELECT b"},
    };
    CScheduleQueryRows rows(table, 6);
    // Only the addresses of these three matter: the request is checked for keeping the same
    // pointers it was given.
    int source = 0, context = 0, destination = 0;
    const CLiveScheduleTime live;
    ScheduleRequest request;
    ASSERT_TRUE(request.Setup(rows, &source, 2, 3, &context, &destination, &live));
    EXPECT_STREQ(request.m_szFirst.c_str(), "SELECT tracks");
    EXPECT_STREQ(request.m_szSecond.c_str(), "SELECT more tracks");
    EXPECT_EQ(request.m_pSource, &source);
    EXPECT_EQ(request.m_pContext, &context);
    EXPECT_EQ(request.m_pDestination, &destination);
    EXPECT_EQ(request.m_pTimeSource, &live);

    struct SDone {
        int calls = 0;
        void Done(TScheduleRequest<void, void>&) { ++calls; }
    } done;
    // Sets up the same request a second time, so the new statements must replace the old ones. The
    // completion is bound to the local counter, which stays alive for the call below.
    ASSERT_TRUE(request.SetupWithCallback(rows, &source, 10, 11, &context, &destination,
                                          ScheduleRequest::Completion(&done, &SDone::Done), nullptr));
    EXPECT_EQ(request.m_szFirst.Length(), 1023u) << "cut to the text's capacity";
    EXPECT_STREQ(request.m_szSecond.c_str(), "SELECT items");
    ASSERT_TRUE(request.m_completion);
    // The test calls the completion by hand, passing the request as its argument, to show that
    // setting up stored a callable and did not run it: the count is 1 after this single call.
    request.m_completion(request);
    EXPECT_EQ(done.calls, 1);

    // An id held twice or missing gives no statement: the request is refused.
    for (const i32 bad : {12, 4}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ScheduleRequest::FindStatement(table, 6, bad), nullptr);
        EXPECT_EQ(rows.FindScheduleStatement(bad), nullptr);
        // The first id, 2, does have a statement, yet both texts must end up empty. A refused
        // request keeps neither the half it found nor the text of an earlier set-up.
        EXPECT_FALSE(request.Setup(rows, &source, 2, bad, &context, &destination, nullptr));
        EXPECT_EQ(request.m_szFirst.Length(), 0u);
        EXPECT_EQ(request.m_szSecond.Length(), 0u);
    }
}
