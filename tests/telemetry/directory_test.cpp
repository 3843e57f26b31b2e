#include "tests/telemetry/telemetry_fixture.h"

#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

// The directory takes its tables from the heap for the scope.
struct SHeapInUse {
    SHeapInUse(TelemetryDirectory& d, IAllocPool& heap) : directory(d) { directory.SetHeap(&heap); }
    ~SHeapInUse() { directory.SetHeap(nullptr); }
    TelemetryDirectory& directory;
};

// A "Telemetry" heap that the thread's heap stack can reach, with no room
// left until Free.
struct SFullTelemetryHeap {
    struct SManager {
        SManager() { HeapManager::Create(); }
        ~SManager() { HeapManager::Destroy(); }
    } manager;
    alignas(16) u8 region[4 * 1024];
    CHeap heap{region, sizeof region, "Telemetry"};
    std::vector<void*> filler;
    SFullTelemetryHeap() {
        HeapManager::Instance()->AddHeap(&heap);
        for (size_t left = heap.GetLargestFreeBlock(0); left > 0; left = heap.GetLargestFreeBlock(0)) {
            void* p = heap.Alloc(left, 16, 0, 0, nullptr);
            if (!p) break;
            filler.push_back(p);
        }
    }
    ~SFullTelemetryHeap() {
        Free();
        HeapManager::Instance()->RemoveHeap(&heap);
    }
    void Free() {
        for (void* p : filler) heap.Free(p, 0, 0, nullptr);
        filler.clear();
    }
};

std::string Session(const char* name, const std::string& elements) {
    return std::string("<Session Name=\"") + name + "\">" + elements + "</Session>";
}
std::string Element(const char* name, std::initializer_list<const char*> sinks) {
    std::string s = std::string("<Element Name=\"") + name + "\">";
    for (const char* d : sinks) s += std::string("<Destination DispatcherName=\"") + d + "\"/>";
    return s + "</Element>";
}

TEST(TelemetryNames, HashIsDjb2OverSignedBytes) {
    EXPECT_EQ(Telemetry::HashName(""), 5381u);
    EXPECT_EQ(Telemetry::HashName("A"), 5381u * 33u + 65u);
    // A byte from 0x80 up counts negative.
    EXPECT_EQ(Telemetry::HashName("\xff"), 5381u * 33u - 1u);
    EXPECT_NE(Telemetry::HashName("ab"), Telemetry::HashName("ba"));
}

TEST_F(TelemetryTest, ConfigurationBecomesRoutes) {
    Apply("<Telemetry>" +
          Session("S",
                  Element("Nine", {"Analytics", "CloudSave", "LocalAnalytics", "KeyArchive", "EventLog", "Rewards",
                                   "CorventFacade", "EventLog", "Rewards"}) +
                      Element("Case", {"eventlog", "EventLog ", "Nobody"}) + Element("Twice", {"KeyArchive"}) +
                      Element("Twice", {"Rewards"}) + "<Element><Destination DispatcherName=\"EventLog\"/></Element>" +
                      "<Element Name=\"NoName\"><Destination/></Element>") +
          Session("S", Element("Later", {"EventLog"})) + "<Session>" + Element("Anon", {"EventLog"}) + "</Session>" +
          Session("Empty", "") + "</Telemetry>");
    struct Case {
        const char* element;
        const char* session;
        std::vector<u32> sinks;
    } cases[] = {
        {"Nine", "S", {1, 2, 3, 4, 5, 6, 7, 5}},
        {"Case", "S", {}},          // letter case and a trailing blank match nothing
        {"Twice", "S", {4}},        // the first element of a name stays
        {"NoName", "S", {}},        // a destination without a name is passed over
        {"Later", "S", {999}},      // the second session of a name is dropped
        {"Anon", "", {999}},        // a session without a name is dropped
        {"Anything", "Empty", {999}},
        {"Nine", "s", {999}},
    };
    for (const Case& c : cases) EXPECT_EQ(Route(c.element, c.session), c.sinks) << c.element << " in " << c.session;
    EXPECT_EQ(directory->GetSessionCount(), 1u);
}

