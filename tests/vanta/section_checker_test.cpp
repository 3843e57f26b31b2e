// The vanta-section traits on a small chart judged by the real guitar traits:
// which sections complete or fail, what they post, how they count towards
// the player's charge.
#include "game/rules/vanta/vanta_section_checker.h"
#include "game/rules/vanta/vanta_power.h"

#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/hud_gameponents.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace Judgement;
using Events = std::vector<std::string>;

// Section events as "COMPLETED 0", "FAILED 1", "RESET".
class CSectionLog {
public:
    CSectionLog() { Subscribe(true); }
    ~CSectionLog() { Subscribe(false); }
    CSectionLog(const CSectionLog&) = delete;
    CSectionLog& operator=(const CSectionLog&) = delete;
    Events Take() { return std::exchange(events, {}); }
    Events events;
    u32 lastWord = 0;

private:
    void Subscribe(bool on) {
        EventManager& ev = EventManager::Instance();
        const std::pair<const char*, EventDelegate> rows[] = {
            {"EVENT_VANTAPOWER_SECTION_COMPLETED", EventDelegate(this, &CSectionLog::OnCompleted)},
            {"EVENT_VANTAPOWER_SECTION_FAILED", EventDelegate(this, &CSectionLog::OnFailed)},
            {"EVENT_VANTAPOWER_SECTION_FAILED_RESET", EventDelegate(this, &CSectionLog::OnReset)}};
        for (const auto& [name, d] : rows) {
            if (on)
                ev.Subscribe(name, d);
            else
                ev.Unsubscribe(name, d);
        }
    }
    void Section(const char* what, u32 kind, uptr payload) {
        lastWord = kind;
        const auto* s = PayloadAs<CEventDataVantaPowerSectionData>(kind, payload);
        events.push_back(s && s->m_iPlayerIndex == 0 ? std::string(what) + " " + std::to_string(s->m_uSection)
                                                     : std::string("bad payload"));
    }
    void OnCompleted(u32, u32 kind, u32, uptr payload) { Section("COMPLETED", kind, payload); }
    void OnFailed(u32, u32 kind, u32, uptr payload) { Section("FAILED", kind, payload); }
    void OnReset(u32, u32 kind, u32, uptr payload) {
        lastWord = kind;
        const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
        events.push_back(e && e->m_iPlayerIndex == 0 ? "RESET" : "bad payload");
    }
};

class VantaSections : public JudgementTest {
protected:
    void SetUp() override {
        JudgementTest::SetUp();
        sections = std::make_unique<CSectionLog>();
    }
    void TearDown() override {
        sections.reset();
        checker = nullptr;
        JudgementTest::TearDown();
    }

    // Four Expert sections of notes (and an Easy one the Expert player never
    // meets): two notes, two notes, one note, one note.
    void LoadChart(bool opponent = false) {
        for (f32 t : {1.0f, 1.5f, 3.0f, 3.5f, 5.0f, 7.0f}) chart.Add(Gem(kGreen, t));
        chart.Add(Gem(5, 5.5f, 1));
        Load(chart);
        for (auto [start, end, d] : {std::tuple{0.8f, 1.7f, kExpert}, {2.8f, 3.7f, kExpert}, {4.8f, 5.2f, kExpert},
                                     {5.4f, 5.6f, 1u}, {6.8f, 7.2f, kExpert}}) {
            GemRecord s;
            s.m_uFlags = 20 | (d << 11);
            s.m_fTime = start;
            s.m_fEnd = end;
            sectionChart.Add(s);
        }
        stream->SetSections(sectionChart.Finish());
        if (opponent) {
            traits.push_back(std::make_unique<CZeruzevuraTraitVantaSectionChecker>());
        } else {
            auto own = std::make_unique<CTraitVantaSectionChecker>();
            checker = own.get();
            traits.push_back(std::move(own));
        }
        traits.back()->Bind(&ctx, 0);
        traits.back()->Enter();
        // The HUD shows the player's highway far ahead.
        CHUDToGameGameponentData hud;
        hud.players[0].viewStart = 0.0f;
        hud.players[0].viewEnd = 1000.0f;
        EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName),
                                      SEventArg::Payload(&hud, kEventArgPayload2));
    }
    // Frames from t0 to t1; notes in `hit` are strummed in their frame, and
    // a strum with nothing due at each time of `bad`.
    void Play(f32 t0, f32 t1, std::vector<f32> hit, std::vector<f32> bad = {}) {
        constexpr f32 kFrame = 0.02f;
        for (f32 t = t0; t < t1; t += kFrame) {
            SGuitarPlayerInput in;
            for (f32 h : hit)
                if (h >= t && h < t + kFrame) in = Hold({0}, true);
            for (f32 b : bad)
                if (b >= t && b < t + kFrame) in = Hold({1}, true);
            Frame(t, in);
        }
    }
    void PostModifiers(u32 level, i32 required) {
        CGameponentGuitarModifiersData data;
        data.levelCount = 1;
        data.levels[0].levels[1] = level;
        data.valueCount = 1;
        data.values[0].vantaPower = required;
        EventManager::Instance().Post(CEventName(CGameponentGuitarModifiersData::kPublishName),
                                      SEventArg::Payload(&data, kEventArgPayload2));
    }

    SChart chart;
    SChart sectionChart;
    CTraitVantaSectionChecker* checker = nullptr;
    std::unique_ptr<CSectionLog> sections;
};

