// The stand-in movie manager taken down by its host: what its Initialise
// took goes back even when no last frame called Finish (a start-up that
// failed after the boot), and nothing it did not take.
#include "platform/flash/flash_kit.h"
#include "storage/asset/asset_manager.h"
#include "ui/flash_asset_handler.h"
#include "ui/game/game_host_standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

namespace {
bool MoviesHaveAHandler() {
    for (u32 i = 0; i < CAssetManager::GetHandlerCount(); ++i)
        for (const char* ext : CAssetManager::GetHandler(i)->Extensions())
            if (std::strcmp(ext, "swf") == 0) return true;
    return false;
}

struct AlignedDelete {
    void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
};
constexpr size_t kBlock = 24u << 20;
}  // namespace

TEST(FlashManagerTeardown, AHostDeletedWithoutFinishGivesBackTheHandlerAndThePlayersMemory) {
    ASSERT_EQ(CFlashAssetHandler::GetHandler(), nullptr);
    std::unique_ptr<u8[], AlignedDelete> block(new (std::align_val_t(16)) u8[kBlock]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), kBlock));
    auto host = std::make_unique<CStandInGameHost>();
    host->GetFlashManager()->Initialise(nullptr);
    ASSERT_NE(CFlashAssetHandler::GetHandler(), nullptr);
    ASSERT_TRUE(MoviesHaveAHandler());

    host.reset();
    EXPECT_EQ(CFlashAssetHandler::GetHandler(), nullptr);
    EXPECT_FALSE(MoviesHaveAHandler());
    EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
    FlashKit::ShutdownSystem();
    CFlashAssetHandler::ReleaseHandler();
}

TEST(FlashManagerTeardown, AHostDeletedAfterFinishReleasesNothingMore) {
    std::unique_ptr<u8[], AlignedDelete> block(new (std::align_val_t(16)) u8[kBlock]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), kBlock));
    auto host = std::make_unique<CStandInGameHost>();
    host->GetFlashManager()->Initialise(nullptr);
    host->GetFlashManager()->Finish();
    ASSERT_EQ(CFlashAssetHandler::GetHandler(), nullptr);
    // A handler made after the manager finished is not the manager's.
    CFlashAssetHandler::CreateHandler();
    host.reset();
    EXPECT_NE(CFlashAssetHandler::GetHandler(), nullptr);
    CFlashAssetHandler::ReleaseHandler();
    FlashKit::ShutdownSystem();
}

// Without the player running, Initialise takes nothing, so the host's
// teardown leaves a handler someone else made.
TEST(FlashManagerTeardown, AManagerThatNeverStartedLeavesAHandlerMadeElsewhere) {
    ASSERT_FALSE(FlashKit::IsSystemStarted());
    CFlashAssetHandler::CreateHandler();
    auto host = std::make_unique<CStandInGameHost>();
    host->GetFlashManager()->Initialise(nullptr);
    host.reset();
    EXPECT_NE(CFlashAssetHandler::GetHandler(), nullptr);
    CFlashAssetHandler::ReleaseHandler();
}
