// Batches on the loading thread: one archive load from end to end, states,
// limits, cancelling and waiting.
#include "tests/storage/asset_fixture.h"

#include <filesystem>
#include <thread>
#include <vector>

namespace {

class BatchTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        AudioAssets::CreateHandlers();
    }
    // Holds the loading thread inside a handler until Unblock.
    CBatchPtr BlockLoader() {
        m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        WriteFile("hold.blk", TextBytes("held"));
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("hold.blk");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        m_blocker->entered.Wait();
        return CBatchPtr(batch.Get());
    }
    void Unblock() { m_blocker->release.Signal(); }
    void TearDown() override {
        m_blocker.Reset();
        AssetTest::TearDown();
    }
    Pointer<CBlockingHandler> m_blocker;
};

}  // namespace

TEST_F(BatchTest, OneArchiveLoadFromEndToEnd) {
    WriteFar("far/hud.far", HudEntries());
    SBatchCallbacks callbacks;
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
    batch->AddArchive("FAR\\HUD.FAR", 0, "hud\\");
    batch->SetCallback(callbacks.Callback(), 42);
    Manager().SubmitBatch(CBatchPtr(batch.Get()));
    batch->Wait();

    EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
    EXPECT_EQ(callbacks.calls.load(), 1);
    EXPECT_EQ(callbacks.successes.load(), 1);
    EXPECT_EQ(callbacks.lastUser.load(), 42u);
    EXPECT_TRUE(batch->IsFinished());

    EXPECT_EQ(Text(Manager().FindGenericFile("HUD\\A.TXT")), "alpha text");
    EXPECT_EQ(Text(Manager().FindGenericFile("hud/b.xml")).size(), 707u);
    // Banks: the one with extension exactly "bnk" under its bare name.
    EXPECT_TRUE(Manager().FindAsset("snd.bnk", false));
    EXPECT_FALSE(Manager().FindAsset("hud/snd.bnk", false));
    EXPECT_TRUE(Manager().FindAsset("hud/x.bnk", false));
    // The archive was closed after its last entry.
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 0u);

    struct SVisit {
        Pointer<CAssetArchive> seen;
        int calls = 0;
        void On(const Pointer<CAssetArchive>& a, u32 user) {
            seen = a;
            calls += int(user);
        }
    } visit;
    batch->ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&visit, &SVisit::On), 1);
    ASSERT_EQ(visit.calls, 1);
    EXPECT_STREQ(visit.seen->GetName(), "FAR/HUD.FAR");
    EXPECT_EQ(visit.seen->GetChildCount(), 4u);
}

TEST_F(BatchTest, ArchiveHeldInMemoryLoadsTheSame) {
    WriteFar("far/song.far", HudEntries());
    Pointer<CAssetManager::CArchiveBatch> batch = Manager().LoadBatch("far/song.far", 5, "song/", false);
    batch->Wait();
    EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
    EXPECT_EQ(Text(Manager().FindGenericFile("song/a.txt")), "alpha text");
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 0u);
}

TEST_F(BatchTest, FailingArchivesEndInState5AndEarlierItemsStay) {
    WriteFar("far/good.far", {{"good.txt", TextBytes("good"), false}});
    WriteFar("far/v1.far", {{"old.txt", TextBytes("old"), false}}, 1);
    for (const char* second : {"far/v1.far", "far/missing.far"}) {
        Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(false);
        batch->AddArchive("far/good.far", 0, "");
        batch->AddArchive(second, 0, "failed/");
        batch->AddArchive("far/good.far", 0, "never/");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        batch->Wait();
        EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_FAILED) << second;
        EXPECT_EQ(Text(Manager().FindGenericFile("good.txt")), "good") << second;
        EXPECT_FALSE(Manager().FindGenericFile("old.txt")) << second;
        EXPECT_FALSE(Manager().FindGenericFile("never/good.txt")) << second;
        EXPECT_EQ(ArchiveTable::Get()->GetCount(), 0u) << second;
        // The failed item's mount prefix does not stay behind.
        CFixedString<260> prefix;
        Manager().GetPathPrefix(prefix);
        EXPECT_STREQ(prefix.c_str(), "") << second;
    }
}

TEST_F(BatchTest, EmptyBatchReportsState7) {
    SBatchCallbacks callbacks;
    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
    EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_EMPTY);
    batch->SetCallback(callbacks.Callback(), 0);
    Manager().SubmitBatch(CBatchPtr(batch.Get()));
    batch->Wait();
    EXPECT_EQ(callbacks.calls.load(), 1);
    EXPECT_EQ(callbacks.successes.load(), 1);
    EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_EMPTY);
}

