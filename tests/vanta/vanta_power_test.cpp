// Vanta powers end to end: the shipped power files loaded through the asset
// manager, bound to a real player and run by the gameponent on the real song
// state machine; the events their commands and requirements post.
#include "game/rules/vanta/vanta_power.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/component/gamehaviour.h"
#include "game/config/guitar_config.h"
#include "game/config/score_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/rock_meter.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/rules/vanta/marketplace_queue.h"
#include "game/rules/vanta/vanta_section_checker.h"
#include "tests/playcomponents/shop_fixture.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_data.h"
#include "game/services/game_features.h"
#include "shop/equipped_items.h"
#include "shop/items/vanta_power_archives.h"
#include "shop/shop_features.h"
#include "storage/cloud/cloud_config.h"
#include "input/guitar_status.h"
#include "game/session/player_data.h"
#include "game/types/rules_unit.h"
#include "hud/views/hud_views.h"
#include "tests/hud/hud_fixture.h"
#include "tests/songstates/song_session_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Counts the posts of a list of events and keeps the last payload of each.
class CEventLog {
public:
    explicit CEventLog(std::vector<std::string> names) : m_names(std::move(names)) {
        for (const std::string& n : m_names) EventManager::Instance().Subscribe(n.c_str(), Delegate(n));
    }
    ~CEventLog() {
        for (const std::string& n : m_names) EventManager::Instance().Unsubscribe(n.c_str(), Delegate(n));
        for (auto& [n, h] : m_handlers) delete h;
    }
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;
    int Count(const std::string& name) const {
        auto it = m_counts.find(name);
        return it == m_counts.end() ? 0 : it->second;
    }
    std::vector<std::string> order;
    CVantaPowerSlotInfo lastSlot;
    CEventDataOnlineError lastError;

private:
    struct SHandler {
        CEventLog* log;
        std::string name;
        void On(u32, u32 kind, u32, uptr payload) {
            ++log->m_counts[name];
            log->order.push_back(name);
            if (const auto* e = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, payload)) log->lastSlot = e->m_tSlotInfo;
            if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, payload)) log->lastError = *e;
        }
    };
    EventDelegate Delegate(const std::string& n) {
        SHandler*& h = m_handlers[n];
        if (!h) h = new SHandler{this, n};
        return EventDelegate(h, &SHandler::On);
    }

public:
    std::map<std::string, SHandler*> m_handlers;
    std::map<std::string, int> m_counts;
    std::vector<std::string> m_names;
};

void Post(const char* name, IObject* payload) {
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload));
}

class VantaPower : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        config = GameConfig::Create();
        config->SetDefaults();
        config->GameTypeToActivate = -1;
        ISongSessionHost::Install(&host);
        IGameTypeHost::Install(&typeHost);
        DisplayHost::Install(&display);
        CreateGameTimeRecord();
        players = CGamePlayers::Create();
        guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 10);
        guitarist->SetMenuDifficulty(3);
        guitarist->SetDifficulty(3, true);
        // The shipped power folders, as the content stack serves them.
        const std::filesystem::path bundle = std::filesystem::path(ENGINE_SOURCE_DIR) / "data/bundle";
        for (const char* folder : {"qblive", "qbtv"})
            std::filesystem::copy(bundle / folder, m_dir.Path() / folder, std::filesystem::copy_options::recursive);
        VantaPowerArchives::Install(false);
    }
    void TearDown() override {
        vanta.reset();
        VantaPowerArchives::Install(false);
        held.clear();
        if (machine) machine->Destroy();
        machine = nullptr;
        IHUDGameLink::Set(nullptr);
        GuitarConfig::Destroy();
        CGamePlayers::Destroy();
        DestroyGameTimeRecord();
        DisplayHost::Install(nullptr);
        IGameTypeHost::Install(nullptr);
        ISongSessionHost::Install(nullptr);
        GameConfig::Destroy();
        AssetTest::TearDown();
    }
    CGameponentVantaPower& Make(bool builtIn) {
        vanta = std::make_unique<CGameponentVantaPower>(players, !builtIn, builtIn);
        EXPECT_EQ(vanta->Initialise(nullptr), 0u);
        return *vanta;
    }
    // Brings the downloaded power's file in, as its archive does, and says so.
    void Download(u32 powerId, i32 role = 0) {
        // The archive holds its files while they are in use.
        Pointer<CAsset> record;
        Manager().FindAsset(VantaPowerPath(false, powerId).c_str(), true, &record);
        held.push_back(record);
        CEventDataVantaPowerFar far;
        far.m_uVantaPowerID = powerId;
        far.m_iGuitarIndex = role;
        Post("EVENT_VANTA_POWER_FAR_ARCHIVE_DOWNLOADED", &far);
    }
    void EquipDownloaded(u32 powerId, i32 count = -1) {
        CGameponentVantaPower::SItem item;
        item.m_iItemId = i32(powerId);
        item.m_bHasCount = count >= 0;
        item.m_iCount = count;
        vanta->Equip(0, item);
        Download(powerId);
    }
    void EnterPlaying() {
        SetPendingGameType(0);
        machine = CSongStateMachine::Create();
        for (int i = 0; i < 2; ++i) machine->Update(kFrame);
        machine->RequestState(4);
        machine->Update(0.0f);
        machine->GetStates()->DropRequests();
        ASSERT_EQ(machine->GetCurrentIndex(), 4);
        // The game mode has started: the players' wake state is taken.
        vanta->GameModeStarted();
    }
    void ShowHighway(bool shown = true) { vanta->GetHUDInput().players[0].highwayVisible = shown ? 1 : 0; }
    void Frames(u32 n, f32 dt = kFrame) {
        for (u32 i = 0; i < n; ++i) vanta->Update(dt);
    }
    void CompleteSection() {
        CEventDataGuitarPlayer e;
        e.m_iPlayerIndex = 0;
        e.m_iGuitarIndex = 0;
        Post("EVENT_VANTAPOWER_SECTION_COMPLETED", &e);
    }
    const CVantaPowerSlotInfo& Info() const { return vanta->GetSlot(0).m_data.slot; }
    // Equips a downloaded power in play and charges it with one section.
    void ChargePower(u32 powerId) {
        Make(false);
        EquipDownloaded(powerId);
        ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << vanta->GetLastError();
        if (!machine) EnterPlaying();
        vanta->GameModeStarted();
        ShowHighway();
        Frames(2);
        CompleteSection();
        Frames(2);
    }
    void PressPower() {
        vanta->GetGuitarInput().entries[0].powerButton = 1;
        Frames(1);
        vanta->GetGuitarInput().entries[0].powerButton = 0;
    }
    // A shipped power's file with its text edited, as power `to`.
    void RewriteShipped(u32 from, u32 to, const std::vector<std::pair<std::string, std::string>>& edits) {
        std::ifstream shipped(std::filesystem::path(ENGINE_SOURCE_DIR) / "data/bundle" / VantaPowerPath(false, from).c_str());
        std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
        for (const auto& [was, now] : edits) {
            const size_t at = text.find(was);
            ASSERT_NE(at, std::string::npos) << was;
            text.replace(at, was.size(), now);
        }
        WriteFile(VantaPowerPath(false, to).c_str(), std::vector<u8>(text.begin(), text.end()));
    }

    CTestSessionHost host;
    CTestTypeHost typeHost;
    CTestDisplay display;
    CGameConfig* config = nullptr;
    CGamePlayers* players = nullptr;
    CPlayer* guitarist = nullptr;
    CSongStateMachine* machine = nullptr;
    std::unique_ptr<CGameponentVantaPower> vanta;
    std::vector<Pointer<CAsset>> held;
};

const std::vector<std::string> kEvents = {
    "EVENT_VANTAPOWER_ENABLED",    "EVENT_VANTAPOWER_READY",      "EVENT_VANTAPOWER_ACTIVATED",
    "EVENT_VANTAPOWER_UNREADY",    "EVENT_VANTAPOWER_DEACTIVATED", "EVENT_VANTAPOWER_DISABLED",
    "EVENT_VANTAPOWER_COUNTDOWN_BEGUN", "EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT", "ERROR_ONLINE",
    "EVENT_VANTAPOWER_FILLROCKMETER"};

}  // namespace

