// The achievements and credits menus from their shipped definitions, in the
// real menu system over a real movie: users' lists as the achievements
// menu shows them (with the awards tied to them), and the credits' start,
// input delay, leaving, end and touch entry.
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "platform/sound/bank_format.h"
#include "platform/sound/sound_engine.h"
#include "storage/localisation.h"
#include "tests/frontmenus/front_menus_fixture.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/achievements_menus.h"
#include "ui/frontend/main_menu.h"
#include "ui/frontend/touch_regions.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <map>
#include <string>
#include <vector>

using namespace frontmenus;
using FlashKit::Value;

namespace {

// SetUp makes this the primary user and LoadList files lists under it; the two have to agree for
// the menu to find its list.
constexpr i32 kUser = 7;

// The fixture's movie under the front end's name, whose members also keep
// the arguments of their last call of each function ("args_<function>"),
// with the achievements' data class and a target for the credits binder.
const std::string kFrontEndMovie = std::string(kMovie) + R"JS(
kFunctions.push('setAchievements');
var baseAdd = root.AddMember;
root.AddMember = function (name) {
  var m = baseAdd(name);
  kFunctions.forEach(function (f) {
    var inner = m[f];
    m[f] = function () { m['args_' + f] = Array.prototype.slice.call(arguments); return inner.apply(m, arguments); };
  });
  return m;
};
defineClass('tdg.frontend.menus.data.AchievementOption', function AchievementOption() {});
['AchievementsMenu', 'CreditsMenu'].forEach(function (n) { root[n] = null; });
root.creditsTarget = {};
root.endCredits = function () { root.creditsTarget.ExtCreditsCompleted(); };
)JS";

// The awards tied to achievements, as the awards manager answers.
class CAwardTable final : public IAwardsManager {
public:
    struct SAward {
        std::string progress;
        bool completed = false;
    };
    bool LoadManifest(const rapidxml::xml_node<char>*) override { return true; }
    // Answers the award's position in awards, or -1 for an achievement with no award tied to it.
    i32 FindAwardForAchievement(i32 achievement) const override {
        auto it = byAchievement.find(achievement);
        return it == byAchievement.end() ? -1 : it->second;
    }
    // An index past the end is refused and leaves out as it was. A -1 from the lookup above,
    // turned into u32, is 4294967295 and is refused the same way.
    bool FormatAwardProgress(u32 award, CFixedString<64>& out) const override {
        if (award >= awards.size()) return false;
        out.Assign(awards[award].progress.c_str());
        return true;
    }
    bool IsSlotCompleted(u32 award) const override { return award < awards.size() && awards[award].completed; }
    // The award's number is the size before the push, so the map entry has to be written first:
    // the first award tied gets 0, the next 1.
    void Tie(i32 achievement, const char* progress, bool completed) {
        byAchievement[achievement] = i32(awards.size());
        awards.push_back({progress, completed});
    }
    std::map<i32, i32> byAchievement;
    std::vector<SAward> awards;
};

// Lists of any shape the menu may be handed, by user: loaded with entries
// at their indices, still loading, or failed with a code.
class CAchievementTable final : public IAchievementService {
public:
    // Starts from a fresh list, which also resets the code to kOk. A test that wants a failing
    // list must therefore call SetCode after Load.
    void Load(u32 user, const std::vector<std::pair<u32, AchievementInfo>>& entries) {
        SList& list = lists[user];
        list = SList();
        for (const auto& [index, entry] : entries) list.entries[index] = entry;
    }
    void SetCode(u32 user, i32 code) { lists[user].code = code; }
    void Clear() { lists.clear(); }

