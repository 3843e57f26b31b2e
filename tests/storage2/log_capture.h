#pragma once
// Catches the lines the engine logs on channel 1 while it lives.
#include "core/log/log.h"

#include <mutex>
#include <string>
#include <vector>

class CLogCapture {
public:
    CLogCapture() { Log::SetChannelSink(1, LogSink(this, &CLogCapture::Take)); }
    ~CLogCapture() { Log::ClearChannelSink(1); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string& part) {
        for (const std::string& line : Lines())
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
