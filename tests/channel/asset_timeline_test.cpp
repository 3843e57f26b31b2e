// The asset timeline over the real asset manager, its loading thread and
// the file system: the load margin, the late stream's local fallback, the
// event order of a scheduled asset, the failure dialog and the channel
// changes that cancel the loads of the list before. The channel clock is
// the timeline's date-time input, set by the test.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/payload/content_location.h"
#include "game/rules/asset_timeline.h"
#include "game/services/game_storage.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/streamed_content_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr i64 kStart = 1'000'000;
constexpr i64 kEnd = 1'060'000;

struct SSeen {
    std::string name;
    std::string key;
    i32 state = -1;
    u8 fallback = 0;
    bool loadEmpty = false;
    CEventDataOnlineError error;
};

// Records the timeline's posts in order, with what each payload carries.
class CTimelineEvents {
public:
    CTimelineEvents() {
        for (const char* n : kNames) EventManager::Instance().Subscribe(n, EventDelegate(this, &CTimelineEvents::On));
    }
    ~CTimelineEvents() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CTimelineEvents::On));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const SSeen& s : seen) out.push_back(s.name);
        return out;
    }
    std::vector<SSeen> seen;

private:
    static constexpr const char* kNames[] = {"EVENT_SCHEDULED_ASSET_LOADED", "EVENT_SCHEDULED_ASSET_START",
                                             "EVENT_SCHEDULED_ASSET_STOP", "EVENT_SCHEDULED_ASSET_UNLOADED",
                                             "ERROR_ONLINE"};
    void On(u32, u32 kind, u32, uptr value) {
        SSeen s;
        const CScheduledContentRecord* r = nullptr;
        if (const auto* e = PayloadAs<CEventScheduledAssetLoaded>(kind, value)) s.name = "LOADED", r = &e->m_tRecord;
        if (const auto* e = PayloadAs<CEventScheduledAssetStart>(kind, value)) s.name = "START", r = &e->m_tRecord;
        if (const auto* e = PayloadAs<CEventScheduledAssetStop>(kind, value)) s.name = "STOP", r = &e->m_tRecord;
        if (const auto* e = PayloadAs<CEventScheduledAssetUnloaded>(kind, value)) s.name = "UNLOADED", r = &e->m_tRecord;
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) {
            s.name = "ERROR_ONLINE";
            s.error = *e;
        }
        if (r) {
            s.key = r->m_szKeyName.c_str();
            s.state = r->m_eTimelineState;
            s.fallback = r->m_bLocalFallbackAllowed;
            s.loadEmpty = r->m_Load.IsEmpty();
        }
        seen.push_back(s);
    }
};

std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