    // Counts the entries, not the highest index plus one: entries at 1 to 7 give 7, although index
    // 7 is still in use. On any error count is left unchanged.
    i32 GetAchievementCount(u32 user, u32& count) override {
        auto it = lists.find(user);
        if (it == lists.end()) return kNoUser;
        if (it->second.code != kOk) return it->second.code;
        count = u32(it->second.entries.size());
        return kOk;
    }
    // The list's code is checked before the entry, so a list that is loading or has failed hides
    // the entries it holds. A gap, such as index 0 in a list that starts at 1, gives kNoEntry.
    i32 GetAchievement(u32 user, u32 index, AchievementInfo& out) override {
        auto it = lists.find(user);
        if (it == lists.end()) return kNoUser;
        if (it->second.code != kOk) return it->second.code;
        auto e = it->second.entries.find(index);
        if (e == it->second.entries.end()) return kNoEntry;
        out = e->second;
        return kOk;
    }

private:
    // A map and not a vector, so that indices may have gaps.
    struct SList {
        i32 code = kOk;
        std::map<u32, AchievementInfo> entries;
    };
    std::map<u32, SList> lists;
};

// The description's key follows from the title: "ACH_ONE" gives "ACH_ONE_DESC". pointsValid stays
// a number and not a flag, because the tests also pass 2.
AchievementInfo Entry(const char* title, bool completed = false, bool hidden = false, u32 pointsValid = 1,
                      u32 points = 10) {
    AchievementInfo e;
    e.titleKey.Assign(title);
    e.descriptionKey.Format("%s_DESC", title);
    e.completed = completed ? 1 : 0;
    e.hidden = hidden ? 1 : 0;
    e.pointsValid = pointsValid;
    e.points = points;
    return e;
}

