/*
 * Brings the storage services up once over the fixture's temporary root, checks which parts can
 * then be reached through their static accessors, and takes them down again, with the mount count
 * as the measure of both steps.
 */
#include "storage/asset/asset_manager.h"
#include "storage/cloud/cloud_config.h"
#include "storage/crypt/key_store.h"
#include "storage/save/save_manager.h"
#include "storage/save_storage.h"
#include "storage/storage_services.h"
#include "storage/stream/streamed_content.h"
#include "tests/storage2/storage_fixture.h"

TEST_F(StorageTest, ServicesStartWhatBootCallsAndStopCleanly) {
    const std::string shipped = std::string(ENGINE_SOURCE_DIR) + "/data/bundle/configs/config_save.xml";
    std::ifstream in(shipped);
    Write("configs/config_save.xml", std::string((std::istreambuf_iterator<char>(in)), {}));
    // Baseline for both ends: the count must be one higher while the services run and back at this
    // value after Stop, however many mounts the fixture made.
    const u32 mountsBefore = fsm.GetMountCount();
    SStorageServicesSettings s;
    ASSERT_TRUE(StorageServices::Start(&fsm, s));
    EXPECT_FALSE(StorageServices::Start(&fsm, s));  // once
    // "/UserStorage" only: the cache devices and the streamed-content
    // system are the game's (its boot makes them).
    EXPECT_EQ(fsm.GetMountCount(), mountsBefore + 1);
    EXPECT_GE(StorageServices::GetUserStorageMountId(), 1u);
    ASSERT_NE(StorageServices::GetSaveManager(), nullptr);
    EXPECT_EQ(StorageServices::GetSaveManager()->GetSlots().size(), 2u);
    EXPECT_TRUE(StorageServices::GetKeyStore()->IsInitialised());
    EXPECT_NE(CAssetManager::ChooseHandler("a.lie"), nullptr);
    EXPECT_EQ(SS::GetSystem(), nullptr);
    for (int i = 0; i < 3; ++i) StorageServices::Update();
    StorageServices::Stop();
    EXPECT_FALSE(StorageServices::IsStarted());
    EXPECT_EQ(fsm.GetMountCount(), mountsBefore);
    EXPECT_EQ(CAssetManager::ChooseHandler("a.lie"), nullptr);
    EXPECT_EQ(SS::GetSystem(), nullptr);
    // A separate step, because the save storage is process-wide state that later tests would
    // otherwise inherit.
    CSaveStorage::Destroy();
}