class AssetTimeline : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        m_events = std::make_unique<CTimelineEvents>();
        CGameponentAssetTimeline::InitSlots(m_ring);
    }
    void TearDown() override {
        Unblock();
        if (m_timeline) {
            m_timeline->Shutdown();
            m_timeline.reset();
        }
        CGameponentAssetTimeline::InitSlots(m_ring);
        CGameponentAssetTimeline::InitSlots(m_other);
        m_events.reset();
        m_blocker.Reset();
        AssetTest::TearDown();
    }

    CGameponentAssetTimeline& Make(u32 loaderKind = 0, u32 dialog = 0) {
        m_timeline = std::make_unique<CGameponentAssetTimeline>(CGameponentAssetTimeline::SSettings{loaderKind, dialog});
        EXPECT_EQ(m_timeline->Initialise(nullptr), 0u);
        return *m_timeline;
    }
    // The schedule's hand-over of a list.
    void HandOver(CScheduleRing& ring, i32 channel = 3) {
        CEventScheduledAssetChannelChanged changed;
        changed.m_iChannel = channel;
        changed.m_pChannelData = &ring;
        EventManager::Instance().Post(CEventName("EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED"),
                                      SEventArg::Payload(&changed));
    }
    // The date-time gameponent's publication reaching the timeline.
    u32 At(i64 now) {
        CGameponentDateTimeData published;
        published.m_iCurrent = now;
        m_timeline->m_DateTimeInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&published));
        return m_timeline->Update(0.016f);
    }
    CScheduledContentRecord& Asset(u32 slot, const std::string& path, const char* key = "d7") {
        CScheduledContentRecord& r = m_ring.m_aSlots[slot];
        r.m_tStart = CTimeValue::FromMs(kStart);
        r.m_tEnd = CTimeValue::FromMs(kEnd);
        r.m_szAssetPath.Assign(path.c_str());
        r.m_szAssetFileName.Assign("1051.far");
        r.m_szKeyName.Assign(key);
        return r;
    }
    // The native file system takes the location the loader is asked for,
    // precache query and all, as the file's name: a load without the query
    // finds nothing.
    void WriteRequested(const std::string& path, const std::string& contents) {
        CFixedString<260> asked;
        ASSERT_TRUE(CContentPrecache::BuildPrecachePath(path.c_str(), u32(path.size()), asked));
        WriteFar(asked.c_str() + 1, {{"movie.txt", Bytes(contents), false}});
    }
    void WriteStreamed(const std::string& path) { WriteRequested(path, "frames"); }
    static void WaitJob(const CScheduledContentRecord& r) {
        ASSERT_TRUE(r.m_Load.m_pLoadJob);
        r.m_Load.m_pLoadJob->Wait();
    }
    static i32 JobState(const CScheduledContentRecord& r) {
        return r.m_Load.m_pLoadJob ? r.m_Load.m_pLoadJob->GetState() : -1;
    }
    // Holds the loading thread so that a queued job stays loading.
    void BlockLoader() {
        m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        WriteFile("hold.blk", Bytes("held"));
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("hold.blk");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        m_blocker->entered.Wait();
    }
    void Unblock() {
        if (m_blocker) m_blocker->release.Signal();
    }
    void AddOverride(const char* fileName, const char* localPath, const char* serverPath) {
        CScheduledContentOverrideSystem::AddAsset(m_overrides, fileName, localPath, serverPath);
        m_timeline->SetModeContext(&m_overrides);
    }

    std::unique_ptr<CTimelineEvents> m_events;
    std::unique_ptr<CGameponentAssetTimeline> m_timeline;
    CScheduleRing m_ring;
    CScheduleRing m_other;
    CScheduledContentOverrideSystem m_overrides;
    Pointer<CBlockingHandler> m_blocker;
};

}  // namespace

// With the default margins a load is asked for when the clock passes the
// start less 20 s, not at it; the overlap tolerance changes nothing.
TEST_F(AssetTimeline, TheLoadIsAskedForTheMarginsBeforeTheStartAndNotEarlier) {
    for (i32 overlap : {0, -100000, 100000}) {
        SCOPED_TRACE(overlap);
        CGameponentAssetTimeline& timeline = Make();
        timeline.m_CloudSettings.m_iOverlapToleranceMs = overlap;
        CScheduledContentRecord& r = Asset(0, "/streamed/7.far");
        HandOver(m_ring);
        EXPECT_EQ(At(kStart - 20000), 0u);
        EXPECT_EQ(r.m_eTimelineState, kAssetIdle) << "a start equal to the horizon is not yet in the window";
        EXPECT_FALSE(r.m_Load.m_pLoadJob);
        At(kStart - 19999);
        EXPECT_EQ(r.m_eTimelineState, kAssetLoadRequested);
        ASSERT_TRUE(r.m_Load.m_pLoadJob);
        WaitJob(r);
        timeline.Shutdown();
        m_timeline.reset();
        CGameponentAssetTimeline::InitSlots(m_ring);
    }
    // Other margins move the window with them.
    CGameponentAssetTimeline& timeline = Make();
    timeline.m_CloudSettings.m_uLoadToleranceMs = 1000;
    timeline.m_CloudSettings.m_uLocalFallbackMs = 500;
    CScheduledContentRecord& r = Asset(0, "/streamed/7.far");
    HandOver(m_ring);
    At(kStart - 1500);
    EXPECT_FALSE(r.m_Load.m_pLoadJob);
    At(kStart - 1499);
    EXPECT_TRUE(r.m_Load.m_pLoadJob);
    WaitJob(r);
}

