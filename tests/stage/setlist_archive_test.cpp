// The concert's set-list archive over the real asset manager and the built
// bundle: a batch that loads announces the set list once; one that fails
// announces nothing (its customisations are never read) and the configured
// HUD guitars are asked for instead.
#include "game/session/players.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/support/wall_wait.h"
#include "stage_fixture.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kCustomGuitar = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";

class SetlistArchive : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/bundle").c_str());
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        // The HUD guitars are asked for the guitar players there are.
        players = CGamePlayers::Create();
        players->AddPlayer(0, 1u << kRoleGuitar, 1);
    }
    void TearDown() override {
        CGamePlayers::Destroy();
        CAssetManager::Destroy();
        ArchiveTable::Destroy();
        fsm.reset();
        EventManager::Instance().Dispatch();
        StageTest::TearDown();
    }
    std::unique_ptr<FileSystemManager> fsm;
    CGamePlayers* players = nullptr;
};

TEST_F(SetlistArchive, OnlyALoadedBatchAnnouncesTheSetListAndOnlyOnce) {
    const struct {
        const char* name;
        u32 announced;
        u32 guitarsAsked;
    } cases[] = {
        {"Warm-up Set", 1, 0},
        {"No Such Set", 0, 1},  // its MetaData archive is not in the bundle
    };
    for (const auto& c : cases) {
        CStageEventLog log({StageEvents::kArchiveLoaded, kCustomGuitar});
        {
            CGameModeViredArozaz mode(Launch(0, false, c.name));
            mode.BeginLoad();
            ASSERT_TRUE(WaitWallTime([&] { return mode.IsLoaded() == 1u; },
                                     [] { EventManager::Instance().Dispatch(); }))
                << c.name;
            EventManager::Instance().Dispatch();
            // Asked again: said once.
            EXPECT_EQ(mode.IsLoaded(), 1u);
            EventManager::Instance().Dispatch();
        }
        EXPECT_EQ(log.Count(StageEvents::kArchiveLoaded), c.announced) << c.name;
        EXPECT_EQ(log.Count(kCustomGuitar), c.guitarsAsked) << c.name;
    }
}

}  // namespace
