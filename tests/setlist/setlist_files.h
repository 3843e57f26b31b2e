/*
 * Lets populator tests define set lists as XML on disk and compare what a populator publishes by
 * track name. SetUp runs the base fixture first, then mounts the temporary folder at the root and
 * hands the table to the concert populator through a static setter. WriteSetlists fills that same
 * table, so a test calls it before it updates a concert populator.
 */
#pragma once
// The set-list fixture with a file system over a temporary folder, the
// game's set-list table read from it, and the engine's log lines.
#include "game/config/setlists.h"
#include "game/setlist/setlist_populator.h"
#include "setlist_fixture.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/temp_dir.h"

#include <filesystem>
#include <fstream>

class SetlistPopulator : public SetlistTest {
protected:
    void SetUp() override {
        SetlistTest::SetUp();
        SNativeFilesystemDesc desc;
        desc.tBasePath = m_dir.Path().string().c_str();
        ASSERT_EQ(CNativeFilesystem::Create(&m_fsm, "/", desc, 99, nullptr), 0u);
        CConcertSetlistPopulator::SetSetlistTable(&m_table);
    }
    void TearDown() override {
        // The static setter's pointer would outlive this fixture, so it is cleared before m_table
        // is destroyed.
        CConcertSetlistPopulator::SetSetlistTable(nullptr);
        SetlistTest::TearDown();
    }
    // Writes the set-list file with one list per (name, track count).
    void WriteSetlists(const std::vector<std::pair<std::string, u32>>& lists) {
        std::string xml = "<Setlists>";
        for (const auto& [name, count] : lists) {
            xml += "<Class Type='CLiveSetlist'><Property Name='ID'>" + name + "</Property><Property Name='Tracks'>";
            // Names count from zero: ("Four", 4) writes track0 to track3, and a count of 0 leaves
            // the list defined but empty.
            for (u32 i = 0; i < count; ++i) xml += "<Value>track" + std::to_string(i) + "</Value>";
            xml += "</Property></Class>";
        }
        xml += "</Setlists>";
        const std::filesystem::path full = m_dir.Path() / "audio/audiotracks/setlists.xml";
        std::filesystem::create_directories(full.parent_path());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadSetlists reads it.
        std::ofstream(full, std::ios::binary) << xml;
        m_table.LoadSetlists();
    }
    static std::vector<std::string> Names(const CSetlistPopulatorGameponentData& data) {
        std::vector<std::string> out;
        for (u32 i = 0; i < data.m_uCount; ++i) out.push_back(data.m_aEntries[i].m_szName.c_str());
        return out;
    }
    static SSetlistPopulatorSetup Concert(const char* name, i32 first = 0) {
        SSetlistPopulatorSetup s;
        s.m_iKind = 1;
        s.m_szSetlistName.Assign(name);
        s.m_aiParams[0] = first;
        return s;
    }

    // Declared before the file system so that it is destroyed after it.
    TempDir m_dir;
    FileSystemManager m_fsm{nullptr};
    CSetlistTable m_table;
    CLogCapture m_log;
};