TEST(VantaPowerPaths, TheFolderOfAPowerIsNamedByItsId) {
    EXPECT_STREQ(VantaPowerPath(false, 12).c_str(), "qbtv/vantapowers/vp00012/gameplay/gamehaviour.xml");
    EXPECT_STREQ(VantaPowerPath(false, 1).c_str(), "qbtv/vantapowers/vp0001/gameplay/gamehaviour.xml");
    EXPECT_STREQ(VantaPowerPath(true, 7).c_str(), "QBLive/VantaPowers/VPL000001/Gameplay/gamehaviour.xml");
}

// Every shipped power loads, binds its Enable command to the power record
// and announces itself when it starts.
TEST_F(VantaPower, EachShippedPowerLoadsAndEnablesItself) {
    struct SCase {
        bool builtIn;
        u32 id;
        i32 icon;
        const char* name;
    } cases[] = {
        {true, 0, VantaPowerIcon_ViredArozaz, "STR_VANTAPOWER_VIREDAROZAZ"},
        {false, 1, VantaPowerIcon_DoubleMultiplier, "STR_VANTAPOWER_DOUBLEMULTIPLIER"},
        {false, 2, VantaPowerIcon_MakeItHard, "STR_VANTAPOWER_MAKEITHARD"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CEventLog log(kEvents);
        Make(c.builtIn);
        if (c.builtIn)
            vanta->GameModeStarted();
        else
            EquipDownloaded(c.id);
        const auto& slot = vanta->GetSlot(0);
        ASSERT_NE(slot.m_pGamehaviour, nullptr) << vanta->GetLastError();
        EXPECT_TRUE(slot.m_bStarted);
        EXPECT_EQ(Info().m_iPowerID, i32(c.id));
        EXPECT_EQ(Info().m_iIcon, c.icon);
        EXPECT_STREQ(Info().m_szName.c_str(), c.name);
        EXPECT_EQ(Info().m_bUsesVantaPowerNotes, 1);
        EXPECT_EQ(log.Count("EVENT_VANTAPOWER_ENABLED"), 1);
        EXPECT_EQ(log.lastSlot.m_iIcon, c.icon);
        vanta->PublishOutputData();
        EXPECT_EQ(vanta->GetOutput().records[0].slot.m_iPowerID, i32(c.id));
        vanta.reset();
    }
}

TEST_F(VantaPower, EquippingTheSamePowerAgainDoesNotReloadItAndAnotherDisablesTheFirst) {
    Make(false);
    EquipDownloaded(1);
    CGamehaviour* first = vanta->GetSlot(0).m_pGamehaviour;
    ASSERT_NE(first, nullptr) << vanta->GetLastError() << " id " << Info().m_iPowerID << " free " << vanta->GetSlot(0).m_bFree;
    vanta->PublishOutputData();
    CEventLog log(kEvents);
    CGameponentVantaPower::SItem same;
    same.m_iItemId = 1;
    vanta->Equip(0, same);
    EXPECT_EQ(vanta->GetSlot(0).m_pGamehaviour, first);
    EXPECT_TRUE(vanta->GetSlot(0).m_bStarted);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DISABLED"), 0);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_ENABLED"), 0) << "not loaded and started again";

    CGameponentVantaPower::SItem other;
    other.m_iItemId = 2;
    vanta->Equip(0, other);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DISABLED"), 1);
    EXPECT_EQ(log.lastSlot.m_iPowerID, 1);
    EXPECT_EQ(vanta->GetOutput().records[0].slot.m_iPowerID, -1) << "the role's published record is fresh";
    EXPECT_STREQ(vanta->GetOutput().records[0].slot.m_szName.c_str(), "Not initialised");
    // A late download of the power that was replaced changes nothing.
    Download(1);
    EXPECT_EQ(vanta->GetSlot(0).m_pGamehaviour, nullptr);
    EXPECT_EQ(Info().m_iPowerID, 2);
    Download(2);
    EXPECT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
}

// An interruption deactivates the power: a ready one is reported unready,
// an active one deactivated, each event carrying the state it leaves.
TEST_F(VantaPower, AChannelChangeDeactivatesThePowerAndReportsTheStateItLeft) {
    Make(false);
    EquipDownloaded(1);
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
    struct SCase {
        i32 state;
        const char* event;
    } cases[] = {{CVantaPowerSlotInfo::STATE_READY, "EVENT_VANTAPOWER_UNREADY"},
                 {CVantaPowerSlotInfo::STATE_ACTIVE, "EVENT_VANTAPOWER_DEACTIVATED"},
                 {CVantaPowerSlotInfo::STATE_IDLE, nullptr}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.state);
        CEventLog log(kEvents);
        vanta->GetSlot(0).m_data.slot.m_iState = c.state;
        EventManager::Instance().Post(CEventName("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED"), SEventArg{});
        EXPECT_EQ(log.Count("EVENT_VANTAPOWER_UNREADY") + log.Count("EVENT_VANTAPOWER_DEACTIVATED"), c.event ? 1 : 0);
        if (c.event) {
            EXPECT_EQ(log.Count(c.event), 1);
            EXPECT_EQ(log.lastSlot.m_iState, c.state);
            EXPECT_EQ(log.lastSlot.m_iPowerID, 1);
        }
        EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);
        EXPECT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << "deactivated, not disabled";
    }
}

// A folder without the file, or a file whose first object is not a
// gamehaviour, fails the equip with its reason, and the power it replaced
// comes back.
TEST_F(VantaPower, AMissingOrDamagedPowerFailsWithItsReasonAndThePreviousPowerStays) {
    WriteFile("qbtv/vantapowers/vp0008/gameplay/gamehaviour.xml",
              {'<', 'D', '>', '<', 'C', 'l', 'a', 's', 's', ' ', 'T', 'y', 'p', 'e', '=', '"', 'C', 'V', 'a', 'n', 't', 'a',
               'P', 'o', 'w', 'e', 'r', 'D', 'a', 't', 'a', '"', '/', '>', '<', '/', 'D', '>'});
    WriteFile("qbtv/vantapowers/vp0009/gameplay/gamehaviour.xml", {'<', 'D', '>', '<', 'C', 'l'});
    struct SCase {
        u32 id;
        const char* reason;
    } cases[] = {{7, "is not loaded"}, {8, "does not hold a gamehaviour"}, {9, "does not hold a gamehaviour"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        Make(false);
        EquipDownloaded(1, 3);
        ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
        CompleteSection();
        ASSERT_EQ(Info().m_uStackedUses, 1u);
        EquipDownloaded(c.id);
        EXPECT_NE(std::string(vanta->GetLastError()).find(c.reason), std::string::npos) << vanta->GetLastError();
        EXPECT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
        EXPECT_EQ(Info().m_iPowerID, 1);
        EXPECT_EQ(Info().m_iUsesLeft, 3);
        EXPECT_EQ(Info().m_uStackedUses, 1u) << "the power that stays keeps its charge";
        vanta.reset();
    }
}

// A second equip while the first one's archive is still on its way: the
// power that comes back on failure is the one that was loaded before both.
TEST_F(VantaPower, AFailedPowerEquippedTwiceBeforeItsArchiveCameBringsBackTheLoadedOne) {
    struct SCase {
        const char* name;
        u32 first;  // equipped, its archive not yet come
        u32 second;
    } cases[] = {{"the same power twice", 7, 7}, {"another power", 2, 7}, {"another damaged power", 2, 9}};
    WriteFile("qbtv/vantapowers/vp0009/gameplay/gamehaviour.xml", {'<', 'D', '>', '<', 'C', 'l'});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(false);
        EquipDownloaded(1, 3);
        ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
        CompleteSection();
        ASSERT_EQ(Info().m_uStackedUses, 1u);
        CGameponentVantaPower::SItem pending;
        pending.m_iItemId = i32(c.first);
        vanta->Equip(0, pending);
        ASSERT_EQ(vanta->GetSlot(0).m_pGamehaviour, nullptr);
        EquipDownloaded(c.second);
        EXPECT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << vanta->GetLastError();
        EXPECT_TRUE(vanta->GetSlot(0).m_bStarted);
        EXPECT_EQ(Info().m_iPowerID, 1);
        EXPECT_EQ(Info().m_iUsesLeft, 3);
        EXPECT_EQ(Info().m_uStackedUses, 1u);
        vanta.reset();
    }
}