TEST_F(BatchTest, LooseItemsLoadOrFail) {
    WriteFile("loose/a.txt", TextBytes("loose a"));
    WriteFile("loose/x.nohandler", TextBytes("x"));
    struct Case {
        const char* path;
        i32 state;
    };
    const Case cases[] = {{"LOOSE\\A.TXT", CAssetManager::STATE_LOADED},
                          {"loose/missing.txt", CAssetManager::STATE_FAILED},
                          {"loose/x.nohandler", CAssetManager::STATE_FAILED}};
    std::vector<Pointer<CAssetManager::CAssetBatch>> kept;  // they hold their records
    for (const Case& c : cases) {
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        kept.push_back(batch);
        batch->AddLoose(c.path);
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        batch->Wait();
        EXPECT_EQ(batch->GetStatus(), c.state) << c.path;
    }
    // Loaded with data already: not read again (the file is gone now).
    std::filesystem::remove(m_dir.Path() / "loose/a.txt");
    Pointer<CAssetManager::CAssetBatch> again = CAssetManager::CreateAssetBatch(false);
    again->AddLoose("loose/a.txt");
    Manager().SubmitBatch(CBatchPtr(again.Get()));
    again->Wait();
    EXPECT_EQ(again->GetStatus(), CAssetManager::STATE_LOADED);
}

TEST_F(BatchTest, AtMost30Items) {
    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
    for (int i = 0; i < 31; ++i) batch->AddLoose(("f" + std::to_string(i) + ".txt").c_str());
    EXPECT_EQ(batch->GetItemCount(), 30u);
}

TEST_F(BatchTest, CancellingAQueuedBatchEndsIn4WithOneFalseCallback) {
    CBatchPtr holder = BlockLoader();
    WriteFile("c.txt", TextBytes("c"));
    SBatchCallbacks callbacks;
    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
    batch->AddLoose("c.txt");
    batch->SetCallback(callbacks.Callback(), 7);
    Manager().SubmitBatch(CBatchPtr(batch.Get()));
    EXPECT_TRUE(batch->Cancel());
    EXPECT_FALSE(batch->Cancel());  // only a submitted batch
    Unblock();
    batch->Wait();
    holder->Wait();
    EXPECT_EQ(batch->GetState(), CAssetManager::STATE_CANCELLED);
    EXPECT_EQ(callbacks.calls.load(), 1);
    EXPECT_EQ(callbacks.successes.load(), 0);
    EXPECT_FALSE(Manager().FindGenericFile("c.txt"));
    EXPECT_EQ(holder->GetStatus(), CAssetManager::STATE_LOADED);
}

TEST_F(BatchTest, CancellingDuringAnArchiveKeepsWhatLoaded) {
    m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
    WriteFar("far/slow.far", {{"first.txt", TextBytes("1"), false},
                              {"mid.blk", TextBytes("m"), false},
                              {"last.txt", TextBytes("3"), false}});
    Pointer<CAssetManager::CArchiveBatch> batch = Manager().LoadBatch("far/slow.far", 0, "", true);
    m_blocker->entered.Wait();
    EXPECT_TRUE(batch->Cancel());
    Unblock();
    batch->Wait();
    EXPECT_EQ(batch->GetState(), CAssetManager::STATE_CANCELLED);
    EXPECT_EQ(Text(Manager().FindGenericFile("first.txt")), "1");
    EXPECT_FALSE(Manager().FindGenericFile("last.txt"));
    EXPECT_EQ(ArchiveTable::Get()->GetCount(), 0u);
}

// A cancel that comes once every item has loaded, while the batch is being
// completed (from its own callback, or while it waits at the post-batch
// sync), is too late: the batch ends as its callback was told, loaded, not
// left half-cancelled for its owners to wait on for good.
TEST_F(BatchTest, ACancelDuringTheCompletionLeavesTheBatchLoaded) {
    ResourceRegistry& registry = ResourceRegistry::Instance();
    WriteFile("late.txt", TextBytes("late"));
    struct SCancelling {
        SBatchCallbacks counts;
        CAssetManager::CBatch* batch = nullptr;
        std::atomic<bool> cancelled{false};
        void OnDone(bool success, u32 user) {
            counts.OnDone(success, user);
            if (batch) cancelled.store(batch->Cancel());
        }
    };
    for (const bool inCallback : {true, false}) {
        SCOPED_TRACE(inCallback ? "cancelled by its callback" : "cancelled at the post-batch sync");
        SCancelling callback;
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("late.txt");
        batch->SetSync(!inCallback);
        if (inCallback) callback.batch = batch.Get();
        batch->SetCallback(CAssetManager::BatchCallback(&callback, &SCancelling::OnDone), 3);
        registry.SetPostBatchSync(!inCallback);
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        if (!inCallback) {
            while (!Manager().IsWaitingAtPostBatchSync()) std::this_thread::yield();
            callback.cancelled.store(batch->Cancel());
            registry.RunPostBatchCallbacks();
        }
        batch->Wait();
        registry.SetPostBatchSync(false);
        EXPECT_TRUE(callback.cancelled.load()) << "the cancel found the batch still submitted";
        EXPECT_EQ(callback.counts.calls.load(), 1);
        EXPECT_EQ(callback.counts.successes.load(), 1) << "its callback was told it loaded";
        EXPECT_EQ(batch->GetState(), CAssetManager::STATE_LOADED);
        EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
        EXPECT_EQ(Text(Manager().FindGenericFile("late.txt")), "late");
        EXPECT_FALSE(batch->Cancel()) << "a finished batch is not cancelled";
    }
}