// The menus run against an achievement service and an awards manager owned by the fixture. What
// they send to Flash is read back from the "args_" members that the movie keeps, so the checks see
// the arguments of the real calls.
class AchievementsMenusTest : public FrontMenusTest {
protected:
    void SetUp() override {
        FrontMenusTest::SetUp();
        for (const char* e : {"EVENT_PLAY_CREDITS_REQUESTED", "EVENT_STOP_CREDITS_REQUESTED", "EVENT_CREDITS_FINISHED",
                              "EVENT_UI_BACKGROUND_CONTEXT_CHANGED", "EVENT_QBTV_MENU_HIDE_BREADCRUMB",
                              "EVENT_EXIT_MENU"})
            events.Watch(e);
        frontEnd = kit.Load(kFrontEndMovie, "Flash/Output/FrontEnd.swf");
        ASSERT_TRUE(frontEnd);
        frontEndId = CScaleformManager::AddMovie(frontEnd);
        data->SetPrimaryUser(kUser);
        // The game data and the achievements menus receive bare pointers to members of this
        // fixture, and TearDown takes both back before those members are destroyed.
        data->GetGameDataBlock()->SetAwardsManager(&awards);
        AchievementsMenus::Install(&achievements);
        touches = CTouchRegionRegistry::Create();
        Snd::SInitSettings sound;
        // The null sink lets the sound engine run on a machine without an audio device; the tests
        // read its states and never listen to it.
        sound.eSink = Snd::SINK_NULL;
        ASSERT_EQ(Snd::Init(sound, nullptr), Snd::RESULT_SUCCESS);
        // The menu's sound events leave a state behind, so that they show.
        Snd::SBankData bank;
        std::string error;
        ASSERT_TRUE(Snd::CompileBankSource(R"(
bank CreditsProbe
event EVENT_FE_MENU_CREDITS_ENTERED state=CreditsProbe:Entered
event EVENT_FE_MENU_CREDITS_EXITED state=CreditsProbe:Exited
)",
                                           bank, error))
            << error;
        const std::vector<u8> bytes = Snd::WriteBank(bank);
        Snd::UniqueId bankId = 0;
        ASSERT_EQ(Snd::LoadBankMemory(bytes.data(), bytes.size(), "CreditsProbe", bankId), Snd::RESULT_SUCCESS);
        Snd::RegisterGameObj(CCreditsMenu::kAudioObject);
        WriteShipped();
        // Both definitions have to be written before Load, which builds the menus from the files
        // that are there.
        for (const char* m : {"achievementsmenu", "creditsmenu"})
            Write(std::string("ui/frontend/menus/") + m + ".xml",
                  ReadSource(std::string("data/bundle/ui/frontend/menus/") + m + ".xml"));
        ASSERT_TRUE(Load());
    }
    void TearDown() override {
        // The menus go first, since they use the sound engine, the touch registry and the
        // achievement service that the next lines take away.
        system.reset();
        Snd::Term();
        CTouchRegionRegistry::Destroy();
        AchievementsMenus::Install(nullptr);
        // TearDown also runs after a failed assertion in SetUp, when data or its block may not
        // exist yet.
        if (data && data->GetGameDataBlock()) data->GetGameDataBlock()->SetAwardsManager(nullptr);
        CLocalisation::Destroy();
        CScaleformManager::RemoveMovie(frontEndId);
        FrontMenusTest::TearDown();
    }

    // The user's list, loaded with these entries at their indices.
    void LoadList(const std::vector<std::pair<u32, AchievementInfo>>& entries) { achievements.Load(kUser, entries); }
    CAchievementsMenu* EnterAchievements() {
        system->GoToMenu("AchievementsMenu", 0);
        Settle();
        return Menu<CAchievementsMenu>("AchievementsMenu");
    }
    // A member's last call of the function: its arguments.
    Value LastArgs(const char* member, const char* function) const {
        Value v;
        // Builds a path such as "root.AchievementsMenu.args_populateOptions". When the function
        // was never called v stays unset, and the helpers below notice that because GetElement
        // fails on it.
        frontEnd->GetVariable(&v, (std::string("root.") + member + ".args_" + function).c_str());
        return v;
    }
    // The achievements' vector the menu last populated its member with.
    std::vector<Value> Shown() const {
        std::vector<Value> out;
        Value vector;
        // The vector is the call's first argument. No call and a call with an empty vector both
        // give an empty result here; Summary is the helper that tells the two apart.
        if (!LastArgs("AchievementsMenu", "populateOptions").GetElement(0, &vector)) return out;
        for (u32 i = 0; i < vector.GetArraySize(); ++i) {
            Value item;
            vector.GetElement(i, &item);
            out.push_back(item);
        }
        return out;
    }
    // "<unset>" keeps a missing member distinct from one that holds an empty text, which several
    // rows expect.
    static std::string Text(const Value& object, const char* member) {
        Value v;
        return object.GetMember(member, &v) ? v.GetString() : "<unset>";
    }
    // "setAchievements" as (completed, shown); (-1, -1) when not called.
    std::pair<i64, i64> Summary() const {
        const Value args = LastArgs("AchievementsMenu", "setAchievements");
        Value a, b;
        if (!args.GetElement(0, &a) || !args.GetElement(1, &b)) return {-1, -1};
        return {i64(a.GetNumeric()), i64(b.GetNumeric())};
    }

    // The credits from another menu, so that back has a path to go down.
    CCreditsMenu* EnterCredits() {
        // The path puts the credits on top of the achievements menu. Ordinary back handling would
        // return there, so arriving at the main menu proves that the credits chose their own way
        // out.
        const char* const path[] = {"AchievementsMenu", "Credits", nullptr};
        system->GoToMenuPath(path, 0);
        Settle();
        return Menu<CCreditsMenu>("Credits");
    }
    // Frames of the menus' clock without input.
    void Wait(f32 seconds) {
        // The small margin absorbs rounding in the summed frame times. With frames of 1/30 s, half
        // a second is 15 frames, and a sum that stops just short of 0.5 does not add a sixteenth.
        for (f32 t = 0.0f; t + 1e-4f < seconds; t += kFrame) Frames(1);
    }

    FlashKit::Movie* frontEnd = nullptr;
    u32 frontEndId = 0;
    CAchievementTable achievements;
    CAwardTable awards;
    CTouchRegionRegistry* touches = nullptr;
};

