// The concert's set-list archive over the real asset manager and its
// loading thread: a batch that loads announces the set list once; one that
// fails announces nothing (its customisations are never read) and the
// configured HUD guitars are asked for instead.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/session/players.h"
#include "game/stage/stage_game_mode.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/wall_wait.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kArchiveLoaded = "EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED";
constexpr const char* kCustomGuitar = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";

struct SCounts {
    u32 announced = 0;
    u32 guitarsAsked = 0;
    std::string name;
    void OnAnnounced(u32, u32 kind, u32, uptr value) {
        ++announced;
        if (const auto* info = PayloadAs<CEventDataSetlistInfo>(kind, value)) name = info->m_szSetlistName.c_str();
    }
    void OnGuitar(u32, u32, u32, uptr) { ++guitarsAsked; }
};

class SetlistArchive : public AssetTest {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        AssetTest::SetUp();
        // The HUD guitars are asked for the guitar players there are.
        CGamePlayers::Create()->AddPlayer(0, 1u << kRoleGuitar, 1);
        WriteFar("far/setlists/seven/metadata.far",
                 {{"Setlists/Seven/customisations.xml", TextBytes("<Setlist/>"), false}});
    }
    void TearDown() override {
        CGamePlayers::Destroy();
        AssetTest::TearDown();
    }
};

TEST_F(SetlistArchive, OnlyALoadedBatchAnnouncesTheSetListAndOnlyOnce) {
    const struct {
        const char* name;
        u32 announced;
        u32 guitarsAsked;
    } cases[] = {
        {"Seven", 1, 0},
        {"Eight", 0, 1},  // no MetaData archive of its own: the batch fails
    };
    for (const auto& c : cases) {
        SCounts counts;
        EventManager& ev = EventManager::Instance();
        ev.Subscribe(kArchiveLoaded, EventDelegate(&counts, &SCounts::OnAnnounced));
        ev.Subscribe(kCustomGuitar, EventDelegate(&counts, &SCounts::OnGuitar));
        {
            SViredArozazLaunchData launch;
            launch.m_szSetlistName.Assign(c.name);
            CGameModeViredArozaz mode(launch);
            mode.BeginLoad();
            ASSERT_TRUE(WaitWallTime([&] { return mode.IsLoaded() == 1u; }, [] { EventManager::Instance().Dispatch(); }))
                << c.name;
            EXPECT_EQ(mode.IsLoaded(), 1u);  // asked again: said once
            ev.Dispatch();
        }
        ev.Unsubscribe(kArchiveLoaded, EventDelegate(&counts, &SCounts::OnAnnounced));
        ev.Unsubscribe(kCustomGuitar, EventDelegate(&counts, &SCounts::OnGuitar));
        EXPECT_EQ(counts.announced, c.announced) << c.name;
        EXPECT_EQ(counts.guitarsAsked, c.guitarsAsked) << c.name;
        if (c.announced) {
            EXPECT_EQ(counts.name, c.name);
        }
    }
}

}  // namespace