TEST_F(BatchTest, AFullQueueRefusesTheBatchAndWakesItsWaiters) {
    CBatchPtr holder = BlockLoader();
    std::vector<Pointer<CAssetManager::CAssetBatch>> queued;
    for (u32 i = 0; i < CAssetManager::kMaxPending; ++i) {
        queued.push_back(CAssetManager::CreateAssetBatch(false));
        Manager().SubmitBatch(CBatchPtr(queued.back().Get()));
    }
    EXPECT_EQ(Manager().GetPendingCount(), CAssetManager::kMaxPending);
    Pointer<CAssetManager::CAssetBatch> extra = CAssetManager::CreateAssetBatch(false);
    extra->AddLoose("whatever.txt");
    Manager().SubmitBatch(CBatchPtr(extra.Get()));
    extra->Wait();  // returns: refused, not left waiting for ever
    EXPECT_EQ(extra->GetState(), CAssetManager::STATE_REFUSED);
    EXPECT_EQ(Manager().GetPendingCount(), CAssetManager::kMaxPending);
    Unblock();
    for (auto& b : queued) b->Wait();
    EXPECT_EQ(Manager().GetPendingCount(), 0u);
}

TEST_F(BatchTest, BatchesStillQueuedWhenTheManagerGoesEndRefused) {
    CBatchPtr holder = BlockLoader();
    WriteFile("late.txt", TextBytes("late"));
    Pointer<CAssetManager::CAssetBatch> queued = CAssetManager::CreateAssetBatch(false);
    queued->AddLoose("late.txt");
    Manager().SubmitBatch(CBatchPtr(queued.Get()));
    CAssetManager* manager = &Manager();
    std::thread destroyer([] { CAssetManager::Destroy(); });
    // Once the manager is stopping a submission is refused at once; probes
    // made before that are queued and must end the same way.
    std::vector<Pointer<CAssetManager::CAssetBatch>> probes;
    for (;;) {
        probes.push_back(CAssetManager::CreateAssetBatch(false));
        manager->SubmitBatch(CBatchPtr(probes.back().Get()));
        // A full queue refuses too; only a refusal once stopping has begun
        // shows that the manager is going.
        if (probes.back()->GetState() == CAssetManager::STATE_REFUSED && CAssetManager::IsStopping()) break;
        std::this_thread::yield();
    }
    Unblock();
    destroyer.join();
    holder->Wait();
    // Nothing is left to complete them: they are finished, not left for
    // their waiters to wait on for ever.
    ASSERT_TRUE(queued->IsFinished());
    queued->Wait();
    EXPECT_EQ(queued->GetState(), CAssetManager::STATE_REFUSED);
    for (auto& p : probes) {
        ASSERT_TRUE(p->IsFinished());
        p->Wait();
        EXPECT_EQ(p->GetState(), CAssetManager::STATE_REFUSED);
    }
}

TEST_F(BatchTest, EveryWaiterWakesAndALateWaitReturns) {
    CBatchPtr holder = BlockLoader();
    std::atomic<int> woken{0};
    std::thread a([&] {
        holder->Wait();
        woken.fetch_add(1);
    });
    std::thread b([&] {
        holder->Wait();
        woken.fetch_add(1);
    });
    Unblock();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    // The signal was taken by the waiters; the finished batch still lets a
    // later waiter through.
    holder->Wait();
    EXPECT_EQ(holder->GetStatus(), CAssetManager::STATE_LOADED);
}

