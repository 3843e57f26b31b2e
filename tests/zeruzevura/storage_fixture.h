#pragma once
// The online user storage as the game mounts it ("/UserStorage" over a
// temporary documents folder) in a real file system manager, and the file
// transfer helper registered where its users look it up.
#include "core/service/service_registry.h"
#include "core/string/paths.h"
#include "multiplayer/online_file_transfer_helper.h"
#include "storage/fs/file_system_manager.h"
#include "storage/save/user_storage.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

class UserStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        files = std::make_unique<FileSystemManager>(nullptr);
        ASSERT_EQ(CUserStorageFilesystem::Mount(files.get(), nullptr), 0u);
        helper = new OnlineFileTransferHelper();
        IRegistered* r = helper;
        ASSERT_EQ(registry.RegisterFeature(OnlineFileTransferHelper::kKey, &r), 1u);
    }
    void TearDown() override {
        registry.Shutdown();
        helper = nullptr;
        files.reset();
        Platform::SetDocumentsPath(nullptr);
    }

    // Frames of the helper until done holds (by wall time).
    template <class Done>
    bool Pump(Done done) {
        return WaitWallTime(done, [&] { helper->Update(0.016f); });
    }
    bool PumpUntilIdle() {
        return Pump([&] { return helper->GetCount() == 0; });
    }

    // The machine's file behind a "/UserStorage/..." path.
    static std::string Native(const char* storagePath) {
        std::string native;
        EXPECT_TRUE(UserStorage::ResolvePath(storagePath, native)) << storagePath;
        return native;
    }
    static void Put(const char* storagePath, const std::string& bytes) {
        const std::string native = Native(storagePath);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        std::ofstream(native, std::ios::binary) << bytes;
    }
    static bool Get(const char* storagePath, std::string& bytes) {
        std::ifstream in(Native(storagePath), std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

    TempDir dir;
    std::unique_ptr<FileSystemManager> files;
    ServiceRegistry registry;
    OnlineFileTransferHelper* helper = nullptr;
};