// A streamed asset from request to unload, on loader kind 0: LOADED at
// once, START when the clock passes the start, STOP when it passes the end
// and UNLOADED on the step after, each once; the slot is free at the end.
TEST_F(AssetTimeline, AStreamedAssetIsLoadedStartedStoppedAndUnloadedInOrder) {
    Make(0);
    WriteStreamed("/streamed/7.far");
    CScheduledContentRecord& r = Asset(0, "/streamed/7.far", "d7");
    HandOver(m_ring);
    At(kStart - 10000);
    ASSERT_EQ(r.m_eTimelineState, kAssetLoadRequested);
    WaitJob(r);
    ASSERT_EQ(JobState(r), CAssetManager::STATE_LOADED);
    At(kStart - 9000);
    EXPECT_EQ(r.m_eTimelineState, kAssetLoaded);
    At(kStart - 8000);
    EXPECT_EQ(r.m_eTimelineState, kAssetLoaded) << "nothing until the start passes";
    At(kStart);
    EXPECT_EQ(r.m_eTimelineState, kAssetLoaded) << "the start is not before now";
    At(kStart + 1);
    EXPECT_EQ(r.m_eTimelineState, kAssetStarted);
    At(kStart + 2);
    EXPECT_EQ(r.m_eTimelineState, kAssetPlaying);
    At(kEnd - 1);
    EXPECT_EQ(r.m_eTimelineState, kAssetPlaying);
    At(kEnd + 1);
    EXPECT_EQ(r.m_eTimelineState, kAssetStopped);
    At(kEnd + 2);
    EXPECT_TRUE(r.m_szAssetPath.IsEmpty()) << "cleared after the unload";
    EXPECT_EQ(r.m_eTimelineState, kAssetIdle);
    EXPECT_FALSE(r.m_Load.m_pLoadJob);
    At(kEnd + 3);

    EXPECT_EQ(m_events->Names(), (std::vector<std::string>{"LOADED", "START", "STOP", "UNLOADED"}));
    for (const SSeen& s : m_events->seen) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.key, "d7");
        EXPECT_EQ(s.state, 0) << "the copy carries state 0";
        EXPECT_EQ(s.fallback, 1);
        EXPECT_TRUE(s.loadEmpty) << "and no load";
    }
}

// A job that is seen loaded only after the start posts LOADED on that step
// and START on the next.
TEST_F(AssetTimeline, AnAssetLoadedAfterItsStartIsAnnouncedThenStartedOnTheNextStep) {
    Make();
    WriteStreamed("/streamed/8.far");
    CScheduledContentRecord& r = Asset(0, "/streamed/8.far");
    HandOver(m_ring);
    At(kStart - 19000);
    WaitJob(r);
    At(kStart + 500);
    EXPECT_EQ(m_events->Names(), std::vector<std::string>{"LOADED"});
    At(kStart + 600);
    EXPECT_EQ(m_events->Names(), (std::vector<std::string>{"LOADED", "START"}));
}

