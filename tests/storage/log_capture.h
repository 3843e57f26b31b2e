/*
 * Hooks a member function in as one log channel's sink and keeps each line under a mutex, so
 * queries can overlap with logging.
 */
#pragma once
// Catches the lines the engine logs on one channel (1 unless told) while it
// lives.
#include "core/log/log.h"

#include <mutex>
#include <string>
#include <vector>

class CLogCapture {
public:
    explicit CLogCapture(u32 channel = 1) : m_uChannel(channel) {
        Log::SetChannelSink(m_uChannel, LogSink(this, &CLogCapture::Take));
    }
    ~CLogCapture() { Log::ClearChannelSink(m_uChannel); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string& part) {
        // Searches a copy, so the lock is not held during the search.
        for (const std::string& line : Lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    void Take(const char* tag, const char* text) {
        std::lock_guard<std::mutex> l(m_mutex);
        // Tag "a" with text "b" is kept as "a: b", and Contains can match across both.
        m_lines.push_back(std::string(tag) + ": " + text);
    }
    u32 m_uChannel;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
