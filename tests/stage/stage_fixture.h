#pragma once
// A concert mode on its own: the event manager, the mode's gameponent set
// made by its base initialisation, and a log of events by name.
#include "core/event/event_manager.h"
#include "core/time/ticks.h"
#include "game/config/game_config.h"
#include "game/session/game_time.h"
#include "game/stage/stage_game_mode.h"
#include "game/stage/stage_standins.h"
#include "storage/fs/file_system_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The game configuration for one test: made when the process has none and
// then destroyed at the end; one the process's concert world made stays for
// the concert tests after this one.
class CTestGameConfig {
public:
    CTestGameConfig() : m_bOwn(GameConfig::Get() == nullptr), m_pConfig(GameConfig::Create()) {}
    ~CTestGameConfig() {
        if (m_bOwn) GameConfig::Destroy();
    }
    CTestGameConfig(const CTestGameConfig&) = delete;
    CTestGameConfig& operator=(const CTestGameConfig&) = delete;
    CGameConfig* Get() const { return m_pConfig; }
    CGameConfig* operator->() const { return m_pConfig; }

private:
    bool m_bOwn;
    CGameConfig* m_pConfig;
};

// The file system for one test: the process's own when it has one (the
// concert world's), else one made here and destroyed at the end. A second
// manager would become the current one and, when it went, leave the process
// with none: the concert tests after it could then load no track.
class CTestFileSystem {
public:
    CTestFileSystem()
        : m_pOwn(FileSystemManager::Get() ? nullptr : new FileSystemManager(nullptr)),
          m_pManager(FileSystemManager::Get()) {}
    ~CTestFileSystem() { delete m_pOwn; }
    CTestFileSystem(const CTestFileSystem&) = delete;
    CTestFileSystem& operator=(const CTestFileSystem&) = delete;
    FileSystemManager* Get() const { return m_pManager; }

private:
    FileSystemManager* m_pOwn;
    FileSystemManager* m_pManager;
};

class CStageEventLog {
public:
    explicit CStageEventLog(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CStageEventLog::Record), i);
    }
    ~CStageEventLog() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CStageEventLog::Record));
    }
    u32 Count(const std::string& name) const {
        u32 n = 0;
        for (const std::string& e : entries) n += e == name;
        return n;
    }
    std::vector<std::string> entries;

private:
    void Record(u32 context, u32, u32, uptr) { entries.push_back(m_names[context]); }
    std::vector<std::string> m_names;
};

// A clock the test moves.
class CStepTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    u64 GetTicksPerSecond() override { return 1000; }
    void Advance(f64 seconds) { now += u64(seconds * 1000.0 + 0.5); }
    u64 now = 1;
};

class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    void TearDown() override { CGameTimeRecord::Destroy(); }

    static SViredArozazLaunchData Launch(u32 playKind, bool tutorial, const char* name = "Warm-up Set") {
        SViredArozazLaunchData l;
        l.m_uPlayKind = playKind;
        l.m_szSetlistName.Assign(name);
        l.m_bTutorial = tutorial ? 1 : 0;
        return l;
    }
    // The name of the class a gameponent is, or stands in for.
    static std::string NameOf(const CGameponent_Base* g) {
        if (const auto* s = dynamic_cast<const CStandInGameponent*>(g)) return s->GetStandsFor();
        return g->GetTypeInfo()->Name();
    }
};
