#pragma once
// What the leaderboard suites share: the leaderboard movie, whose member
// writes down every call and every busy change it gets, with the rows of
// the option list it is handed; the menu file; and a primary user with a
// name and an online id.
#include "core/user/user_profile_registry.h"
#include "game/session/player_services.h"

#include <string>

namespace boardtest {

constexpr u32 kMe = 3;
constexpr u64 kMyOnlineId = 0xA11CE;

const char* const kBoardMovie = R"JS(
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
// The visible rows of an option list: rank, name, score, difficulty, "*" for the player.
function rows(v) {
  return '[' + v.filter(function (o) { return o.m_bVisible; }).map(function (o) {
    var r = o.m_item || o.m_details || {};
    return show(r.m_uRank) + ' ' + r.m_sPlayer + ' ' + show(r.m_uScore) + ' ' + r.m_sDifficulty + (r.m_bIsMe ? ' *' : '');
  }).join(', ') + ']';
}
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.frontend.menus.options.QPLeaderboardOption', function QPLeaderboardOption() { this.m_item = {}; });
defineClass('tdg.qbtv.songs.options.LeaderboardOption', function LeaderboardOption() { this.m_details = {}; });
var m = new Sprite();
m.name = 'leaderboard';
m.statsItem = {};
m.m_trackDetailItem = { m_bandDetailData: {}, m_trackDetails: {} };
['buildTrackDetails', 'setLeaderboardHeader', 'setFilterButtonText', 'setPlayerMessage', 'pageScrollInfo'].forEach(function (f) {
  m[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
m.updateOptions = function (v) { root.calls.push('updateOptions' + rows(v)); };
m.populateOptions = function (v) { root.calls.push('populateOptions' + rows(v)); };
var busy = false;
Object.defineProperty(m, 'leaderboardBusy', {
  get: function () { return busy; },
  set: function (b) { busy = b; root.calls.push('leaderboardBusy=' + b); }
});
root.leaderboard = root.addChild(m);
)JS";

// The primary user's profile: the name "Me".
class CProfiles final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const char* GetUserName(u32 user) const override { return user == kMe ? "Me" : nullptr; }
};

inline u64 OnlineId(u32 user) { return user == kMe ? kMyOnlineId : 0; }

// A menu file of the front end's record: the menu drawn by the movie's
// "leaderboard" member.
inline std::string BoardMenuFile(const std::string& id, const std::string& movie) {
    return "<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"CLeaderboardMenu\">"
           "</Class></Property><Property Name=\"ID\">" +
           id + "</Property><Property Name=\"Scaleform Movie\">" + movie +
           "</Property><Property Name=\"Scaleform Member\">leaderboard</Property></Class></Menu>";
}

}  // namespace boardtest