// Menu difficulty against the power's icon: MakeItHard is blocked at
// Expert, MakeItEasy at the lowest difficulty of the play kind.
TEST_F(VantaPower, APowerIsBlockedAtTheDifficultyWhereItWouldDoNothing) {
    struct SCase {
        i32 icon;
        i32 menuDifficulty;
        bool touch;
        bool blocked;
    } cases[] = {
        {VantaPowerIcon_MakeItHard, 4, false, true},   {VantaPowerIcon_MakeItHard, 3, false, false},
        {VantaPowerIcon_MakeItEasy, 0, false, true},   {VantaPowerIcon_MakeItEasy, 1, false, false},
        {VantaPowerIcon_MakeItEasy, 1, true, true},    {VantaPowerIcon_DoubleMultiplier, 4, false, false},
    };
    Make(false);
    EquipDownloaded(2);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.icon) + " at " + std::to_string(c.menuDifficulty));
        guitarist->SetMenuDifficulty(c.menuDifficulty);
        VantaPowerHooks::SetTouchQuery(c.touch ? +[] { return true; } : nullptr);
        CEventDataGuitarPlayerVantaPower e;
        e.m_iPlayerIndex = 0;
        e.m_iGuitarIndex = 0;
        e.m_tSlotInfo.m_iIcon = c.icon;
        e.m_tSlotInfo.m_bUsesVantaPowerNotes = 1;
        Post("EVENT_VANTAPOWER_ENABLED", &e);
        EXPECT_EQ(Info().m_bBlockedByDifficulty, c.blocked ? 1 : 0);
        EXPECT_EQ(Info().m_bNotesActive, c.blocked ? 0 : 1);
    }
    VantaPowerHooks::SetTouchQuery(nullptr);
}

// The whole cycle of a limited power: sections charge it, the button
// activates it, the timer counts down and ends it; when no use is left it
// asks for the default power, and the charge banked survives that.
TEST_F(VantaPower, SectionsChargeTheButtonActivatesAndTheTimerEndsAPowerUntilItsUsesRunOut) {
    CEventLog log(kEvents);
    CShopWorld shop;
    ASSERT_TRUE(shop.Open());
    ASSERT_NO_FATAL_FAILURE(shop.OwnRows({{1, 1}}));
    Make(false);
    EquipDownloaded(1, 1);
    EnterPlaying();
    ShowHighway();
    Frames(2);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);

    // A section charges it; a second before any activation is not banked.
    CompleteSection();
    CompleteSection();
    EXPECT_EQ(Info().m_uStackedUses, 1u) << "one stacked use allowed";
    Frames(2);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_READY"), 1);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);

    // Not while the highway is hidden.
    vanta->GetGuitarInput().entries[0].powerButton = 1;
    ShowHighway(false);
    Frames(3);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_ACTIVATED"), 0);
    ShowHighway();
    Frames(1);
    vanta->GetGuitarInput().entries[0].powerButton = 0;
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_ACTIVATED"), 1);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
    EXPECT_EQ(Info().m_iUsesLeft, 0);
    EXPECT_EQ(Info().m_uStackedUses, 0u);
    EXPECT_EQ(vanta->GetConsumeRequests(), 1u);
    EXPECT_TRUE(shop.Drain());
    EXPECT_EQ(CMarketplaceConsumeQueue::Get().GetPendingCount(), 0u);
    EXPECT_EQ(shop.Quantity(1), 0) << "one unit consumed in the inventory";

    // 20 seconds: the countdown once, below 8 seconds left, then the end.
    Frames(11, 1.0f);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_COUNTDOWN_BEGUN"), 0);
    Frames(2, 1.0f);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_COUNTDOWN_BEGUN"), 1);
    Frames(6, 1.0f);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DEACTIVATED"), 0);
    Frames(2, 1.0f);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_COUNTDOWN_BEGUN"), 1);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DEACTIVATED"), 1);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);

    // Charged again, but no use is left: the button asks for the default
    // power once, and the stacked use waits for it.
    CompleteSection();
    Frames(2);
    vanta->GetGuitarInput().entries[0].powerButton = 1;
    Frames(3);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_ACTIVATED"), 1);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT"), 1);
    const u32 asked = vanta->GetEquipRequests();
    EXPECT_GE(asked, 1u) << "the inventory is asked for the equipped power";
    // The default power arrives; the banked charge comes with it.
    CGameponentVantaPower::SItem fallback;
    fallback.m_iItemId = 2;
    vanta->Equip(0, fallback);
    EXPECT_EQ(Info().m_uStackedUses, 1u);
}

// The concert's own power becomes ready from a section the player's section
// checker saw completed: a chord hit inside a vanta section of its chart.
TEST_F(VantaPower, ASectionTheCheckerSeesCompletedMakesTheConcertsPowerReady) {
    CEventLog log(kEvents);
    Make(true);
    EnterPlaying();
    ShowHighway();
    Frames(2);
    ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);

    // A Hard note at 1 s inside a section, on the player's note window.
    auto tables = std::make_unique<std::pair<std::array<CGemStateTable, 2>, std::array<CChordStateTable, 2>>>();
    auto& [gemStates, chordStates] = *tables;
    CGemStream stream(&gemStates[0], &gemStates[1], &chordStates[0], &chordStates[1], 7500, false);
    GemRecord gem{0, 41u | (3u << 11), 1.0f, 1.0f};
    GemRecord section{0, 38u | (3u << 11), 0.8f, 1.2f};
    const GemRecord* gemList[] = {&gem};
    const GemRecord* sectionList[] = {&section};
    const SGemArray gems{gemList, 1};
    ASSERT_TRUE(stream.BuildAllChords(gems, 0.0f, 100.0f, 0));
    const i32 slots[2] = {0, -1};
    stream.BeginSong(gems, 1, slots, false);
    stream.SetSections(SGemArray{sectionList, 1});
    guitarist->Activate();
    CGuitaristData context;
    context.BindTo(&stream, &gemStates[0], &chordStates[0], nullptr, guitarist, 0, 0);
    CHUDToGameGameponentData hud;
    hud.players[0].viewEnd = 100.0f;
    hud.players[0].highwayVisible = 1;

    CTraitVantaSectionChecker checker;
    checker.Bind(&context, 0);
    EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName),
                                  SEventArg::Payload(&hud, kEventArgPayload2));
    context.m_fJudgementTime = 1.0f;
    checker.Update(kFrame);
    Frames(2);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE) << "the note is not hit yet";

    // The judgement puts the note down as hit.
    gemStates[0].SetState(0, CGemStateTable::kDown);
    gemStates[0].SetHit(0, true);
    checker.Update(kFrame);
    Frames(2);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_READY"), 1);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);
    EXPECT_EQ(Info().m_uStackedUses, 1u);
}

// The first guitarist's equipped power is told to the other players under
// the primary user's id; without a primary user nothing is posted.
TEST_F(VantaPower, TheFirstGuitaristsPowerBecomesTheirMultiplayerOption) {
    struct SChange {
        int posts = 0;
        CEventDataVantaPowerChange last;
        void On(u32, u32 kind, u32, uptr payload) {
            ++posts;
            if (const auto* e = PayloadAs<CEventDataVantaPowerChange>(kind, payload)) last = *e;
        }
    } change;
    EventManager::Instance().Subscribe("EVENT_MULTIPLAYER_OPTION_CHANGED", EventDelegate(&change, &SChange::On));
    Make(false);
    EquipDownloaded(1);
    EXPECT_EQ(change.posts, 0) << "no primary user";
    VantaPowerHooks::SetPrimaryUserQuery([]() -> u64 { return 555; });
    EquipDownloaded(2);
    VantaPowerHooks::SetPrimaryUserQuery(nullptr);
    EventManager::Instance().Unsubscribe("EVENT_MULTIPLAYER_OPTION_CHANGED", EventDelegate(&change, &SChange::On));
    ASSERT_EQ(change.posts, 1);
    EXPECT_EQ(change.last.m_uOnlinePlayerID, 555u);
    EXPECT_EQ(change.last.VantaPowerID, 2u);
}