// The stream is late: a job still loading when the start is less than the
// fallback margin away is replaced by the local copy, once; at exactly the
// margin it is left to load.
TEST_F(AssetTimeline, AStreamStillLoadingInsideTheFallbackMarginGivesWayToTheLocalCopy) {
    const struct {
        i64 at;
        bool fallback;
    } cases[] = {{kStart - 5000, false}, {kStart - 4999, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        Make();
        AddOverride("1051.far", "DynamicContent\\Local\\", "/streamed/9.far");
        BlockLoader();
        CScheduledContentRecord& r = Asset(0, "/streamed/9.far");
        HandOver(m_ring);
        At(kStart - 19000);
        ASSERT_EQ(JobState(r), CAssetManager::STATE_SUBMITTED);
        const CBatchPtr streamed = r.m_Load.m_pLoadJob;
        At(c.at);
        if (c.fallback) {
            EXPECT_EQ(std::string(r.m_szAssetPath.c_str()), "/encrypted/DynamicContent/Local//1051.far?keyname=t0")
                << "the local copy's path, slashes only";
            EXPECT_EQ(r.m_bLocalFallbackAllowed, 0);
            EXPECT_EQ(r.m_eTimelineState, kAssetLoadRequested);
            EXPECT_EQ(streamed->GetState(), CAssetManager::STATE_CANCEL_REQUESTED) << "the stream is cancelled";
            ASSERT_TRUE(r.m_Load.m_pLoadJob);
            EXPECT_NE(r.m_Load.m_pLoadJob.Get(), streamed.Get());
            // Tried once: the local job still loading near the start stays.
            const CBatchPtr local = r.m_Load.m_pLoadJob;
            At(kStart - 100);
            EXPECT_EQ(r.m_Load.m_pLoadJob.Get(), local.Get());
        } else {
            EXPECT_EQ(r.m_Load.m_pLoadJob.Get(), streamed.Get());
            EXPECT_EQ(std::string(r.m_szAssetPath.c_str()), "/streamed/9.far");
            EXPECT_EQ(r.m_bLocalFallbackAllowed, 1);
        }
        Unblock();
        WaitJob(r);
        m_timeline->Shutdown();
        m_timeline.reset();
        m_blocker.Reset();
        CGameponentAssetTimeline::InitSlots(m_ring);
        m_overrides = CScheduledContentOverrideSystem();
    }
}

// A failed stream loads the local copy, which the loader finds: the asset
// then plays from it.
TEST_F(AssetTimeline, AFailedStreamLoadsTheLocalCopyAndPlaysIt) {
    Make();
    // The local path and the language text (none without a game) name its folder.
    AddOverride("1051.far", "local", "/streamed/10.far");
    WriteRequested("/encrypted/local/1051.far?keyname=t0", "local frames");
    CScheduledContentRecord& r = Asset(0, "/streamed/10.far");  // no such file
    HandOver(m_ring);
    At(kStart - 15000);
    WaitJob(r);
    ASSERT_EQ(JobState(r), CAssetManager::STATE_FAILED);
    At(kStart - 14000);
    EXPECT_EQ(std::string(r.m_szAssetPath.c_str()), "/encrypted/local/1051.far?keyname=t0");
    WaitJob(r);
    ASSERT_EQ(JobState(r), CAssetManager::STATE_LOADED);
    At(kStart - 13000);
    At(kStart + 1);
    EXPECT_EQ(m_events->Names(), (std::vector<std::string>{"LOADED", "START"}));
}

// A failure with the fallback used up unloads the asset (state 8, kept)
// and raises the connection-error dialog only when the timeline was made
// to; later steps report nothing more.
TEST_F(AssetTimeline, AFailedLoadWithNoFallbackLeftIsUnloadedAndRaisesTheDialogOnlyWhenAsked) {
    for (u32 dialog : {0u, 1u}) {
        SCOPED_TRACE(dialog);
        Make(0, dialog);
        CScheduledContentRecord& r = Asset(0, "/streamed/missing.far");
        HandOver(m_ring);
        At(kStart - 15000);
        WaitJob(r);
        ASSERT_EQ(JobState(r), CAssetManager::STATE_FAILED);
        At(kStart - 14000);  // no override: the fallback is used up, nothing else changes
        EXPECT_EQ(r.m_bLocalFallbackAllowed, 0);
        EXPECT_TRUE(m_events->seen.empty());
        At(kStart - 13000);
        EXPECT_EQ(r.m_eTimelineState, kAssetFailed);
        EXPECT_FALSE(r.m_szAssetPath.IsEmpty()) << "the record is kept";
        At(kStart - 12000);
        At(kStart + 1);
        std::vector<std::string> expected{"UNLOADED"};
        if (dialog) expected.push_back("ERROR_ONLINE");
        EXPECT_EQ(m_events->Names(), expected);
        if (dialog) {
            const CEventDataOnlineError& e = m_events->seen.back().error;
            EXPECT_EQ(e.m_iSource, 3);
            EXPECT_EQ(e.m_iCode, 0);
            EXPECT_EQ(e.m_iValueC, 3);
            EXPECT_EQ(e.m_iValueD, 2);
            EXPECT_STREQ(e.m_szOptionKey.c_str(), "STR_CONNECTIONERROR_TITLE");
            EXPECT_STREQ(e.m_szDescriptionKey.c_str(), "STR_DIALOGDESCRIPTION_SCHEDULED_ASSET_LOAD_FAIL");
        }
        m_timeline->Shutdown();
        m_timeline.reset();
        m_events->seen.clear();
        CGameponentAssetTimeline::InitSlots(m_ring);
    }
}

// A job still loading when the end passes unloads the asset (state 7,
// cleared) without LOADED or START; so does an asset that never had a job.
TEST_F(AssetTimeline, AnAssetWhoseEndPassesBeforeItLoadsIsUnloadedWithoutStarting) {
    Make();
    BlockLoader();
    CScheduledContentRecord& loading = Asset(0, "/streamed/11.far", "d11");
    loading.m_bLocalFallbackAllowed = 0;
    CScheduledContentRecord& never = Asset(1, "/streamed/12.far", "d12");
    never.m_tStart = CTimeValue::FromMs(kEnd - 10);
    HandOver(m_ring);
    At(kStart - 19000);
    ASSERT_EQ(JobState(loading), CAssetManager::STATE_SUBMITTED);
    EXPECT_FALSE(never.m_Load.m_pLoadJob);
    const CBatchPtr job = loading.m_Load.m_pLoadJob;
    At(kEnd + 1);
    EXPECT_TRUE(loading.m_szAssetPath.IsEmpty());
    EXPECT_TRUE(never.m_szAssetPath.IsEmpty());
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCEL_REQUESTED) << "the clear cancels the queued job";
    ASSERT_EQ(m_events->Names(), (std::vector<std::string>{"UNLOADED", "UNLOADED"}));
    EXPECT_EQ(m_events->seen[0].key, "d11");
    EXPECT_EQ(m_events->seen[1].key, "d12");
}

