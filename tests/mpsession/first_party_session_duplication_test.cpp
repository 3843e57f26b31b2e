// The first-party session duplication service: its record on the heap it
// is started with, a stop that frees only what a start made, and its key.
#include "core/memory/heap.h"
#include "multiplayer/multiplayer_features.h"
#include "multiplayer/session/first_party_session_duplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each call gives a new heap of 64 << 10 = 65536 bytes, so live allocations counted on it come
// from the service under test alone.
std::unique_ptr<CHeap> MakeHeap() {
    return std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), size_t(64) << 10, "Online");
}

TEST(FirstPartySessionDuplication, TheRecordComesFromTheStartHeapAndGoesOnce) {
    std::unique_ptr<CHeap> heap = MakeHeap();
    CFirstPartySessionDuplication service;
    // A stop without a start frees nothing.
    service.Shutdown();
    EXPECT_FALSE(service.HasRecord());
    EXPECT_EQ(heap->GetLiveAllocations(), 0u);

    service.Initialise(heap.get());
    EXPECT_EQ(service.GetHeap(), heap.get());
    EXPECT_TRUE(service.HasRecord());
    EXPECT_EQ(heap->GetLiveAllocations(), 1u);
    service.Update(0.016f);
    service.OnSessionPublished();
    service.OnSessionEnded();
    service.OnSessionIDAvailable();
    EXPECT_EQ(heap->GetLiveAllocations(), 1u) << "the notifications keep nothing";

    service.Shutdown();
    EXPECT_FALSE(service.HasRecord());
    EXPECT_EQ(heap->GetLiveAllocations(), 0u);
    service.Shutdown();
    EXPECT_EQ(heap->GetLiveAllocations(), 0u) << "a second stop frees nothing";
}

TEST(FirstPartySessionDuplication, ASecondStartKeepsOneRecordAndFreesItToItsOwnHeap) {
    std::unique_ptr<CHeap> first = MakeHeap();
    std::unique_ptr<CHeap> second = MakeHeap();
    {
        // The inner scope ends the service while both heaps still exist, so its destructor can
        // give the record back and the count can be read afterwards.
        CFirstPartySessionDuplication service;
        service.Initialise(first.get());
        // No stop comes between the two starts. The first record has to go back to the first heap
        // before the second is made, which the counts 0 and 1 show.
        service.Initialise(second.get());
        EXPECT_EQ(first->GetLiveAllocations(), 0u);
        EXPECT_EQ(second->GetLiveAllocations(), 1u);
    }
    EXPECT_EQ(second->GetLiveAllocations(), 0u) << "destroyed without a stop, the record still goes";

    CFirstPartySessionDuplication onTheSystem;
    // A null heap is a valid start: a record is still made, and the stop releases it.
    onTheSystem.Initialise(nullptr);
    EXPECT_TRUE(onTheSystem.HasRecord());
    onTheSystem.Shutdown();
    EXPECT_FALSE(onTheSystem.HasRecord());
}

TEST(FirstPartySessionDuplication, ItIsTheServiceUnderItsKey) {
    EXPECT_STREQ(CFirstPartySessionDuplication::kKey.m_szName, "FirstPartySessionDuplicationRef_serviceTypeInfo");
    const SGameFeatureObject made = MakeGameFeature<CFirstPartySessionDuplication>(nullptr);
    ASSERT_NE(made.pInterface, nullptr);
    EXPECT_NE(dynamic_cast<CFirstPartySessionDuplication*>(made.pInterface), nullptr);
    EXPECT_NE(dynamic_cast<IFirstPartySessionDuplication*>(made.pInterface), nullptr);
    // Both pointers name one object through different bases, whose addresses may differ, so the
    // cast comes before the comparison.
    EXPECT_EQ(made.pLifecycle, dynamic_cast<IUpdatable*>(made.pInterface));
    // The test owns the made object. pLifecycle points into it as well, so this one delete ends
    // both.
    delete made.pInterface;
}

}  // namespace
