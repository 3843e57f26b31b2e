// A track record's telemetry entries answer the type query for their own
// kinds and, once the telemetry layer's registrar is installed, stand in
// the directory under the names they are registered with: a dispatcher
// reading them there sees their ids (list kind) or their values (list and
// array kind) as they are at the read, and an entry that goes leaves it.
#include "telemetry/sessions/track_entry_bridge.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::vector<u32> Elements(TelemetryProvider* provider) {
    void* out = nullptr;
    if (!provider || !provider->IsA(&ITelemetryArray_Id, out) || !out) return {999};
    auto* array = static_cast<ITelemetryArray*>(out);
    u32 type = 0;
    const u32 n = array->GetCount(type);
    EXPECT_EQ(type, u32(kFieldUInt32));
    std::vector<u32> values;
    for (u32 i = 0; i < n; ++i) values.push_back(*static_cast<const u32*>(array->GetAt(i)));
    return values;
}

TEST(TrackTelemetryEntries, EachKindAnswersTheTypeQueryForItsOwnInterfaces) {
    CTelemetryIdList list;
    CTelemetryIdListArray both;
    struct SCase {
        const CTelemetryIdList* entry;
        u32 iface;
        bool expected;
    };
    const SCase cases[] = {
        {&list, CTelemetryIdList::kIdListInterface, true},
        {&list, CTelemetryIdList::kValueArrayInterface, false},
        {&both, CTelemetryIdList::kIdListInterface, true},
        {&both, CTelemetryIdList::kValueArrayInterface, true},
        {&both, 99, false},
    };
    for (const SCase& c : cases) EXPECT_EQ(c.entry->IsA(c.iface), c.expected) << c.iface;
}

TEST(TrackTelemetryEntries, WithoutTheTelemetryLayersRegistrarNothingIsRegistered) {
    CTrackTelemetryEntryBridge::Install(false);
    CTelemetryIdList list;
    EXPECT_FALSE(list.Register("Ids", "Track"));
    EXPECT_FALSE(list.IsRegistered());
}

class TrackTelemetryEntriesInTheDirectory : public TelemetryTest {
protected:
    void SetUp() override {
        TelemetryTest::SetUp();
        ITelemetryEntryRegistrar::Install(&bridge);
    }
    void TearDown() override {
        ITelemetryEntryRegistrar::Install(nullptr);
        bridge.Clear();
        TelemetryTest::TearDown();
    }
    CTrackTelemetryEntryBridge bridge;
};

TEST_F(TrackTelemetryEntriesInTheDirectory, TheDirectoryReadsTheEntriesAsTheyAreAndLosesThemWhenTheyGo) {
    auto list = std::make_unique<CTelemetryIdList>();
    auto both = std::make_unique<CTelemetryIdListArray>();
    const u32 ids[] = {7, 8, 9};
    list->SetIds(ids, 3);
    both->SetIds(ids, 2);
    const u32 values[] = {100, 200, 300, 400};
    both->SetArray(values, sizeof(values));
    ASSERT_TRUE(list->Register("Ids", "Track"));
    ASSERT_TRUE(both->Register("Values", "Track"));
    EXPECT_TRUE(list->IsRegistered());
    EXPECT_EQ(bridge.GetMirrorCount(), 2u);
    EXPECT_EQ(Elements(directory->GetProvider("Ids", "Track")), (std::vector<u32>{7, 8, 9}));
    EXPECT_EQ(Elements(directory->GetProvider("Values", "Track")), (std::vector<u32>{100, 200, 300, 400}));

    // Read at each read, not at registration.
    const u32 fewer[] = {9};
    list->SetIds(fewer, 1);
    both->SetValue(1, 222);
    EXPECT_EQ(Elements(directory->GetProvider("Ids", "Track")), (std::vector<u32>{9}));
    EXPECT_EQ(Elements(directory->GetProvider("Values", "Track")), (std::vector<u32>{100, 222, 300, 400}));

    // A second registration moves the entry.
    ASSERT_TRUE(list->Register("Moved", "Track"));
    EXPECT_EQ(directory->GetProvider("Ids", "Track"), nullptr);
    EXPECT_EQ(Elements(directory->GetProvider("Moved", "Track")), (std::vector<u32>{9}));

    list.reset();
    both.reset();
    EXPECT_EQ(directory->GetProvider("Moved", "Track"), nullptr);
    EXPECT_EQ(directory->GetProvider("Values", "Track"), nullptr);
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);
}

TEST_F(TrackTelemetryEntriesInTheDirectory, UnnamedRegistrationsAreRefused) {
    CTelemetryIdList list;
    EXPECT_FALSE(list.Register(nullptr, "Track"));
    EXPECT_FALSE(list.Register("Ids", nullptr));
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);
}

// A dispatcher thread reads the entries through the directory while the
// game thread replaces them: every read sees one whole list, and the
// entries leave the directory while the reader still runs.
TEST_F(TrackTelemetryEntriesInTheDirectory, ADispatcherReadsWholeListsWhileTheGameReplacesThem) {
    auto both = std::make_unique<CTelemetryIdListArray>();
    ASSERT_TRUE(both->Register("Values", "Track"));
    std::atomic<bool> stop{false};
    std::atomic<u32> torn{0}, reads{0};
    // As a dispatcher reads: under the directory's lock, value by value.
    struct SReader {
        std::atomic<u32>* torn;
        std::atomic<u32>* reads;
        void Read(TelemetryProvider* p) {
            u32 code = 0;
            bool changed = false;
            p->BeginRead(code, Telemetry::kSinkEventLog, changed);
            void* out = nullptr;
            if (p->IsA(&ITelemetryArray_Id, out) && out) {
                auto* array = static_cast<ITelemetryArray*>(out);
                u32 type = 0;
                const u32 n = array->GetCount(type);
                // Each list the game writes is n copies of n.
                for (u32 i = 0; i < n; ++i)
                    if (*static_cast<const u32*>(array->GetAt(i)) != n) torn->fetch_add(1);
                reads->fetch_add(1);
            }
            p->EndRead(Telemetry::kSinkEventLog);
        }
    } read{&torn, &reads};
    std::thread reader([&] {
        while (!stop.load())
            directory->ForEachProviderNamed("Values", TelemetryDirectory::ProviderDelegate(&read, &SReader::Read));
    });
    for (u32 round = 0; round < 2000; ++round) {
        const u32 n = 1 + round % 8;
        u32 values[8];
        for (u32 i = 0; i < n; ++i) values[i] = n;
        both->SetArray(values, n * 4);
    }
    while (reads.load() == 0) std::this_thread::yield();
    both.reset();
    EXPECT_EQ(directory->GetProvider("Values", "Track"), nullptr);
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0u);
}

}  // namespace
