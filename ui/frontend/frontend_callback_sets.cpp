/*
 * Connects functions that Flash movies call by name to menu actions and channel services. Two
 * tables pair a name with a plain function, one for the front-end movie and one for the channel
 * movie. Installing a set adds the common callbacks first, then wraps each row of its table in a
 * handler attached to the movie's class. Front-end rows look their menu up by name on each call,
 * while most channel rows go through the one shared services pointer and fill the call's result
 * object. Menus, services and results may be missing at call time, so the functions check for null
 * before using them.
 */
#include "ui/frontend/frontend_callback_sets.h"

#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "storage/localisation.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/quick_pick_menus.h"
#include "ui/menus/menu_system.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <string>

using namespace FlashKit;

namespace {

using Fn = void (*)(const CallParams&);
// A table row: the name the movie calls and the function run for it. The names are string
// literals, so handlers and GetName can hand out the pointer without copying it.
struct SRow {
    const char* name;
    Fn call;
};

// Shared by the channel callbacks and replaced through ChannelCallbacks::Install. It is null until
// a service is installed, so each callback loads it once into a local and tests that copy; loading
// it again after the test could give a different pointer.
std::atomic<IChannelCallbackServices*> g_channel{nullptr};

// The named menu of the named system when it is of the class; else null.
template <typename T>
T* FindMenu(const char* system, const char* menu) {
    CGameUI* ui = CommonCallbacks::GetGameUI();
    CMenuSystem* s = ui ? ui->GetMenuSystem(system) : nullptr;
    return s ? ObjectAs<T>(s->FindMenu(HashName(menu))) : nullptr;
}

// True when the menu's render data is Scaleform data for this movie. A null menu, or render data
// of another class, counts as not drawn by it.
bool DrawnBy(const CMenu* menu, u32 movieId) {
    const auto* data = menu ? ObjectAs<CMenuScaleformData>(menu->GetRenderData()) : nullptr;
    return data && data->GetMovieId() == movieId;
}

void PageLeaderboard(const CallParams& p) {
    if (!p.pArgs || p.uArgCount < 1) return;
    // The movie passes -1 for the next page; only the sign counts (negating
    // the lowest Int would overflow).
    const i32 step = p.pArgs[0].GetInt();
    // Zero has no direction, so it turns no page. Otherwise -1 gives Page(1, 0), and 1 or 5 both
    // give Page(-1, 0).
    if (step == 0) return;
    if (auto* m = FindMenu<CLeaderboardMenu>("FrontEnd", "QuickPlayLeaderboardMenu")) m->Page(step < 0 ? 1 : -1, 0);
}

void AddTrack(const CallParams&) {
    if (auto* m = FindMenu<CQuickPickMenu>("FrontEnd", "QuickPick")) m->AddHighlightedTrack();
}

// The string argument names the menu to act on, not the track: the chosen menu removes whichever
// track it has highlighted. A missing, non-string, empty or unknown name does nothing.
void RemoveTrack(const CallParams& p) {
    if (!p.pArgs || p.uArgCount < 1 || p.pArgs[0].GetType() != VT_String) return;
    const char* name = p.pArgs[0].GetString();
    if (!name || !*name) return;
    if (!std::strcmp(name, "QuickPick")) {
        if (auto* m = FindMenu<CQuickPickMenu>("FrontEnd", "QuickPick")) m->RemoveHighlightedTrack();
    } else if (!std::strcmp(name, "QuickPlayPlaylistMenu")) {
        if (auto* m = FindMenu<CQuickPlayPlaylistMenu>("FrontEnd", "QuickPlayPlaylistMenu")) m->RemoveHighlightedTrack();
    }
}

// Takes no menu name, so the calling movie decides which playlist is cleared: its id is compared
// with the movie each of the two menus is drawn by. If the id cannot be found, or neither menu
// matches, nothing is cleared.
void ClearPlaylist(const CallParams& p) {
    u32 movieId = 0;
    if (!p.pMovie || !CScaleformManager::FindMovieId(p.pMovie, &movieId)) return;
    if (auto* m = FindMenu<CQuickPickMenu>("FrontEnd", "QuickPick"); m && DrawnBy(m, movieId)) {
        m->ClearPlaylist();
        return;
    }
    // Reached when the quick pick menu is absent or drawn by another movie, so one call clears at
    // most one playlist.
    if (auto* m = FindMenu<CQuickPlayPlaylistMenu>("FrontEnd", "QuickPlayPlaylistMenu"); m && DrawnBy(m, movieId))
        m->ClearPlaylist();
}

void ViewLeaderboard(const CallParams&) {
    if (auto* m = FindMenu<CQuickPickMenu>("FrontEnd", "QuickPick")) m->OpenLeaderboard(0, -1);
}

void StartQuickPickNow(const CallParams&) {
    if (auto* m = FindMenu<CQuickPickMenu>("FrontEnd", "QuickPick")) m->StartNow();
}

// GetName indexes this table with kCount as its bound, so a change in the number of rows must be
// matched there; InstallRows takes the size from the array itself.
const SRow kFrontEnd[] = {
    {"ExtPageLeaderboard", &PageLeaderboard},   {"ExtAddTrackToPlaylist", &AddTrack},
    {"ExtRemoveTrackFromPlaylist", &RemoveTrack}, {"ExtClearPlaylist", &ClearPlaylist},
    {"ExtViewLeaderboard", &ViewLeaderboard},   {"ExtStartSongNow", &StartQuickPickNow},
};

// The result object of the class, made in the calling movie; false when it
// could not be made.
bool MakeResult(const CallParams& p, const char* className) {
    if (!p.pResult || !p.pMovie) return false;
    p.pMovie->CreateObject(p.pResult, className);
    return p.pResult->IsObject();
}

// The primary user's superstar record when it holds a level.
CSuperstarStats* PrimarySuperstar() {
    // Each step can come back null: no game, no players, no primary user, no player for that user,
    // or no statistics. A record whose level has not been received is also treated as missing, so
    // callers need just one null test.
    CGame* game = CGame::GetInstance();
    CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players || !game->HasPrimaryUser()) return nullptr;
    CPlayer* player = players->FindPlayerByUserID(game->GetPrimaryUserHandle());
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar && superstar->IsLevelReceived() ? superstar : nullptr;
}

