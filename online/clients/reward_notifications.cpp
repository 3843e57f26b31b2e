/*
 * Turns the online service's reward notifications into events for the rest of the game. JSON text,
 * which can arrive inside a generic lobby event, is parsed, its "Action" member picks a handler
 * from a table of kinds, and the handler copies the members into a typed payload and posts it
 * through the event manager. Coin and item grants come as typed lobby events and go straight from
 * grant to payload, past the JSON and the table. A notification lacking a required member answers
 * false and posts nothing, while a required member of the wrong kind is still posted as zero or
 * empty text. The table and the subscriptions live exactly as long as the process object.
 */
#include "online/clients/reward_notifications.h"

#include "online/clients/rewards_dispatcher.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"

#include <json/reader.h>
#include <json/value.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

// Find looks the service up under this key, so the process must be registered with the same one.
const RegistryTypeInfo CRewardProcess::kKey{"RewardProcessRef_serviceTypeInfo"};

namespace {

// Compares without regard to ASCII case, so an "Action" spelled "xpaward" has the same text as the
// registered "XpAward".
bool EqualsNoCase(const char* a, const char* b) {
    // The casts matter: std::tolower is undefined for a negative value, which a plain char can
    // hold for bytes above 127.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // At least one text has ended here. They are equal only when both have: "XpAward" against
    // "XpAwards" compares the terminator with 's' and answers false.
    return *a == *b;
}

// ---------------------------------------------------------------------------
// Reading members. The service's documents are outside input: a member of
// another kind than the one read never throws; it reads as 0, false or the
// empty text.

const Json::Value* Member(const Json::Value& v, const char* name) {
    // JsonCpp's find throws on an array, a number or a text, so the kind is checked first. This
    // lets callers pass nested values without checking them, since a non-object simply has no
    // members.
    if (!v.isObject()) return nullptr;
    return v.find(name, name + std::strlen(name));
}

// Present and not null.
bool Has(const Json::Value& v, const char* name) {
    // An explicit null counts as missing, whereas 0, false and an empty text count as present.
    // "Coins": 0 therefore satisfies a required member and "Coins": null does not.
    const Json::Value* m = Member(v, name);
    return m && !m->isNull();
}

// The convertibility test keeps asUInt from throwing. Negative numbers, numbers above 4294967295
// and texts such as "5" read as 0; a fraction loses its decimals, so 2.7 reads as 2.
u32 AsU32(const Json::Value* v) {
    return v && v->isConvertibleTo(Json::uintValue) ? v->asUInt() : 0u;
}
// As AsU32, for the signed 32-bit range: -5 stays -5, and 3000000000 reads as 0.
i32 AsI32(const Json::Value* v) {
    return v && v->isConvertibleTo(Json::intValue) ? v->asInt() : 0;
}
// Takes whole numbers and booleans directly, then fractions as doubles. Null pointers, negative
// numbers and other kinds end at 0.
u64 AsU64(const Json::Value* v) {
    if (!v) return 0;
    if (v->isUInt64() || v->isBool()) return v->asUInt64();
    // The upper bound is 2^64, the first double beyond the range of u64. Checking the range before
    // the conversion keeps asUInt64 from throwing.
    if (v->isDouble() && v->asDouble() >= 0.0 && v->asDouble() < 18446744073709551616.0) return v->asUInt64();
    return 0;
}
f32 AsF32(const Json::Value* v) {
    return v && v->isConvertibleTo(Json::realValue) ? v->asFloat() : 0.0f;
}
// A number counts as true unless it is zero, so 1 and 0.5 are both true. A text is false whatever
// it says, even "true".
bool AsBool(const Json::Value* v) {
    if (!v) return false;
    if (v->isBool()) return v->asBool();
    if (v->isNumeric()) return v->asDouble() != 0.0;
    return false;
}

u32 U32(const Json::Value& root, const char* name) { return AsU32(Member(root, name)); }
i32 I32(const Json::Value& root, const char* name) { return AsI32(Member(root, name)); }
u64 U64(const Json::Value& root, const char* name) { return AsU64(Member(root, name)); }
f32 F32(const Json::Value& root, const char* name) { return AsF32(Member(root, name)); }

// The first 31 characters of a text member.
template <u32 N>
void Text31(const Json::Value& root, const char* name, CFixedString<N>& out) {
    // N counts the terminator as well, so 31 characters need a capacity of 32.
    static_assert(N >= 32, "room for 31 characters");
    const Json::Value* m = Member(root, name);
    // Emptied before the checks, so a missing or non-text member leaves no earlier content behind.
    out.Assign("");
    if (!m || !m->isString()) return;
    const char* begin = nullptr;
    const char* end = nullptr;
    // Taken as a begin and end pair because a JSON text may hold a NUL; the length comes from the
    // pair and not from a terminator.
    if (!m->getString(&begin, &end) || !begin) return;
    u32 n = u32(end - begin);
    if (n > 31) n = 31;
    out.Assign(begin, n);
}

// Readers call this before they write anything, so an incomplete notification leaves the payload
// untouched.
bool HasAll(const Json::Value& root, const char* const* keys, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (!Has(root, keys[i])) return false;
    return true;
}

template <class P>
void Post(const char* event, P& payload, u32 postValue) {
    EventManager& events = EventManager::Instance();
    // Before the event manager is initialised the event is dropped. Callers are not told:
    // ReadAndPost still answers true, since its answer is about the notification being complete.
    if (!events.IsInitialised()) return;
    events.Post(CEventName(event), SEventArg::Payload(&payload, postValue));
}

// Named values of a receipt object, at most the list's capacity.
void ReadNamedValues(const Json::Value* object, SCoinDetail* out, u32& count, u32 capacity) {
    if (!object || !object->isObject()) return;
    // JsonCpp keeps members sorted by name, so entries come out in name order and not in document
    // order. When there are more than fit, the names sorting last are dropped. Counting goes on
    // from the count passed in, which must be right for the array.
    for (auto it = object->begin(); it != object->end() && count < capacity; ++it) {
        SCoinDetail& entry = out[count];
        // Reset first so that nothing from an earlier use of the slot remains.
        entry = SCoinDetail();
        const char* end = nullptr;
        const char* name = it.memberName(&end);
        u32 n = name && end ? u32(end - name) : 0;
        // Names are cut to 31 characters, the same limit Text31 applies.
        if (n > 31) n = 31;
        entry.Name.Assign(name ? name : "", n);
        // A value that is not a number still takes up an entry, with 0 as its value.
        entry.Value = AsF32(&*it);
        ++count;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

bool CRewardNotificationTable::RegisterKind(const char* name, const Handler& handler) {
    // The name pointer is kept, not the text, so the name must outlive the table; the string
    // literals in kKinds do. A null name, a full table and a name Find already matches are
    // refused, which means the first registration of a kind wins.
    if (!name || m_uCount >= kCapacity) return false;
    if (Find(name)) return false;
    SEntry& e = m_aEntries[m_uCount++];
    e.m_pszName = name;
    e.m_hash = HashName(name);
    e.m_handler = handler;
    return true;
}

const CRewardNotificationTable::SEntry* CRewardNotificationTable::Find(const char* name) const {
    if (!name) return nullptr;
    const HashName hash(name);
    // The hash rejects most entries cheaply; the text comparison then settles the case of two
    // different names sharing a hash.
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aEntries[i].m_hash == hash && EqualsNoCase(m_aEntries[i].m_pszName, name)) return &m_aEntries[i];
    return nullptr;
}

void CRewardNotificationTable::Clear() {
    // Overwriting the used entries also lets go of their handlers, which are bound to the owning
    // process. Lowering the count alone would keep them.
    for (u32 i = 0; i < m_uCount; ++i) m_aEntries[i] = SEntry();
    m_uCount = 0;
}

// ---------------------------------------------------------------------------

namespace RewardNotifications {

bool ReadRivalsArenaMatchResult(const Json::Value& root, CRewardsProcessEventData_RivalsArenaMatchResult& out) {
    static const char* const kKeys[] = {"Message",          "SeasonID",     "Rating",        "PreviousRivalRank",
                                        "RivalRank",        "PeakRivalRank", "TokensAwarded", "TokenTotal",
                                        "WinStreak",        "LargestWinStreak", "WinTotal",  "WinPercentage",
                                        "CompletionStreak", "MatchesPlayed", "PlayerLBRank"};
    if (!HasAll(root, kKeys, u32(std::size(kKeys)))) return false;
    Text31(root, "Message", out.Message);
    out.SeasonID = U32(root, "SeasonID");
    out.Rating = U32(root, "Rating");
    out.PreviousRivalRank = U32(root, "PreviousRivalRank");
    out.RivalRank = U32(root, "RivalRank");
    out.PeakRivalRank = U32(root, "PeakRivalRank");
    // Read as signed, unlike its neighbours, so that a loss of tokens survives: -5 stays -5, where
    // U32 would give 0.
    out.TokensAwarded = I32(root, "TokensAwarded");
    out.TokenTotal = U32(root, "TokenTotal");
    out.WinStreak = U32(root, "WinStreak");
    out.LargestWinStreak = U32(root, "LargestWinStreak");
    out.WinTotal = U32(root, "WinTotal");
    out.WinPercentage = F32(root, "WinPercentage");
    out.CompletionStreak = U32(root, "CompletionStreak");
    out.MatchesPlayed = U32(root, "MatchesPlayed");
    out.PlayerLBRank = U32(root, "PlayerLBRank");
    return true;
}

bool ReadRivalsSeasonEnd(const Json::Value& root, CRewardsProcessEventData_RivalsSeasonEnd& out) {
    static const char* const kKeys[] = {"Message",
                                        "SeasonIDForPreviousSeason",
                                        "PercentageRankForPreviousSeason",
                                        "RivalRankForPreviousSeason",
                                        "PeakRivalRankForPreviousSeason",
                                        "TokenTotalForPreviousSeason",
                                        "WinStreakForPreviousSeason",
                                        "CompletionStreakForPreviousSeason",
                                        "LeaderboardRankForPreviousSeason",
                                        "SeasonIDForNewSeason",
                                        "RivalRankForNewSeason",
                                        "TokenTotalForNewSeason",
                                        "LifetimeLargestWinStreak",
                                        "LifetimeWinTotal",
                                        "LifetimeWinPercentage",
                                        "LifetimeMatchesPlayed"};
    if (!HasAll(root, kKeys, u32(std::size(kKeys)))) return false;
    Text31(root, "Message", out.Message);
    out.SeasonIDForPreviousSeason = U32(root, "SeasonIDForPreviousSeason");
    out.PercentageRankForPreviousSeason = F32(root, "PercentageRankForPreviousSeason");
    out.RivalRankForPreviousSeason = U32(root, "RivalRankForPreviousSeason");
    out.PeakRivalRankForPreviousSeason = U32(root, "PeakRivalRankForPreviousSeason");
    out.TokenTotalForPreviousSeason = U32(root, "TokenTotalForPreviousSeason");
    out.WinStreakForPreviousSeason = U32(root, "WinStreakForPreviousSeason");
    out.CompletionStreakForPreviousSeason = U32(root, "CompletionStreakForPreviousSeason");
    out.LeaderboardRankForPreviousSeason = U32(root, "LeaderboardRankForPreviousSeason");
    out.SeasonIDForNewSeason = U32(root, "SeasonIDForNewSeason");
    out.RivalRankForNewSeason = U32(root, "RivalRankForNewSeason");
    out.TokenTotalForNewSeason = U32(root, "TokenTotalForNewSeason");
    out.LifetimeLargestWinStreak = U32(root, "LifetimeLargestWinStreak");
    // Goes through the signed reader, so a total above 2147483647 reads as 0.
    out.LifetimeWinTotal = u32(I32(root, "LifetimeWinTotal"));
    out.LifetimeWinPercentage = F32(root, "LifetimeWinPercentage");
    out.LifetimeMatchesPlayed = U32(root, "LifetimeMatchesPlayed");
    return true;
}

bool ReadPremiumShowSkipUnlock(const Json::Value& root, CRewardsProcessEventData_PremiumShowSkipUnlock& out) {
    if (!Has(root, "PremiumShowId")) return false;
    out.m_uPremiumShowId = U32(root, "PremiumShowId");
    // "Requirements" is optional. Clearing first makes a missing or non-array member an empty list
    // instead of whatever the payload held.
    out.m_requirements.Clear();
    const Json::Value* requirements = Member(root, "Requirements");
    if (requirements && requirements->isArray())
        for (const Json::Value& v : *requirements) {
            // Requirements beyond the list's capacity are dropped and the notification still
            // counts as complete. An element that is not a number is kept as 0, so later ones hold
            // their positions.
            if (out.m_requirements.IsFull()) break;
            out.m_requirements.PushBack(AsI32(&v));
        }
    return true;
}

bool ReadPremiumShowUnlock(const Json::Value& root, CRewardsProcessEventData_PremiumShowUnlock& out) {
    if (!Has(root, "PremiumShowId") || !Has(root, "SongTier")) return false;
    out.PremiumShowId = U32(root, "PremiumShowId");
    // Because the tier is read as unsigned first, a negative one becomes 0.
    out.SongTier = i32(U32(root, "SongTier"));
    return true;
}

bool ReadVIPStatus(const Json::Value& root, CRewardsProcessEventData_VIPStatus& out) {
    if (!Has(root, "GrantedStatus") || !Has(root, "TotalStatus")) return false;
    // Set to the fixed kind name and not copied from the document, so its spelling does not depend
    // on the letter case the service sent.
    out.Action.Assign("VIPStatusGranted");
    out.GrantedStatus = U32(root, "GrantedStatus");
    out.TotalStatus = U32(root, "TotalStatus");
    return true;
}

// Entries are added after the counts already in the payload, which are not reset here, so it
// expects a newly made payload such as the one OnOpenVIPPack passes.
bool ReadVIPPackOpened(const Json::Value& root, CRewardsProcessEventData_VIPPackOpened& out) {
    using P = CRewardsProcessEventData_VIPPackOpened;
    if (!Has(root, "GrantedEntities") || !Has(root, "BurnedItems") || !Has(root, "BurnedHighways")) return false;
    out.Action.Assign("OpenVIPPack");
    // Optional: when the member is absent the payload keeps the value it was made with.
    if (const Json::Value* opened = Member(root, "OpenedWithStatus")) out.OpenedWithStatus = AsBool(opened) ? 1 : 0;

    // The dereference relies on the Has checks above. If the value is not an object, both Member
    // calls below answer null and no items or currencies are added.
    const Json::Value& granted = *Member(root, "GrantedEntities");
    const Json::Value* items = Member(granted, "Items");
    if (items && items->isArray())
        for (const Json::Value& e : *items) {
            if (out.ItemCount >= P::kMaxItems) break;
            // An entry lacking either member is skipped before a slot is taken, so it leaves no
            // gap and uses no capacity.
            if (!Has(e, "ItemID") || !Has(e, "ItemQuantity")) continue;
            SRewardItem& item = out.Items[out.ItemCount++];
            item = SRewardItem();
            item.ItemId = i32(U32(e, "ItemID"));
            item.Quantity = U32(e, "ItemQuantity");
        }
    const Json::Value* currencies = Member(granted, "Currencies");
    if (currencies && currencies->isArray())
        for (const Json::Value& e : *currencies) {
            if (out.ValueCountB >= P::kMaxValuesB) break;
            if (!Has(e, "CurrencyID") || !Has(e, "CurrencyQuantity")) continue;
            // Only the low 8 bits of the currency id go into the pair: id 2 stays 2, and 258 would
            // also become 2.
            out.ValuesB[out.ValueCountB++] = P::PackPair(U32(e, "CurrencyID") & 0xFFu, U32(e, "CurrencyQuantity"));
        }
    const Json::Value& burned = *Member(root, "BurnedItems");
    if (burned.isArray())
        for (const Json::Value& e : burned) {
            if (out.ValueCountA >= P::kMaxValuesA) break;
            if (!Has(e, "ItemID") || !Has(e, "BurnedStatus")) continue;
            out.ValuesA[out.ValueCountA++] = P::PackPair(U32(e, "ItemID"), U32(e, "BurnedStatus"));
        }
    return true;
}

bool ReadGoalsAchieved(const Json::Value& root, CEventDataSongGoalAchieved& out) { return out.Read(root); }

bool ReadDailyAward(const Json::Value& root, CRewardsProcessEventData_DailyAward& out) {
    if (!Has(root, "FirstLogin") || !Has(root, "Streak")) return false;
    // A "FirstLogin" of true or any non-zero number gives 1. A text gives 0 and does not refuse
    // the notification.
    out.FirstAward = AsBool(Member(root, "FirstLogin")) ? 1 : 0;
    out.Streak = U32(root, "Streak");
    return true;
}

bool ReadCoins(const Json::Value& root, CRewardsProcessEventData_Coins& out) {
    using P = CRewardsProcessEventData_Coins;
    if (!Has(root, "Coins") || !Has(root, "CoinsTotal")) return false;
    out.AmountIssued = U32(root, "Coins");
    out.Total = U32(root, "CoinsTotal");
    // The receipt is optional and so is each of its two lists. A receipt that is null or no object
    // makes Member answer null, which ReadNamedValues ignores, so the totals are still reported.
    if (const Json::Value* receipt = Member(root, "Receipt")) {
        ReadNamedValues(Member(*receipt, "Additions"), out.DetailsOfAdditions, out.AdditionCount, P::kMaxDetails);
        ReadNamedValues(Member(*receipt, "Multipliers"), out.DetailsOfMultipliers, out.MultiplierCount,
                        P::kMaxDetails);
    }
    return true;
}

bool ReadSessionID(const Json::Value& root, CRewardsProcessEventData_SessionID& out) {
    if (!Has(root, "SongId") || !Has(root, "SongInstanceId")) return false;
    out.SongId = U32(root, "SongId");
    out.SessionId = U32(root, "SongInstanceId");
    return true;
}

bool ReadXP(const Json::Value& root, CRewardsProcessEventData_XP& out) {
    if (!Has(root, "XpAwarded") || !Has(root, "XpTotal") || !Has(root, "PlayerLevel")) return false;
    out.XPIncrement = U64(root, "XpAwarded");
    out.XPTotal = U64(root, "XpTotal");
    out.Level = U32(root, "PlayerLevel");
    if (Has(root, "XpNextLevel")) {
        // Remaining points are the threshold minus the total: 1500 with a total of 1200 gives 300.
        // If the total is already past the threshold, the unsigned difference wraps and the signed
        // cast brings it back as a negative number: 1000 with 1200 gives -200.
        out.XPToNextLevel = i64(U64(root, "XpNextLevel") - out.XPTotal);
        // The flag tells a listener that the value was really sent, so a remainder of 0 can be
        // told from an absent one. The two percentages below have flags for the same reason.
        out.HaveXPToNextLevel = true;
    }
    if (Has(root, "PercentBefore")) {
        // Whole percent becomes a fraction: 45 gives 0.45. Decimals are lost before the division,
        // so 45.9 gives 0.45 too.
        out.PercentBeforeEvent = f32(f64(U32(root, "PercentBefore")) / 100.0);
        out.HavePercentBeforeEvent = true;
    }
    if (Has(root, "PercentAfter")) {
        out.PercentAfterEvent = f32(f64(U32(root, "PercentAfter")) / 100.0);
        out.HavePercentAfterEvent = true;
    }
    return true;
}

void FromCoinGrant(const CCoinGrantedEvent& grant, CRewardsProcessEventData_Currency& out) {
    using P = CRewardsProcessEventData_Currency;
    const auto& amounts = grant.m_amountsIssued;
    out.AmountCount = 0;
    // Bounded three ways: by the grant's own count, by the capacity of its array in case the count
    // is larger, and by the room in the payload. Amounts past the smallest of these are dropped.
    for (u32 i = 0; i < amounts.m_uCount && i < amounts.kCapacity && out.AmountCount < P::kMaxCurrencies; ++i)
        out.Amounts[out.AmountCount++] = {amounts[i].m_uFirst, amounts[i].m_uSecond};
}

void FromItemGrant(const CItemsGrantedEvent& grant, CRewardsProcessEventData_Items& out) {
    using P = CRewardsProcessEventData_Items;
    const auto& items = grant.m_itemsGranted;
    // Starting from 0 makes the result depend on this grant alone, even when the payload is
    // reused.
    out.ItemCount = 0;
    for (u32 i = 0; i < items.m_uCount && i < items.kCapacity && out.ItemCount < P::kMaxItems; ++i) {
        SIssuedItem& item = out.Items[out.ItemCount++];
        item = SIssuedItem();
        item.ItemId = i32(items[i].m_uFirst);
        item.Quantity = items[i].m_uSecond;
    }
}

}  // namespace RewardNotifications

// ---------------------------------------------------------------------------

namespace {
using H = bool (CRewardProcess::*)(const Json::Value&);
struct SKindRow {
    const char* name;
    H handler;
};
// Each "Action" the process accepts, with its handler. A new kind needs a row here and must fit
// the table's capacity: the constructor ignores RegisterKind's answer, so a row that does not fit
// would go unnoticed until Dispatch answers false for it.
const SKindRow kKinds[] = {
    {"RivalsArenaMatchResult", &CRewardProcess::OnRivalsArenaMatchResult},
    {"RivalsArenaSeasonEnd", &CRewardProcess::OnRivalsArenaSeasonEnd},
    {"PremiumShowSkipUnlock", &CRewardProcess::OnPremiumShowSkipUnlock},
    {"PremiumShowUnlock", &CRewardProcess::OnPremiumShowUnlock},
    {"PremiumShowStarted", &CRewardProcess::OnAccepted},
    {"PremiumShowEnd", &CRewardProcess::OnAccepted},
    {"LoginAcknowledged", &CRewardProcess::OnAccepted},
    {"VIPStatusGranted", &CRewardProcess::OnVIPStatusGranted},
    {"OpenVIPPack", &CRewardProcess::OnOpenVIPPack},
    {"GoalsAchieved", &CRewardProcess::OnGoalsAchieved},
    {"DailyLogin", &CRewardProcess::OnDailyLogin},
    {"CoinAward", &CRewardProcess::OnCoinAward},
    {"SongStart", &CRewardProcess::OnSongStart},
    {"XpAward", &CRewardProcess::OnXpAward},
};

// Subscribing and unsubscribing both walk these rows, so an event added here is also removed again
// in the destructor.
const TEventHandlerRow<CRewardProcess> kLobbyEvents[] = {
    {"EVENT_CORVENT_LOBBY_COINS_GRANTED", &CRewardProcess::OnCoinsGranted},
    {"EVENT_CORVENT_LOBBY_ITEM_GRANTED", &CRewardProcess::OnItemsGranted},
    {"EVENT_CORVENT_LOBBY_GENERIC_REWARD", &CRewardProcess::OnGenericReward},
};

// Reads, and posts when the notification was complete.
template <class P>
bool ReadAndPost(const Json::Value& root, bool (*read)(const Json::Value&, P&), const char* event, u32 postValue) {
    // Made afresh for each notification, so optional members the reader skips keep the payload's
    // defaults and never show values from an earlier notification.
    P payload;
    if (!read(root, payload)) return false;
    Post(event, payload, postValue);
    return true;
}
}  // namespace

CRewardProcess::CRewardProcess() {
    // Handlers are bound to this object, so it must stay at its address while the table is in use.
    // The table is filled before subscribing so that the first event already finds its kind.
    for (const SKindRow& row : kKinds) m_table.RegisterKind(row.name, CRewardNotificationTable::Handler(this, row.handler));
    Subscribe(true);
    // The version is set only if the dispatcher exists by now; one created later does not get it
    // from here.
    if (CRewardsDispatcher* dispatcher = CRewardsDispatcher::Find()) dispatcher->SetVersion(1, 0);
}

CRewardProcess::~CRewardProcess() {
    // Unsubscribed before the table is cleared, so no event is routed here once the handlers are
    // gone.
    Subscribe(false);
    m_table.Clear();
}

void CRewardProcess::Subscribe(bool on) { SubscribeRows(EventManager::Instance(), this, kLobbyEvents, on); }

CRewardProcess* CRewardProcess::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    // Null without a registry, and also when the service under the key is of another type, which
    // the dynamic_cast turns into null. Callers must check.
    return r ? dynamic_cast<CRewardProcess*>(r->GetService(kKey)) : nullptr;
}

// True means the kind is known and its handler accepted the document. A missing, empty or non-text
// "Action", an unknown kind and an incomplete notification all answer false alike.
bool CRewardProcess::Dispatch(const Json::Value& root) {
    const Json::Value* action = Member(root, "Action");
    if (!action || !action->isString()) return false;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!action->getString(&begin, &end) || !begin || begin == end) return false;
    // A kind name never holds a NUL: a text with one matches no kind.
    const std::string kind(begin, end);
    // The lookup works on a terminated text and would stop at the NUL: "XpAward", a NUL and "x"
    // have size 9 but a strlen of 7, and would otherwise pass for "XpAward".
    if (std::strlen(kind.c_str()) != kind.size()) return false;
    const CRewardNotificationTable::SEntry* entry = m_table.Find(kind.c_str());
    if (!entry || !entry->m_handler) return false;
    return entry->m_handler(root);
}

