// The player starts on the shipped maps' "Scaleform" heap, once.
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/sysmap/memory_map.h"
#include "app/engine_maps.h"
#include "platform/flash/flash_kit.h"
#include "core/string/paths.h"
#include "ui/flash/flash_startup.h"

#include <gtest/gtest.h>

TEST(FlashStartup, StartsOnTheFlashHeapOfBothShippedMaps) {
    Platform::SetBundlePath(ENGINE_SOURCE_DIR "/data/bundle");
    for (const char* path : {Engine::kMemoryMapPath, Engine::kMemoryMapLowPath}) {
        ASSERT_NE(HeapManager::Create(), nullptr);
        {
            // The inner scope destroys the map before HeapManager::Destroy takes down the heaps it
            // set up.
            CMemoryMap map(Mem::DefaultHeap());
            map.Load(path);
            IAllocPool* heap = HeapManager::Instance()->FindHeap("Scaleform");
            ASSERT_NE(heap, nullptr) << path;
            // The heap need not be empty at this point, so the checks after the start and after
            // the stop are made against this reading.
            const size_t before = heap->GetUsedBytes();
            ASSERT_TRUE(FlashStartup::StartOnFlashHeap()) << path;
            EXPECT_TRUE(FlashKit::IsSystemStarted());
            // A second start while the player runs is refused, and the single Stop below is enough
            // to end it.
            EXPECT_FALSE(FlashStartup::StartOnFlashHeap()) << "once";
            EXPECT_GT(heap->GetUsedBytes(), before);
            const FlashKit::SMemoryCounts c = FlashKit::GetMemoryCounts();
            EXPECT_GT(c.uBlockSize, heap->GetSize() / 2) << "the player gets the heap's memory";
            void* p = FlashKit::Alloc(1000);
            EXPECT_NE(p, nullptr);
            FlashKit::Free(p);
            FlashStartup::Stop();
            EXPECT_FALSE(FlashKit::IsSystemStarted());
            EXPECT_EQ(heap->GetUsedBytes(), before) << "the block went back";
            // Without a heap the start reports failure.
            EXPECT_FALSE(FlashStartup::Start(nullptr));
        }
        HeapManager::Destroy();
    }
    // The bundle path is shared by the whole process, so it is reset for the tests that run after
    // this one.
    Platform::SetBundlePath(nullptr);
}
