// The vanta power archive loader over the real asset manager and its
// loading thread, with archives written into a temporary folder: loading,
// the waiting request, unloading behind the frame clock and the users
// counter, and the failure dialog.
#include "shop/items/vanta_power_archives.h"

#include "core/event/event_manager.h"
#include "core/time/frame_clock.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_storage.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/streamed_content_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kEvents[] = {CVantaPowerArchiveLoader::kDownloaded, CVantaPowerArchiveLoader::kStartedUnloading,
                               CVantaPowerArchiveLoader::kNotDownloaded, "ERROR_ONLINE"};

// What the loader posted, in order, with the payload fields it filled.
struct SPosted {
    std::string name;
    u32 kind = 0;
    u32 powerId = 0;
    // The defaults of -2 here and -9 below match no value a test expects, so a field the log did
    // not fill fails its comparison.
    i32 player = -2;
    u32 useDefault = 0;
    // The counter's address as the payload carried it, kept so that a test can raise or lower the
    // count after the delivery is over.
    i32* users = nullptr;
    i32 errorType = -9, code = -9, priority = -9, option = -9;
    std::string title, description;
};

class CPostLog {
public:
    CPostLog() {
        for (const char* name : kEvents) EventManager::Instance().Subscribe(name, EventDelegate(this, &CPostLog::On));
    }
    // Equal delegates are built again from the same object and method to match the earlier
    // subscriptions. The manager outlives the log and would otherwise be left with delegates to a
    // destroyed object.
    ~CPostLog() {
        for (const char* name : kEvents) EventManager::Instance().Unsubscribe(name, EventDelegate(this, &CPostLog::On));
    }
    // Hands over the posts and empties the log, so each call shows only what was posted since the
    // one before.
    std::vector<SPosted> Take() {
        std::vector<SPosted> out;
        out.swap(m_posted);
        return out;
    }
    // Run inside the first DOWNLOADED delivery: what a listener that keeps
    // the archive does.
    bool m_bHoldOnDownload = false;

private:
    // The payload's type decides the entry's name. A finished load and the start of an unload
    // carry the same type and differ in kind, 4 for the first and 5 for the second.
    void On(u32, u32 kind, u32, uptr value) {
        SPosted p;
        p.kind = kind;
        if (const auto* far = PayloadAs<CEventDataVantaPowerFar>(kind, value)) {
            // A missing counter gets its own name, so a test that expects "far" also checks that
            // listeners were given the users counter.
            p.name = far->m_piUsers ? "far" : "far-without-users";
            p.powerId = far->m_uVantaPowerID;
            p.player = far->m_iGuitarIndex;
            p.useDefault = far->m_uUseDefault;
            p.users = far->m_piUsers;
            // Counting up during the delivery means the loader finds a user at its next step. The
            // flag is cleared so that a later payload of this type does not count a second time.
            if (m_bHoldOnDownload && far->m_piUsers) {
                ++*far->m_piUsers;
                m_bHoldOnDownload = false;
            }
        } else if (const auto* failed = PayloadAs<CEventDataVantaPowerFarDownloadFailed>(kind, value)) {
            p.name = "failed";
            p.powerId = u32(failed->m_iVantaPowerID);
            p.player = failed->m_iGuitarIndex;
        } else if (const auto* error = PayloadAs<CEventDataOnlineError>(kind, value)) {
            p.name = "error";
            p.errorType = error->m_iSource;
            p.code = error->m_iCode;
            p.priority = error->m_iValueC;
            p.option = error->m_iValueD;
            p.title = error->m_szOptionKey.c_str();
            p.description = error->m_szDescriptionKey.c_str();
        }
        m_posted.push_back(p);
    }
    std::vector<SPosted> m_posted;
};

// Keeps each completion call as a pair of player and power. The delegates are bound to this
// object, so it has to outlive the requests that carry them.
struct SCompletions {
    std::vector<std::pair<u32, u32>> calls;
    void Done(u32 player, u32 power) { calls.emplace_back(player, power); }
    SVantaPowerArchiveRequest::Completion Delegate() { return SVantaPowerArchiveRequest::Completion(this, &SCompletions::Done); }
};

