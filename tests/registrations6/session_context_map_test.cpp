// Session contexts kept by name.
#include "core/memory/system_pool.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/session_context_map.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A context's record with its values set (records are not copyable: their
// values are registered providers).
struct SRecord {
    // Set fills the plain fields, and the three provider values are then set by hand. The user and
    // the type are thus held in two forms, which lets a test check that a copy carries both.
    SRecord(u32 user, const char* type, const char* instance) {
        r.Set(user, type, instance, false);
        r.m_userIdValue.SetValue(user);
        r.m_typeValue.SetValue(CFixedString<32>(type));
        r.m_openValue.SetValue(true);
    }
    TelemetrySessionRecord r;
};

TEST(SessionContextMap, AddsByNameAndKeepsTheFirstOfAName) {
    CSystemPool pool;
    // The map allocates from the pool, so the pool is declared first and destroyed last.
    TelemetrySessionContextMap map(8, &pool);
    const SRecord first(4, "SESSION_TRACK_STATS", "a");
    ASSERT_TRUE(TelemetrySessionContextMap::Add(map, "SESSION_TRACK_STATS4", 11, first.r));
    // The record is a temporary that is gone after this statement, so the map has to keep a copy
    // of its own.
    ASSERT_TRUE(TelemetrySessionContextMap::Add(map, "SESSION_VANTAPOWER4", 12, SRecord(4, "SESSION_VANTAPOWER", "").r));
    EXPECT_EQ(map.Count(), 2u);
    // The name is already taken. The id, user and type all differ from the first entry, so the
    // checks below would notice if the refused call had overwritten any of them.
    EXPECT_FALSE(TelemetrySessionContextMap::Add(map, "SESSION_TRACK_STATS4", 99, SRecord(5, "OTHER", "b").r));
    EXPECT_EQ(map.Count(), 2u);

    const TelemetrySessionContextMap::SEntry* e = map.Find("SESSION_TRACK_STATS4");
    ASSERT_NE(e, nullptr);
    // The entry is keyed by the hash of its name, the same hash that callers can compute for
    // themselves.
    EXPECT_EQ(e->m_uKey, Telemetry::HashName("SESSION_TRACK_STATS4"));
    EXPECT_EQ(e->m_uSessionId, 11u);
    EXPECT_EQ(e->m_record.m_uUserId, 4u);
    EXPECT_STREQ(e->m_record.m_szType.c_str(), "SESSION_TRACK_STATS");
    EXPECT_STREQ(e->m_record.m_szInstance.c_str(), "a");
    EXPECT_STREQ(e->m_record.m_szId.c_str(), first.r.m_szId.c_str());
    // The provider values are copied apart from the plain fields, so they are read back separately
    // through Get.
    EXPECT_EQ(e->m_record.m_userIdValue.Get(), 4u);
    EXPECT_STREQ(e->m_record.m_typeValue.Get().c_str(), "SESSION_TRACK_STATS");
    EXPECT_TRUE(e->m_record.m_openValue.Get());
    EXPECT_EQ(map.Find("SESSION_TRACK_STATS5"), nullptr);
}

TEST(SessionContextMap, NamesSharingABucketAreKeptApart) {
    CSystemPool pool;
    // With a single bucket all four names share it, so Find has to compare keys and cannot take
    // the first entry it meets. The names are added in neither rising nor falling order.
    TelemetrySessionContextMap map(1, &pool);
    const char* names[] = {"C", "A", "B", "SESSION_X"};
    for (u32 i = 0; i < 4; ++i) ASSERT_TRUE(TelemetrySessionContextMap::Add(map, names[i], i, SRecord(i, names[i], "").r));
    for (u32 i = 0; i < 4; ++i) {
        const TelemetrySessionContextMap::SEntry* e = map.Find(names[i]);
        ASSERT_NE(e, nullptr) << names[i];
        EXPECT_EQ(e->m_uSessionId, i);
    }
    EXPECT_EQ(map.Count(), 4u);
}

TEST(SessionContextMap, WithoutBucketsOrAllocatorNothingIsAdded) {
    CSystemPool pool;
    // With no buckets, an index taken modulo their count would divide by zero, so Add and Find
    // both have to answer before they compute one.
    TelemetrySessionContextMap none(0, &pool);
    EXPECT_FALSE(TelemetrySessionContextMap::Add(none, "S", 1, SRecord(1, "S", "").r));
    EXPECT_EQ(none.Find("S"), nullptr);
    // There are buckets but nothing to allocate an entry from; Add reports the failure and the
    // count stays at 0.
    TelemetrySessionContextMap noAllocator(4, nullptr);
    EXPECT_FALSE(TelemetrySessionContextMap::Add(noAllocator, "S", 1, SRecord(1, "S", "").r));
    EXPECT_EQ(noAllocator.Count(), 0u);
}

// A value set while a dispatcher holds it waits in its hand-over slot; the
// map's copy is taken under the value's lock, so it gets that value and not
// the one before it.
TEST(SessionContextMap, AValueSetWhileADispatcherReadsItIsTheOneCopied) {
    CSystemPool pool;
    TelemetrySessionContextMap map(4, &pool);
    SRecord source(4, "SESSION_TRACK_STATS", "a");
    std::mutex m;
    std::condition_variable cv;
    bool held = false, copied = false;
    std::thread dispatcher([&] {
        u32 type = 0;
        bool changed = false;
        // Opens a read that lasts until EndRead below, so the SetValue and the Add of the main
        // thread fall inside it.
        source.r.m_userIdValue.BeginRead(type, 0, changed);
        {
            std::unique_lock<std::mutex> lock(m);
            held = true;
            cv.notify_all();
            // Released at once when the copy did not wait for the value's
            // lock; otherwise the copy is waiting, and this lets it go.
            cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return copied; });
        }
        source.r.m_userIdValue.EndRead(0);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers a notification sent before this wait began, as well as a wake-up
        // without one.
        cv.wait(lock, [&] { return held; });
    }
    // The record was built with user 4, so the 9 found in the map at the end shows which of the
    // two values was copied.
    source.r.m_userIdValue.SetValue(9);
    const bool added = TelemetrySessionContextMap::Add(map, "SESSION_TRACK_STATS4", 1, source.r);
    {
        std::lock_guard<std::mutex> lock(m);
        copied = true;
    }
    cv.notify_all();
    // The join comes before the assertions, because a failed ASSERT returns from the test, and
    // destroying a thread that was not joined ends the program.
    dispatcher.join();
    ASSERT_TRUE(added);
    EXPECT_EQ(map.Find("SESSION_TRACK_STATS4")->m_record.m_userIdValue.Get(), 9u);
}

}  // namespace
