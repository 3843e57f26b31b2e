#pragma once
// A file system over a temporary folder, and a capture of the engine's log
// lines, for loading charts and images from real files.
#include "core/log/log.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class CLogCapture {
public:
    CLogCapture() { Log::SetChannelSink(1, LogSink(this, &CLogCapture::Take)); }
    ~CLogCapture() { Log::ClearChannelSink(1); }
    bool Contains(const std::string& part) {
        std::lock_guard<std::mutex> l(m_mutex);
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    void Take(const char* tag, const char* text) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_lines.push_back(std::string(tag) + ": " + text);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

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