// ---- the achievements menu ----

TEST_F(AchievementsMenusTest, EachShownAchievementCarriesItsTextsPointsStateAndIcon) {
    CLocalisation::Get().SetText("ACH_ONE", "First steps");
    // "PLT_" keys are looked up without the prefix.
    CLocalisation::Get().SetText("ACHIEVE_HIDDEN_ACHIEVEMENT", "Hidden achievement");
    // Achievement 3 gets an unfinished award and achievement 4 a finished one, although neither
    // entry is marked completed itself.
    awards.Tie(3, "4 of 5", false);
    awards.Tie(4, "5 of 5", true);
    // Each entry differs in one respect: completed, hidden, tied to an award, hidden with a
    // finished award, points not valid, no title, and a pointsValid of 2.
    LoadList({{1, Entry("ACH_ONE", true)},
              {2, Entry("ACH_SECRET", false, true)},
              {3, Entry("ACH_TIED", false, false, 1, 25)},
              {4, Entry("ACH_SECRET_BY_AWARD", false, true)},
              {5, Entry("ACH_NO_POINTS", false, false, 0, 99)},
              {6, Entry("")},
              {7, Entry("ACH_UNTRANSLATED", false, false, 2, 99)}});
    CAchievementsMenu* menu = EnterAchievements();
    ASSERT_NE(menu, nullptr);

    EXPECT_EQ(menu->GetOptionCount(), 7u) << "one plain option per listed achievement";
    // The options carry no text of their own; the texts reach the screen through the vector
    // checked below. The entry without a title has an option too, hence seven options against six
    // rows.
    for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
        EXPECT_TRUE(menu->GetOption(i)->IsSelectable());
        EXPECT_TRUE(menu->GetOption(i)->text.IsEmpty());
    }
    struct SRow {
        const char *progress, *text, *subText, *points;
        bool completed;
        const char* icon;
    };
    // A completed row takes the icon of its own index and the others take achievement_51. The
    // finished award makes entry 4 count as completed, which also reveals its title and gives it
    // achievement_4. Points appear only where pointsValid is 1, so both 0 and 2 leave them unset.
    const SRow rows[] = {
        {"", "First steps", "ACH_ONE_DESC", "10", true, "achievement_1"},
        {"", "Hidden achievement", "", "10", false, "achievement_51"},
        {"4 of 5", "ACH_TIED", "ACH_TIED_DESC", "25", false, "achievement_51"},
        {"5 of 5", "ACH_SECRET_BY_AWARD", "ACH_SECRET_BY_AWARD_DESC", "10", true, "achievement_4"},
        {"", "ACH_NO_POINTS", "ACH_NO_POINTS_DESC", "<unset>", false, "achievement_51"},
        {"", "ACH_UNTRANSLATED", "ACH_UNTRANSLATED_DESC", "<unset>", false, "achievement_51"},
    };
    const std::vector<Value> shown = Shown();
    ASSERT_EQ(shown.size(), std::size(rows)) << "the entry without a title is skipped";
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(Text(shown[i], "m_sProgress"), rows[i].progress);
        EXPECT_EQ(Text(shown[i], "m_szText"), rows[i].text);
        EXPECT_EQ(Text(shown[i], "m_szSubText"), rows[i].subText);
        Value points, done;
        EXPECT_EQ(shown[i].GetMember("m_uPoints", &points) && points.IsSet() ? std::to_string(u32(points.GetNumeric()))
                                                                              : std::string("<unset>"),
                  rows[i].points);
        ASSERT_TRUE(shown[i].GetMember("m_bIsCompleted", &done));
        EXPECT_EQ(done.GetBool(), rows[i].completed);
        EXPECT_EQ(Text(shown[i], "m_sSelectedIcon"), rows[i].icon);
        EXPECT_EQ(Text(shown[i], "m_sUnselectedIcon"), rows[i].icon);
    }
    // The two completed are entry 1 by its own mark and entry 4 by its award. Shown is six, seven
    // entries less the one without a title.
    EXPECT_EQ(Summary(), (std::pair<i64, i64>(2, 6)));
}

