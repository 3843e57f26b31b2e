// Solo sections: entering, warning, the hit share and leaving at the end.
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/solo_section_rules.h"
#include "game/rules/markup_pool.h"
#include "game/session/game_time.h"
#include "game/session/solo_sections.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace Judgement {
namespace {

// SetPoolSource is given a free function, which has no fixture to look in, so the current test's
// pool is reached through this pointer. SetUp fills it before installing the source, and TearDown
// removes the source before clearing it.
CMarkupPool* g_pool = nullptr;
const CMarkupPool* Pool() { return g_pool; }

// A percentage of -1 means that the event carried no share, which keeps it apart from a real share
// of 0.
struct SSoloEvent {
    std::string name;
    f32 percentage = -1.0f;
};

class SoloSections : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        // The event manager is shared by the process and TearDown leaves it running, so a later
        // test may find it initialised already.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The delay of 1.5 is read back from the section state as m_fEntryDelay in the first test.
        Write(CGuitarConfig::kPath, SmallGuitarConfig() .insert(8, "<SoloSectionEntryDelay>1.5</SoloSectionEntryDelay>"));
        players = CGamePlayers::Create();
        time = CreateGameTimeRecord();
        CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 11);
        p->Activate();
        p->SetDifficulty(i32(kExpert), true);
        guitar = std::make_unique<CGuitarGameponent>();
        guitar->Initialise(nullptr);
        // Two gems lie inside the 2.0 to 8.0 section of the first test and the one at 9.0 lies
        // outside it. The share is therefore counted out of two: one hit gives 0.5, two give 1.0.
        std::vector<GemRecord> chart = {Gem(kGreen, 3.0f), Gem(kRed, 4.0f), Gem(kYellow, 9.0f)};
        guitar->LoadChartGems(chart, 0.0f, 100.0f, 0);
        guitar->PreparePlayers();
        CEventDataSongBegin begin;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        pool = std::make_unique<CMarkupPool>(nullptr);
        ASSERT_TRUE(pool->Assign(SoloSectionRules::kSoloMarkupKind));
        g_pool = pool.get();
        SoloSectionRules::SetPoolSource(&Pool);
        for (const char* n : {"EVENT_SOLO_ENABLED", "EVENT_SOLO_DISABLED", "EVENT_TRACK_SOLOSECTION_WARNING_TRIGGERED",
                              "EVENT_TRACK_SOLOSECTION_WARNING_DISABLED", "EVENT_SOLO_PERCENTAGE_CHANGED"}) {
            // The delegate is built on the listener's address. Holding each listener by pointer
            // keeps that address fixed while the vector grows.
            listeners.push_back(std::make_unique<SListener>(SListener{this, n}));
            EventManager::Instance().Subscribe(n, EventDelegate(listeners.back().get(), &SListener::On));
        }
        CGuitarPlayerState* none[2] = {};
        CGemStream* streams[2] = {&guitar->GetStream(), &guitar->GetStream()};
        record = std::make_unique<CSoloSections>(none, streams);
    }
    void TearDown() override {
        // The delegates are rebuilt from the same object and method to match the subscriptions.
        // This has to come while the listeners are alive, as the event manager outlives the
        // fixture and would be left with their addresses.
        for (auto& l : listeners) EventManager::Instance().Unsubscribe(l->name, EventDelegate(l.get(), &SListener::On));
        SoloSectionRules::SetPoolSource(nullptr);
        g_pool = nullptr;
        // The record was given pointers to the guitar's gem stream, so it goes before the guitar
        // does.
        record.reset();
        guitar->Shutdown();
        guitar.reset();
        pool.reset();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        ConfigFiles::TearDown();
    }
    // Puts a section into the pool as a gem whose time and end are the section's bounds. The
    // pool's array takes a pointer, so the gem itself stays in sections until the fixture is gone.
    void AddSection(f32 start, f32 end, u32 difficulty = kExpert) {
        sections.push_back(std::make_unique<GemRecord>(Gem(1, start, difficulty, end)));
        BoundedArray<GemRecord> list = pool->GetArray<GemRecord>(SoloSectionRules::kSoloMarkupKind);
        // Push counts up in list, which is a local value. The slot's count is copied in first so
        // that a second section lands behind the first, and copied back afterwards so that the
        // pool knows of the new entry.
        list.m_uCount = pool->GetSlot(SoloSectionRules::kSoloMarkupKind)->m_uCount;
        ASSERT_NE(list.Push(sections.back().get()), nullptr);
        pool->GetSlot(SoloSectionRules::kSoloMarkupKind)->m_uCount = list.m_uCount;
    }
    // Runs one update at song time t and returns the names of the events it posted, in order. The
    // clock is set before the update, and the events are cleared so that the next call reports its
    // own frame; lastPercentage is kept.
    std::vector<std::string> At(f32 t) {
        time->SetTime(t);
        record->Update(1.0f / 60.0f);
        std::vector<std::string> names;
        for (const SSoloEvent& e : events) names.push_back(e.name);
        events.clear();
        return names;
    }
    struct SListener {
        SoloSections* self;
        const char* name;
        void On(u32, u32 kind, u32, uptr payload) {
            SSoloEvent e{name};
            // The cast gives null for a payload of another kind, so the other four events leave
            // lastPercentage as it was.
            if (const auto* p = PayloadAs<CEventDataGuitarPlayerSoloPercentage>(kind, payload)) {
                e.percentage = p->m_fPercentage;
                self->lastPercentage = p->m_fPercentage;
            }
            self->events.push_back(e);
        }
    };

    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    std::unique_ptr<CGuitarGameponent> guitar;
    std::unique_ptr<CMarkupPool> pool;
    std::unique_ptr<CSoloSections> record;
    std::vector<std::unique_ptr<GemRecord>> sections;
    std::vector<std::unique_ptr<SListener>> listeners;
    std::vector<SSoloEvent> events;
    f32 lastPercentage = -1.0f;
};

