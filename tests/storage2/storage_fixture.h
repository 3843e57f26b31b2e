/*
 * Base fixture that gives each test its own folder, reachable both through the manager and
 * directly. Write and Read go straight to the disk, so a test can prepare or inspect files without
 * using the code it tests.
 */
#pragma once
// A file system manager over a temporary folder mounted at the root,
// writable, as the engine's documents folder.
#include "core/string/paths.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage2/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(dir.Path().string().c_str());
        d.uFlags = NATIVE_WRITABLE;
        ASSERT_EQ(CNativeFilesystem::Create(&fsm, "/", d, 99, nullptr), 0u);
        Platform::SetDocumentsPath(dir.Path().string().c_str());
    }
    // The documents path is global and would otherwise still name this test's folder after it is
    // removed.
    void TearDown() override { Platform::SetDocumentsPath(nullptr); }
    void Write(const std::string& rel, const std::string& bytes) {
        std::filesystem::create_directories((dir.Path() / rel).parent_path());
        std::ofstream(dir.File(rel), std::ios::binary) << bytes;
    }
    void Write(const std::string& rel, const std::vector<u8>& bytes) {
        Write(rel, std::string(bytes.begin(), bytes.end()));
    }
    std::string Read(const std::string& rel) {
        std::ifstream in(dir.File(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Declared before the manager and so destroyed after it: the folder outlives the mount that
    // points into it.
    TempDir dir;
    FileSystemManager fsm{nullptr};
};