// Completed, failed by a bad strum, failed by a missed note, completed: each
// section posts its verdict once and the next section's arrival resets.
TEST_F(VantaSections, EachSectionPostsItsVerdictOnceAndEveryPlayedSectionCounts) {
    LoadChart();
    Play(0.5f, 1.75f, {1.0f, 1.5f});
    EXPECT_EQ(sections->Take(), (Events{"RESET", "COMPLETED 0"}));
    EXPECT_EQ(sections->lastWord, u32(kEventArgPayload2)) << "vanta-power events use post word 5";
    EXPECT_EQ(ctx.m_iLastCompletedSection, 0);
    EXPECT_EQ(checker->GetSectionsPlayed(), 1u);

    // A bad strum inside the second section fails it once.
    Play(1.75f, 3.75f, {3.0f}, {3.25f});
    EXPECT_EQ(sections->Take(), (Events{"RESET", "FAILED 1"}));
    // The note after the bad strum is hit, but the section stays failed.
    Play(3.75f, 4.5f, {});
    EXPECT_EQ(sections->Take(), (Events{"RESET"})) << "the next section's arrival, nothing else";

    // A note let pass fails the third.
    Play(4.5f, 5.35f, {});
    EXPECT_EQ(sections->Take(), (Events{"FAILED 2", "RESET"})) << "then the last section comes";
    EXPECT_EQ(checker->GetSectionsPlayed(), 3u) << "failed sections count too";

    // The Easy section is not the Expert player's; the last is completed,
    // then no section is left.
    Play(5.35f, 7.5f, {7.0f});
    EXPECT_EQ(sections->Take(), (Events{"COMPLETED 4", "RESET"}));
    EXPECT_EQ(checker->GetSectionsPlayed(), 4u);
    EXPECT_FALSE(checker->IsCharged()) << "without modifiers in force the checker never stops";
}

TEST_F(VantaSections, WithThreeSectionsRequiredTheThirdChargesAndTheCheckerStopsUntilTheNextSong) {
    LoadChart();
    PostModifiers(2, 3);
    ASSERT_TRUE(checker->ModifiersActive());
    Play(0.5f, 5.35f, {1.0f, 1.5f, 3.0f, 3.5f, 5.0f});
    EXPECT_EQ(checker->GetSectionsPlayed(), 3u);
    EXPECT_TRUE(checker->IsCharged());
    EXPECT_FLOAT_EQ(ctx.m_fChargedAt, 5.2f) << "charged at the counted section's end";
    sections->Take();
    Play(5.35f, 7.5f, {7.0f});
    EXPECT_TRUE(sections->Take().empty()) << "a charged player's sections are not checked";
    EXPECT_EQ(checker->GetSectionsPlayed(), 3u);

    CEventDataSongBegin begin;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    EXPECT_FALSE(checker->IsCharged());
    EXPECT_EQ(checker->GetSectionsPlayed(), 0u);
}

TEST_F(VantaSections, AModifierLevelWhoseRequirementIsMetChargesAtOnce) {
    LoadChart();
    checker->GetCloudValues().vantaPower.count = 3;
    for (u32 l = 0; l < 3; ++l) checker->GetCloudValues().vantaPower.values[l] = i32(3 - l);
    Play(0.5f, 1.75f, {1.0f, 1.5f});
    ASSERT_EQ(checker->GetSectionsPlayed(), 1u);

    struct SCase {
        u32 level;
        bool charged;
    };
    // Level 0 asks for 3, level 1 for 2, level 2 for 1; an unknown level is
    // the default level's.
    for (const SCase& c : {SCase{0, false}, SCase{1, false}, SCase{2, true}, SCase{9, false}}) {
        CEventDataGuitarModifierChanged e;
        e.m_iPlayerIndex = 0;
        e.m_auModifiers[1] = c.level;
        EventManager::Instance().Post(CEventName("EVENT_GUITAR_MODIFIER_CHANGED"), SEventArg::Payload(&e));
        EXPECT_EQ(checker->IsCharged(), c.charged) << c.level;
    }
}