using Names = std::vector<std::string>;

TEST_F(SoloSections, ASectionIsEnteredWarnedScoredAndLeftAfterItsEnd) {
    AddSection(2.0f, 8.0f);
    // The start belongs to the section: nothing happens at 1.9, and the update at exactly 2.0
    // enters it.
    EXPECT_TRUE(At(1.9f).empty());
    EXPECT_EQ(At(2.0f), (Names{"EVENT_TRACK_SOLOSECTION_WARNING_TRIGGERED", "EVENT_SOLO_ENABLED",
                              "EVENT_SOLO_PERCENTAGE_CHANGED"}));
    EXPECT_EQ(lastPercentage, 0.0f);
    EXPECT_EQ(At(2.5f), Names{"EVENT_SOLO_PERCENTAGE_CHANGED"}) << "posted every frame, warned once";
    // The hits are marked straight in player 0's gem state table, without any judgement, so the
    // share depends on the table alone.
    CGuitarGameponent::GetGemStateTable(0)->SetHit(0, true);
    At(3.5f);
    EXPECT_FLOAT_EQ(lastPercentage, 0.5f);
    CGuitarGameponent::GetGemStateTable(0)->SetHit(1, true);
    EXPECT_EQ(At(8.0f), Names{"EVENT_SOLO_PERCENTAGE_CHANGED"}) << "still inside at its end";
    EXPECT_FLOAT_EQ(lastPercentage, 1.0f);
    EXPECT_EQ(At(8.01f), (Names{"EVENT_SOLO_DISABLED", "EVENT_TRACK_SOLOSECTION_WARNING_DISABLED"}));
    const SSoloSectionState& e = *record->GetState(0);
    EXPECT_EQ(e.m_uInSection, 0u);
    EXPECT_EQ(e.m_uWarningPosted, 0u);
    EXPECT_FLOAT_EQ(e.m_fEntryDelay, 1.5f);
    EXPECT_TRUE(At(8.5f).empty());
}

TEST_F(SoloSections, AShortSectionIsNeverWarnedAndAnotherDifficultysIsNotEntered) {
    // The section of difficulty 3 comes first and has the same start, so a rule that took the
    // first match in time would enter it. The end of 6.0 checked below proves that the Expert one
    // was taken.
    AddSection(2.0f, 4.0f, 3);
    AddSection(2.0f, 6.0f);
    // The entered section lasts 4 seconds and gets no warning, where the 6 second one of the test
    // before did.
    EXPECT_EQ(At(2.5f), (Names{"EVENT_SOLO_ENABLED", "EVENT_SOLO_PERCENTAGE_CHANGED"}));
    EXPECT_FLOAT_EQ(record->GetState(0)->m_fEnd, 6.0f);
}

TEST_F(SoloSections, ASectionWithoutChordsPostsNoShareAndNoPoolChangesNothing) {
    AddSection(20.0f, 22.0f);
    // The last gem is at 9.0, so this section has no chords to divide by. No share is posted at
    // all, rather than one of 0.
    EXPECT_EQ(At(20.0f), Names{"EVENT_SOLO_ENABLED"});
    SoloSectionRules::SetPoolSource(nullptr);
    EXPECT_TRUE(At(30.0f).empty());
    // At 30.0 the section's end of 22.0 is long past, but without a pool the update does not even
    // leave it.
    EXPECT_EQ(record->GetState(0)->m_uInSection, 1u);
}

}  // namespace
}  // namespace Judgement