// Parses a terminated text and dispatches its root. Null, malformed text and a root that is not an
// object all answer false.
bool CRewardProcess::DispatchText(const char* json) {
    if (!json) return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    const size_t length = std::strlen(json);
    // The reader reports some bad documents (nesting deeper than its stack
    // limit) by throwing: a pushed text must not end the program.
    try {
        if (!reader->parse(json, json + length, &root, &errors)) return false;
    } catch (const Json::Exception&) {
        return false;
    }
    // Outside the try block: the member readers check kinds and ranges before converting, so they
    // do not depend on this catch.
    return Dispatch(root);
}

void CRewardProcess::OnGenericReward(u32, u32 kind, u32, uptr value) {
    const CGenericRewardEvent* e = PayloadAs<CGenericRewardEvent>(kind, value);
    // PayloadAs answers null when the event's payload is not of the expected type, and such an
    // event is ignored. The grant handlers below do the same.
    if (!e) return;
    // The answer is dropped: an event has nobody to report to, so an unknown or incomplete
    // notification passes silently.
    DispatchText(e->m_szJSONPayload.c_str());
}

void CRewardProcess::OnCoinsGranted(u32, u32 kind, u32, uptr value) {
    const CCoinGrantedEvent* e = PayloadAs<CCoinGrantedEvent>(kind, value);
    if (!e) return;
    CRewardsProcessEventData_Currency payload;
    RewardNotifications::FromCoinGrant(*e, payload);
    Post("EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE", payload, kPostValueQueued);
}

