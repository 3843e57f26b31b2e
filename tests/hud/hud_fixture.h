/*
 * Sets up what a HUD test needs around it and lets the test watch the HUD through its events. A
 * fixture's SetUp creates the players and installs its own game link as the global one; TearDown
 * takes both away again. Tests drive the HUD by posting events and by changing the link's public
 * fields, which the HUD reads back through the interface. An event log subscribes for as long as
 * it lives and copies payload fields into entries under a lock, so they can be read after the
 * payload is gone.
 */
#pragma once
// The HUD over the real event manager, player container, asset manager and
// archives written into a temporary bundle; and a record of the HUD's
// events with the payload fields the tests read.
#include "core/resource/resource_registry.h"
#include "core/thread/thread.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "hud/hud_system.h"
#include "hud/hud_types.h"
#include "hud/views/hud_game_link.h"
#include "tests/storage/asset_fixture.h"

#include <string>
#include <vector>

// Records the named events in arrival order.
class CHUDEventLog {
public:
    // The numeric fields start at -2 so that a field no payload filled differs from a real -1,
    // which the HUD uses for no slot.
    struct SEntry {
        std::string name;
        i32 slots[2] = {-2, -2};
        i32 changed = -2;
        std::string archive;
        i32 id = -2;
        i32 role = -2;
        std::string path;
        f32 window[4] = {};
        i32 guitar = -2;
        i32 player = -2;          // a player payload's index
        bool playerPointer = false;  // and whether it names the player by pointer too
        // Kept as an untyped address for comparing identity; the entry does not keep the player
        // alive.
        const void* playerAddress = nullptr;
        i32 popupSlot = -2;
        std::string title;
    };
    // Each name's index travels as the subscription's context, and Record uses it to find the name
    // again, so m_names must keep its order and size afterwards. The delegates hold this object's
    // address, so a log must stay where it was built.
    explicit CHUDEventLog(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CHUDEventLog::Record), i);
    }
    ~CHUDEventLog() {
        // The delegate is built from the same object and method as in the constructor, so that it
        // matches the one subscribed.
        for (const std::string& n : m_names) EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CHUDEventLog::Record));
    }
    // Empties the log: a second call returns just what arrived since the first.
    std::vector<SEntry> Take() {
        CScopedLock hold(m_lock);
        std::vector<SEntry> out;
        out.swap(m_entries);
        return out;
    }
    // Goes through Take, so it also empties the log, and a Count straight after it starts from
    // nothing.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const SEntry& e : Take()) out.push_back(e.name);
        return out;
    }
    // Leaves the entries in place, so it can be asked repeatedly as events build up.
    size_t Count(const std::string& name) {
        CScopedLock hold(m_lock);
        size_t n = 0;
        for (const SEntry& e : m_entries) n += e.name == name;
        return n;
    }

private:
    // Runs on whichever thread delivers the event. The casts are tried one after another, not as
    // alternatives, so a payload that answers to two types fills both groups of fields, and one
    // that answers to none still leaves an entry with its name.
    void Record(u32 context, u32 kind, u32, uptr value) {
        SEntry e;
        e.name = m_names[context];
        if (const auto* s = PayloadAs<CEventDataGuitarRoleRenderSlotMap>(kind, value)) {
            e.slots[0] = i32(s->m_auRenderSlots[0]);
            e.slots[1] = i32(s->m_auRenderSlots[1]);
            e.changed = s->m_iGuitarIndex;
        }
        if (const auto* a = PayloadAs<CEventDataHUDGuitarArchive>(kind, value)) {
            e.archive = a->m_szArchiveName.c_str();
            e.id = a->m_iHighwayId;
            e.role = a->m_iRole;
        }
        if (const auto* v = PayloadAs<CEventDataHUDVantaPowerArchive>(kind, value)) {
            e.id = v->m_iVantaPowerId;
            e.role = v->m_iRole;
        }
        if (const auto* t = PayloadAs<CEventDataTrackAssetError>(kind, value)) e.path = t->m_szPath.c_str();
        if (const auto* w = PayloadAs<CEventDataGuitarPlayerHighwayViewData>(kind, value)) {
            e.window[0] = w->m_fWindowStart;
            e.window[1] = w->m_fWindowEnd;
            e.window[2] = w->m_fLookAheadTime;
            e.window[3] = w->m_fLookBehindTime;
        }
        if (const auto* g = PayloadAs<CEventDataGuitarPlayer>(kind, value)) e.guitar = g->m_iGuitarIndex;
        if (const auto* p = PayloadAs<CEventDataPlayer>(kind, value)) {
            e.player = p->m_iPlayerIndex;
            e.playerPointer = p->m_pPlayer != nullptr;
            e.playerAddress = p->m_pPlayer;
        }
        if (const auto* p = PayloadAs<CEventDataPopupMessageRequested>(kind, value)) {
            e.popupSlot = p->m_iHighwaySlot;
            e.title = p->m_szTitle;
        }
        // The entry is filled in a local first, so the lock covers just the append. The names need
        // no lock because nothing changes them after construction.
        CScopedLock hold(m_lock);
        m_entries.push_back(e);
    }
    std::vector<std::string> m_names;
    CMutex m_lock;
    std::vector<SEntry> m_entries;
};