// Without a translation of the hidden text, a hidden achievement still
// does not show its own title.
TEST_F(AchievementsMenusTest, AHiddenAchievementKeepsItsTitleWhereTheTablesLackTheHiddenText) {
    LoadList({{1, Entry("ACH_SECRET", false, true)}});
    ASSERT_NE(EnterAchievements(), nullptr);
    const std::vector<Value> shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    // The key appears with its "PLT_" prefix, although the lookup goes without it, and the
    // description stays empty so that it gives nothing away.
    EXPECT_EQ(Text(shown[0], "m_szText"), "PLT_ACHIEVE_HIDDEN_ACHIEVEMENT");
    EXPECT_EQ(Text(shown[0], "m_szSubText"), "");
}

TEST_F(AchievementsMenusTest, OnlyTheFirstFiftyIndicesAreExaminedButEveryAchievementHasItsOption) {
    std::vector<std::pair<u32, AchievementInfo>> list;
    // The odd indices are completed, 30 in the whole list but 25 among indices 0 to 49. A summary
    // of (25, 50) therefore shows that both numbers stop at the fiftieth index.
    for (u32 i = 0; i < 60; ++i) list.push_back({i, Entry("ACH", i % 2 == 1)});
    LoadList(list);
    CAchievementsMenu* menu = EnterAchievements();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetOptionCount(), 60u);
    EXPECT_EQ(Shown().size(), 50u);
    EXPECT_EQ(Summary(), (std::pair<i64, i64>(25, 50)));
}

TEST_F(AchievementsMenusTest, ThePlatinumAchievementCountsTheCompletedOnesAgainstFortyNine) {
    CLocalisation::Get().SetText("ACHIEVE_PROGRESS_PLATINUM", "{VALUE} of {TARGET} done");
    struct SCase {
        bool platinumListed;
        const char* first;  // the first shown entry's progress
    };
    // The target stays 49 although only 20 other achievements are listed. Without an entry at
    // index 0 the first one shown is index 1, which gets no progress text.
    for (const SCase& c : {SCase{true, "12 of 49 done"}, SCase{false, ""}}) {
        SCOPED_TRACE(c.platinumListed);
        std::vector<std::pair<u32, AchievementInfo>> list;
        if (c.platinumListed) list.push_back({0, Entry("ACH_PLATINUM")});
        for (u32 i = 1; i <= 20; ++i) list.push_back({i, Entry("ACH", i <= 12)});
        LoadList(list);
        // Leaving for the main menu makes the next entry a new visit, so the menu is populated
        // again from the list just loaded.
        system->GoToMenu("MainMenu", 0);
        Settle();
        ASSERT_NE(EnterAchievements(), nullptr);
        const std::vector<Value> shown = Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(Text(shown[0], "m_sProgress"), c.first);
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(Text(shown[i], "m_sProgress"), "");
        // The count is 12 in both cases, since the platinum entry itself is not completed.
        EXPECT_EQ(Summary().first, 12);
    }
}

TEST_F(AchievementsMenusTest, AListThatIsNotThereLeavesTheMenuEmpty) {
    struct SCase {
        const char* name;
        bool listed;
        i32 code;
    };
    const SCase cases[] = {{"no list for the user", false, 0},
                           {"still loading", true, IAchievementService::kLoading},
                           {"failed to load", true, IAchievementService::kLoadError}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        achievements.Clear();
        if (c.listed) {
            // The list holds an entry before its code is set, so an empty menu is owed to the code
            // and not to an empty list. The calls cannot be swapped, because Load resets the code.
            achievements.Load(kUser, {{0, Entry("ACH")}});
            achievements.SetCode(kUser, c.code);
        }
        system->GoToMenu("MainMenu", 0);
        Settle();
        CAchievementsMenu* menu = EnterAchievements();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetOptionCount(), 0u);
        EXPECT_TRUE(Shown().empty());
        // Zeros, and not the -1 pair, mean that the movie was told about the empty list instead of
        // being left without a call.
        EXPECT_EQ(Summary(), (std::pair<i64, i64>(0, 0)));
    }
}