void CRewardProcess::OnItemsGranted(u32, u32 kind, u32, uptr value) {
    const CItemsGrantedEvent* e = PayloadAs<CItemsGrantedEvent>(kind, value);
    if (!e) return;
    // Large: built on the heap rather than the handler's stack.
    auto payload = std::make_unique<CRewardsProcessEventData_Items>();
    RewardNotifications::FromItemGrant(*e, *payload);
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", *payload, kPostValueQueued);
}

bool CRewardProcess::OnRivalsArenaMatchResult(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadRivalsArenaMatchResult,
                       "EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", kPostValueQueued);
}
bool CRewardProcess::OnRivalsArenaSeasonEnd(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadRivalsSeasonEnd, "EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END",
                       kPostValueQueued);
}
bool CRewardProcess::OnPremiumShowSkipUnlock(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadPremiumShowSkipUnlock,
                       "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK", kPostValueDirect);
}
bool CRewardProcess::OnPremiumShowUnlock(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadPremiumShowUnlock,
                       "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", kPostValueDirect);
}
// For kinds that are valid but have nothing to post. Answering true lets Dispatch tell them from
// unknown kinds; their members are not looked at.
bool CRewardProcess::OnAccepted(const Json::Value&) { return true; }
bool CRewardProcess::OnVIPStatusGranted(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadVIPStatus, "EVENT_REWARD_NOTIFICATION_VIP_UPDATE_INTERNAL",
                       kPostValueDirect);
}
bool CRewardProcess::OnOpenVIPPack(const Json::Value& root) {
    // Does by hand what ReadAndPost does, because that would build the payload on the stack; this
    // one, like the item grant's, is built on the heap.
    auto payload = std::make_unique<CRewardsProcessEventData_VIPPackOpened>();
    if (!RewardNotifications::ReadVIPPackOpened(root, *payload)) return false;
    Post("EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", *payload, kPostValueQueued);
    return true;
}
bool CRewardProcess::OnGoalsAchieved(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadGoalsAchieved, "EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED",
                       kPostValueQueued);
}
bool CRewardProcess::OnDailyLogin(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadDailyAward, "EVENT_REWARD_NOTIFICATION_DAILY_AWARD",
                       kPostValueDirect);
}
bool CRewardProcess::OnCoinAward(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadCoins, "EVENT_REWARD_NOTIFICATION_COINS_UPDATE",
                       kPostValueQueued);
}
bool CRewardProcess::OnSongStart(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadSessionID, "EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED",
                       kPostValueQueued);
}
bool CRewardProcess::OnXpAward(const Json::Value& root) {
    return ReadAndPost(root, &RewardNotifications::ReadXP, "EVENT_REWARD_NOTIFICATION_XP_UPDATE", kPostValueQueued);
}
