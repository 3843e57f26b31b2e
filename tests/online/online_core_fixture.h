#pragma once
// What the online core's and the connect steps' tests start from: the SDK
// stopped with the system allocator in its hook table and no singleton left
// from an earlier test (a block made on one allocator must not be freed on
// another), and an engine heap named "Online" behind the heap manager, whose
// frees find each block's heap.
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "online/sdk/core/lk_sdk.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_singleton.h"

#include <gtest/gtest.h>

#include <memory>

inline void ResetSdkMemory() {
    if (lkSdkIsStarted()) lkSdkShutdown();
    ASSERT_TRUE(lkSetMemoryHooks(nullptr, nullptr, nullptr));
    if (lkSingletonRegistry::exists()) {
        lkSdkStartup(0);
        lkSdkShutdown();
        ASSERT_TRUE(lkSetMemoryHooks(nullptr, nullptr, nullptr));
    }
    lkMemory::setAlignedAllocateFunction(nullptr);
    lkMemory::setAlignedDeallocateFunction(nullptr);
    lkMemory::setAlignedReallocateFunction(nullptr);
}

struct SOnlineHeap {
    static constexpr size_t kSize = 8u << 20;
    SOnlineHeap() {
        EXPECT_EQ(HeapManager::Instance(), nullptr);
        HeapManager::Create();
        heap = std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), kSize, "Online");
        EXPECT_TRUE(HeapManager::Instance()->AddHeap(heap.get()));
    }
    ~SOnlineHeap() {
        HeapManager::Instance()->RemoveHeap(heap.get());
        heap.reset();
        HeapManager::Destroy();
    }
    SOnlineHeap(const SOnlineHeap&) = delete;
    SOnlineHeap& operator=(const SOnlineHeap&) = delete;

    std::unique_ptr<CHeap> heap;
};
