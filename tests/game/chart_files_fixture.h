#pragma once
// A file system over a temporary folder, and a capture of the engine's log
// lines, for loading charts and images from real files.
#include "core/log/log.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class ChartFiles : public ::testing::Test {
protected:
    void SetUp() override {
        SNativeFilesystemDesc desc;
        desc.tBasePath = m_dir.Path().string().c_str();
        ASSERT_EQ(CNativeFilesystem::Create(&m_fsm, "/", desc, 99, nullptr), 0u);
    }
    // Names are lower-case: the native file system folds paths.
    std::string Write(const std::string& name, const std::vector<u8>& bytes) {
        std::ofstream out(m_dir.File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "/" + name;
    }

    TempDir m_dir;
    FileSystemManager m_fsm{nullptr};
    CLogCapture m_log;
};