class VantaPowerArchives : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        m_log = std::make_unique<CPostLog>();
        // Paths are looked up lower-cased.
        WriteFar("far/vantapowers/vpl000001.far", {{"vp/readme.txt", Bytes("default power"), false}});
    }
    // A test that stops at a failed ASSERT can leave the loading thread held, so the release comes
    // first. The loader is then reset while the base class's asset manager is still there.
    void TearDown() override {
        if (m_blocker) m_blocker->release.Signal();
        m_loader.Reset();
        m_log.reset();
        m_blocker.Reset();
        AssetTest::TearDown();
    }
    static std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
    // Waits for the loader's batch to come back from the loading thread.
    void FinishBatch() {
        // The local pointer keeps the batch alive through the wait. The loader itself notices the
        // result only in its next Update. A failed ASSERT leaves this helper only, and the calling
        // test runs on.
        CBatchPtr batch = m_loader.GetBatch();
        ASSERT_TRUE(batch);
        batch->Wait();
    }
    // Parks the loading thread inside a blocking handler, so that batches submitted afterwards
    // stay queued. The handler must exist before hold.blk is submitted, and waiting for a later
    // batch is possible only after UnblockLoadingThread.
    void BlockLoadingThread() {
        m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        WriteFile("hold.blk", Bytes("held"));
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("hold.blk");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        m_blocker->entered.Wait();
    }
    void UnblockLoadingThread() { m_blocker->release.Signal(); }
    static ContentHandle Content(i32 power) {
        ContentHandle handle;
        handle.Set(CVantaPowerArchiveLoader::kContentKind, power);
        return handle;
    }
    // Each request in these tests has its own content index, because the table is shared between
    // them. A count of 1 after Request is the request's own reference, as the temporary handle is
    // gone by then.
    static i32 References(i32 power) {
        return ContentReferenceTable::Instance().GetCount(CVantaPowerArchiveLoader::kContentKind, power);
    }

    CVantaPowerArchiveLoader m_loader;
    std::unique_ptr<CPostLog> m_log;
    SCompletions m_done;
    Pointer<CBlockingHandler> m_blocker;
};

}  // namespace

TEST_F(VantaPowerArchives, TheDefaultArchiveIsLoadedWhateverThePowerId) {
    // The third argument of 1 selects the default archive, so power 777 and revision 1000 have no
    // part in the path. The id still comes back in the event and the completion.
    m_loader.Request(1, 777, 1, 1000, Content(7701), m_done.Delegate());
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADING);
    FinishBatch();
    // The first step after the batch is done posts the event and moves to LOADED. Leaving the
    // completion to a later step gives listeners time to raise the users counter.
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADED);
    EXPECT_EQ(Text(Manager().FindGenericFile("vp/readme.txt")), "default power");
    const std::vector<SPosted> posted = m_log->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "far");
    EXPECT_EQ(posted[0].kind, 4u);
    EXPECT_EQ(posted[0].powerId, 777u);
    EXPECT_EQ(posted[0].player, 1);
    EXPECT_EQ(posted[0].useDefault, 1u);
    EXPECT_TRUE(m_done.calls.empty()) << "the completion waits for the next step";

    // With no user counted, the second step calls the completion and goes to IDLE. IDLE therefore
    // does not mean empty: the batch and the request both stay.
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_IDLE);
    ASSERT_EQ(m_done.calls.size(), 1u);
    EXPECT_EQ(m_done.calls[0], std::make_pair(1u, 777u));
    EXPECT_TRUE(m_loader.GetBatch()) << "the archive stays loaded";
    EXPECT_EQ(m_loader.GetRequestCount(), 1u);
    m_loader.Update();
    EXPECT_EQ(m_done.calls.size(), 1u) << "called once";
}

TEST_F(VantaPowerArchives, ArchivePathsOfTheDefaultAndOfAStreamedPower) {
    // The default ignores power and revision. For the streamed power 5 at revision 3, the power
    // appears in the folder and in the key name b5, and the revision as r3.
    EXPECT_STREQ(CVantaPowerArchiveLoader::ArchivePath(5, 1, 3).c_str(), "FAR/VantaPowers/VPL000001.FAR");
    EXPECT_STREQ(CVantaPowerArchiveLoader::ArchivePath(5, 0, 3).c_str(),
                 "/streamed_data/assets/vantapowers/5/data/v2/r3/ios/vantapower.far?keyname=b5");
}