// Falls back to the id itself, so the caller gets a usable string and a missing translation shows
// up as its id on screen.
const char* GameText(const char* id) {
    CGame* game = CGame::GetInstance();
    const char* text = game ? game->Translate(id) : nullptr;
    return text ? text : id;
}

// The same fallback as GameText, but read from the localisation table, which may not exist yet.
const char* LocalText(const char* key) {
    const char* text = CLocalisation::Exists() ? CLocalisation::Get().Translate(key) : nullptr;
    return text ? text : key;
}

// The table's text used as a format over the given arguments, each already
// text. Only the conversions the texts use are read (%s and the integer
// ones, with flags, width and length taken and ignored; %% for itself):
// the tables are data, and a conversion that does not match its argument
// must not read past what was given. Cut to the capacity.
std::string Format(const char* format, u32 capacity, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (const char* c = format ? format : ""; *c; ++c) {
        if (*c != '%') {
            out += *c;
            continue;
        }
        if (c[1] == '%') {
            out += '%';
            ++c;
            continue;
        }
        // Skips flags, width, precision and length to reach the conversion letter. With "%02d" and
        // the argument "7", k stops at 'd' and the output is "7", without padding.
        const char* k = c + 1;
        while (*k && std::strchr("-+ #0123456789.hlzjt", *k)) ++k;
        // The test of *k comes first because strchr also finds the terminating zero, so a format
        // ending in a lone '%' would otherwise count as a conversion and move c past the end of
        // the string.
        if (*k && std::strchr("sdiu", *k)) {
            // Arguments are taken in order. A conversion with none left adds nothing, and surplus
            // arguments are ignored.
            if (next != args.end()) out += *next++;
            c = k;
            continue;
        }
        out += *c;  // not a conversion of ours: shown as it is
    }
    if (out.size() > capacity) out.resize(capacity);
    return out;
}