// The concert's inventory holds only the built-in power: asking for the
// equipped power equips it again.
// With the shop's inventory installed the answer comes from it (the
// default power, which the concert holds as its built-in one); without it
// the concert puts the built-in power back itself.
class VantaPowerAsked : public VantaPower, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        VantaPower::SetUp();
        EquippedItems::Reset();
        if (GetParam()) ShopFeatures::Install();
        // The powers' files lie loose in the test's folder.
        VantaPowerArchives::Install(false);
    }
    void TearDown() override {
        EquippedItems::Install(false);
        CGameFeatures::ResetFactories();
        VantaPower::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Inventory, VantaPowerAsked, ::testing::Bool(),
                         [](const auto& i) { return std::string(i.param ? "Installed" : "Absent"); });

TEST_P(VantaPowerAsked, InTheConcertAskingForTheEquippedPowerEquipsTheBuiltInOne) {
    CEventLog log(kEvents);
    Make(true);
    EnterPlaying();
    ShowHighway();
    CompleteSection();
    Frames(2);
    ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);
    const int enabled = log.Count("EVENT_VANTAPOWER_ENABLED");
    EXPECT_EQ(vanta->GetEquipRequests(), 0u);
    CEventDataPlayer revert(0, guitarist);
    Post("EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT", &revert);
    Frames(2);
    EXPECT_EQ(vanta->GetEquipRequests(), 1u);
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << vanta->GetLastError();
    EXPECT_EQ(Info().m_iPowerID, 0);
    ASSERT_GE(log.order.size(), 2u);
    EXPECT_EQ(log.order[log.order.size() - 2], "EVENT_VANTAPOWER_DISABLED");
    EXPECT_EQ(log.order.back(), "EVENT_VANTAPOWER_ENABLED") << "the power is put back and enabled again";
    EXPECT_GT(log.Count("EVENT_VANTAPOWER_ENABLED"), enabled);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE) << "a fresh power";
}

// The inventory keeps each player's power: telling it equips the power at
// once, and a later request is answered with the same power.
TEST_F(VantaPower, TheInstalledInventoryAnswersTheEquipRequestWithThePlayersPower) {
    EquippedItems::Reset();
    ShopFeatures::Install();
    VantaPowerArchives::Install(false);  // the powers' files lie loose here
    Make(false);
    EXPECT_FALSE(EquippedItems::SetPlayerVantaPower(7, 1)) << "no such player";
    ASSERT_TRUE(EquippedItems::SetPlayerVantaPower(0, 1));
    EXPECT_EQ(Info().m_iPowerID, 1);
    EquipDownloaded(2);
    ASSERT_EQ(Info().m_iPowerID, 2);
    EnterPlaying();
    Frames(1);
    CEventDataPlayer revert(0, guitarist);
    Post("EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT", &revert);
    Frames(2);
    EXPECT_EQ(vanta->GetEquipRequests(), 1u);
    EXPECT_EQ(Info().m_iPowerID, 1) << "the inventory's answer";
    EquippedItems::Install(false);
    CGameFeatures::ResetFactories();
    EquippedItems::Reset();
}

// The channel mode asks the inventory for each guitarist's power when the
// game mode starts, but only during onboarding.
TEST_F(VantaPower, DuringOnboardingTheChannelModeAsksTheInventoryForThePower) {
    EquippedItems::Reset();
    ShopFeatures::Install();
    VantaPowerArchives::Install(false);  // the powers' files lie loose here
    ASSERT_TRUE(EquippedItems::SetPlayerVantaPower(0, 2));
    Make(false);
    SetPendingGameType(1);
    machine = CSongStateMachine::Create();
    ASSERT_TRUE(IsQBTVGameType());
    CGameData data;
    ASSERT_EQ(CGameData::Get(), &data);
    for (const bool onboarding : {false, true}) {
        SCOPED_TRACE(onboarding);
        data.GetChannelFlags().m_bOnboarding = onboarding;
        vanta->Disable(0);
        const u32 before = vanta->GetEquipRequests();
        vanta->GameModeStarted();
        EXPECT_EQ(vanta->GetEquipRequests() - before, onboarding ? 1u : 0u);
        EXPECT_EQ(Info().m_iPowerID, onboarding ? 2 : -1) << "the inventory's answer equips it";
    }
    EquippedItems::Install(false);
    CGameFeatures::ResetFactories();
    EquippedItems::Reset();
}

// Without an installed source the tilt is the guitar controller's on the
// player's input port; other controllers have none.
TEST(VantaTilt, TheTiltIsThePlayersGuitarControllers) {
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    GuitarStatus::ResetAll();
    std::vector<u8> report(20, 0);
    report[19] = 0xCC;
    ASSERT_TRUE(GuitarStatus::ReceiveReport(report.data(), report.size(), 1));
    EXPECT_EQ(VantaPowerHooks::ReadTilt(0), 0.0f) << "no input port";
    p->Find<CPlayerDataMenuInput>()->m_uInputPort = 1;
    EXPECT_EQ(VantaPowerHooks::ReadTilt(0), 0.0f) << "the controller is not attached";
    GuitarStatus::SetConnected(1, 1);
    EXPECT_FLOAT_EQ(VantaPowerHooks::ReadTilt(0), f32(0xCC) / 255.0f);
    VantaPowerHooks::SetTiltSource([](i32) { return 0.25f; });
    EXPECT_FLOAT_EQ(VantaPowerHooks::ReadTilt(0), 0.25f) << "an installed source comes first";
    VantaPowerHooks::SetTiltSource(nullptr);
    GuitarStatus::ResetAll();
    CGamePlayers::Destroy();
}

TEST_F(VantaPower, NoPowerRunsOutsidePlayingButTiltIsStillSampled) {
    Make(false);
    EquipDownloaded(1);
    VantaPowerHooks::SetTiltSource(+[](i32) { return 0.75f; });
    ShowHighway();
    CompleteSection();
    Frames(3);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE) << "no song state machine: not playing";
    EXPECT_FLOAT_EQ(vanta->GetTilt(0).m_afSamples[0], 0.75f);
    EXPECT_EQ(vanta->GetTilt(0).m_uWrite, 3u);
    VantaPowerHooks::SetTiltSource(nullptr);
}

TEST_F(VantaPower, ASleepingPlayersPowerIsNotRunAndInTheChannelModeItIsDeactivated) {
    Make(false);
    EquipDownloaded(1);
    EnterPlaying();
    ShowHighway();
    ASSERT_TRUE(vanta->IsAwake(0));
    CompleteSection();
    Frames(2);
    ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);
    CEventLog log(kEvents);
    CEventDataPlayer p(0, nullptr);
    Post("EVENT_PLAYER_SENT_TO_SLEEP", &p);
    EXPECT_FALSE(vanta->IsAwake(0));
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_UNREADY"), 1);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);
    vanta->GetGuitarInput().entries[0].powerButton = 1;
    Frames(3);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_ACTIVATED"), 0);
}