TEST_F(VantaPowerArchives, ANewRequestUnloadsTheLoadingOneAndLoadsOnceTheFrameClockIsIdle) {
    BlockLoadingThread();
    m_loader.Request(0, 11, 1, 1000, Content(1101), m_done.Delegate());
    const CBatchPtr first = m_loader.GetBatch();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetState(), CAssetManager::STATE_SUBMITTED);

    // A request made during a load cancels that load at once, posts the unload event and waits in
    // the second place until the unload is over.
    m_loader.Request(0, 12, 1, 1000, Content(1201), m_done.Delegate());
    EXPECT_EQ(first->GetState(), CAssetManager::STATE_CANCEL_REQUESTED) << "A's batch is called off";
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
    EXPECT_FALSE(m_loader.GetBatch());
    std::vector<SPosted> posted = m_log->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, 5u);
    EXPECT_EQ(posted[0].powerId, 11u) << "STARTED_UNLOADING names A";

    // Held frames keep the old archive.
    CFrameClock::Hold();
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
    CFrameClock::Release();
    // The three kinds of activity are tried one by one, each after the previous one has ended, so
    // each is shown to delay the unload by itself. Every start has its end, because the clock's
    // state is static and later tests need it idle.
    CFrameClock::AddLaneWork(1);
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
    CFrameClock::FinishLaneWork(1);
    CFrameClock::BeginWork();
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
    CFrameClock::EndWork();

    // With the clock idle, one step drops the old request and its content reference, moves request
    // 12 from place 1 to place 0 and submits its batch.
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADING);
    EXPECT_EQ(m_loader.GetRequestCount(), 1u);
    EXPECT_EQ(m_loader.GetRequest(0).m_uVantaPowerId, 12u);
    EXPECT_EQ(References(1101), 0) << "A's content is let go";
    EXPECT_EQ(References(1201), 1);
    // Request 12's batch is queued behind the held one, so waiting for it before this release
    // would never end.
    UnblockLoadingThread();
    FinishBatch();
    m_loader.Update();
    posted = m_log->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].powerId, 12u);
    EXPECT_EQ(posted[0].kind, 4u);
}

TEST_F(VantaPowerArchives, TheNewestRequestTakesTheWaitingPlace) {
    BlockLoadingThread();
    m_loader.Request(0, 21, 1, 1000, Content(2101), m_done.Delegate());
    m_loader.Request(0, 22, 1, 1000, Content(2201), m_done.Delegate());  // unloads 21
    m_loader.Request(0, 23, 1, 1000, Content(2301), m_done.Delegate());  // while unloading
    EXPECT_EQ(m_loader.GetRequestCount(), 2u);
    EXPECT_EQ(m_loader.GetRequest(0).m_uVantaPowerId, 21u) << "the current request is never replaced";
    EXPECT_EQ(m_loader.GetRequest(1).m_uVantaPowerId, 23u);
    EXPECT_EQ(References(2201), 0) << "the replaced request's content is released";
    EXPECT_EQ(References(2301), 1);
    std::vector<SPosted> posted = m_log->Take();
    ASSERT_EQ(posted.size(), 1u) << "one unload, nothing for the replaced request";
    EXPECT_EQ(posted[0].powerId, 21u);

    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADING);
    EXPECT_EQ(m_loader.GetRequest(0).m_uVantaPowerId, 23u);
    UnblockLoadingThread();
}

TEST_F(VantaPowerArchives, AUserOfTheArchiveDelaysTheCompletionAndTheUnload) {
    m_log->m_bHoldOnDownload = true;
    m_loader.Request(0, 31, 1, 1000, Content(3101), m_done.Delegate());
    FinishBatch();
    m_loader.Update();
    EXPECT_EQ(m_loader.GetUsers(), 1);
    const std::vector<SPosted> posted = m_log->Take();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_NE(posted[0].users, nullptr);
    for (int i = 0; i < 3; ++i) m_loader.Update();
    EXPECT_TRUE(m_done.calls.empty());
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADED);
    // The pointer from the payload leads to the loader's own counter, so a listener signs off by
    // writing to it directly.
    --*posted[0].users;
    m_loader.Update();
    ASSERT_EQ(m_done.calls.size(), 1u);
    EXPECT_EQ(m_done.calls[0].second, 31u);

    // A user on STARTED_UNLOADING keeps the old archive until it is done.
    m_loader.Request(0, 32, 1, 1000, Content(3201), m_done.Delegate());
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
    // The count is raised after the unload has begun and before the next step reads it. The frame
    // clock is idle here, so the user alone causes the delay.
    ++*posted[0].users;
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
    --*posted[0].users;
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADING);
    EXPECT_EQ(m_loader.GetRequest(0).m_uVantaPowerId, 32u);
}