// A remote player's requirement is the table's value at the level its user
// announced, asked for by the user's online id; level 1 without options.
TEST_F(VantaSections, ARemotePlayersRequirementComesFromItsUsersAnnouncedLevel) {
    static std::vector<u64> asked;
    asked.clear();
    VantaSectionHooks::SetUserLevelQuery([](u64 id, u32* level) {
        asked.push_back(id);
        if (id != 55) return false;
        *level = 2;
        return true;
    });
    struct SUninstall {
        ~SUninstall() { VantaSectionHooks::SetUserLevelQuery(nullptr); }
    } uninstall;
    CPlayerDataRemote* remote = player->Find<CPlayerDataRemote>();
    ASSERT_NE(remote, nullptr);
    remote->m_bRemote = 1;
    LoadChart();
    // Level 1 asks for 3 sections, level 2 for 2; the player's own
    // modifiers ask for 1, which a remote player does not use.
    checker->GetCloudValues().vantaPower.count = 3;
    for (u32 l = 0; l < 3; ++l) checker->GetCloudValues().vantaPower.values[l] = i32(4 - l);
    PostModifiers(2, 1);
    ASSERT_TRUE(checker->ModifiersActive());
    player->SetOnlineUserID(56);
    Play(0.5f, 1.75f, {1.0f, 1.5f});
    ASSERT_EQ(checker->GetSectionsPlayed(), 1u);
    EXPECT_FALSE(checker->IsCharged()) << "not its own requirement of 1";
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 56u) << "asked by the online id, not the local user's";
    player->SetOnlineUserID(55);
    Play(1.75f, 3.75f, {3.0f, 3.5f});
    ASSERT_EQ(checker->GetSectionsPlayed(), 2u);
    EXPECT_EQ(asked.back(), 55u);
    EXPECT_TRUE(checker->IsCharged()) << "level 2's two sections";
}

// In a rivals match a remote user's announced level is not used: level 1.
TEST_F(VantaSections, ARivalsMatchHoldsARemotePlayerAtLevelOne) {
    VantaSectionHooks::SetUserLevelQuery([](u64, u32* level) {
        *level = 2;
        return true;
    });
    struct SUninstall {
        ~SUninstall() { VantaSectionHooks::SetUserLevelQuery(nullptr); }
    } uninstall;
    player->Find<CPlayerDataRemote>()->m_bRemote = 1;
    LoadChart();
    // Level 1 asks for 3 sections, level 2 for 2.
    checker->GetCloudValues().vantaPower.count = 3;
    for (u32 l = 0; l < 3; ++l) checker->GetCloudValues().vantaPower.values[l] = i32(4 - l);
    PostModifiers(2, 1);
    CGameponentRivalsFrameworkData rivals;
    rivals.m_bFlag = true;
    EventManager::Instance().Post(CEventName(CGameponentRivalsFrameworkData::kPublishName),
                                  SEventArg::Payload(&rivals, kEventArgPayload2));
    ASSERT_TRUE(checker->IsRivalsMatch());
    Play(0.5f, 3.75f, {1.0f, 1.5f, 3.0f, 3.5f});
    ASSERT_EQ(checker->GetSectionsPlayed(), 2u);
    EXPECT_FALSE(checker->IsCharged()) << "level 1's three sections, not level 2's two";

    rivals.m_bFlag = false;
    EventManager::Instance().Post(CEventName(CGameponentRivalsFrameworkData::kPublishName),
                                  SEventArg::Payload(&rivals, kEventArgPayload2));
    Play(3.75f, 5.25f, {5.0f});
    EXPECT_EQ(checker->GetSectionsPlayed(), 3u);
    EXPECT_TRUE(checker->IsCharged());
}