// A power interrupted while active never runs its own end (the timer's
// transition, which gives back what the power changed); once it is reported
// deactivated nothing it changed may stay, and it charges from scratch.
// Power 2 ships as it is: one difficulty up and double the meter's gains.
// The others are the shipped double multiplier made to change one other
// thing instead: 3 freezes the multiplier, 4 speeds the highway up, 5 adds
// to the maximum multiplier and 6 multiplies it.
TEST_F(VantaPower, APowerInterruptedWhileActiveLeavesNoneOfItsChangesBehind) {
    const std::string applyMod = R"(<Class Type="CTransitionCommand_ApplyMultiplierMod"><Property Name="Modifier">2</Property></Class>)";
    const std::string resetMod = R"(<Class Type="CTransitionCommand_ResetMultiplierMod"></Class>)";
    const std::string five = "<Value>1.5</Value><Value>1.5</Value><Value>1.5</Value><Value>1.5</Value><Value>1.5</Value>";
    RewriteShipped(1, 3, {{"CTransitionCommand_ApplyMultiplierMod", "CTransitionCommand_FreezeMultiplier"},
                          {"CTransitionCommand_ResetMultiplierMod", "CTransitionCommand_ResetFreezeMultiplier"}});
    RewriteShipped(1, 4, {{applyMod, R"(<Class Type="CTransitionCommand_SetHighwaySpeedMultiplier"><Property Name="IncreaseHighwaySpeed">)" + five +
                                         R"(</Property><Property Name="LerpValue">)" + five + "</Property></Class>"},
                          {resetMod, R"(<Class Type="CTransitionCommand_ResetHighwaySpeedMultiplier"></Class>)"}});
    RewriteShipped(1, 5, {{applyMod, R"(<Class Type="CTransitionCommand_SetMaxMultiplierLinearModifier"><Property Name="MaxMultiplierLinearModifier">2</Property></Class>)"},
                          {resetMod, R"(<Class Type="CTransitionCommand_ResetMaxMuliplierLinearModifier"></Class>)"}});
    RewriteShipped(1, 6, {{applyMod, R"(<Class Type="CTransitionCommand_SetMultiplierMultiplier"><Property Name="Multiplier">2</Property></Class>)"},
                          {resetMod, R"(<Class Type="CTransitionCommand_SetMultiplierMultiplier"><Property Name="Multiplier">1</Property></Class>)"}});

    CPlayerStatistics stats(guitarist);
    CGuitarScoreState* score = stats.GetScoreState(kRoleGuitar);
    ASSERT_NE(score, nullptr);
    score->Attach("song");
    CGameponentRockMeter meter;
    ASSERT_EQ(meter.Initialise(nullptr), 0u);
    CTestGameLink link;
    link.chartState = IHUDGameLink::kChartUsable;
    link.speeds[3] = 2.0f;
    link.atOnce = true;
    IHUDGameLink::Set(&link);
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    view.Reset();
    ASSERT_FLOAT_EQ(view.GetSpeed(0), 2.0f);
    const CPlayerDataDifficulty* difficulty = guitarist->Find<CPlayerDataDifficulty>();
    ASSERT_NE(difficulty, nullptr);
    // What differs from play without a power, by name.
    const auto changed = [&] {
        std::string out;
        if (score->GetMultiplierMultiplier() != 1.0f) out += " multiplier";
        if (score->IsMultiplierFrozen()) out += " freeze";
        // The maximum in force for a maximum of 4, then the state as it was.
        const SGuitarModifierRecord r = score->GetMultiplierParams();
        score->SetMultiplierParams(r.notesPerLevel, 4, r.scoreMultiplier, r.fourth);
        if (score->GetEffectiveMaximum() != 4) out += " maximum";
        score->SetMultiplierParams(r.notesPerLevel, r.maxMultiplier, r.scoreMultiplier, r.fourth);
        if (meter.GetIncrementModifier(0) != 1.0f || meter.GetDecrementModifier(0) != 1.0f) out += " meter";
        if (difficulty->GetDifficultyAt(FLT_MAX) != 3) out += " difficulty";
        if (view.GetSpeed(0) != 2.0f || view.IsTransitionActive(0)) out += " speed";
        return out;
    };
    struct SPower {
        u32 id;
        const char* changes;  // what the active power changes
    } powers[] = {{1, " multiplier"}, {3, " freeze"}, {2, " meter difficulty"}, {4, " speed"}, {5, " maximum"}, {6, " maximum"}};
    struct SCase {
        const char* event;
        bool playerPayload;
    } cases[] = {{"EVENT_PLAYER_SENT_TO_SLEEP", true},
                 {"EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", true},
                 {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", false},
                 {"EVENT_STATE_LEADOUT_ENTER", false},
                 {"EVENT_QBTV_SONG_SELECTED", false}};
    for (const SPower& power : powers)
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.event) + " power " + std::to_string(power.id));
            ChargePower(power.id);
            ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);
            ASSERT_EQ(changed(), "");
            PressPower();
            ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
            ASSERT_EQ(changed(), power.changes) << "what the active power changes";

            CEventLog log(kEvents);
            CEventDataPlayer player(0, nullptr);
            if (c.playerPayload)
                Post(c.event, &player);
            else
                EventManager::Instance().Post(CEventName(c.event), SEventArg{});
            EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DEACTIVATED"), 1);
            EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);
            EXPECT_EQ(changed(), "") << "the interrupted power's changes are gone";

            // Back in play: nothing changes until the power is charged and used again.
            CEventDataPlayer woken(0, nullptr);
            Post("EVENT_PLAYER_WOKEN_UP", &woken);
            Frames(3);
            EXPECT_EQ(changed(), "");
            EXPECT_NE(Info().m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
            vanta->Shutdown();
            vanta.reset();
            // A row that failed leaves the next one a clean start.
            score->ResetMultiplierMultiplier();
            score->SetMultiplierFrozen(false);
            score->ClearMaxMultiplierBonus();
            score->SetMaxMultiplierFactor(1);
            for (const char* name : {RockMeterEvents::kIncrementModifier, RockMeterEvents::kDecrementModifier}) {
                CEventDataGuitarPlayerWithModifier neutral;
                neutral.m_iPlayerIndex = 0;
                neutral.m_iGuitarIndex = 0;
                neutral.m_fModifier = 1.0f;
                Post(name, &neutral);
            }
            guitarist->SetDifficulty(3, true);
            view.Reset();
        }
    view.Deactivate();
}

// Two requests for one power were in flight: the second archive reloads the
// power that already runs on the role. The reload ends it as an
// interruption does, so no activation outlives it and the state it leaves
// is told before the reloaded power announces itself.
TEST_F(VantaPower, ASecondArchiveForTheRunningPowerEndsItBeforeTheReload) {
    CPlayerStatistics stats(guitarist);
    CGuitarScoreState* score = stats.GetScoreState(kRoleGuitar);
    ASSERT_NE(score, nullptr);
    score->Attach("song");
    struct SCase {
        bool press;
        const char* left;  // the event of the state the reload ends
    } cases[] = {{false, "EVENT_VANTAPOWER_UNREADY"}, {true, "EVENT_VANTAPOWER_DEACTIVATED"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.left);
        ChargePower(1);
        ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);
        if (c.press) PressPower();
        ASSERT_EQ(score->GetMultiplierMultiplier(), c.press ? 2.0f : 1.0f);

        CEventLog log(kEvents);
        Download(1);
        const auto& slot = vanta->GetSlot(0);
        ASSERT_NE(slot.m_pGamehaviour, nullptr) << vanta->GetLastError();
        EXPECT_TRUE(slot.m_bStarted);
        EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);
        EXPECT_EQ(score->GetMultiplierMultiplier(), 1.0f) << "no doubling outlives the reload";
        const std::vector<std::string> expected = {c.left, "EVENT_VANTAPOWER_ENABLED"};
        EXPECT_EQ(log.order, expected);
        vanta->Shutdown();
        vanta.reset();
        score->ResetMultiplierMultiplier();
    }
}

// A difficulty the player chooses while a power is active stays theirs when
// the power is then interrupted, whether its end resets to the menu
// difficulty (2, as shipped) or not (7, the same without that reset);
// without a choice the interruption leaves what the end would.
TEST_F(VantaPower, AnInterruptedPowerLeavesTheDifficultyThePlayerChoseDuringIt) {
    RewriteShipped(2, 7, {{R"(<Value><Class Type="CTransitionCommand_ResetToMenuDifficulty"></Class></Value>)", ""}});
    const CPlayerDataDifficulty* difficulty = guitarist->Find<CPlayerDataDifficulty>();
    ASSERT_NE(difficulty, nullptr);
    struct SCase {
        u32 power;
        i32 chosen;  // -1: no choice
        i32 after;
    } cases[] = {{2, 1, 1}, {7, 1, 1}, {2, -1, 3}, {7, -1, 4}};
    for (const SCase& c : cases) {
        SCOPED_TRACE("power " + std::to_string(c.power) + " chosen " + std::to_string(c.chosen));
        ChargePower(c.power);
        PressPower();
        ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
        ASSERT_EQ(difficulty->GetDifficultyAt(FLT_MAX), 4) << "the power raised it";
        if (c.chosen >= 0) guitarist->SetMenuDifficulty(c.chosen);
        CEventDataPlayer player(0, nullptr);
        Post("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &player);
        EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_IDLE);
        EXPECT_EQ(difficulty->GetDifficultyAt(FLT_MAX), c.after);
        EXPECT_EQ(guitarist->GetMenuDifficulty(), c.chosen >= 0 ? c.chosen : 3);
        vanta->Shutdown();
        vanta.reset();
        guitarist->SetMenuDifficulty(3);
        guitarist->SetDifficulty(3, true);
    }
}