TEST_F(AchievementsMenusTest, WithoutAFlashMemberTheOptionsAreStillMade) {
    LoadList({{0, Entry("ACH")}, {1, Entry("ACH")}});
    // This menu is built directly and never entered, so no Flash member belongs to it. It still
    // finds the primary user's list through the installed service.
    CAchievementsMenu menu;
    menu.PopulateOptions(0);
    EXPECT_EQ(menu.GetOptionCount(), 2u);
    menu.PopulateOptions(0);
    EXPECT_EQ(menu.GetOptionCount(), 2u) << "rebuilt, not added to";
}

// ---- the credits menu ----

TEST_F(AchievementsMenusTest, EnteringStartsTheCreditsAndLeavingEndsTheirState) {
    CCreditsMenu* credits = EnterCredits();
    ASSERT_NE(credits, nullptr);
    ASSERT_EQ(Current(), credits);
    EXPECT_TRUE(data->IsCreditsPlaying());
    EXPECT_EQ(Snd::GetState(CCreditsMenu::kAudioStateGroup), CCreditsMenu::kCreditsAudioState);
    // The probe state changes only through the bank compiled in SetUp, so "Entered" shows that the
    // menu's sound event was really posted.
    EXPECT_EQ(Snd::GetState(Snd::HashName("CreditsProbe")), Snd::HashName("Entered"));
    ASSERT_EQ(events.Count("EVENT_PLAY_CREDITS_REQUESTED"), 1u);
    const auto& play = events.Seen("EVENT_PLAY_CREDITS_REQUESTED");
    // Posted with its payload (read by the test below).
    EXPECT_EQ(play.kind, kEventArgPayload);
    EXPECT_GE(events.Count("EVENT_UI_BACKGROUND_CONTEXT_CHANGED"), 1u);
    // The slot names no player (-1), accepts any movie and has no region, so a tap is not tied to
    // one spot on the screen.
    const CTouchRegionRegistry::SSlot* tap = touches->GetSlot(u32(credits->GetTouchSlot()));
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->kind, u32(CTouchRegionRegistry::kPressBack));
    EXPECT_EQ(tap->player, -1);
    EXPECT_EQ(tap->anyMovie, 1u);
    EXPECT_FALSE(tap->HasRegion());

    system->GoToMenu("MainMenu", 0);
    Settle();
    EXPECT_FALSE(data->IsCreditsPlaying());
    EXPECT_EQ(Snd::GetState(CCreditsMenu::kAudioStateGroup), CCreditsMenu::kMenuAudioState);
    EXPECT_EQ(Snd::GetState(Snd::HashName("CreditsProbe")), Snd::HashName("Exited"));
    // The menu system keeps the menu object after the visit, so the pointer can still be read
    // here. Its slot is back at -1, and the loop below checks that the registry agrees.
    EXPECT_EQ(credits->GetTouchSlot(), -1);
    for (u32 i = 0; i < touches->GetSlotCount(); ++i)
        EXPECT_EQ(touches->GetSlot(i)->kind, u32(CTouchRegionRegistry::kFree)) << "no later menu takes taps as back";
}