// The game's answers as a test sets them.
class CTestGameLink : public IHUDGameLink {
public:
    f32 songTime = 0.0f, gameTime = 0.0f;
    bool gameType = true, channel = false, guide = false, noSetlist = false, gameplay = false;
    i32 chartState = kChartNone;
    std::string assetPath = "tracks/none";
    u32 trackKey = 1;
    // Counts the calls to GetChartState, so a test can tell whether the chart was asked about at
    // all.
    u32 consulted = 0;
    f32 speeds[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    f32 vocalSpeed = 1.0f;
    bool atOnce = false, touch = false, external = false, tablet = false, portrait = false;
    u32 controller = 0;
    i32 currentUser = -1;
    u32 frets[2] = {};
    bool inGameLayer = true;
    const GemRecord* firstGem = nullptr;

    // Kind 0 reads the song clock; every other kind reads the game clock.
    f32 GetGameTime(u32 kind) override { return kind == 0 ? songTime : gameTime; }
    bool IsGameTypeCurrent() override { return gameType; }
    bool IsChannelGameType() override { return channel; }
    bool IsGuideShowing() override { return guide; }
    bool GameTypeHasNoSetlist() override { return noSetlist; }
    i32 GetCurrentUser() override { return currentUser; }
    bool IsGameplayActive() override { return gameplay; }
    // Path and key are filled in whatever the state is, even for kChartNone.
    i32 GetChartState(CFixedString<260>& path, u32& key) override {
        ++consulted;
        path.Assign(assetPath.c_str());
        key = trackKey;
        return chartState;
    }
    // Difficulties 0 to 4 index the table; -1 or 5 gets the neutral 1.0 instead of reading outside
    // it.
    f32 GetChartHighwaySpeed(i32 d) override { return d >= 0 && d < 5 ? speeds[d] : 1.0f; }
    f32 GetChartVocalSpeed() override { return vocalSpeed; }
    const GemRecord* GetChartFirstGem() override { return firstGem; }
    bool AppliesDifficultyAtOnce(i32) override { return atOnce; }
    bool IsTouchPlay() override { return touch; }
    u32 GetControllerField() override { return controller; }
    bool IsExternalDisplayActive() override { return external; }
    bool IsTablet() override { return tablet; }
    bool IsPortrait() override { return portrait; }
    void SetInGameLayerFlag(bool on) override { inGameLayer = on; }
    u32 GetFretMask(u32 g) override { return g < 2 ? frets[g] : 0; }
};

// The event manager, ready before any member of a fixture subscribes.
struct SEventsReady {
    // As a base class this is constructed before the fixture's members, and so before SetUp, which
    // the test framework calls on the finished object.
    SEventsReady() {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
    }
};

// Events, players and the game link; no content.
class HUDEventsTest : public ::testing::Test, private SEventsReady {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            // A failure here returns from SetUp at once, leaving players null and the link not
            // installed.
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        IHUDGameLink::Set(&link);
    }
    void TearDown() override {
        // The link is a member of the fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        IHUDGameLink::Set(nullptr);
        CGamePlayers::Destroy();
    }
    // An activated guitar player in a slot.
    CPlayer* AddGuitarist(i32 slot) {
        // The role is passed as a bit mask and the last argument is one above the slot: slot 0
        // passes 1. If no player is added, null goes back to the caller.
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
        if (p) p->Activate();
        return p;
    }
    template <class T>
    static void Post(const char* name, T& payload) {
        // The event carries the address of the caller's object, not a copy made here.
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, 5));
    }
    static void PostNothing(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
    static void PostPlayer(const char* name, CPlayer* player) {
        // With a null player the payload has index -1 and no pointer, which the log shows as
        // player -1, distinct from the -2 of an event without a player payload.
        CEventDataPlayer p(player ? player->GetPlayerIndex() : -1, player);
        Post(name, p);
    }

    CGamePlayers* players = nullptr;
    CTestGameLink link;
};

// The same with the content stack: the asset manager over a temporary
// bundle folder and its loading thread.
class HUDContentTest : public AssetTest, private SEventsReady {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        IHUDGameLink::Set(&link);
    }
    void TearDown() override {
        IHUDGameLink::Set(nullptr);
        CGamePlayers::Destroy();
        // Comes after the players are destroyed, so that what they let go of is drained too, and
        // before the asset base takes its own setup down.
        DrainRenderLane();
        AssetTest::TearDown();
    }
    // No render thread runs here: what the HUD let go of on the render
    // thread's lane is destroyed by the test's thread standing in for it,
    // so the next test starts with nothing pending.
    static void DrainRenderLane() {
        ResourceRegistry* r = ResourceRegistry::Get();
        // Does nothing without a registry, or when lane 1 already has an owner, whose work this
        // thread must not take over.
        if (!r || r->GetLaneOwner(1) != 0) return;
        r->SetLaneOwner(1, Thread::GetCurrentId());
        r->Update();
        r->UpdateLane(1);
        // Owner 0 marks the lane as free again; left claimed, the check above would make the next
        // drain return early.
        r->SetLaneOwner(1, 0);
    }
    CPlayer* AddGuitarist(i32 slot) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
        if (p) p->Activate();
        return p;
    }
    static std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }
    // A highway archive with its configuration naming the camera.
    void WriteHighway(const std::string& rel, const std::string& camera) {
        // The camera goes in unescaped, so it must be plain attribute text: "Stage" gives
        // camera="Stage".
        const std::string config = "<HUDType camera=\"" + camera + "\" description=\"test\"/>";
        WriteFar(rel, {{"confighud3x2.xml", Bytes(config), false}, {"readme.txt", Bytes("highway"), false}});
    }
    CGamePlayers* players = nullptr;
    CTestGameLink link;
};
