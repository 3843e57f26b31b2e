// A player on the keyboard plays the guitar part: keys pressed in the shell
// (or queued by a headless driver) reach the keyboard template through the
// input manager, the player's "GameControlMap" on the user's port, local
// play through the control source the concert installs, and the guitar
// gameponent's judgement, which marks the notes hit or missed.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/front/player_setup.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "input/input_manager.h"
#include "input/ios/keyboard_ios.h"
#include "input/user_ports.h"
#include "platform/shell_input.h"
#include "tests/config/config_fixture.h"
#include "tests/support/judgement_logic.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kExpert = 4;
constexpr u32 kUser = 21;
// Expert gem types: lanes 0 to 2 of one row (the up ids), then lane 4, the
// other row's middle (a down id).
constexpr u32 kLane0 = 59, kLane1 = 61, kLane2 = 63, kLane4 = 62;
// HID usages of the keys the test presses.
constexpr u32 kKeyA = 4, kKeyS = 22, kKeyD = 7, kKeyW = 26, kKeyEnter = 40, kKeyDown = 81, kKeyUp = 82;

i32 Primary() { return i32(kUser); }
bool TakesPart(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

GemRecord Gem(u32 type, f32 time) {
    GemRecord g;
    g.m_uFlags = type | (kExpert << 11);
    g.m_fTime = g.m_fEnd = time;
    return g;
}

// A key going down or up at a song time.
struct SKey {
    f32 time;
    u32 usage;
    bool down;
};

// How key changes reach the keyboard.
enum class EDelivery { kShellKeyStates, kQueuedKeys };

struct SPlayed {
    std::vector<i32> hitChords;  // in the order they were hit
    std::vector<bool> gemHit;    // by gem id, at the end
    u32 misses = 0;
};

class KeyboardPlay : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        ShellInput::Reset();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        TouchPlay::SetActive(false);
        std::string body = "<HOPOsAsTaps>1</HOPOsAsTaps>" + GuitarWindows();
        Write(CGuitarConfig::kPath, ConfigDoc(body));
        players = CGamePlayers::Create();
        clock = CreateGameTimeRecord();
        config = GameConfig::Create();
        CGuitarGameponent::SetPlayTest(&TakesPart);

        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        CKeyboardPlugin_iOS::Get();
        InputManager::Get()->InitialisePlugins();
        ports = std::make_unique<CUserPorts>();
        ports->Build();
        ASSERT_TRUE(ports->OnUserSignedIn(kUser));
        setup = std::make_unique<CPlayerSetupState>(ports.get(), &Primary);
        CGameponentGuitarLocalPlay::SetControlSource(&CPlayerSetupState::PlayerGameControls);

        CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
        ASSERT_NE(guitarist, nullptr);
        guitarist->SetDifficulty(i32(kExpert), true);
        guitarist->Activate();
    }
    void TearDown() override {
        CGameponentGuitarLocalPlay::SetControlSource(nullptr);
        setup.reset();
        if (ports) ports->Shutdown();
        ports.reset();
        InputManager::Destroy();
        ShellInput::Reset();
        CGuitarGameponent::SetPlayTest(nullptr);
        GameConfig::Destroy();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        GuitarConfig::Destroy();
        TouchPlay::SetActive(false);
        ConfigFiles::TearDown();
    }

    static void Deliver(EDelivery how, const SKey& k) {
        if (how == EDelivery::kShellKeyStates) {
            ShellInput::SetKeyState(k.usage, k.down);
            return;
        }
        const i32 button = CPTM_Keyboard_iOS_Keyboard::ButtonForUsage(k.usage);
        ASSERT_GE(button, 0) << k.usage;
        CKeyboardPlugin_iOS::Get()->GetKeyboard()->QueueKey(u32(button), k.down ? 1 : 0);
    }

    // Local play and the guitar in a set, linked as the concert links them;
    // each frame the input manager runs first, as in the game loop.
    SPlayed Play(const std::vector<GemRecord>& chart, const std::vector<SKey>& keys, EDelivery how, f32 end) {
        SPlayed played;
        CGameponentSet set;
        EXPECT_EQ(set.Initialise(8, nullptr), 0u);
        auto local = std::make_unique<CGameponentGuitarLocalPlay>();
        auto guitar = std::make_unique<CGuitarGameponent>();
        EXPECT_EQ(set.Add(local.get()), 0u);
        EXPECT_EQ(set.Add(guitar.get()), 0u);
        CEventListenerGroup& group = set.GetListenerGroup();
        CGuitarGameponent::LinkInputData(*guitar, CGameponentGuitarLocalPlay::kPublishName, group);
        EXPECT_EQ(group.SubscribeAll(), 0u);
        Pointer<CRuleset> ruleset(new CRuleset());
        ruleset->m_pLogic = MakeJudgementLogic();
        guitar->GetRulesetData().SetSlot(0, ruleset);
        guitar->LoadChartGems(chart, 0.0f, 100.0f, 0);
        guitar->PreparePlayers();
        CEventDataSongBegin begin;
        begin.m_iSessionValue = 0;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        size_t next = 0;
        f32 t = 0.0f;
        while (t < end) {
            t += kStep;
            for (; next < keys.size() && keys[next].time <= t; ++next) Deliver(how, keys[next]);
            InputManager::Get()->Update(kStep);
            clock->SetTime(t);
            set.Update(kStep);
            const CGuitaristData& d = guitar->GetGuitarData().guitarists[0];
            for (u32 i = 0; i < d.hitCount && i < CGuitaristData::kListSize; ++i)
                if (d.hits[i].m_uValid && d.hits[i].m_uNewHit) played.hitChords.push_back(d.hits[i].m_iChordIndex);
            for (u32 i = 0; i < d.missCount && i < CGuitaristData::kListSize; ++i)
                played.misses += d.misses[i].m_uValid && d.misses[i].m_uCountsAsMiss ? 1 : 0;
        }
        if (const CGemStateTable* gems = CGuitarGameponent::GetGemStateTable(0))
            for (u32 i = 0; i < chart.size(); ++i) played.gemHit.push_back(gems->GetHit(i32(i)));
        EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);
        group.UnsubscribeAll();
        set.Shutdown();
        return played;
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* clock = nullptr;
    CGameConfig* config = nullptr;
    std::unique_ptr<CUserPorts> ports;
    std::unique_ptr<CPlayerSetupState> setup;
};