// Gives the movie null when there is no service or no show. Otherwise it fills a new object; the
// promotion members are set just for a show that has a record.
void PremiumShowInfo(const CallParams& p) {
    SChannelPremiumShow show;
    IChannelCallbackServices* s = g_channel.load();
    if (!s || !s->GetPremiumShow(&show)) {
        if (p.pResult) p.pResult->SetNull();
        return;
    }
    CSuperstarStats* superstar = PrimarySuperstar();
    const u32 tier = superstar ? superstar->GetTierState() : 0;
    if (!MakeResult(p, "tdg.qbtv.objects.PremiumShowInfo")) return;
    const Value& r = *p.pResult;
    r.SetMember("m_szTitle", Value(show.title.c_str()));
    r.SetMember("m_szDescription", Value(show.description.c_str()));
    std::string artists;
    const char* a0 = show.artists[0].c_str();
    const char* a1 = show.artists[1].c_str();
    const char* a2 = show.artists[2].c_str();
    // The count picks the text: one name stands alone, two use their own format, and three or more
    // use the first three names, so a show with five artists lists three. A count of zero leaves
    // the text empty.
    if (show.artistCount == 1)
        artists = Format("%s", 127, {a0});
    else if (show.artistCount == 2)
        artists = Format(GameText("STR_PREMIUM_SHOW_ARTISTS_2"), 127, {a0, a1});
    else if (show.artistCount > 2)
        artists = Format(GameText("STR_PREMIUM_SHOW_ARTISTS"), 127, {a0, a1, a2});
    r.SetMember("m_szArtists", Value(artists.c_str()));
    r.SetMember("m_szBackgroundImageURL", Value("../Images/PremiumShow_BackgroundImg.jpg"));
    if (show.hasRecord) {
        // Selector 1 takes the second display; any other value takes the first, which keeps the
        // index in range.
        const SChannelPremiumShow::SDisplay& d = show.displays[show.selector == 1 ? 1 : 0];
        r.SetMember("m_szPromoImageURL", Value(d.imageUrl.c_str()));
        r.SetMember("m_rewardType", Value::Int(d.itemType));
        r.SetMember("m_additionalAward", Value(d.text.c_str()));
    }
    // A show already over has nothing left (no wrapped count of days).
    const u64 end = show.startMs + show.lengthMs;
    // With start 1000, length 500 and now 1200, 300 ms are left. At 1600 the unsigned subtraction
    // would wrap, so 0 is passed instead.
    const GameUtils::STimeLeft left = GameUtils::TimeLeftOf(end > show.nowMs ? end - show.nowMs : 0);
    r.SetMember("m_szTimeRemaining",
                Value(Format(LocalText(left.key), 63, {std::to_string(left.count)}).c_str()));
    r.SetMember("m_uTier", Value::UInt(tier));
    r.SetMember("m_requirementsUnlocked", Value::UInt(0));
    r.SetMember("m_coinsAwarded", Value(Format(GameText("STR_PREMIUM_SHOW_COINS_AWARD"), 127, {"50"}).c_str()));
    r.SetMember("m_statusAwarded", Value(Format(GameText("STR_PREMIUM_SHOW_STATUS_AWARD"), 127, {"25"}).c_str()));
}

// Without a superstar record the result is left untouched, not set to null, unlike the premium
// show call.
void SuperstarProgressionInfo(const CallParams& p) {
    CSuperstarStats* superstar = PrimarySuperstar();
    if (!superstar || !MakeResult(p, "tdg.qbtv.objects.SuperstarProgressionInfo")) return;
    const Value& r = *p.pResult;
    r.SetMember("m_uLevel", Value::UInt(superstar->GetStatus()));
    r.SetMember("m_uSuperstarStatus", Value::UInt(superstar->GetStatus()));
    r.SetMember("m_uPercentageToNextLevel", Value::UInt(superstar->GetPercentToLevel()));
    r.SetMember("m_uXPToNextLevel", Value::UInt(superstar->GetXpRequiredForNextLevel()));
}

// The level is the sum of four counts, so 1, 2, 0 and 3 give 6. The counts start at zero, so
// without a service the movie still gets an object, with level 0.
void GuitarModifierInfo(const CallParams& p) {
    u32 counts[4] = {};
    if (IChannelCallbackServices* s = g_channel.load()) s->GetGuitarModifierCounts(counts);
    if (!MakeResult(p, "tdg.qbtv.objects.GuitarModifierInfo")) return;
    p.pResult->SetMember("level", Value::UInt(counts[0] + counts[1] + counts[2] + counts[3]));
    p.pResult->SetMember("highestLevel", Value::UInt(16));
}