// The first four failed downloads of a role retry silently; the fifth
// shows the online error.
TEST_F(VantaPower, TheFifthFailedDownloadInARowRaisesTheOnlineError) {
    Make(false);
    CEventLog log(kEvents);
    for (u32 i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        CGameponentVantaPower::SItem item;
        item.m_iItemId = 1;
        vanta->Equip(0, item);
        CEventDataVantaPowerFarDownloadFailed failed;
        failed.m_iVantaPowerID = 1;
        failed.m_iGuitarIndex = 0;
        Post("EVENT_FAR_FILE_NOT_DOWNLOADED", &failed);
        EXPECT_EQ(vanta->GetDownloadFailures(0), i);
        EXPECT_TRUE(vanta->GetSlot(0).m_bFree);
        EXPECT_EQ(log.Count("ERROR_ONLINE"), i >= 5 ? int(i) - 4 : 0);
        EXPECT_EQ(vanta->GetEquipRequests(), std::min(i, 4u));
    }
    EXPECT_EQ(log.lastError.m_iValueC, 3);
    EXPECT_EQ(log.lastError.m_iValueD, 2);
    EXPECT_STREQ(log.lastError.m_szOptionKey.c_str(), "STR_DIALOGOPTION_DEFAULT_VANTA_POWER_FAR_NOT_DOWNLOADED");
    EXPECT_STREQ(log.lastError.m_szDescriptionKey.c_str(), "STR_DIALOGDESCRIPTION_DEFAULT_VANTA_POWER_FAR_NOT_DOWNLOADED");
    // A download that arrives resets the count.
    EquipDownloaded(1);
    EXPECT_EQ(vanta->GetDownloadFailures(0), 0u);
}

// A retry asks for the role's guitarist, also when the inventory has not
// answered the last one and the slot is still free.
TEST_F(VantaPower, EachRetryAfterAFailedDownloadAsksForTheRolesGuitarist) {
    static std::vector<i32> asked;
    asked.clear();
    VantaPowerHooks::SetEquippedPowerRequest([](i32 player) { asked.push_back(player); });
    Make(false);
    CGameponentVantaPower::SItem item;
    item.m_iItemId = 1;
    vanta->Equip(0, item);
    CEventDataVantaPowerFarDownloadFailed failed;
    failed.m_iVantaPowerID = 1;
    failed.m_iGuitarIndex = 0;
    for (int i = 0; i < 3; ++i) Post("EVENT_FAR_FILE_NOT_DOWNLOADED", &failed);
    VantaPowerHooks::SetEquippedPowerRequest(nullptr);
    EXPECT_EQ(asked, (std::vector<i32>{0, 0, 0}));
    EXPECT_EQ(vanta->GetDownloadFailures(0), 3u);
}

TEST_F(VantaPower, TheBuiltInPowerIgnoresDownloadFailures) {
    Make(true);
    vanta->GameModeStarted();
    CEventDataVantaPowerFarDownloadFailed failed;
    failed.m_iGuitarIndex = 0;
    Post("EVENT_FAR_FILE_NOT_DOWNLOADED", &failed);
    EXPECT_EQ(vanta->GetDownloadFailures(0), 0u);
    EXPECT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
}

// The ring holds 128 samples: a frame count of 0 would divide by zero and
// one above 128 would write past the ring.
TEST(VantaTilt, TheFramesToTestStayWithinTheRing) {
    struct SCase {
        i64 configured;
        u32 used;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {64, 64}, {128, 128}, {129, 128}, {100000, 128}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.configured);
        SVantaTiltHistory h;
        h.SetFramesToTest(c.configured);
        EXPECT_EQ(h.FramesToTest(), c.used);
        for (u32 i = 0; i < 300; ++i) h.AddSample(1.0f, u32(c.configured < 0 ? 0 : c.configured > 1000 ? 1000 : c.configured));
        EXPECT_LT(h.m_uWrite, SVantaTiltHistory::kCapacity);
        EXPECT_TRUE(h.Test(u32(c.configured < 0 ? 0 : c.configured > 1000 ? 1000 : c.configured), 0.5f, 0.0f));
    }
    SVantaTiltHistory h;
    h.SetFramesToTest(4);
    for (f32 v : {0.2f, 0.9f, 0.7f, 0.6f}) h.AddSample(v, 4);
    EXPECT_TRUE(h.Test(4, 0.5f, 0.6f));
    EXPECT_FLOAT_EQ(h.m_fMean, 0.6f);
    EXPECT_FLOAT_EQ(h.m_fRange, 0.7f);
    EXPECT_FALSE(h.Test(4, 0.7f, 0.0f)) << "mean below the amount";
    EXPECT_FALSE(h.Test(4, 0.5f, 0.8f)) << "range below the change";
}

// The tilt test's tuning comes from the cloud: a frame count of 0 or one
// beyond the ring is kept within 1..128 however often the power samples.
TEST_F(VantaPower, TheCloudsTiltValuesReachThePowerWithinTheRing) {
    ServiceRegistry registry;
    IRegistered* feature = new CCloudConfigFeature(CloudConfig::Main());
    ASSERT_EQ(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &feature), 1u);
    Make(false);
    EquipDownloaded(1);
    struct SCase {
        const char* frames;
        u32 used;
    } cases[] = {{"0", 1}, {"12", 12}, {"128", 128}, {"500", 128}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::string doc = std::string("<CloudConfig><Gameplay><VantaPowerActivation><TiltToActivate>0.4"
                                            "</TiltToActivate><TiltAccelerationToActivate>0.2</TiltAccelerationToActivate>"
                                            "<NumFramesToTest>") +
                                c.frames + "</NumFramesToTest></VantaPowerActivation></Gameplay></CloudConfig>";
        ASSERT_TRUE(CloudConfig::Main().LoadText(doc.c_str(), doc.size(), "cloud"));
        for (u32 role = 0; role < CGameponentVantaPower::kRoles; ++role) {
            SVantaTiltHistory& tilt = vanta->GetTilt(role);
            EXPECT_EQ(tilt.FramesToTest(), c.used);
            EXPECT_FLOAT_EQ(tilt.AmountOfTilt(), 0.4f);
            EXPECT_FLOAT_EQ(tilt.AmountOfTiltChange(), 0.2f);
        }
        // Outside Playing the power still samples its guitar every frame.
        for (u32 i = 0; i < 300; ++i) {
            vanta->Update(kFrame);
            ASSERT_LT(vanta->GetTilt(0).m_uWrite, c.used);
        }
    }
    CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
    vanta.reset();
    registry.Shutdown();
}

