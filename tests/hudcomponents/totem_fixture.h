/*
 * Gives the totem tests a scripted channel movie whose totem counts the calls made to it, a log of
 * the totem's rank events, and a fixture that loads, reads and unloads the movie. A test makes the
 * channel the current game type, loads the movie so that the Flash layer knows it by an id, and
 * afterwards reads counters and player rows back out of the script. The event log is independent
 * of the fixture and listens for as long as it exists. Teardown clears the two hooks and removes
 * the movie before the base fixture takes down the rest.
 */
#pragma once
// The HUD components over the shipped HUD movie, plus a channel movie of the
// test's own with the online totem, registered with the Flash layer as the
// channel menus register theirs; the rank events with their payloads.
#include "hud/components/challenge_totem_component.h"
#include "hud/components/online_totem_component.h"
#include "tests/flash/kit_fixture.h"
#include "tests/hudcomponents/components_fixture.h"
#include "ui/flash/data_binders.h"

#include <cstring>

// The channel movie's totem: each function counts its calls; the data
// members the widget writes, with nine player rows.
constexpr const char* kChannelMovieScript = R"JS(
var t = new Sprite();
t.counts = {};
t.m_localPlayerData = { name: '', score: 0, rank: 0 };
t.m_vOnlinePlayers = [];
for (var i = 0; i < 9; ++i)
  t.m_vOnlinePlayers.push({ m_szName: '', m_uScore: 0, m_uRank: 0, m_bAheadOfLocalPlayer: false, m_bAIPlayer: false });
['Reset', 'Update', 'Activate', 'Deactivate', 'Hide', 'Unhide', 'onboardingHide'].forEach(function (n) {
  t.counts[n] = 0;
  t[n] = function () { t.counts[n] = t.counts[n] + 1; };
});
t.onboardingHighlight = function (on, value) { t.highlight = [+on, +value]; };
root.myOnlineTotem = root.addChild(t);
)JS";

// The -2 defaults stay in place when an event has no matching payload, so a test can tell that
// case from an event that carried 0 or -1.
struct SRankEvent {
    std::string name;
    i32 player = -2, guitar = -2, previous = -2, rank = -2;
};

class CRankEventLog {
public:
    static constexpr const char* kNames[5] = {
        "EVENT_TOTEM_PLAYER_RANK_INCREASED", "EVENT_TOTEM_PLAYER_RANK_DECREASED", "EVENT_TOTEM_PLAYER_RANK_GOLD",
        "EVENT_TOTEM_PLAYER_RANK_SILVER",    "EVENT_TOTEM_PLAYER_RANK_BRONZE",
    };
    CRankEventLog() {
        // The index is subscribed as the context and comes back as the first argument of On, which
        // uses it to find the name: context 2 is logged as the gold event. The order of kNames
        // therefore matters to nothing else.
        for (u32 i = 0; i < 5; ++i) EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CRankEventLog::On), i);
        for (const char* n : {"EVENT_TOTEM_ACTIVATED", "EVENT_TOTEM_DEACTIVATED"})
            EventManager::Instance().Subscribe(n, EventDelegate(this, &CRankEventLog::OnTotem));
    }
    // The delegates hold this object's address, so each subscription made in the constructor has
    // to be removed here; a name added there needs its counterpart in this list.
    ~CRankEventLog() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CRankEventLog::On));
        for (const char* n : {"EVENT_TOTEM_ACTIVATED", "EVENT_TOTEM_DEACTIVATED"})
            EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CRankEventLog::OnTotem));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const SRankEvent& e : events) out.push_back(e.name);
        return out;
    }
    std::vector<SRankEvent> events;
    std::vector<std::string> totem;

private:
    void On(u32 context, u32 kind, u32, uptr value) {
        SRankEvent e;
        e.name = kNames[context];
        if (const auto* p = PayloadAs<CEventDataTotemRankChanged>(kind, value)) {
            e.player = p->m_iPlayerIndex;
            e.guitar = p->m_iGuitarIndex;
            e.previous = p->m_iPreviousRank;
            e.rank = p->m_iRank;
        }
        events.push_back(e);
    }
    // Activation and deactivation append the same word, so the size of the list counts both
    // together and does not tell them apart.
    void OnTotem(u32, u32, u32, uptr) { totem.push_back("totem"); }
};

class TotemTest : public HUDComponentsTest {
protected:
    void SetUp() override {
        HUDComponentsTest::SetUp();
        channel.SetTypeIndex(1);
    }
    void TearDown() override {
        OnlineTotemHooks::SetPlayerListQuery(nullptr);
        ChallengeTotemHooks::SetPlayerCardSource(nullptr);
        UnloadChannelMovie();
        HUDComponentsTest::TearDown();
    }
    // The global points at the fixture's own member. SetUp chooses the type index but does not
    // make the channel current, so a test has to call this.
    void EnterChannel() { CurrentGameType = &channel; }
    // The channel movie loaded and registered with the Flash layer.
    FlashKit::Movie* LoadChannelMovie() {
        const std::vector<u8> bytes = flashtest::MakeMovie(kChannelMovieScript);
        FlashKit::Ptr<FlashKit::MovieDef> def = FlashKit::Ptr<FlashKit::MovieDef>::Adopt(
            m_movies->GetLoader()->CreateMovieFromMemory(COnlineTotemWidget::kMovieFile, bytes.data(), bytes.size()));
        EXPECT_TRUE(def) << m_movies->GetLoader()->GetLastError();
        if (!def) return nullptr;
        m_channelMovie = FlashKit::Ptr<FlashKit::Movie>::Adopt(def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true));
        m_uChannelId = CScaleformManager::AddMovie(m_channelMovie.Get());
        return m_channelMovie.Get();
    }
    // The id is zeroed after removal, so a test may unload the movie itself and TearDown will not
    // remove it twice.
    void UnloadChannelMovie() {
        if (m_uChannelId) CScaleformManager::RemoveMovie(m_uChannelId);
        m_uChannelId = 0;
        m_channelMovie.Reset();
    }
    FlashKit::Value ReadChannel(const char* path) {
        FlashKit::Value v;
        if (m_channelMovie) m_channelMovie->GetVariable(&v, path);
        return v;
    }
    // The script's counters grow from 0 at load and nothing here resets them, so a test interested
    // in one step compares values before and after it.
    i32 Calls(const char* function) {
        return i32(ReadChannel((std::string("_root.myOnlineTotem.counts.") + function).c_str()).GetNumeric());
    }
    // A member of row i of the totem's player array.
    FlashKit::Value Row(u32 i, const char* member) {
        FlashKit::Value rows, row, v;
        if (m_channelMovie && m_channelMovie->GetVariable(&rows, "_root.myOnlineTotem.m_vOnlinePlayers") &&
            rows.GetElement(i, &row))
            row.GetMember(member, &v);
        return v;
    }

    CGameType_QBTV channel;
    FlashKit::Ptr<FlashKit::Movie> m_channelMovie;
    u32 m_uChannelId = 0;
};