TEST_F(TelemetryTest, SectionWithoutSessionsKeepsRoutesAndEmptySessionsClearThem) {
    Apply("<Telemetry>" + Session("S", Element("A", {"EventLog"})) + "</Telemetry>");
    EXPECT_EQ(Route("A", "S"), std::vector<u32>{5});
    Apply("<Telemetry><Other/></Telemetry>");
    EXPECT_EQ(Route("A", "S"), std::vector<u32>{5});
    // No telemetry section at all: the listener is not called.
    Apply("<Unrelated/>");
    EXPECT_EQ(Route("A", "S"), std::vector<u32>{5});
    Apply("<Telemetry>" + Session("S", "") + "</Telemetry>");
    EXPECT_EQ(Route("A", "S"), std::vector<u32>{999});
    EXPECT_EQ(directory->GetSessionCount(), 0u);
}

TEST_F(TelemetryTest, MissingSectionGivesNoRoutes) {
    Apply("<Killswitches/>");
    EXPECT_EQ(directory->GetSessionCount(), 0u);
    TelemetryItem item;
    item.m_uCount = 3;
    TelemetryItem::Find(item, "CTelemetryEvent_FileDownloads", "TELEMETRY_FILE_DOWNLOAD");
    EXPECT_EQ(item.m_uCount, 0u);
}

TEST_F(TelemetryTest, ProvidersPickUpRoutesBeforeAndAfterTheConfiguration) {
    TelemetryValue<u32> early, late, other;
    early.Publish("A", "S", 1);
    other.Publish("Z", "S", 1);
    EXPECT_TRUE(Sinks(early).empty());
    Apply("<Telemetry>" + Session("S", Element("A", {"EventLog", "KeyArchive"})) + "</Telemetry>");
    EXPECT_EQ(Sinks(early), (std::vector<u32>{5, 4}));
    EXPECT_FALSE(early.IsChanged(5));
    EXPECT_FALSE(early.IsChanged(4));
    EXPECT_TRUE(Sinks(other).empty());
    late.Publish("A", "S", 2);
    EXPECT_EQ(Sinks(late), (std::vector<u32>{5, 4}));
    // A later configuration that names the session no more leaves the lists.
    Apply("<Telemetry>" + Session("T", Element("A", {"Rewards"})) + "</Telemetry>");
    EXPECT_EQ(Sinks(early), (std::vector<u32>{5, 4}));
}

TEST_F(TelemetryTest, GroupsComeAndGoWithTheirProviders) {
    auto a = std::make_unique<TelemetryValue<i32>>();
    auto b = std::make_unique<TelemetryValue<i32>>();
    a->Publish("A", "G", 1);
    b->Publish("B", "G", 2);
    EXPECT_EQ(directory->GetGroupCount(), 1u);
    EXPECT_EQ(directory->GetProvider("A", "G"), a.get());
    a.reset();
    EXPECT_EQ(directory->GetProvider("A", "G"), nullptr);
    EXPECT_EQ(directory->GetGroupCount(), 1u);
    b->Unregister();
    EXPECT_EQ(directory->GetGroupCount(), 0u);
    bool found = true;
    EXPECT_EQ(directory->GetValueInt32("B", "G", found), 0);
    EXPECT_FALSE(found);
    b->Publish("B", "G", 7);
    EXPECT_EQ(directory->GetGroupCount(), 1u);
    EXPECT_EQ(directory->GetValueInt32("B", "G", found), 7);
    EXPECT_TRUE(found);
}

TEST_F(TelemetryTest, ValuesAreReadByNameAndGroup) {
    TelemetryValue<bool> flag;
    TelemetryValue<u32> count;
    TelemetryValue<f32> ratio;
    TelemetryString<32> name;
    TelemetryValue<u32> second;
    flag.Publish("Flag", "G", true);
    count.Publish("Count", "G", 4000000000u);
    ratio.Publish("Ratio", "G", 0.25f);
    name.Publish("Name", "G", CFixedString<32>("abc"));
    second.Publish("Count", "H", 9);
    bool found = false;
    EXPECT_TRUE(directory->GetValueBool("Flag", "G", found));
    EXPECT_EQ(directory->GetValueUInt32("Count", "G", found), 4000000000u);
    EXPECT_EQ(directory->GetValueFloat("Ratio", "G", found), 0.25f);
    EXPECT_STREQ(directory->GetValueText("Name", "G", found), "abc");
    EXPECT_EQ(directory->GetValueText("Missing", "G", found), nullptr);
    EXPECT_TRUE(found);  // the group exists

    std::vector<TelemetryProvider*> seen;
    struct SCollect {
        std::vector<TelemetryProvider*>* out;
        void Add(TelemetryProvider* p) { out->push_back(p); }
    } collect{&seen};
    EXPECT_TRUE(directory->ForEachProviderNamed("Count", TelemetryDirectory::ProviderDelegate(&collect, &SCollect::Add)));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(directory->ForEachProviderNamed("None", TelemetryDirectory::ProviderDelegate(&collect, &SCollect::Add)));
}