// A local-only asset goes to its local copy as soon as it is in the window;
// without a manifest entry it is never loaded and goes when its end passes.
TEST_F(AssetTimeline, ALocalOnlyAssetLoadsItsLocalCopyOrNothing) {
    Make();
    AddOverride("1051.far", "tutorial", "");
    WriteRequested("/encrypted/tutorial/1051.far?keyname=t0", "tutorial");
    CScheduledContentRecord& local = Asset(0, "/streamed/13.far", "t0");
    local.m_bLocalOnly = 1;
    CScheduledContentRecord& orphan = Asset(1, "/streamed/14.far", "t1");
    orphan.m_bLocalOnly = 1;
    orphan.m_szAssetFileName.Assign("9999.far");
    HandOver(m_ring);
    At(kStart - 19000);
    EXPECT_EQ(std::string(local.m_szAssetPath.c_str()), "/encrypted/tutorial/1051.far?keyname=t0");
    WaitJob(local);
    EXPECT_FALSE(orphan.m_Load.m_pLoadJob);
    EXPECT_EQ(orphan.m_eTimelineState, kAssetIdle);
    At(kStart - 18000);
    At(kEnd + 1);
    EXPECT_FALSE(orphan.m_Load.m_pLoadJob) << "never loaded";
    EXPECT_TRUE(orphan.m_szAssetPath.IsEmpty());
    EXPECT_EQ(m_events->Names(), (std::vector<std::string>{"LOADED", "STOP", "UNLOADED"}));
}

// The ring is visited from its start index round to the index before it.
TEST_F(AssetTimeline, TheListIsVisitedInRingOrder) {
    Make();
    m_ring.m_uStart = 5;
    Asset(2, "/streamed/a.far", "d2");
    Asset(7, "/streamed/b.far", "d7");
    Asset(29, "/streamed/c.far", "d29");
    for (u32 slot : {2u, 7u, 29u}) m_ring.m_aSlots[slot].m_tEnd = CTimeValue::FromMs(kStart);
    HandOver(m_ring);
    At(kEnd);
    std::vector<std::string> keys;
    for (const SSeen& s : m_events->seen) keys.push_back(s.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"d7", "d29", "d2"}));
}

