#pragma once
// The HUD system with its components over the real event manager, player
// container, score states and the shipped HUD movie on our movie player;
// every call into the movie is recorded as a journal line.
#include "game/config/game_config.h"
#include "game/config/score_config.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/game_types.h"
#include "hud/components/guitar_score_component.h"
#include "hud/components/popup_message_component.h"
#include "hud/components/vanta_power_slots_component.h"
#include "hud/hud_movie.h"
#include "tests/hud/hud_fixture.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The movie's journal as lines ("in call member showHUD(Int 2)").
class CJournalLines final : public FlashKit::Journal {
public:
    void Record(const FlashKit::JournalEntry& e) override {
        char line[512];
        lines.push_back(FlashKit::FormatJournalEntry(e, line, sizeof(line)));
    }
    // The calls only, without the "in call member " prefix.
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        const std::string prefix = "in call member ";
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
        return out;
    }
    // Calls whose name starts with one of the names given.
    std::vector<std::string> CallsOf(std::initializer_list<const char*> names) const {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            for (const char* n : names)
                if (c.rfind(std::string(n) + "(", 0) == 0) out.push_back(c);
        return out;
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    void Clear() { lines.clear(); }
    std::vector<std::string> lines;
};

class HUDComponentsTest : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/flash_stage/flash/output/hud.swf", std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << "the build writes the HUD movie";
        WriteFile("flash/output/hud.swf", bytes);
        CStreakConfig* streak = StreakConfig::Create();
        streak->StreakPerMultiplierLevel = 10;
        streak->MaxMultiplier = 4;
        streak->MaxStreakValue = 100000;
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_movies = std::make_unique<CHUDFlashMovieLayer>();
        CHUDSystem::SetMovieLayer(m_movies.get());
        m_journal = FlashKit::Ptr<CJournalLines>::Adopt(new CJournalLines());
        concert.SetTypeIndex(0);
        CurrentGameType = &concert;
        // The tests drive the highways' events themselves: the HUD's own
        // highway owners stay inactive.
        if (!GameConfig::Get()) {
            GameConfig::Create()->SetDefaults();
            m_bOwnConfig = true;
        }
        GameConfig::Get()->DisableGuitarHUD = 1;
        hud = CHUDSystem::Create();
        hud->Initialise();
    }
    void TearDown() override {
        delete hud;
        if (m_bOwnConfig) GameConfig::Destroy();
        else if (GameConfig::Get()) GameConfig::Get()->DisableGuitarHUD = 0;
        m_bOwnConfig = false;
        m_stats.clear();
        CurrentGameType = nullptr;
        GuitarScoreHooks::SetStartupTrackQuery(nullptr);
        CHUDSystem::SetMovieLayer(nullptr);
        m_movies.reset();
        m_journal.Reset();
        if (m_block) FlashKit::ShutdownSystem();
        HUDContentTest::TearDown();
    }

    // Activates the HUD; the journal records from here on.
    void Activate() {
        hud->Activate();
        ASSERT_NE(Movie(), nullptr);
        Movie()->SetJournal(m_journal.Get());
    }
    FlashKit::Movie* Movie() const { return m_movies->GetMovie(hud->GetMovieHandle()); }
    CJournalLines& Journal() { return *m_journal; }

    // A guitar player in a slot with a score state attached to the song.
    CPlayer* AddScoredGuitarist(i32 slot) {
        CPlayer* p = AddGuitarist(slot);
        m_stats.push_back(std::make_unique<CPlayerStatistics>(p));
        m_stats.back()->GetGuitarStatistics()->AttachToSong("TST0001");
        return p;
    }
    CGuitarTrackScoreState& Scoring(CPlayer* p) { return *CPlayerStatistics::Of(p)->GetGuitarStatistics(); }
    static void PostNothing(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
    template <class T>
    static void PostPayload(const char* name, T& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, 5));
    }
    void PostPlayerEvent(const char* name, CPlayer* player) {
        CEventDataPlayer e(player->GetPlayerIndex(), player);
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e, 5));
    }
    // The appear window opens and the player's highway comes on: the score
    // display lays itself out and shows at the next update.
    void BringOnScreen(std::initializer_list<CPlayer*> guitarists) {
        PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
        for (CPlayer* p : guitarists) PostPlayerEvent(HUDSystemEvents::kHighwayActivated, p);
        hud->Update(1.0f / 30);
    }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) hud->Update(1.0f / 30);
    }
    CHUDGuitarScoreComponent& Score() { return *static_cast<CHUDGuitarScoreComponent*>(hud->GetStreakComponent()); }
    template <class T>
    T& Component() {
        T* found = nullptr;
        hud->GetComponents().ForEach([&](CHUDComponent* c) {
            if (auto* t = dynamic_cast<T*>(c)) found = t;
        });
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // A value of the movie read by path.
    FlashKit::Value Read(const char* path) {
        FlashKit::Value v;
        if (Movie()) Movie()->GetVariable(&v, path);
        return v;
    }
    std::string ReadText(const char* path) { return Read(path).GetString(); }

    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    static constexpr size_t kBlock = 24u << 20;
    std::unique_ptr<u8[], AlignedDelete> m_block;
    std::unique_ptr<CHUDFlashMovieLayer> m_movies;
    FlashKit::Ptr<CJournalLines> m_journal;
    std::vector<std::unique_ptr<CPlayerStatistics>> m_stats;
    CGameType_ViredArozaz concert;
    CHUDSystem* hud = nullptr;
    bool m_bOwnConfig = false;
};