// A chord's full-score points: per gem, twice for a second-lane gem, held
// segments added, times the multiplier given or precalculated from the
// chord's index.
TEST(VantaChordPoints, ChordsCountTheirGemsTimesTheMultiplier) {
    VantaPowerHooks::Install();
    ASSERT_EQ(ChordPoints::Get(), &VantaPowerHooks::ChordPoints);
    CGameConfig& config = *GameConfig::Create();
    config.SetDefaults();
    config.PrecalculateUsingMultiplier = 1;
    CScoreConfig& score = *ScoreConfig::Create();
    CStreakConfig& streak = *StreakConfig::Create();
    score.SingleNoteScore = 50;
    score.PointsPerHeldNoteSegment = 5;
    score.HeldNoteSegmentLength = 0.25f;
    streak.StreakPerMultiplierLevel = 10;
    streak.MaxMultiplier = 4;
    GemRecord g0{0, 0, 1.0f, 1.0f}, g1{1, 0, 1.0f, 1.0f}, held{2, GemRecord::kSustainBit, 2.0f, 3.0f};
    const GemRecord* ptrs[] = {&g0, &g1, &held};
    SGemArray gems{ptrs, 3};
    SChordRecord pair;
    pair.m_uFirst = 0;
    pair.m_auOffsets[0] = 1;
    SChordRecord sustain;
    sustain.m_uFirst = 2;
    struct SCase {
        const SChordRecord* chord;
        u32 index;
        u32 multiplier;
        u32 points;
    } cases[] = {
        {&pair, 0, ChordPoints::kPrecalculated, 100},   {&pair, 25, ChordPoints::kPrecalculated, 300},
        {&pair, 99, ChordPoints::kPrecalculated, 400},  {&pair, 99, 2, 200},
        {&sustain, 0, 1, 50 + 5 * 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(VantaPowerHooks::ChordPoints(c.index, *c.chord, gems, c.multiplier), c.points);
    }
    // The gem list the commands send is read back through the installed reader.
    SVantaPowerGemTable& table = VantaPowerGemTable();
    table.m_uCount = 2;
    table.m_auGems[0] = 7;
    table.m_auGems[1] = 9;
    const u32* ids = nullptr;
    ASSERT_NE(VantaGemList::Get(), nullptr);
    EXPECT_EQ(VantaGemList::Get()(&table, &ids), 2u);
    EXPECT_EQ(ids[1], 9u);
    table.m_uCount = 0;
    // Without precalculation every chord counts at multiplier 1.
    config.PrecalculateUsingMultiplier = 0;
    EXPECT_EQ(VantaPowerHooks::ChordPoints(99, pair, gems, ChordPoints::kPrecalculated), 100u);
    ScoreConfig::Destroy();
    StreakConfig::Destroy();
    GameConfig::Destroy();
}

// The inventory's record of the equipped item decides the power's uses:
// a counted item has its count and each activation consumes one unit; an
// uncounted one has unlimited uses and consumes nothing.
TEST_F(VantaPower, TheInventoryRecordOfTheEquipEventGivesThePowerItsUses) {
    struct SCase {
        bool hasCount;
        u32 count;
        i32 usesLeft;
        u8 limited;
        u32 consumed;
    } cases[] = {{true, 3, 3, 1, 1}, {true, 0, 0, 1, 1}, {false, 5, -1, 0, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.hasCount ? c.count : 99);
        Make(false);
        CInventoryItem record;
        record.m_iItemId = 1;
        record.m_uCount = c.count;
        record.m_iItemType = 11;
        record.m_bHasCount = c.hasCount;
        CEventDataInventoryItemEnabled enabled;
        enabled.m_iPlayerIndex = 0;
        enabled.m_pItem = &record;
        Post("EVENT_INVENTORY_ITEM_ENABLED", &enabled);
        ASSERT_FALSE(vanta->GetSlot(0).m_bFree);
        EXPECT_EQ(Info().m_iPowerID, 1);
        EXPECT_EQ(Info().m_iUsesLeft, c.usesLeft);
        EXPECT_EQ(Info().m_bLimitedUses, c.limited);
        EXPECT_EQ(vanta->GetSlot(0).m_item.m_uRequest, 1000u);
        Download(1);
        ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << vanta->GetLastError();
        CEventDataGuitarPlayer activated;
        activated.m_iPlayerIndex = 0;
        activated.m_iGuitarIndex = 0;
        Post("EVENT_VANTAPOWER_ACTIVATED", &activated);
        EXPECT_EQ(vanta->GetConsumeRequests(), c.consumed);
        EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
        vanta.reset();
    }
}

// Only vanta-power items are equipped; a record of another type (a booster,
// a guitar modifier, no type at all) leaves the role as it was.
TEST_F(VantaPower, AnEquipEventForAnotherItemTypeIsIgnored) {
    Make(false);
    EquipDownloaded(1);
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
    CEventLog log(kEvents);
    for (const i32 type : {3, 1, -2}) {
        SCOPED_TRACE(type);
        CInventoryItem record;
        record.m_iItemId = 2;
        record.m_iItemType = type;
        CEventDataInventoryItemEnabled enabled;
        enabled.m_iPlayerIndex = 0;
        enabled.m_pItem = &record;
        Post("EVENT_INVENTORY_ITEM_ENABLED", &enabled);
        EXPECT_EQ(Info().m_iPowerID, 1);
        EXPECT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
    }
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DISABLED"), 0);
}

// While a power is equipped its slot holds one reference on the item's
// content; replacing or disabling the power releases it.
TEST_F(VantaPower, AnEquippedPowerHoldsItsContentUntilItIsReplaced) {
    ContentReferenceTable& table = ContentReferenceTable::Instance();
    constexpr u32 kKind = 7;
    const auto equip = [&](i32 id, i32 index) {
        CInventoryItem record;
        record.m_iItemId = id;
        record.m_iItemType = 11;
        record.m_content.Set(kKind, index);
        CEventDataInventoryItemEnabled enabled;
        enabled.m_iPlayerIndex = 0;
        enabled.m_pItem = &record;
        Post("EVENT_INVENTORY_ITEM_ENABLED", &enabled);
    };
    Make(false);
    equip(1, 4101);
    EXPECT_EQ(table.GetCount(kKind, 4101), 1) << "the slot's reference alone once the record is gone";
    EXPECT_EQ(vanta->GetSlot(0).m_content.GetIndex(), 4101);
    Download(1);
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);

    equip(2, 4102);
    Download(2);
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << vanta->GetLastError();
    EXPECT_LE(table.GetCount(kKind, 4101), 0) << "the replaced power's content is released";
    EXPECT_EQ(table.GetCount(kKind, 4102), 1);

    // A power whose file fails to load gives way to the previous one, with
    // its content held again.
    equip(7, 4107);
    Download(7);
    EXPECT_EQ(Info().m_iPowerID, 2);
    EXPECT_EQ(table.GetCount(kKind, 4102), 1);
    EXPECT_LE(table.GetCount(kKind, 4107), 0);

    vanta->Disable(0);
    EXPECT_LE(table.GetCount(kKind, 4102), 0);
}

// With the shop's inventory installed its answer carries the record, and
// the loaded power is bound with the inventory's record of that item for
// that player; the built-in power is bound with none.
TEST_F(VantaPower, ThePowerIsBoundWithTheInventorysRecordOfTheItem) {
    EquippedItems::Reset();
    ShopFeatures::Install();
    VantaPowerArchives::Install(false);  // the powers' files lie loose here
    Make(false);
    EXPECT_EQ(vanta->GetInventoryCallback().GetCalls(), 0u);
    CEventDataInventoryUpdated updated;
    Post("EVENT_QBTV_INVENTORY_UPDATED", &updated);
    EXPECT_EQ(vanta->GetInventoryCallback().GetCalls(), 1u) << "the gameponent keeps the inventory subscribed";

    ASSERT_TRUE(EquippedItems::SetPlayerVantaPower(0, 2));
    ASSERT_EQ(Info().m_iPowerID, 2);
    EXPECT_EQ(Info().m_iUsesLeft, -1) << "the shop's powers have no count";
    Download(2);
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << vanta->GetLastError();
    const CInventoryItem* bound = vanta->GetBindParams(0).m_pInventoryItem;
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound, EquippedItems::FindEquippedItem(2, 0));
    EXPECT_EQ(bound->m_iItemId, 2);
    EXPECT_EQ(bound->m_iItemType, 11);
    EXPECT_EQ(EquippedItems::FindEquippedItem(1, 0), nullptr) << "not that player's power";
    EXPECT_EQ(vanta->GetBindParams(0).m_iItem, 2);

    vanta.reset();
    Make(true);
    EnterPlaying();
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr);
    EXPECT_EQ(vanta->GetBindParams(0).m_pInventoryItem, nullptr);
    EquippedItems::Install(false);
    EXPECT_EQ(VantaPowerHooks::FindEquippedItem(2, 0), nullptr) << "no inventory, no record";
    CGameFeatures::ResetFactories();
    EquippedItems::Reset();
}