// A fret key held, then a strum key tapped just before the note.
void Note(std::vector<SKey>& keys, f32 at, std::initializer_list<u32> frets, u32 strum) {
    for (u32 f : frets) keys.push_back({at - 0.2f, f, true});
    keys.push_back({at - 0.03f, strum, true});
    keys.push_back({at + 0.02f, strum, false});
    for (u32 f : frets) keys.push_back({at + 0.1f, f, false});
}

// A lower-row note, an upper-row note, a two-key chord, and a note played
// on the wrong fret, strummed with each of the three strum keys: the first
// three are hit, the last is missed.
TEST_F(KeyboardPlay, KeysPlayNotesChordsAndMisses) {
    const std::vector<GemRecord> chart = {Gem(kLane0, 1.0f), Gem(kLane4, 2.0f), Gem(kLane0, 3.0f),
                                          Gem(kLane1, 3.0f), Gem(kLane2, 4.0f)};
    std::vector<SKey> keys;
    Note(keys, 1.0f, {kKeyA}, kKeyDown);
    Note(keys, 2.0f, {kKeyW}, kKeyUp);
    Note(keys, 3.0f, {kKeyA, kKeyS}, kKeyEnter);
    Note(keys, 4.0f, {kKeyS}, kKeyDown);  // D was due
    for (EDelivery how : {EDelivery::kShellKeyStates, EDelivery::kQueuedKeys}) {
        SCOPED_TRACE(how == EDelivery::kShellKeyStates ? "shell key states" : "queued keys");
        const SPlayed p = Play(chart, keys, how, 4.6f);
        EXPECT_EQ(p.hitChords, (std::vector<i32>{0, 1, 2}));
        EXPECT_EQ(p.gemHit, (std::vector<bool>{true, true, true, true, false}));
        EXPECT_EQ(p.misses, 1u) << "the note on the wrong fret";
        ShellInput::Reset();
        InputManager::Get()->Update(kStep);
    }
}

// A strum key held down strums once: the map gives the press on its first
// frame only, so the next note, with its fret held, is not played.
TEST_F(KeyboardPlay, AHeldStrumKeyStrumsOnce) {
    const std::vector<GemRecord> chart = {Gem(kLane0, 1.0f), Gem(kLane0, 1.5f)};
    const std::vector<SKey> keys = {{0.8f, kKeyA, true}, {0.97f, kKeyEnter, true}};
    const SPlayed p = Play(chart, keys, EDelivery::kShellKeyStates, 2.0f);
    EXPECT_EQ(p.hitChords, (std::vector<i32>{0}));
    EXPECT_EQ(p.gemHit, (std::vector<bool>{true, false}));
    EXPECT_EQ(p.misses, 1u);
}

// Without a user for the player the keyboard plays nothing: every note
// passes and is missed.
TEST_F(KeyboardPlay, APlayerWithoutAUserPlaysNothing) {
    setup.reset();
    setup = std::make_unique<CPlayerSetupState>(ports.get(), nullptr);
    const std::vector<GemRecord> chart = {Gem(kLane0, 1.0f)};
    std::vector<SKey> keys;
    Note(keys, 1.0f, {kKeyA}, kKeyDown);
    const SPlayed p = Play(chart, keys, EDelivery::kShellKeyStates, 1.5f);
    EXPECT_TRUE(p.hitChords.empty());
    EXPECT_EQ(p.misses, 1u);
}

}  // namespace
