#pragma once
// A file system over a temporary folder for configuration files, and a
// capture of the engine's log lines.
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

class ConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        SNativeFilesystemDesc desc;
        desc.tBasePath = m_dir.Path().string().c_str();
        ASSERT_EQ(CNativeFilesystem::Create(&m_fsm, "/", desc, 99, nullptr), 0u);
    }
    // Writes the file under the game's path; the native file system folds
    // names to lower case, so it is stored that way.
    void Write(std::string path, const std::string& text) {
        std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const std::filesystem::path full = m_dir.Path() / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out << text;
    }
    size_t LinesContaining(const std::string& part) {
        size_t n = 0;
        for (const std::string& line : m_log.Lines())
            if (line.find(part) != std::string::npos) ++n;
        return n;
    }

    TempDir m_dir;
    FileSystemManager m_fsm{nullptr};
    CLogCapture m_log;
};

// "<config>" + body + "</config>"
inline std::string ConfigDoc(const std::string& body) { return "<config>" + body + "</config>"; }

// The judgement windows of every difficulty, as the play tests' guitar
// configurations give them: 0.1 s either side of a gem, a 0.1 s grace for
// held notes and a 0.05 s strum window. PREFIX "Touch" gives touch play's.
inline std::string GuitarWindows(const std::string& prefix = "") {
    std::string body;
    for (const char* d : {"Beginner", "Easy", "Medium", "Hard", "Expert"}) {
        const std::string n(d), p(prefix);
        body += "<" + p + "GemBeforeTolerance" + n + ">0.1</" + p + "GemBeforeTolerance" + n + ">";
        body += "<" + p + "GemAfterTolerance" + n + ">0.1</" + p + "GemAfterTolerance" + n + ">";
        body += "<" + p + "HeldNoteGracePeriod" + n + ">0.1</" + p + "HeldNoteGracePeriod" + n + ">";
        body += "<" + p + "StrumTimingWindow" + n + ">0.05</" + p + "StrumTimingWindow" + n + ">";
    }
    return body;
}