class RecordQueueTest : public TelemetryTest {
protected:
    void SetUp() override {
        TelemetryTest::SetUp();
        Apply("<Telemetry>" +
              Session("S", Element("Log", {"EventLog"}) + Element("Both", {"EventLog", "Rewards"}) +
                               Element("Rewards", {"Rewards"})) +
              "</Telemetry>");
    }
    void Post(const char* element, int id = 0) {
        TelemetryItem item;
        TelemetryItem::Find(item, element, "S");
        CCountedPayload* p = new CCountedPayload(&deaths, id);
        TelemetryItem::Post(item, p);
        EXPECT_EQ(p, nullptr);
        TelemetryItem::Reset(item);
    }
    std::vector<int> Collect(u32 sink, bool acknowledge = true) {
        PodArray<IObject*> out;
        directory->Collect(sink, out);
        std::vector<int> ids;
        for (IObject* o : out) ids.push_back(static_cast<CCountedPayload*>(o)->m_iId);
        if (acknowledge) directory->Acknowledge(sink);
        return ids;
    }
    int deaths = 0;
};

TEST_F(RecordQueueTest, EmptyItemDestroysThePayload) {
    Post("Unrouted");
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
}

TEST_F(RecordQueueTest, RecordsLiveUntilEverySinkAcknowledged) {
    Post("Both", 1);
    Post("Log", 2);
    Post("Rewards", 3);
    EXPECT_EQ(Collect(5), (std::vector<int>{1, 2}));
    EXPECT_EQ(deaths, 1);  // only "Log" had no other sink
    EXPECT_EQ(directory->GetQueueCount(), 2u);
    EXPECT_EQ(Collect(5), std::vector<int>{});
    EXPECT_EQ(Collect(6), (std::vector<int>{1, 3}));
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
}

TEST_F(RecordQueueTest, HasPendingNeedsAtLeastOneMatchingRecord) {
    Post("Rewards");
    struct Case {
        u32 sink, n;
        bool pending;
    } before[] = {{5, 0, false}, {6, 0, true}, {6, 1, true}, {6, 2, false}};
    for (const Case& c : before) EXPECT_EQ(directory->HasPending(c.sink, c.n), c.pending) << c.sink << " " << c.n;
    Post("Log");
    EXPECT_TRUE(directory->HasPending(5, 0));
    EXPECT_TRUE(directory->HasPending(5, 1));
    EXPECT_FALSE(directory->HasPending(5, 2));
}

TEST_F(RecordQueueTest, FullQueueDropsAreCountedAndLogged) {
    CLogLines log(1);
    for (u32 i = 0; i < Telemetry::kMaxRecords; ++i) Post("Log", int(i));
    EXPECT_EQ(directory->GetQueueCount(), 4000u);
    EXPECT_EQ(deaths, 0);
    Post("Log", 4000);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(directory->GetDroppedCount(), 1u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("record queue full"), std::string::npos);
    EXPECT_NE(log.Lines()[0].find("1 records dropped"), std::string::npos);
    Post("Log", 4001);
    Post("Log", 4002);
    EXPECT_EQ(directory->GetDroppedCount(), 3u);
    EXPECT_EQ(log.Lines().size(), 2u);  // at 1 and 2 drops, not 3
    // Acknowledged records make room for the next.
    std::vector<int> all = Collect(5);
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(deaths, 4003);
    EXPECT_EQ(directory->GetQueueCount(), 0u);
    Post("Rewards", 7);
    EXPECT_EQ(directory->GetQueueCount(), 1u);
    EXPECT_EQ(directory->GetDroppedCount(), 3u);
}

