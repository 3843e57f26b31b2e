#include "core/commit/context_table.h"
#include "core/log/log.h"
#include "game/config/double_buffer_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using CValue = CDoubleBuffered<u32>;

// A value whose copy (the one a publish makes) waits at a gate: it holds a
// flush in the middle of its walk for as long as the test needs.
std::atomic<bool> g_bGateReached{false};
std::atomic<bool> g_bGateOpen{false};
struct SGatedValue {
    u32 value = 0;
    SGatedValue() = default;
    SGatedValue(const SGatedValue&) = default;
    SGatedValue& operator=(const SGatedValue& other) {
        value = other.value;
        g_bGateReached = true;
        for (int i = 0; i < 5000 && !g_bGateOpen.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return *this;
    }
};

template <typename F>
bool WaitFor(F done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST(DoubleBufferedPublish, ThePublishedSlotBecomesTheReadSlotAndTheWriterStartsFromIt) {
    ContextTable table;
    CDoubleBufferedValueRegistry<u32> registry;
    CValue value;
    value.Back() = 5;
    registry.MarkWritten(value, 1);
    registry.Flush(&table);
    ASSERT_EQ(value.Front(), 5u);
    value.Back() = 9;
    const u32 context = table.Acquire();
    registry.MarkWritten(value, context);
    registry.Flush(&table);  // still open: nothing changes
    EXPECT_EQ(value.Front(), 5u);
    EXPECT_EQ(registry.PendingCount(), 1u);
    ASSERT_TRUE(table.Release(context));
    registry.Flush(&table);
    EXPECT_EQ(value.Front(), 9u);
    EXPECT_EQ(value.Back(), 9u);
    EXPECT_FALSE(value.IsPending());
    EXPECT_EQ(registry.PendingCount(), 0u);
    registry.Flush(&table);  // an empty pending list is left as it is
    EXPECT_EQ(value.Front(), 9u);
}

TEST(DoubleBufferedPublish, OnlyTheEndedContextsAmongManyPublish) {
    ContextTable table;
    CDoubleBufferedValueRegistry<u32> registry;
    std::vector<std::unique_ptr<CValue>> values;
    std::vector<u32> ids;
    for (u32 i = 0; i < 50; ++i) {
        values.push_back(std::make_unique<CValue>());
        values.back()->Back() = i + 100;
        ids.push_back(table.Acquire());
        registry.MarkWritten(*values.back(), ids.back());
    }
    for (u32 i = 0; i < 50; i += 2) ASSERT_TRUE(table.Release(ids[i]));
    registry.Flush(&table);
    for (u32 i = 0; i < 50; ++i) EXPECT_EQ(values[i]->Front(), i % 2 ? 0u : i + 100) << i;
    EXPECT_EQ(registry.PendingCount(), 25u);
}

TEST(DoubleBufferedPublish, BindingArraysCopyTheirReferencesBothWays) {
    struct CResource : CRefCounted {};
    ContextTable table;
    CDoubleBufferedValueRegistry<CResourceBindingArray> registry;
    CDoubleBuffered<CResourceBindingArray> bindings;
    Pointer<CResource> texture(new CResource());
    bindings.Back().PushBack({1, Pointer<CRefCounted>(texture.Get()), 2});
    EXPECT_EQ(texture->GetRefCount(), 2);
    registry.MarkWritten(bindings, 1);
    registry.Flush(&table);
    ASSERT_EQ(bindings.Front().Count(), 1u);
    EXPECT_EQ(bindings.Front()[0].m_pResource.Get(), texture.Get());
    EXPECT_EQ(bindings.Back().Count(), 1u);
    EXPECT_EQ(texture->GetRefCount(), 3);  // the read slot's, the write slot's and ours
    bindings.Back().Clear();
    registry.MarkWritten(bindings, 1);
    registry.Flush(&table);
    EXPECT_EQ(bindings.Front().Count(), 0u);
    EXPECT_EQ(texture->GetRefCount(), 1);  // both slots let the resource go
}

// The copy a publish makes of a binding array: the destination's old
// references go, and it takes the source's capacity and a reference to each
// of its bindings.
TEST(DoubleBufferedPublish, ABindingArrayCopyTakesTheSourcesCapacityAndReferences) {
    struct CResource : CRefCounted {};
    Pointer<CResource> kept(new CResource()), dropped(new CResource());
    struct SCase {
        u32 sourceCount;
        u32 destinationCount;
    };
    for (const SCase c : {SCase{2, 8}, SCase{8, 2}, SCase{3, 3}, SCase{0, 5}}) {
        SCOPED_TRACE(testing::Message() << c.sourceCount << " over " << c.destinationCount);
        CResourceBindingArray source, destination;
        for (u32 i = 0; i < c.sourceCount; ++i) source.PushBack({i, Pointer<CRefCounted>(kept.Get()), i + 10});
        for (u32 i = 0; i < c.destinationCount; ++i) destination.PushBack({99, Pointer<CRefCounted>(dropped.Get()), 0});
        destination = source;
        EXPECT_EQ(destination.Capacity(), source.Capacity());
        ASSERT_EQ(destination.Count(), c.sourceCount);
        for (u32 i = 0; i < c.sourceCount; ++i) {
            EXPECT_EQ(destination[i].m_uValue, i);
            EXPECT_EQ(destination[i].m_pResource.Get(), kept.Get());
            EXPECT_EQ(destination[i].m_uSecond, i + 10);
        }
        EXPECT_EQ(kept->GetRefCount(), i32(1 + 2 * c.sourceCount));
        EXPECT_EQ(dropped->GetRefCount(), 1);
    }
}

TEST(DoubleBufferedPublish, AnEndedContextThatCouldNotBeRecordedIsLoggedAndPublishesWhenReleasedAgain) {
    ContextTable table;
    CDoubleBufferedValueRegistry<u32> registry;
    table.QueueAdd(&registry);
    std::vector<std::string> lines;
    struct CSink {
        std::vector<std::string>* lines;
        void Call(const char*, const char* text) { lines->push_back(text); }
    } sink{&lines};
    Log::SetChannelSink(1, LogSink(&sink, &CSink::Call));
    for (u32 i = 0; i < ContextTable::kMaxTransactions; ++i) ASSERT_TRUE(table.Release(table.Acquire()));
    CValue value;
    value.Back() = 7;
    const u32 late = table.Acquire();
    registry.MarkWritten(value, late);
    EXPECT_FALSE(table.Release(late));
    Log::ClearChannelSink(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("release it again"), std::string::npos);
    table.Flush();
    EXPECT_EQ(value.Front(), 0u);
    ASSERT_TRUE(table.Release(late));
    table.Flush();
    EXPECT_EQ(value.Front(), 7u);
    table.QueueRemove(&registry);
    table.Flush();
}

TEST(DoubleBufferedPublish, AWriterThreadAndAPublishingThreadShareTheRegistry) {
    ContextTable table;
    CDoubleBufferedValueRegistry<u32> registry;
    constexpr u32 kValues = 16;
    std::vector<std::unique_ptr<CValue>> values;
    for (u32 i = 0; i < kValues; ++i) values.push_back(std::make_unique<CValue>());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (u32 round = 1; round <= 200; ++round) {
            for (u32 i = 0; i < kValues; ++i) {
                const u32 id = table.Acquire();
                values[i]->Back() = round;
                registry.MarkWritten(*values[i], id);
                table.Release(id);
            }
            // The back slots are the writer's again once all are published.
            while (registry.PendingCount() != 0) std::this_thread::yield();
        }
        done = true;
    });
    table.QueueAdd(&registry);
    // Yield between flushes: a tight loop can keep the table's lock from
    // the writer for long under the ThreadSanitizer.
    while (!done.load()) {
        table.Flush();
        std::this_thread::yield();
    }
    writer.join();
    table.QueueRemove(&registry);
    for (u32 i = 0; i < kValues; ++i) EXPECT_EQ(values[i]->Front(), 200u);
}