// The in-use flag comes from the vanta-power gameponent's own publication:
// the block of the player's guitar role, in use while its power is active.
TEST_F(VantaSections, APlayerWithItsPowerInUseChargesNothing) {
    LoadChart();
    CGameponentVantaPower vanta(players, false, false);
    ASSERT_EQ(vanta.Initialise(nullptr), 0u);
    CGameponentVantaPower::SItem item;
    item.m_iItemId = 3;
    vanta.Equip(0, item);
    auto publish = [&](const char* event) {
        if (event) {
            CEventDataGuitarPlayer e;
            e.m_iPlayerIndex = 0;
            e.m_iGuitarIndex = 0;
            EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&e, kEventArgPayload2));
        }
        vanta.PublishOutputData();
    };
    struct SCase {
        const char* event;
        bool inUse;
    } cases[] = {{nullptr, false}, {"EVENT_VANTAPOWER_READY", false}, {"EVENT_VANTAPOWER_ACTIVATED", true}};
    for (const SCase& c : cases) {
        publish(c.event);
        EXPECT_EQ(checker->IsPowerInUse(), c.inUse) << (c.event ? c.event : "equipped");
    }
    Play(0.5f, 1.75f, {1.0f, 1.5f});
    EXPECT_TRUE(sections->Take().empty());
    EXPECT_EQ(checker->GetSectionsPlayed(), 0u);
    // Back to idle the checking goes on.
    vanta.Disable(0);
    publish(nullptr);
    EXPECT_FALSE(checker->IsPowerInUse());
    vanta.Shutdown();
}

// Sent to sleep with a section on the highway: that section counts.
TEST_F(VantaSections, ThePlayerSentToSleepCountsTheSectionOnItsHighway) {
    LoadChart();
    Play(0.5f, 1.2f, {1.0f});
    ASSERT_EQ(checker->GetSectionsPlayed(), 0u);
    // The player's own post names the player object, not its index.
    player->SendToSleep();
    EXPECT_EQ(checker->GetSectionsPlayed(), 1u);
    player->WakeUp();
    CPlayer* other = players->AddPlayer(1, 1u << kRoleGuitar, 12);
    other->SendToSleep();
    EXPECT_EQ(checker->GetSectionsPlayed(), 1u) << "another player's sleep";
    CEventDataPlayer byIndex(1, nullptr);
    EventManager::Instance().Post(CEventName("EVENT_PLAYER_SENT_TO_SLEEP"), SEventArg::Payload(&byIndex));
    EXPECT_EQ(checker->GetSectionsPlayed(), 1u) << "another player's index";
}

// A player that is not a real player completes a section without reporting
// it, and so keeps no last completed section; the section still counts.
TEST_F(VantaSections, APlayerThatIsNotRealCompletesASectionWithoutKeepingIt) {
    LoadChart();
    CPlayer silent(false);
    silent.AddComponent(PlayerHeap::New<CPlayerDataActivation>(&silent));
    silent.AddComponent(PlayerHeap::New<CPlayerDataDifficulty>(&silent, i32(kExpert)));
    silent.Activate();
    ASSERT_FALSE(silent.PostsEvents());
    ctx.m_pPlayer = &silent;
    Play(0.5f, 1.75f, {1.0f, 1.5f});
    ctx.m_pPlayer = player;
    EXPECT_TRUE(sections->Take().empty());
    EXPECT_EQ(ctx.m_uSectionState, 1u);
    EXPECT_EQ(ctx.m_iLastCompletedSection, -1);
    EXPECT_EQ(checker->GetSectionsPlayed(), 1u);
}

// The opponent's checker keeps the same books and posts nothing.
TEST_F(VantaSections, TheOpponentsCheckerPostsNoEvents) {
    LoadChart(true);
    Play(0.5f, 1.6f, {1.0f, 1.5f});
    EXPECT_EQ(ctx.m_iLastCompletedSection, 0);
    EXPECT_EQ(ctx.m_uSectionState, 1u);
    Play(1.6f, 3.4f, {3.0f}, {3.25f});
    EXPECT_EQ(ctx.m_iLastCompletedSection, 0) << "the bad strum failed the second";
    EXPECT_EQ(ctx.m_uSectionState, 1u);
    EXPECT_TRUE(sections->Take().empty());
}

// The shipped logic runs the checker in its traits.
TEST_F(VantaSections, TheShippedGuitarLogicChecksSections) {
    GameplayRegistration::EnsureRegistered();
    SChart c;
    c.Add(Gem(kGreen, 1.0f));
    Load(c);
    GemRecord s;
    s.m_uFlags = 20 | (kExpert << 11);
    s.m_fTime = 0.8f;
    s.m_fEnd = 1.2f;
    sectionChart.Add(s);
    stream->SetSections(sectionChart.Finish());
    UseShippedLogic("guitar_logic.xml");
    CHUDToGameGameponentData hud;
    hud.players[0].viewEnd = 1000.0f;
    EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName),
                                  SEventArg::Payload(&hud, kEventArgPayload2));
    Play(0.5f, 1.3f, {1.0f});
    EXPECT_EQ(sections->Take(), (Events{"RESET", "COMPLETED 0"}));
}

}  // namespace