// A new list, or a published channel that changes, cancels every load of
// the list held before; the same channel published again does not.
TEST_F(AssetTimeline, AChannelChangeCancelsTheLoadsOfTheListBefore) {
    CGameponentAssetTimeline& timeline = Make();
    BlockLoader();
    CScheduledContentRecord& r = Asset(0, "/streamed/15.far");
    HandOver(m_ring, 3);
    At(kStart - 19000);
    CBatchPtr job = r.m_Load.m_pLoadJob;
    ASSERT_EQ(JobState(r), CAssetManager::STATE_SUBMITTED);

    CGameponentAssetChannelData published;
    published.m_iChannel = 3;
    published.m_pAssets = &m_ring;
    timeline.m_AssetChannelInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&published));
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_SUBMITTED) << "the same channel: nothing cancelled";

    published.m_iChannel = 4;
    published.m_pAssets = &m_other;
    timeline.m_AssetChannelInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&published));
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    EXPECT_FALSE(r.m_Load.m_pLoadJob);
    EXPECT_EQ(r.m_eTimelineState, kAssetIdle);
    EXPECT_FALSE(r.m_szAssetPath.IsEmpty()) << "the list's owner resets its records, not the timeline";
    EXPECT_EQ(timeline.GetAssetList(), &m_other);

    // Back on the first list by the schedule's hand-over, then away again.
    HandOver(m_ring, 3);
    At(kStart - 18000);
    job = r.m_Load.m_pLoadJob;
    ASSERT_EQ(JobState(r), CAssetManager::STATE_SUBMITTED);
    HandOver(m_other, 4);
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    EXPECT_EQ(timeline.m_AssetChannelInput.m_iChannel, 4);

    // Another class of gameponent data is not asset-channel data.
    CGameponentDateTimeData other;
    timeline.m_AssetChannelInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&other));
    EXPECT_EQ(timeline.m_AssetChannelInput.m_iChannel, 4);
    EXPECT_EQ(timeline.GetAssetList(), &m_other);
}

// What suspends the timeline: no hook (unknown loader kind), no list, no
// hand-over of a list yet, a hook that is not ready.
TEST_F(AssetTimeline, WithoutAHookAListAHandOverOrAReadyHookNothingIsProcessed) {
    {
        CGameponentAssetTimeline& timeline = Make(7);
        EXPECT_EQ(timeline.GetLoader(), nullptr);
        Asset(0, "/streamed/16.far");
        HandOver(m_ring);
        EXPECT_EQ(At(kStart - 1000), 1u);
        EXPECT_FALSE(m_ring.m_aSlots[0].m_Load.m_pLoadJob);
        timeline.Shutdown();
    }
    {
        CGameponentAssetTimeline& timeline = Make(0);
        EXPECT_EQ(At(kStart - 1000), 0u) << "no list";
        CGameponentAssetChannelData published;
        published.m_iChannel = 3;
        published.m_pAssets = &m_ring;
        timeline.m_AssetChannelInput.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(&published));
        EXPECT_EQ(timeline.m_bHasAssetList, 0) << "the published data is no hand-over";
        At(kStart - 1000);
        EXPECT_FALSE(m_ring.m_aSlots[0].m_Load.m_pLoadJob);
        HandOver(m_ring);
        EXPECT_EQ(timeline.m_bHasAssetList, 1);
        At(kStart - 1000);
        EXPECT_TRUE(m_ring.m_aSlots[0].m_Load.m_pLoadJob);
        WaitJob(m_ring.m_aSlots[0]);
        timeline.Shutdown();
    }
    CGameponentAssetTimeline::InitSlots(m_ring);
    {
        // The rivals-aware hook waits for the inventory, which no one has
        // published here.
        CGameponentAssetTimeline& timeline = Make(1);
        ASSERT_NE(timeline.GetLoader(), nullptr);
        EXPECT_EQ(timeline.GetLoader()->IsReady(), 0u);
        Asset(0, "/streamed/17.far");
        HandOver(m_ring);
        At(kStart - 1000);
        EXPECT_FALSE(m_ring.m_aSlots[0].m_Load.m_pLoadJob);
    }
}