TEST_F(VantaPowerArchives, AFailedDownloadRaisesTheDialogAndLeavesTheLoaderIdle) {
    // No streamed content in this folder: the power's own archive fails.
    m_loader.Request(1, 41, 0, 7, Content(4101), m_done.Delegate());
    EXPECT_EQ(References(4101), 1);
    FinishBatch();
    // This step does the whole failure path: it drops the request, the batch and the content
    // reference, posts two events and goes to IDLE without calling the completion.
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_IDLE);
    EXPECT_EQ(m_loader.GetRequestCount(), 0u);
    EXPECT_FALSE(m_loader.GetBatch());
    EXPECT_EQ(References(4101), 0);
    EXPECT_TRUE(m_done.calls.empty());
    const std::vector<SPosted> posted = m_log->Take();
    ASSERT_EQ(posted.size(), 2u);
    // The dialog comes before the failure event. Both have kind 5, as does the start of an unload,
    // so the payload type has to tell them apart.
    EXPECT_EQ(posted[0].name, "error");
    EXPECT_EQ(posted[0].kind, 5u);
    EXPECT_EQ(posted[0].errorType, 0);
    EXPECT_EQ(posted[0].code, 0);
    EXPECT_EQ(posted[0].priority, 2);
    EXPECT_EQ(posted[0].option, 0);
    EXPECT_EQ(posted[0].title, "STR_DIALOGOPTION_VANTA_POWER_DOWNLOAD_ERROR");
    EXPECT_EQ(posted[0].description, "STR_DIALOGDESCRIPTION_VANTA_POWER_DOWNLOAD_ERROR");
    EXPECT_EQ(posted[1].name, "failed");
    EXPECT_EQ(posted[1].kind, 5u);
    EXPECT_EQ(posted[1].powerId, 41u);
    EXPECT_EQ(posted[1].player, 1);

    // The failed batch is already gone, so there is nothing to unload and no Update is needed
    // before this load starts.
    m_loader.Request(1, 42, 1, 1000, Content(4201), m_done.Delegate());
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADING) << "the next request loads at once";
}

TEST_F(VantaPowerArchives, ABatchTheLoadingThreadRefusesFailsInsteadOfWaitingForGood) {
    BlockLoadingThread();
    std::vector<CBatchPtr> filler;
    // Empty batches fill the queue while the thread is held, so the loader's own batch finds no
    // room.
    for (u32 i = 0; i < CAssetManager::kMaxPending; ++i) {
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        filler.push_back(CBatchPtr(batch.Get()));
    }
    m_loader.Request(0, 51, 1, 1000, Content(5101), m_done.Delegate());
    ASSERT_TRUE(m_loader.GetBatch());
    EXPECT_EQ(m_loader.GetBatch()->GetState(), CAssetManager::STATE_REFUSED);
    // The thread will never finish a refused batch, so the loader must take the refusal as a
    // failure. The test steps it directly, without FinishBatch.
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_IDLE);
    const std::vector<SPosted> posted = m_log->Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].name, "failed");
    EXPECT_EQ(posted[1].powerId, 51u);
    UnblockLoadingThread();
}

TEST_F(VantaPowerArchives, StartUnloadingWithoutABatchDoesNothing) {
    m_loader.StartUnloading();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_IDLE);
    EXPECT_TRUE(m_log->Take().empty());

    // Loaded and completed: switching the powers off unloads the archive.
    m_loader.Request(0, 61, 1, 1000, Content(6101), m_done.Delegate());
    FinishBatch();
    m_loader.Update();
    m_loader.Update();
    m_log->Take();
    m_loader.StartUnloading();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
    const std::vector<SPosted> posted = m_log->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].powerId, 61u);
    m_loader.StartUnloading();
    EXPECT_TRUE(m_log->Take().empty()) << "the batch is already gone";
    // No request is waiting, so the unload ends in IDLE, where a waiting request would have led to
    // LOADING.
    m_loader.Update();
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_IDLE);
    EXPECT_EQ(m_loader.GetRequestCount(), 0u);
    EXPECT_EQ(References(6101), 0);
}