// Answers false when there is no service or no rivals panel; the panel is checked before the mode
// is asked for.
void IsInRivalsMode(const CallParams& p) {
    IChannelCallbackServices* s = g_channel.load();
    if (p.pResult) p.pResult->SetBoolean(s && s->HasRivalsPanel() && s->IsInRivalsMode());
}

bool ArenaActive() {
    IChannelCallbackServices* s = g_channel.load();
    return s && s->HasRivalsPanel() && s->IsRivalsArenaActive();
}

void IsRivalsArenaActive(const CallParams& p) {
    if (p.pResult) p.pResult->SetBoolean(ArenaActive());
}

// Argument 0 selects the action: 0 asks the service for a card, passing the slot and argument 1,
// and leaves the result alone; 1 returns the card's current data; other values do nothing. The
// slot is argument 3, hence the need for four arguments even where some go unread.
void PlayerCardData(const CallParams& p) {
    if (!p.pArgs || p.uArgCount < 4) return;
    const i32 type = p.pArgs[0].GetInt();
    const i32 slot = p.pArgs[3].GetInt();
    IChannelCallbackServices* s = g_channel.load();
    if (type == 0) {
        if (s) s->RequestPlayerCard(slot, p.pArgs[1].GetInt());
        return;
    }
    if (type != 1 || !MakeResult(p, "tdg.qbtv.objects.PlayerCard")) return;
    SChannelPlayerCard card;
    if (!s || !s->GetPlayerCard(slot, &card)) {
        p.pResult->SetMember("m_iReadyState", Value::Int(0));
        return;
    }
    // Slots above 1 are reported as state 0 whatever the service says, so they get just the blank
    // members set below.
    const u32 ready = slot > 1 ? 0 : card.readyState;
    const Value& r = *p.pResult;
    r.SetMember("m_iReadyState", Value::Int(i32(ready)));
    // Blank values go in first, so the object has the same members in each ready state and the
    // blocks below just overwrite what is available.
    r.SetMember("m_szGamerTag", Value(""));
    r.SetMember("m_uLevel", Value::UInt(0));
    r.SetMember("m_uTier", Value::UInt(0));
    r.SetMember("m_bZeruzevura", Value(false));
    r.SetMember("m_szTitle", Value(""));
    r.SetMember("m_szPlayerCardImageUrl", Value(""));
    if (ready == 2) {
        // Kind 0 or 1 picks the matching level; any other kind gives 0 and does not index the
        // array.
        const u32 level = card.levelKind == 1 ? card.levels[1] : card.levelKind == 0 ? card.levels[0] : 0;
        r.SetMember("m_szGamerTag", Value(card.gamerTag.c_str()));
        r.SetMember("m_uLevel", Value::UInt(level));
        r.SetMember("m_uTier", Value::UInt(card.tier));
        r.SetMember("m_bZeruzevura", Value(card.zeruzevura));
        r.SetMember("m_szTitle", Value(card.title.c_str()));
    }
    // The image is given in state 1 as well as 2, while name, level, tier and title wait for state
    // 2. Argument 2 chooses between the two image addresses.
    if (ready == 1 || ready == 2) {
        const bool alternative = p.pArgs[2].GetBool();
        r.SetMember("m_szPlayerCardImageUrl", Value(card.imageUrls[alternative ? 1 : 0].c_str()));
    }
}

// The value matches the action argument of PlayerCardData: 1 while the arena is active, 0
// otherwise.
void NeededPlayerCardType(const CallParams& p) {
    if (p.pResult) p.pResult->SetInt(ArenaActive() ? 1 : 0);
}

// The slot defaults to 0 when the movie passes no argument, and the total is 0 when no card can be
// read.
void RivalsTotalWins(const CallParams& p) {
    if (!p.pResult) return;
    SChannelPlayerCard card;
    IChannelCallbackServices* s = g_channel.load();
    const i32 slot = p.pArgs && p.uArgCount ? p.pArgs[0].GetInt() : 0;
    p.pResult->SetUInt(s && s->GetPlayerCard(slot, &card) ? card.totalWins : 0);
}

void StartCatalogueSong(const CallParams&) {
    if (IChannelCallbackServices* s = g_channel.load()) s->StartHighlightedSong();
}