// The shutdown cancels the held list's loads and takes the hook and the
// subscription away: a later hand-over reaches nothing.
TEST_F(AssetTimeline, TheShutdownCancelsTheHeldLoadsAndDropsTheHook) {
    CGameponentAssetTimeline& timeline = Make();
    BlockLoader();
    CScheduledContentRecord& r = Asset(0, "/streamed/18.far");
    HandOver(m_ring);
    At(kStart - 19000);
    const CBatchPtr job = r.m_Load.m_pLoadJob;
    ASSERT_TRUE(job);
    EXPECT_EQ(timeline.Shutdown(), 0u);
    EXPECT_EQ(job->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    EXPECT_EQ(timeline.GetLoader(), nullptr);
    EXPECT_EQ(EventManager::Instance().ListenerCount("EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED"), 0u);
    HandOver(m_other, 9);
    EXPECT_EQ(timeline.m_AssetChannelInput.m_iChannel, 3);
    m_timeline.reset();
}

// The ring's records made fresh: kind 1, no path, state 0, fallback
// allowed, 30 in use from 0.
TEST(AssetTimelineSlots, InitSlotsMakesThirtyFreshRecords) {
    CScheduleRing ring;
    ring.m_uCount = 4;
    ring.m_uStart = 3;
    ring.m_aSlots[2].m_szAssetPath.Assign("/x.far");
    ring.m_aSlots[2].m_eTimelineState = 6;
    ring.m_aSlots[2].m_bLocalFallbackAllowed = 0;
    ring.m_aSlots[2].m_bLocalOnly = 1;
    CGameponentAssetTimeline::InitSlots(ring);
    EXPECT_EQ(ring.m_uCount, 30u);
    EXPECT_EQ(ring.m_uStart, 0u);
    for (const CScheduledContentRecord& r : ring.m_aSlots) {
        EXPECT_EQ(r.m_uKind, 1u);
        EXPECT_TRUE(r.m_szAssetPath.IsEmpty());
        EXPECT_EQ(r.m_eTimelineState, 0);
        EXPECT_EQ(r.m_bLocalFallbackAllowed, 1);
        EXPECT_EQ(r.m_bLocalOnly, 0);
        EXPECT_EQ(r.m_uItemId, 0u);
    }
}

// A scheduled item's streamed location is held by the content server
// enciphered with the item's own key: the game's content mounts fetch it and
// decipher it with the key registered under the location's key name. The
// wrong key fails the load as a missing stream does.
TEST_F(AssetTimeline, AStreamedLocationIsFetchedAndDecipheredWithTheKeyItNames) {
    CStreamedContentServer server(m_dir.Path(), m_fsm.get());
    ASSERT_TRUE(server.Ready());
    const u8* const key = server.key;
    const u8* const otherKey = server.otherKey;
    const u8* const counter = server.counter;
    const struct {
        u32 item;
        const u8* key;
        bool loads;
    } cases[] = {{9, key, true}, {10, otherKey, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item);
        const std::string text = "frames of " + std::to_string(c.item);
        const std::string inner = std::to_string(c.item) + "/movie.txt";
        std::vector<u8> image;
        std::string error;
        ASSERT_TRUE(Far::BuildArchive({{inner, Bytes(text), false}}, image, &error, Far::kVersion)) << error;
        ASSERT_TRUE(server.Put(
            "assets/ui/" + std::to_string(c.item) + "/data/v2/r4/ios/en/" + std::to_string(c.item) + ".far", image));

        Make(0);
        CFixedString<32> keyName;
        ASSERT_TRUE(ContentKeyName::Make(keyName, 0, i32(c.item)));
        ContentHandle content;
        content.Set(0, i32(c.item), c.key, counter);
        CFixedString<260> location;
        ContentLocation::Build(location, 0, c.item, 0, keyName, 4, "en");
        CScheduledContentRecord& r = Asset(0, location.c_str(), keyName.c_str());
        HandOver(m_ring);
        At(kStart - 15000);
        WaitJob(r);
        EXPECT_STREQ(r.m_szAssetPath.c_str(), location.c_str()) << "the location itself is not rewritten";
        if (c.loads) {
            ASSERT_EQ(JobState(r), CAssetManager::STATE_LOADED);
            EXPECT_EQ(Text(Manager().FindGenericFile(inner.c_str())), text);
            At(kStart - 14000);
            EXPECT_EQ(r.m_eTimelineState, kAssetLoaded);
            EXPECT_EQ(m_events->Names(), (std::vector<std::string>{"LOADED"}));
        } else {
            ASSERT_EQ(JobState(r), CAssetManager::STATE_FAILED);
            At(kStart - 14000);
            At(kStart - 13000);
            EXPECT_EQ(r.m_eTimelineState, kAssetFailed);
            At(kStart + 1);
            EXPECT_EQ(m_events->Names(), (std::vector<std::string>{"UNLOADED"}));
        }
        m_timeline->Shutdown();
        m_timeline.reset();
        m_events->seen.clear();
        CGameponentAssetTimeline::InitSlots(m_ring);
        content.Release();
    }
}