// A pending value that goes while a flush on another thread walks the list
// past it waits for that flush: gone at once, the flush would reach it
// freed.
TEST(DoubleBufferedPublish, APendingValueThatGoesWaitsForAFlushThatHoldsIt) {
    g_bGateReached = false;
    g_bGateOpen = false;
    CDoubleBufferRegistry registry;
    CDoubleBuffered<SGatedValue> held;
    auto* going = new CValue();
    going->Back() = 7;
    registry.MarkWritten(held, ContextTable::kOwnerId);
    registry.MarkWritten(*going, ContextTable::kOwnerId);
    std::thread flush([&] { registry.Flush(nullptr); });
    ASSERT_TRUE(WaitFor([] { return g_bGateReached.load(); })) << "the flush never published the first value";
    std::atomic<bool> gone{false};
    std::thread destroy([&] {
        delete going;
        gone = true;
    });
    // Long enough for a destruction that does not wait to be over.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool goneDuringFlush = gone.load();
    g_bGateOpen = true;
    flush.join();
    destroy.join();
    EXPECT_FALSE(goneDuringFlush) << "the value was destroyed while the flush still held it";
    EXPECT_EQ(registry.PendingCount(), 0u);
    EXPECT_FALSE(held.IsPending());
}

// Values and their registry going in either order leave nothing behind:
// the registry lets its pending values go, a published value no longer
// names the registry.
TEST(DoubleBufferedPublish, ValuesAndTheirRegistryGoInEitherOrder) {
    struct SCase {
        const char* name;
        bool published;
    };
    for (const SCase c : {SCase{"pending", false}, SCase{"published", true}}) {
        SCOPED_TRACE(c.name);
        auto registry = std::make_unique<CDoubleBufferRegistry>();
        auto value = std::make_unique<CValue>();
        value->Back() = 3;
        registry->MarkWritten(*value, ContextTable::kOwnerId);
        if (c.published) registry->Flush(nullptr);
        EXPECT_EQ(value->IsPending(), !c.published);
        registry.reset();
        EXPECT_FALSE(value->IsPending());
        value.reset();
    }
    // And the other way: a pending value that goes leaves the list.
    CDoubleBufferRegistry registry;
    auto value = std::make_unique<CValue>();
    registry.MarkWritten(*value, ContextTable::kOwnerId);
    value.reset();
    EXPECT_EQ(registry.PendingCount(), 0u);
    registry.Flush(nullptr);
}

TEST(DoubleBufferedPublish, PublishReadsTheProgramsContextTable) {
    CDoubleBufferedValueRegistry<u32> registry;
    CValue value;
    value.Back() = 3;
    registry.MarkWritten(value, 1);
    ContextTable* table = ContextTable::Create();
    const u32 context = table->Acquire();
    CValue later;
    later.Back() = 4;
    registry.MarkWritten(later, context);
    table->Release(context);
    registry.Publish();
    EXPECT_EQ(value.Front(), 3u);
    EXPECT_EQ(later.Front(), 4u);
    ContextTable::Destroy();
}

}  // namespace