void BuyPartyPass(const CallParams&) {
    if (IChannelCallbackServices* s = g_channel.load()) s->BuyPartyPass();
}

// Gives the movie a function to call that has no effect and leaves the result untouched.
void Ignore(const CallParams&) {}

// ExtStartSongNow is also in the front-end table with a different function; which one runs depends
// on the set installed in the movie. The kCount bound in GetName applies here too.
const SRow kChannel[] = {
    {"ExtGetPremiumShowInfo", &PremiumShowInfo},
    {"ExtGetSuperstarProgressionInfo", &SuperstarProgressionInfo},
    {"ExtGetGuitarModifierInfo", &GuitarModifierInfo},
    {"ExtIsInRivalsMode", &IsInRivalsMode},
    {"ExtIsRivalsArenaActive", &IsRivalsArenaActive},
    {"ExtGetPlayerCardDataByCardType", &PlayerCardData},
    {"ExtGetNeededPlayerCardType", &NeededPlayerCardType},
    {"ExtGetRivalsTotalWinsForPlayer", &RivalsTotalWins},
    {"ExtStartSongNow", &StartCatalogueSong},
    {"ExtBuyPartyPass", &BuyPartyPass},
    {"ExtVantaPowerOptionPurchaseRequest", &Ignore},
};

// Adapts a plain function to the handler interface, so one class serves every row of both tables.
class CSetHandler final : public CScaleformFunctionHandler {
public:
    CSetHandler(const char* name, Fn call) : CScaleformFunctionHandler(name), m_call(call) {}
    void Call(const CallParams& params) override { m_call(params); }

private:
    Fn m_call;
};

// The array size is deduced, so an added row is installed without further change. Each row gets
// its own handler, and the creating reference is released once the movie's function object holds
// one.
template <size_t N>
void InstallRows(u32 movieId, const Value& cls, const SRow (&rows)[N]) {
    for (const SRow& r : rows) {
        CScaleformFunctionHandler* handler = new CSetHandler(r.name, r.call);
        // The function object in the movie keeps its own reference.
        CScaleformManager::InstallFunction(&movieId, cls, r.name, handler);
        handler->Release();
    }
}

}  // namespace

// Stores the pointer without taking ownership; passing null turns the services off. The atomic
// covers just the swap: a callback that has already loaded the old pointer goes on using it until
// it returns, so the old object must outlive such calls.
void ChannelCallbacks::Install(IChannelCallbackServices* services) { g_channel.store(services); }
IChannelCallbackServices* ChannelCallbacks::Get() { return g_channel.load(); }

const char* CFrontEndScaleformCallbacks::GetName(u32 index) { return index < kCount ? kFrontEnd[index].name : nullptr; }
const char* CQBTVScaleformCallbacks::GetName(u32 index) { return index < kCount ? kChannel[index].name : nullptr; }

void CFrontEndScaleformCallbacks::Install(CGameUIMovie& movie) {
    const u32 id = movie.GetMovieId();
    // Done before the class lookup, whose early return would otherwise leave the movie without the
    // common callbacks.
    InstallCommonCallbacks(id);
    Value cls;
    // A movie without the class gets the common set only.
    if (!CScaleformManager::GetDefinitionByName(&id, kClass, &cls) || !cls.IsSet()) return;
    InstallRows(id, cls, kFrontEnd);
}

void CQBTVScaleformCallbacks::Install(CGameUIMovie& movie) {
    const u32 id = movie.GetMovieId();
    // The service learns the movie id even when the class lookup below fails. A service installed
    // after this point is not told the id here.
    if (IChannelCallbackServices* s = g_channel.load()) s->SetRivalsMovie(id);
    InstallCommonCallbacks(id);
    Value cls;
    if (!CScaleformManager::GetDefinitionByName(&id, kClass, &cls) || !cls.IsSet()) return;
    InstallRows(id, cls, kChannel);
}

ENGINE_REGISTER_TYPE(CFrontEndScaleformCallbacks, &CCommonScaleformCallbacks::s_TypeInfo, 0,
                     &MakeInstance<CFrontEndScaleformCallbacks>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVScaleformCallbacks, &CCommonScaleformCallbacks::s_TypeInfo, 0,
                     &MakeInstance<CQBTVScaleformCallbacks>, &DeclareNoFields);