// A dispatcher holding the queue between Collect and Acknowledge does not
// stop the game loop from posting; the payloads it holds stay alive.
// The queue grows on the directory's heap. A heap with no room left refuses
// the post as a full queue does: the record is dropped and counted, and the
// post neither throws through its caller nor keeps the queue's lock, which
// every later post and every dispatcher waits on.
TEST_F(RecordQueueTest, PostTheQueueHeapCannotHoldIsDroppedAndLeavesTheQueueOpen) {
    auto full = std::make_unique<SFullTelemetryHeap>();
    CHeap& heap = full->heap;
    {
        SHeapInUse use(*directory, heap);
        bool threw = false;
        try {
            Post("Log", 1);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        ASSERT_FALSE(threw) << "the post threw out with the queue locked";
        EXPECT_EQ(deaths, 1) << "the refused record's payload is destroyed";
        EXPECT_EQ(directory->GetDroppedCount(), 1u);
        EXPECT_EQ(directory->GetQueueCount(), 0u);
        full->Free();
        // With room again the queue takes posts and hands them out.
        auto posted = std::async(std::launch::async, [&] { Post("Log", 2); });
        ASSERT_EQ(posted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(Collect(5), std::vector<int>{2});
    }
    EXPECT_EQ(deaths, 2);
    // The queue's room goes back with the directory, before its heap goes.
    registry->Shutdown();
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
}

TEST_F(RecordQueueTest, PostingDoesNotWaitForACollectingDispatcher) {
    Post("Log", 1);
    std::promise<void> collected, release;
    std::thread dispatcher([&] {
        PodArray<IObject*> out;
        directory->Collect(5, out);
        collected.set_value();
        release.get_future().wait();
        EXPECT_EQ(out.Count(), 1u);
        EXPECT_EQ(static_cast<CCountedPayload*>(out[0])->m_iId, 1);
        directory->Acknowledge(5);
    });
    collected.get_future().wait();
    auto posted = std::async(std::launch::async, [&] { Post("Log", 2); });
    EXPECT_EQ(posted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(deaths, 0);
    release.set_value();
    dispatcher.join();
    posted.wait();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(Collect(5), std::vector<int>{2});
}

}  // namespace

namespace {
// Providers that outlive the directory (shutdown order) skip their removal.
TEST_F(TelemetryTest, ProvidersOutlivingTheDirectoryUnregisterQuietly) {
    auto v = std::make_unique<TelemetryValue<u32>>();
    v->Publish("K", "G", 1);
    ASSERT_TRUE(v->IsRegistered());
    registry->Shutdown();
    EXPECT_EQ(TelemetryDirectory::Find(), nullptr);
    v->SetValue(2);
    v.reset();
    TelemetryValue<u32> late;
    late.Publish("K", "G", 3);
    EXPECT_FALSE(late.IsRegistered());
}
}  // namespace

namespace {
// A group's keys and providers grow side by side; a heap that has room for
// the keys' larger array but not the providers' must leave the provider out
// whole, not listed under a key with nobody behind it.
TEST_F(TelemetryTest, ProviderTheGroupHeapCannotHoldStaysUnregistered) {
    alignas(16) static u8 region[32 * 1024];
    CHeap heap(region, sizeof region, "Telemetry");
    SHeapInUse use(*directory, heap);
    std::vector<std::unique_ptr<TelemetryValue<u32>>> values;
    std::vector<std::string> keys;
    // The group's arrays start with room for 64.
    for (u32 i = 0; i < 64; ++i) {
        keys.push_back("K" + std::to_string(i));
        values.push_back(std::make_unique<TelemetryValue<u32>>());
        values.back()->Publish(keys.back().c_str(), "G", i);
        ASSERT_TRUE(values.back()->IsRegistered());
    }
    // Growing to 96 takes 384 bytes for the keys, 768 for the providers.
    std::vector<void*> filler;
    for (size_t left = heap.GetLargestFreeBlock(0); left > 600; left = heap.GetLargestFreeBlock(0))
        filler.push_back(heap.Alloc(left > 1000 ? left - 600 : 16, 16, 0, 0, nullptr));
    ASSERT_GE(heap.GetLargestFreeBlock(0), 400u);

    TelemetryValue<u32> late;
    late.Publish("Late", "G", 99);
    ASSERT_FALSE(late.IsRegistered());
    EXPECT_EQ(directory->GetProvider("Late", "G"), nullptr);
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(directory->GetProvider(keys[i].c_str(), "G"), values[i].get()) << i;
    u32 listed = 0;
    struct SCount {
        u32* n;
        void Add(u32, TelemetryProvider*) { ++*n; }
    } count{&listed};
    EXPECT_TRUE(directory->ForEachProviderInGroup(Telemetry::HashName("G"),
                                                  TelemetryDirectory::GroupDelegate(&count, &SCount::Add)));
    EXPECT_EQ(listed, 64u);

    // With room again the same provider enters.
    for (void* p : filler) heap.Free(p, 0, 0, nullptr);
    late.Publish("Late", "G", 99);
    EXPECT_TRUE(late.IsRegistered());
    bool found = false;
    EXPECT_EQ(directory->GetValueUInt32("Late", "G", found), 99u);

    late.Unregister();
    values.clear();
    EXPECT_EQ(directory->GetGroupCount(), 0u);
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
}

// Through the thread's heap stack the group itself comes from the
// directory's heap: with no room for a new group the provider stays out,
// and the registration is not left locked for every later one.
TEST_F(TelemetryTest, GroupTheHeapHasNoRoomForLeavesRegistrationOpen) {
    auto full = std::make_unique<SFullTelemetryHeap>();
    CHeap& heap = full->heap;
    SHeapInUse use(*directory, heap);
    TelemetryValue<u32> value;
    bool threw = false;
    try {
        value.Publish("K", "Fresh", 1);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    ASSERT_FALSE(threw) << "the registration threw out with its lock held";
    EXPECT_FALSE(value.IsRegistered());
    EXPECT_EQ(directory->GetGroupCount(), 0u);
    full->Free();
    auto again = std::async(std::launch::async, [&] { value.Publish("K", "Fresh", 2); });
    ASSERT_EQ(again.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(value.IsRegistered());
    bool found = false;
    EXPECT_EQ(directory->GetValueUInt32("K", "Fresh", found), 2u);
    value.Unregister();
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
}

// The routes a configuration brings are copied onto the directory's heap;
// with no room the configuration is taken without them instead of throwing
// out of its delivery with the registration locked.
TEST_F(TelemetryTest, RoutesTheHeapHasNoRoomForLeaveRegistrationOpen) {
    const std::string section = "<Telemetry>" + Session("S", Element("Log", {"EventLog"})) + "</Telemetry>";
    auto full = std::make_unique<SFullTelemetryHeap>();
    {
        SHeapInUse use(*directory, full->heap);
        bool threw = false;
        try {
            Apply(section);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        ASSERT_FALSE(threw) << "the configuration threw out with the registration locked";
        EXPECT_EQ(directory->GetSessionCount(), 0u);
        full->Free();
        TelemetryValue<u32> value;
        auto later = std::async(std::launch::async, [&] { value.Publish("K", "G", 1); });
        ASSERT_EQ(later.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_TRUE(value.IsRegistered());
        Apply(section);
        EXPECT_EQ(Route("Log", "S"), std::vector<u32>{5});
    }
    registry->Shutdown();
    EXPECT_EQ(full->heap.GetLiveAllocations(), 0u);
}

// A new group whose provider cannot be entered is not left in the table.
TEST_F(TelemetryTest, NewGroupWhoseFirstProviderCannotEnterIsNotKept) {
    alignas(16) static u8 region[8 * 1024];
    CHeap heap(region, sizeof region, "Telemetry");
    SHeapInUse use(*directory, heap);
    // Room for the group, its table entry and the keys' first 16, not for
    // the providers' first 16: each gap is kept apart by a block in use.
    const size_t gaps[] = {sizeof(TelemetryGroup), 48, 16 * sizeof(u32)};
    std::vector<void*> held, apart;
    for (size_t size : gaps) {
        held.push_back(heap.Alloc(size, 16, 0, 0, nullptr));
        apart.push_back(heap.Alloc(16, 16, 0, 0, nullptr));
    }
    for (size_t left = heap.GetLargestFreeBlock(0); left >= 16; left = heap.GetLargestFreeBlock(0))
        apart.push_back(heap.Alloc(left, 16, 0, 0, nullptr));
    for (void* p : held) heap.Free(p, 0, 0, nullptr);

    TelemetryValue<u32> value;
    value.Publish("K", "Fresh", 1);
    ASSERT_FALSE(value.IsRegistered());
    EXPECT_EQ(directory->GetGroupCount(), 0u);
    bool found = true;
    directory->GetValueUInt32("K", "Fresh", found);
    EXPECT_FALSE(found);
    for (void* p : apart) heap.Free(p, 0, 0, nullptr);
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
}
}  // namespace