TEST_F(VantaPowerArchives, ResetReleasesEveryRequest) {
    BlockLoadingThread();
    m_loader.Request(0, 71, 1, 1000, Content(7101), m_done.Delegate());
    m_loader.Request(0, 72, 1, 1000, Content(7201), m_done.Delegate());
    EXPECT_EQ(References(7101), 1);
    EXPECT_EQ(References(7201), 1);
    // Power 71 is unloading and 72 waits, and each still holds its content. Reset drops both at
    // once, without a step and while the thread is still held.
    m_loader.Reset();
    EXPECT_EQ(References(7101), 0);
    EXPECT_EQ(References(7201), 0);
    EXPECT_EQ(m_loader.GetRequestCount(), 0u);
    EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_IDLE);
    EXPECT_FALSE(m_loader.GetBatch());
    UnblockLoadingThread();
}

TEST_F(VantaPowerArchives, TheRoleRecordRequestsStepsAndCancels) {
    CVantaPowerArchiveRequest role;
    role.Request(1, 81, true, 1000, Content(8101), m_done.Delegate());
    CBatchPtr batch = role.GetLoader().GetBatch();
    ASSERT_TRUE(batch);
    batch->Wait();
    role.Update();
    role.Update();
    ASSERT_EQ(m_done.calls.size(), 1u);
    EXPECT_EQ(m_done.calls[0], std::make_pair(1u, 81u));
    role.Cancel();
    EXPECT_EQ(role.GetLoader().GetState(), CVantaPowerArchiveLoader::STATE_UNLOADING);
}

// A streamed power's archive comes from the content server enciphered with
// the power's own key, which the request's content handle registers under
// the power's key name; the game's own content mounts fetch and decipher it.
TEST_F(VantaPowerArchives, AStreamedPowersArchiveIsFetchedFromTheServerAndDecipheredWithItsKey) {
    CStreamedContentServer server(m_dir.Path(), m_fsm.get());
    ASSERT_TRUE(server.Ready());
    const u8* const key = server.key;
    const u8* const otherKey = server.otherKey;
    const u8* const counter = server.counter;
    std::vector<u8> image;
    std::string error;
    ASSERT_TRUE(Far::BuildArchive({{"vp/streamed.txt", Bytes("streamed power"), false}}, image, &error, Far::kVersion))
        << error;
    // Both powers get the same archive, so apart from the id the two cases below differ only in
    // the key their content handle registers.
    for (u32 power : {12u, 13u})
        ASSERT_TRUE(server.Put("assets/vantapowers/" + std::to_string(power) + "/data/v2/r3/ios/vantapower.far", image));

    const struct {
        u32 power;
        const u8* key;
        bool loads;
    } cases[] = {{12, key, true}, {13, otherKey, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "power " << c.power);
        ContentHandle content;
        content.Set(CVantaPowerArchiveLoader::kContentKind, i32(c.power), c.key, counter);
        m_loader.Request(0, c.power, 0, 3, content, m_done.Delegate());
        // The request has to keep its own reference, because the test gives up its handle before
        // it waits for the archive, and the key is registered through that content.
        content.Release();
        ASSERT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADING);
        FinishBatch();
        m_loader.Update();
        const std::vector<SPosted> posted = m_log->Take();
        if (!c.loads) {
            EXPECT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_IDLE);
            ASSERT_EQ(posted.size(), 2u);
            EXPECT_EQ(posted[0].name, "error");
            EXPECT_EQ(posted[1].name, "failed");
            EXPECT_EQ(posted[1].powerId, c.power);
            continue;
        }
        ASSERT_EQ(m_loader.GetState(), CVantaPowerArchiveLoader::STATE_LOADED);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, "far");
        EXPECT_EQ(posted[0].powerId, c.power);
        EXPECT_EQ(Text(Manager().FindGenericFile("vp/streamed.txt")), "streamed power");
        m_loader.Update();
        // The completions are not emptied between the cases. The size of 1 holds because only
        // power 12 completes.
        ASSERT_EQ(m_done.calls.size(), 1u);
        EXPECT_EQ(m_done.calls[0], std::make_pair(0u, c.power));
        // Let the archive go before the next power.
        m_loader.Reset();
    }
    // The server is a local and is destroyed before TearDown runs, so the loader lets go here
    // first.
    m_loader.Reset();
}