TEST_F(AchievementsMenusTest, ThePlayRequestCarriesAnHourOfCredits) {
    struct SListener {
        u32 duration = 0;
        void On(u32, u32 kind, u32, uptr value) {
            // A payload of another kind gives null and leaves duration at 0, which the final check
            // would report.
            if (const auto* p = PayloadAs<CEventDataPlayCreditsRequested>(kind, value)) duration = p->m_uDurationMs;
        }
    } listener;
    EventManager::Instance().Subscribe("EVENT_PLAY_CREDITS_REQUESTED", EventDelegate(&listener, &SListener::On));
    ASSERT_NE(EnterCredits(), nullptr);
    // A new delegate on the same object and method identifies the subscription. It has to end
    // before the listener goes out of scope.
    EventManager::Instance().Unsubscribe("EVENT_PLAY_CREDITS_REQUESTED", EventDelegate(&listener, &SListener::On));
    // One hour in milliseconds: 60 * 60 * 1000.
    EXPECT_EQ(listener.duration, 3600000u);
}

TEST_F(AchievementsMenusTest, BackIsSwallowedForTwoSecondsThenLeavesForTheMainMenu) {
    CCreditsMenu* credits = EnterCredits();
    ASSERT_NE(credits, nullptr);
    events.Clear();
    // 1.5 seconds lie inside the two second delay; the further 0.5 after the first press brings
    // the wait to 2.0.
    Wait(1.5f);
    Press(SMenuInput::kBack);
    EXPECT_EQ(Current(), credits);
    EXPECT_EQ(events.Count("EVENT_STOP_CREDITS_REQUESTED"), 0u);
    EXPECT_EQ(events.Count("EVENT_QBTV_MENU_HIDE_BREADCRUMB"), 0u) << "the base handling never saw it";
    // The early press is dropped and not kept for later: no transition is waiting for the delay to
    // run out.
    EXPECT_EQ(credits->GetPendingTransition(0), MenuNames::kInvalid);

    Wait(0.5f);
    EXPECT_EQ(credits->GetInputDelay(), 0.0f);
    // Clearing again makes the counts below belong to the second press alone.
    events.Clear();
    Press(SMenuInput::kBack);
    Settle();
    EXPECT_EQ(events.Count("EVENT_EXIT_MENU"), 1u) << "left once, not also down the path";
    EXPECT_EQ(events.Count("EVENT_STOP_CREDITS_REQUESTED"), 1u);
    EXPECT_EQ(events.Count("EVENT_QBTV_MENU_HIDE_BREADCRUMB"), 1u);
    EXPECT_EQ(Current(), Menu<CMainMenu>("MainMenu")) << "not back down the path to the achievements";
}

TEST_F(AchievementsMenusTest, WhenTheCreditsMovieEndsTheStopIsAskedTwiceAndTheMenuLeaves) {
    std::vector<CScaleformDataBinder*> binders = DataBinders::CreateByName({"CScaleformCreditsDataBinder"});
    ASSERT_EQ(binders.size(), 1u);
    Value target;
    frontEnd->GetVariable(&target, "root.creditsTarget");
    // Binding to root.creditsTarget is what gives endCredits a callback to reach: the movie's
    // function calls ExtCreditsCompleted on that object.
    binders[0]->Bind(&frontEndId, target);
    ASSERT_NE(EnterCredits(), nullptr);
    events.Clear();
    // The callback runs inside this call, so the playing flag is already down before a frame
    // passes. The menu's own handler acts during Settle, which accounts for the second stop
    // request.
    ASSERT_TRUE(CScaleformManager::Invoke(&frontEndId, "endCredits", nullptr, 0));
    EXPECT_FALSE(data->IsCreditsPlaying()) << "the movie's callback clears it";
    Settle();
    EXPECT_EQ(events.Count("EVENT_STOP_CREDITS_REQUESTED"), 2u) << "the movie's callback and the menu's handler";
    EXPECT_EQ(events.Count("EVENT_CREDITS_FINISHED"), 1u);
    EXPECT_EQ(Current(), Menu<CMainMenu>("MainMenu"));
    // CreateByName hands over bare pointers, and the test deletes them.
    for (CScaleformDataBinder* b : binders) delete b;
}