TEST_F(BatchTest, PostBatchSyncWaitsForTheRegistrysPass) {
    ResourceRegistry& registry = ResourceRegistry::Instance();
    registry.SetPostBatchSync(true);
    WriteFile("sync.txt", TextBytes("sync"));

    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
    batch->AddLoose("sync.txt");
    Manager().SubmitBatch(CBatchPtr(batch.Get()));
    // The loading thread waits at the sync until a pass of the registry.
    while (!Manager().IsWaitingAtPostBatchSync()) std::this_thread::yield();
    EXPECT_FALSE(batch->IsFinished());
    registry.RunPostBatchCallbacks();
    batch->Wait();
    EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);

    // A batch with its sync flag cleared never waits.
    Pointer<CAssetManager::CAssetBatch> unsynced = CAssetManager::CreateAssetBatch(false);
    unsynced->SetSync(false);
    Manager().SubmitBatch(CBatchPtr(unsynced.Get()));
    unsynced->Wait();
    EXPECT_EQ(unsynced->GetStatus(), CAssetManager::STATE_EMPTY);
    registry.SetPostBatchSync(false);
}

// Each engine run's render system destroys the registry at its end, and
// the next run in the process makes a new one, often at the same address:
// the loading thread's sync must be relayed by the new one too, or a synced
// batch waits for good and the engine never ends.
TEST_F(BatchTest, ARegistryMadeAgainRelaysThePostBatchSyncToo) {
    WriteFile("sync.txt", TextBytes("sync"));
    auto runSynced = [&](ResourceRegistry& registry) {
        registry.SetPostBatchSync(true);
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("sync.txt");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        while (!Manager().IsWaitingAtPostBatchSync()) std::this_thread::yield();
        const bool relayed = registry.PostBatchCallbackCount() != 0;
        registry.RunPostBatchCallbacks();
        // Never left waiting, whatever the registry held.
        if (!relayed) Manager().OnPostBatchSync();
        batch->Wait();
        registry.SetPostBatchSync(false);
        return relayed;
    };
    ResourceRegistry* first = &ResourceRegistry::Instance();
    EXPECT_TRUE(runSynced(*first));
    m_generic.Reset();
    CAssetManager::Destroy();
    ResourceRegistry::DestroyInstance();
    ResourceRegistry& again = ResourceRegistry::Instance();
    CAssetManager::Create();
    m_generic = again.Create<CGenericFileHandler>(nullptr);
    EXPECT_TRUE(runSynced(again)) << "the registry made again relays the sync"
                                  << (&again == first ? " (at the old address)" : "");
}

// The render thread runs the registry's callbacks frame after frame while
// the engine ends, the sync relay among them: a manager going away meanwhile
// must never be reached by the relay once it is gone (ASan tells).
TEST_F(BatchTest, TheSyncRelayNeverReachesAManagerThatIsGone) {
    ResourceRegistry& registry = ResourceRegistry::Instance();
    registry.SetPostBatchSync(true);
    WriteFile("sync.txt", TextBytes("sync"));
    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
    batch->AddLoose("sync.txt");
    Manager().SubmitBatch(CBatchPtr(batch.Get()));
    while (!Manager().IsWaitingAtPostBatchSync()) std::this_thread::yield();
    ASSERT_NE(registry.PostBatchCallbackCount(), 0u);  // the relay is in
    registry.RunPostBatchCallbacks();
    batch->Wait();
    registry.SetPostBatchSync(false);

    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop.load()) registry.RunPostBatchCallbacks();
    });
    for (int i = 0; i < 300; ++i) {
        CAssetManager::Destroy();
        CAssetManager::Create();
    }
    stop.store(true);
    render.join();
    // The manager made last still hears the relay.
    registry.SetPostBatchSync(true);
    Pointer<CAssetManager::CAssetBatch> again = CAssetManager::CreateAssetBatch(false);
    again->AddLoose("sync.txt");
    Manager().SubmitBatch(CBatchPtr(again.Get()));
    while (!Manager().IsWaitingAtPostBatchSync()) std::this_thread::yield();
    registry.RunPostBatchCallbacks();
    again->Wait();
    EXPECT_EQ(again->GetStatus(), CAssetManager::STATE_LOADED);
    registry.SetPostBatchSync(false);
}

TEST(EngineArchive, LoadsFromTheBuiltBundle) {
    // The bundle the build made, under the native folders as the engine
    // mounts them; the engine start loads it the same way.
    FileSystemManager fsm(nullptr);
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/bundle").c_str());
    CNativeFilesystem::Create(&fsm, "/", desc, 99, nullptr);
    ArchiveTable::Create();
    CArchiveFilesystem::Create("/", 99, nullptr);
    CAssetManager::Create();
    {
        Pointer<CGenericFileHandler> plain = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        // Its sync flag is cleared before the loading thread can see it.
        Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
        batch->AddArchive("FAR/Engine.FAR", 0, nullptr);
        batch->SetSync(false);
        CAssetManager::Get()->SubmitBatch(Pointer<CAssetManager::CBatch>(batch.Get()));
        batch->Wait();
        EXPECT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
        EXPECT_TRUE(CAssetManager::Get()->FindGenericFile("engine/defaults.xml"));
    }
    CAssetManager::Destroy();
    ArchiveTable::Destroy();
}
