/*
 * Gives the results suites text to load, a movie to call and fakes to ask. The string builders
 * nest into one another to form menu markup; the movie script defines the classes of the objects
 * passed to it and appends one line to root.calls per recorded call. The fakes answer the game's
 * interfaces from public members, so a test sets or inspects state directly. Their getters hand
 * out addresses of those members, so a fake has to outlive the pointers taken from it.
 */
#pragma once
// What both results suites share: menu-file text, the results movie whose
// member writes down every call with its argument shown member by member,
// one festival with one act and stage behind the festival access, and
// awards with a recent-award queue.
#include "game/payload/content_data.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "tests/flash/kit_fixture.h"

#include <strings.h>

#include <string>
#include <vector>

namespace resultstest {

// Neither argument is escaped. That lets value carry markup built by Values or Object, and it
// means plain text with an ampersand or angle bracket must arrive already escaped.
inline std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
inline std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
inline std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}

// The results member: each function writes its name and its argument, an
// object shown member by member in name order.
const char* const kResultsMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  if (Array.isArray(v)) return '[' + v.map(show).join(', ') + ']';
  if (typeof v === 'object') {
    return '{' + Object.keys(v).sort().map(function (k) { return k + ':' + show(v[k]); }).join(' ') + '}';
  }
  return String(v);
}
defineClass('tdg.qblive.menus.data.ResultsData', function ResultsData() {});
defineClass('tdg.qblive.menus.data.ResultsRowData', function ResultsRowData() {});
defineClass('Vector.<tdg.qblive.menus.data.ResultsRowData>', function RowVector() { return []; });
defineClass('Vector.<String>', function StringVector() { return []; });
defineClass('tdg.common.data.BandDetailData', function BandDetailData() {});
defineClass('tdg.qblive.menus.data.UnlockedData', function UnlockedData() {});
var m = new Sprite();
m.name = 'results';
['buildResults', 'buildBandDetails', 'buildTrackDetail', 'buildBandDetail', 'showUnlock', 'clearUnlock',
 'SetTutorialStatus'].forEach(function (f) {
  m[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
root.results = root.addChild(m);
)JS";

// The empty body makes the fixture concrete and the using lines make its steps public, so a suite
// can own one as an ordinary object. gtest does not run SetUp and TearDown on such an object; its
// owner has to.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// An act's progress record as a table: ready, completed and the bests.
class CTableProgress final : public IActProgress {
public:
    bool IsReady() const override { return ready; }
    bool IsCompleted() const override { return completed; }
    i32 GetBestStarTotal() const override { return bestStars; }
    i32 GetBestRating() const override { return bestRating; }
    i32 GetBestRatingRegularOrAbove() const override { return bestRegular; }
    // True only for the call that changes the state; a repeat, or a record that is not ready,
    // gives false and changes nothing.
    bool MarkCompleted() override {
        if (!ready || completed) return false;
        return completed = true;
    }
    // The comparison is strict: with 3 held, 3 is refused and 5 is stored. The bests start at 0,
    // so a first value of 0 or less does not count as a raise.
    static bool Raise(bool ready, i32& held, i32 v) {
        if (!ready || v <= held) return false;
        held = v;
        return true;
    }
    bool RaiseBestStarTotal(i32 v) override { return Raise(ready, bestStars, v); }
    bool RaiseBestRating(i32 v) override { return Raise(ready, bestRating, v); }
    bool RaiseBestRatingRegularOrAbove(i32 v) override { return Raise(ready, bestRegular, v); }
    bool ready = true, completed = false;
    i32 bestStars = 0, bestRating = 0, bestRegular = 0;
};

// One festival with one act.
class COneFestival final : public IFestivalManager {
public:
    // The act sits at position 0 but carries index 3, and its stage is 1 while stage 0 keeps its
    // default texts, so code that mixes these numbers up shows a different result.
    COneFestival() {
        festival.m_szName.Assign("STR_FEST");
        festival.m_szLogo.Assign("img://fest.png");
        festival.m_szLocation.Assign("Field");
        act.m_szBand.Assign("The Band");
        act.m_szLogo.Assign("img://band.png");
        act.m_szBandImage.Assign("img://bandimage.png");
        act.m_szSetlist.Assign("ActSet");
        act.m_uActIndex = 3;
        act.m_szTime.Assign("21:00");
        act.m_uStage = 1;
        stages[1].m_szName.Assign("Main Stage");
        stages[1].m_szIcon.Assign("img://main.png");
    }
    u32 GetFestivalCount() const override { return 1; }
    CFestival* GetFestival(u32 i) const override { return i == 0 ? &festival : nullptr; }
    // Objects are matched by address, so a null or a copy of the festival has no stages.
    u32 GetStageCount(const CFestival* f) const override { return f == &festival ? 2 : 0; }
    CFestivalStage* GetStage(const CFestival* f, u32 i) const override {
        return f == &festival && i < 2 ? &stages[i] : nullptr;
    }
    u32 GetActCount(const CFestival* f) const override { return f == &festival ? 1 : 0; }
    CAct* GetAct(const CFestival* f, u32 i) const override { return f == &festival && i == 0 ? &act : nullptr; }
    CFestival* GetFestivalOfAct(const CAct* a) const override { return a == &act ? &festival : nullptr; }
    // Case is ignored, so actset finds the act. A null name finds nothing, and f, which may be
    // null, is cleared on a miss so that no earlier value is left in it.
    CAct* FindActBySetlist(const char* name, CFestival** f) const override {
        const bool found = name && strcasecmp(name, act.m_szSetlist.c_str()) == 0;
        if (f) *f = found ? &festival : nullptr;
        return found ? &act : nullptr;
    }
    IActProgress* GetActProgress(const CAct* a) const override { return a == &act ? &progress : nullptr; }
    // Mutable because the const getters above return non-const pointers to these members.
    mutable CFestival festival;
    mutable CAct act;
    mutable CTableProgress progress;
    mutable CFestivalStage stages[2];
};

class CAward final : public AwardEvaluator {
public:
    explicit CAward(std::vector<std::string> texts) {
        for (const std::string& t : texts) data.m_aNotification.PushBack(CHeapString(t.c_str()));
        // As a loaded record holds them.
        data.BuildDerivedValues();
    }
    const CAwardData* GetAward() const override { return &data; }
    CAwardData data;
};

class CQueueAwards final : public IAwardsManager {
public:
    bool LoadManifest(const rapidxml::xml_node<char>*) override { return true; }
    // Only notes the group, keeping order and repeats. It puts nothing in the queue, so a test
    // fills queue itself.
    void EvaluateAwards(u32 group) override { groups.push_back(group); }
    RecentAwardQueue* GetRecentAwards(i32 player) override { return player == 0 ? &queue : nullptr; }
    RecentAwardQueue queue;
    std::vector<u32> groups;
};

}  // namespace resultstest