// A power the player picked is enabled by the inventory from its shop row:
// a consumable one comes with its owned count, so it is limited, and the
// loaded power is bound with the inventory's own entry of it. An activation
// uses one unit up in the inventory's database. A power the equipped-items
// record sends is still bound with that record.
TEST_F(VantaPower, APowerTheInventoryEnabledCountsItsUsesAndIsBoundWithTheInventorysEntry) {
    CEventLog log(kEvents);
    CShopWorld shop;
    // Power 1 (the shipped vp0001 folder) is consumable in the shop.
    shop.WriteShop(
        "DROP TABLE IF EXISTS VantaPower;"
        "CREATE TABLE VantaPower(ShopItemId INTEGER, MaxQuantity INTEGER, DataAssetRevision INTEGER, "
        "IsConsumable INTEGER, Name TEXT, Description TEXT, PromoText TEXT, EncryptionKey BLOB, "
        "EncryptionCounter BLOB, IconImageRevision INTEGER, LargeIconImageRevision INTEGER, UnlockAtLevel INTEGER);"
        "INSERT INTO VantaPower VALUES(1, 5, 1000, 1, 'Alpha', 'd', 'p', NULL, NULL, 11, 12, 0);");
    ASSERT_TRUE(shop.Open());
    ASSERT_NO_FATAL_FAILURE(shop.OwnRows({{1, 3}}));
    EquippedItems::Reset();
    EquippedItems::Install(true);
    Make(false);

    // The pick is read from the shop database, then enabled for player 0.
    shop.inventory->SelectVantaPower(0, 1);
    ASSERT_TRUE(shop.RunUntil([&] { return shop.inventory->GetPendingVantaQueries() == 0; }));
    shop.inventory->LoadDefaultVantaPower(0);
    const SEnabledItem* entry = shop.inventory->FindEnabledItem(1, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(Info().m_iPowerID, 1);
    EXPECT_EQ(Info().m_bLimitedUses, 1);
    EXPECT_EQ(Info().m_iUsesLeft, 3) << "the owned count";
    Download(1);
    ASSERT_NE(vanta->GetSlot(0).m_pGamehaviour, nullptr) << vanta->GetLastError();
    EXPECT_EQ(vanta->GetBindParams(0).m_pInventoryItem, entry) << "the inventory's entry, not a record of its own";
    EXPECT_EQ(VantaPowerHooks::FindEquippedItem(1, 1), nullptr) << "not that player's";

    EnterPlaying();
    ShowHighway();
    Frames(2);
    CompleteSection();
    Frames(2);
    ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);
    PressPower();
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_ACTIVATED"), 1);
    EXPECT_EQ(Info().m_iUsesLeft, 2);
    EXPECT_EQ(vanta->GetConsumeRequests(), 1u);
    EXPECT_TRUE(shop.Drain());
    EXPECT_EQ(CMarketplaceConsumeQueue::Get().GetPendingCount(), 0u);
    EXPECT_EQ(shop.Quantity(1), 2) << "one unit used up in the inventory";

    // The record kept by the equipped items answers for what it sent.
    ASSERT_TRUE(EquippedItems::SetPlayerVantaPower(0, 2));
    ASSERT_EQ(Info().m_iPowerID, 2);
    EXPECT_EQ(Info().m_iUsesLeft, -1);
    const CInventoryItem* kept = VantaPowerHooks::FindEquippedItem(2, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, shop.inventory->FindEnabledItem(2, 0));
    EXPECT_EQ(kept->m_iItemId, 2);
    EquippedItems::Install(false);
    EquippedItems::Reset();
}

// A power's time runs in play only: paused (or in any state but playing)
// an active power stands, and its time goes on once play resumes.
TEST_F(VantaPower, AnActivePowerStandsOutsideThePlayingState) {
    ChargePower(1);
    ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY);
    PressPower();
    ASSERT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
    CEventLog log(kEvents);
    auto enter = [&](i32 state) {
        machine->RequestState(state);
        machine->Update(0.0f);
        machine->GetStates()->DropRequests();
        ASSERT_EQ(machine->GetCurrentIndex(), state);
    };
    enter(5);  // paused
    Frames(30, 1.0f);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DEACTIVATED"), 0);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
    enter(4);
    Frames(25, 1.0f);
    EXPECT_EQ(log.Count("EVENT_VANTAPOWER_DEACTIVATED"), 1) << "its 20 seconds run in play";
}

// With the shop's archives each role asks its own loader: the concert's
// built-in power comes out of the archive the bundle ships as
// "FAR/VantaPowers/VPL000001.FAR" (no loose file is left), and starts only
// once its request completes.
TEST_F(VantaPower, TheBuiltInPowerLoadsFromItsArchiveAndStartsWhenTheRequestCompletes) {
    std::filesystem::remove_all(m_dir.Path() / "qblive");
    const std::filesystem::path shipped = std::filesystem::path(ENGINE_BINARY_DIR) / "bundle/far/vantapowers/vpl000001.far";
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    std::filesystem::create_directories(m_dir.Path() / "far/vantapowers");
    std::filesystem::copy_file(shipped, m_dir.Path() / "far/vantapowers/vpl000001.far");
    VantaPowerArchives::Install(true);
    CEventLog log(kEvents);
    Make(true);
    ASSERT_EQ(vanta->GetArchiveRequestCount(), 2u);
    EnterPlaying();
    ShowHighway();
    const CGameponentVantaPower::SSlot& slot = vanta->GetSlot(0);
    EXPECT_FALSE(slot.m_bFree);
    EXPECT_EQ(slot.m_pGamehaviour, nullptr) << "the archive is still on its way";
    auto* request = dynamic_cast<CVantaPowerArchiveRequest*>(vanta->GetArchiveRequest(0));
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->GetLoader().GetRequest(0).m_uUseDefault ? "built-in" : "own", "built-in");
    ASSERT_TRUE(WaitWallTime([&] { return slot.m_bStarted; }, [&] { Frames(1); }));
    ASSERT_NE(slot.m_pGamehaviour, nullptr) << vanta->GetLastError();
    EXPECT_EQ(request->GetLoader().GetUsers(), 0) << "the load gave the archive back";
    EXPECT_GE(log.Count("EVENT_VANTAPOWER_ENABLED"), 1);
    CompleteSection();
    Frames(2);
    EXPECT_EQ(Info().m_iState, CVantaPowerSlotInfo::STATE_READY) << "the started power charges";
    vanta->Shutdown();
    EXPECT_EQ(request->GetLoader().GetState(), u32(CVantaPowerArchiveLoader::STATE_UNLOADING)) << "cancelled";
    EXPECT_FALSE(request->GetLoader().GetBatch());
}

// A downloaded power asks for its own archive; one the content servers do
// not have comes back as a failed download: the role is freed and counted.
TEST_F(VantaPower, ADownloadedPowerWhoseArchiveFailsIsFreedAndCounted) {
    VantaPowerArchives::Install(true);
    Make(false);
    CGameponentVantaPower::SItem item;
    item.m_iItemId = 2;
    vanta->Equip(0, item);
    auto* request = dynamic_cast<CVantaPowerArchiveRequest*>(vanta->GetArchiveRequest(0));
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->GetLoader().GetRequestCount(), 1u);
    EXPECT_EQ(request->GetLoader().GetRequest(0).m_uVantaPowerId, 2u);
    EXPECT_EQ(request->GetLoader().GetRequest(0).m_uUseDefault, 0u);
    ASSERT_TRUE(WaitWallTime([&] { return vanta->GetDownloadFailures(0) == 1; }, [&] { Frames(1); }));
    EXPECT_TRUE(vanta->GetSlot(0).m_bFree);
    EXPECT_EQ(vanta->GetSlot(0).m_pGamehaviour, nullptr);

    // The built-in power's id has no download of its own: the built-in
    // archive is asked for instead.
    item.m_iItemId = 0;
    vanta->Equip(0, item);
    ASSERT_EQ(request->GetLoader().GetRequestCount(), 1u);
    EXPECT_EQ(request->GetLoader().GetRequest(0).m_uVantaPowerId, 0u);
    EXPECT_EQ(request->GetLoader().GetRequest(0).m_uUseDefault, 1u);
}