TEST_F(AchievementsMenusTest, CreditsEndingWhileAnotherMenuShowsDoNotThrowTheNextVisitOut) {
    system->GoToMenu("MainMenu", 0);
    Settle();
    events.Clear();
    // The credits are reported finished while the main menu is current. The handler still asks for
    // the stop, but it must not leave an exit behind for the next visit to carry out.
    EventManager::Instance().Post(CEventName("EVENT_CREDITS_FINISHED"), EventArgNone);
    Frames(2);
    EXPECT_EQ(events.Count("EVENT_STOP_CREDITS_REQUESTED"), 1u) << "the handler runs all the same";
    CCreditsMenu* credits = EnterCredits();
    ASSERT_NE(credits, nullptr);
    // Ten frames give a leftover exit time to take effect before the check.
    Frames(10);
    EXPECT_EQ(Current(), credits);
}

TEST_F(AchievementsMenusTest, EveryVisitTakesOneTouchSlotAndGivesItBack) {
    // Runs one visit more than there are slots, so a menu that kept its slot each time would find
    // the table full on the last visit.
    for (u32 visit = 0; visit <= CTouchRegionRegistry::kSlots; ++visit) {
        SCOPED_TRACE(visit);
        CCreditsMenu* credits = EnterCredits();
        ASSERT_NE(credits, nullptr);
        ASSERT_GE(credits->GetTouchSlot(), 0) << "the table never fills";
        system->GoToMenu("MainMenu", 0);
        Settle();
    }
}

// ---- the credits file ----

TEST(CreditsFile, TheShippedCreditsAreSectionsOfKnownEntries) {
    std::string text = ReadSource("data/bundle/ui/frontend/credits.xml");
    ASSERT_FALSE(text.empty());
    rapidxml::xml_document<char> doc;
    // The parser works in place: it writes into text, and the names and values of the nodes point
    // into it. The string must therefore be writable and outlive doc.
    ASSERT_NO_THROW(doc.parse<0>(text.data()));
    const rapidxml::xml_node<char>* root = doc.first_node();
    ASSERT_NE(root, nullptr);
    // The entry kinds that may appear in a section, with the attributes each must have. Only their
    // presence is checked, apart from the columns value further down.
    const std::map<std::string, std::vector<std::string>> required = {
        {"Header", {"name"}}, {"Group", {"name"}},    {"Band", {"name", "logo"}}, {"ImageList", {"name"}},
        {"NameList", {"name", "columns"}}, {"Track", {"name"}}, {"Image", {"url"}}};
    u32 sections = 0, entries = 0;
    for (auto* s = root->first_node("Section"); s; s = s->next_sibling("Section")) {
        ++sections;
        ASSERT_NE(s->first_attribute("style"), nullptr);
        ASSERT_NE(s->first_node(), nullptr) << "an empty section ends the credits";
        for (auto* e = s->first_node(); e; e = e->next_sibling()) {
            SCOPED_TRACE(e->name());
            auto it = required.find(e->name());
            ASSERT_NE(it, required.end());
            for (const std::string& a : it->second) EXPECT_NE(e->first_attribute(a.c_str()), nullptr) << a;
            // These four kinds must contain child nodes, while Header, Track and Image must have
            // none; the comparison below fails in either direction.
            const bool lists = it->first == "Group" || it->first == "Band" || it->first == "ImageList" ||
                               it->first == "NameList";
            EXPECT_EQ(e->first_node() != nullptr, lists) << "an entry that breaks its shape ends the credits";
            if (it->first == "NameList") {
                const std::string columns = e->first_attribute("columns")->value();
                EXPECT_TRUE(columns == "1" || columns == "2");
            }
            ++entries;
        }
    }
    EXPECT_GE(sections, 1u);
    EXPECT_GE(entries, 1u);
}

}  // namespace
