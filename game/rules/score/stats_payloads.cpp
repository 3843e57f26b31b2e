/*
 * Makes the stats and reward event payloads known to the type system, compares stats payloads and
 * merges reward payloads. Static initialisers register a type record for each payload class, with
 * a factory, a copy function and a function that declares its named fields. Differs tells whether
 * two stats payloads for the same class carry different data, and the Merge overloads fold a
 * second reward record into the first. In a merge, amounts issued add up while totals, ranks and
 * levels stay those of the first record, so the order of the arguments matters.
 */
#include "game/rules/score/stats_payloads.h"

#include "core/type/attribute_binder.h"

#include <cmath>
#include <cstring>

namespace {
// Registers one class under the given name. Without a declare function the type has no named
// fields, and without a parent it stands alone.
template <class T>
CTypeInfo* RegisterStatsPayload(CTypeInfo& record, const char* name, DeclareFieldsFn declare = &DeclareNoFields,
                                const CTypeInfo* parent = nullptr) {
    CTypeInfo* r = RegisterType(record, name, parent, 0, &MakeInstance<T>, declare);
    // Set after registration because it is a property of the returned record; it lets a payload be
    // copied through its type alone.
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}

void DeclareMenuEntered(FieldList& f) { Fields::Value(f, "MenuID", &CMenuEnteredEventData::menuId); }
// The strings in these declare functions are the names by which fields are found, separate from
// the C++ members. Renaming a member is free, but changing a string changes what readers of the
// payload see.
void DeclareRivalStatsChange(FieldList& f) {
    using C = CEventDataRivalStatsChange;
    Attributes::Declare<C>(f, "Wins", &C::Wins);
    Attributes::Declare<C>(f, "Losses", &C::Losses);
    Attributes::Declare<C>(f, "Draws", &C::Draws);
    Attributes::Declare<C>(f, "Total", &C::Total);
}
void DeclareRivalArenaStatsChange(FieldList& f) {
    using C = CEventDataRivalArenaStatsChange;
    Attributes::Declare<C>(f, "RivalRank", &C::RivalRank);
    Attributes::Declare<C>(f, "TokenTotal", &C::TokenTotal);
    Attributes::Declare<C>(f, "WinStreak", &C::WinStreak);
    Attributes::Declare<C>(f, "CompletionStreak", &C::CompletionStreak);
    Attributes::Declare<C>(f, "LifetimeTotalWins", &C::LifetimeTotalWins);
    Attributes::Declare<C>(f, "LifetimeWinPercentage", &C::LifetimeWinPercentage);
    Attributes::Declare<C>(f, "LifetimeBestWinsStreak", &C::LifetimeBestWinsStreak);
}
void DeclareSkillChange(FieldList& f) {
    using C = CEventDataSkillChange;
    Attributes::Declare<C>(f, "PlayerSkill", &C::PlayerSkill);
    Attributes::Declare<C>(f, "PlayerSessionSkill", &C::PlayerSessionSkill);
    Attributes::Declare<C>(f, "SuperstarStatus", &C::SuperstarStatus);
}
void DeclarePremiumShowSkipUnlock(FieldList& l) {
    using C = CRewardsProcessEventData_PremiumShowSkipUnlock;
    Attributes::Declare<C>(l, "PremiumShowId", &C::m_uPremiumShowId);
    // Declared as an array without a count member, unlike the record lists below, which pair their
    // array with one.
    Attributes::Array<C>(l, "Requirements", &C::m_requirements);
}
void DeclareXP(FieldList& l) {
    using C = CRewardsProcessEventData_XP;
    Attributes::Declare<C>(l, "XPIncrement", &C::XPIncrement);
    Attributes::Declare<C>(l, "XPTotal", &C::XPTotal);
    Attributes::Declare<C>(l, "Level", &C::Level);
    Attributes::Declare<C>(l, "XPToNextLevel", &C::XPToNextLevel);
    // The Have flags are fields of their own, so a reader can tell a value that is absent from one
    // that is 0.
    Attributes::Declare<C>(l, "HaveXPToNextLevel", &C::HaveXPToNextLevel);
    Attributes::Declare<C>(l, "PercentBeforeEvent", &C::PercentBeforeEvent);
    Attributes::Declare<C>(l, "HavePercentBeforeEvent", &C::HavePercentBeforeEvent);
    Attributes::Declare<C>(l, "PercentAfterEvent", &C::PercentAfterEvent);
    Attributes::Declare<C>(l, "HavePercentAfterEvent", &C::HavePercentAfterEvent);
}
void DeclareVIPStatus(FieldList& l) {
    using C = CRewardsProcessEventData_VIPStatus;
    Attributes::Declare<C>(l, "Action", &C::Action);
    Attributes::Declare<C>(l, "GrantedStatus", &C::GrantedStatus);
    Attributes::Declare<C>(l, "TotalStatus", &C::TotalStatus);
}
void DeclareVIPPackOpened(FieldList& l) {
    using C = CRewardsProcessEventData_VIPPackOpened;
    // Action is the one field reachable by name. The item and value lists that Merge joins are
    // reached through the C++ members.
    Attributes::Declare<C>(l, "Action", &C::Action);
}
void DeclareItems(FieldList& l) {
    using C = CRewardsProcessEventData_Items;
    // Ties the array to its count member, so the count must stay within the array's capacity; the
    // Merge functions clamp it for that reason.
    Attributes::RecordList<C>(l, "ItemsIssued", &C::Items, &C::ItemCount);
}
// The parent's "ItemsIssued" comes first through the registered parent.
void DeclareItemsEnhanced(FieldList& l) {
    using C = CRewardsProcessEventData_ItemsEnhanced;
    Attributes::RecordList<C>(l, "EnhancedItemsIssued", &C::EnhancedItems, &C::EnhancedItemCount);
}
void DeclareCurrency(FieldList& l) {
    using C = CRewardsProcessEventData_Currency;
    Attributes::RecordList<C>(l, "AmountsIssued", &C::Amounts, &C::AmountCount);
}
void DeclareCoins(FieldList& l) {
    using C = CRewardsProcessEventData_Coins;
    Attributes::Declare<C>(l, "AmountIssued", &C::AmountIssued);
    Attributes::Declare<C>(l, "Total", &C::Total);
    // Additions and multipliers are separate lists with separate counts. Merge weights the
    // multipliers by the sums of the additions.
    Attributes::RecordList<C>(l, "DetailsOfAdditions", &C::DetailsOfAdditions, &C::AdditionCount);
    Attributes::RecordList<C>(l, "DetailsOfMultipliers", &C::DetailsOfMultipliers, &C::MultiplierCount);
}
void DeclareSessionID(FieldList& l) {
    using C = CRewardsProcessEventData_SessionID;
    Attributes::Declare<C>(l, "SongId", &C::SongId);
    Attributes::Declare<C>(l, "SessionId", &C::SessionId);
}
void DeclarePremiumShowUnlock(FieldList& l) {
    using C = CRewardsProcessEventData_PremiumShowUnlock;
    Attributes::Declare<C>(l, "PremiumShowId", &C::PremiumShowId);
    Attributes::Declare<C>(l, "SongTier", &C::SongTier);
}
void DeclareDailyAward(FieldList& l) {
    using C = CRewardsProcessEventData_DailyAward;
    Attributes::Declare<C>(l, "FirstAward", &C::FirstAward);
    Attributes::Declare<C>(l, "Streak", &C::Streak);
}
void DeclareRivalsSeasonEnd(FieldList& l) {
    using C = CRewardsProcessEventData_RivalsSeasonEnd;
    Attributes::Declare<C>(l, "Message", &C::Message);
    Attributes::Declare<C>(l, "SeasonIDForPreviousSeason", &C::SeasonIDForPreviousSeason);
    Attributes::Declare<C>(l, "PercentageRankForPreviousSeason", &C::PercentageRankForPreviousSeason);
    Attributes::Declare<C>(l, "RivalRankForPreviousSeason", &C::RivalRankForPreviousSeason);
    Attributes::Declare<C>(l, "PeakRivalRankForPreviousSeason", &C::PeakRivalRankForPreviousSeason);
    Attributes::Declare<C>(l, "TokenTotalForPreviousSeason", &C::TokenTotalForPreviousSeason);
    Attributes::Declare<C>(l, "WinStreakForPreviousSeason", &C::WinStreakForPreviousSeason);
    Attributes::Declare<C>(l, "CompletionStreakForPreviousSeason", &C::CompletionStreakForPreviousSeason);
    Attributes::Declare<C>(l, "LeaderboardRankForPreviousSeason", &C::LeaderboardRankForPreviousSeason);
    Attributes::Declare<C>(l, "SeasonIDForNewSeason", &C::SeasonIDForNewSeason);
    Attributes::Declare<C>(l, "RivalRankForNewSeason", &C::RivalRankForNewSeason);
    Attributes::Declare<C>(l, "TokenTotalForNewSeason", &C::TokenTotalForNewSeason);
    Attributes::Declare<C>(l, "LifetimeLargestWinStreak", &C::LifetimeLargestWinStreak);
    Attributes::Declare<C>(l, "LifetimeWinTotal", &C::LifetimeWinTotal);
    Attributes::Declare<C>(l, "LifetimeWinPercentage", &C::LifetimeWinPercentage);
    Attributes::Declare<C>(l, "LifetimeMatchesPlayed", &C::LifetimeMatchesPlayed);
}
void DeclareRivalsArenaMatchResult(FieldList& l) {
    using C = CRewardsProcessEventData_RivalsArenaMatchResult;
    Attributes::Declare<C>(l, "Message", &C::Message);
    Attributes::Declare<C>(l, "SeasonID", &C::SeasonID);
    Attributes::Declare<C>(l, "Rating", &C::Rating);
    Attributes::Declare<C>(l, "PreviousRivalRank", &C::PreviousRivalRank);
    Attributes::Declare<C>(l, "RivalRank", &C::RivalRank);
    Attributes::Declare<C>(l, "PeakRivalRank", &C::PeakRivalRank);
    Attributes::Declare<C>(l, "TokensAwarded", &C::TokensAwarded);
    Attributes::Declare<C>(l, "TokenTotal", &C::TokenTotal);
    Attributes::Declare<C>(l, "WinStreak", &C::WinStreak);
    Attributes::Declare<C>(l, "LargestWinStreak", &C::LargestWinStreak);
    Attributes::Declare<C>(l, "WinTotal", &C::WinTotal);
    Attributes::Declare<C>(l, "WinPercentage", &C::WinPercentage);
    Attributes::Declare<C>(l, "CompletionStreak", &C::CompletionStreak);
    Attributes::Declare<C>(l, "MatchesPlayed", &C::MatchesPlayed);
    Attributes::Declare<C>(l, "PlayerLBRank", &C::PlayerLBRank);
}
void DeclareVantaPowerChange(FieldList& f) {
    Attributes::Declare<CEventDataVantaPowerChange>(f, "VantaPowerID", &CEventDataVantaPowerChange::VantaPowerID);
}

// The other payload as this class, or null when it is of no class derived
// from it.
template <class T>
const T* SameKind(const IObject* other) {
    // The kind check must come before the cast, since static_cast verifies nothing. An object of a
    // derived class passes too.
    if (!other || !other->GetTypeInfo() || !other->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<const T*>(other);
}
}  // namespace

#define STATS_PAYLOAD(Class)        \
    CTypeInfo Class::s_TypeInfo;    \
    static CTypeInfo* const s_register_##Class = RegisterStatsPayload<Class>(Class::s_TypeInfo, #Class)
// Defines the class's type record and then registers it under the class's own name. The static
// pointer exists so that its initialiser runs the registration at program start. The last
// semicolon is left to the place of use.
#define REWARD_RECORD(Class, Declare) \
    CTypeInfo Class::s_TypeInfo;      \
    static CTypeInfo* const s_register_##Class = RegisterStatsPayload<Class>(Class::s_TypeInfo, #Class, Declare)

CTypeInfo CMenuEnteredEventData::s_TypeInfo;
static CTypeInfo* const s_register_CMenuEnteredEventData =
    RegisterStatsPayload<CMenuEnteredEventData>(CMenuEnteredEventData::s_TypeInfo, "CMenuEnteredEventData",
                                                &DeclareMenuEntered);
REWARD_RECORD(CRewardsProcessEventData_XP, &DeclareXP);
REWARD_RECORD(CRewardsProcessEventData_Coins, &DeclareCoins);
REWARD_RECORD(CRewardsProcessEventData_RivalsArenaMatchResult, &DeclareRivalsArenaMatchResult);
REWARD_RECORD(CRewardsProcessEventData_VIPStatus, &DeclareVIPStatus);
REWARD_RECORD(CRewardsProcessEventData_VIPPackOpened, &DeclareVIPPackOpened);
REWARD_RECORD(CRewardsProcessEventData_Items, &DeclareItems);
CTypeInfo CRewardsProcessEventData_ItemsEnhanced::s_TypeInfo;
// Registered with the items payload as parent, so it also carries the parent's fields. The parent
// stands earlier in this file, and initialisers within one file run from top to bottom.
static CTypeInfo* const s_register_CRewardsProcessEventData_ItemsEnhanced =
    RegisterStatsPayload<CRewardsProcessEventData_ItemsEnhanced>(
        CRewardsProcessEventData_ItemsEnhanced::s_TypeInfo, "CRewardsProcessEventData_ItemsEnhanced",
        &DeclareItemsEnhanced, &CRewardsProcessEventData_Items::s_TypeInfo);
REWARD_RECORD(CRewardsProcessEventData_Currency, &DeclareCurrency);
REWARD_RECORD(CRewardsProcessEventData_RivalsSeasonEnd, &DeclareRivalsSeasonEnd);
REWARD_RECORD(CRewardsProcessEventData_SessionID, &DeclareSessionID);
REWARD_RECORD(CRewardsProcessEventData_DailyAward, &DeclareDailyAward);
REWARD_RECORD(CRewardsProcessEventData_PremiumShowUnlock, &DeclarePremiumShowUnlock);
CTypeInfo CRewardsProcessEventData_PremiumShowSkipUnlock::s_TypeInfo;
static CTypeInfo* const s_register_CRewardsProcessEventData_PremiumShowSkipUnlock =
    RegisterStatsPayload<CRewardsProcessEventData_PremiumShowSkipUnlock>(
        CRewardsProcessEventData_PremiumShowSkipUnlock::s_TypeInfo, "CRewardsProcessEventData_PremiumShowSkipUnlock",
        &DeclarePremiumShowSkipUnlock);
CTypeInfo CRewardsProcessEventData_VIPPackWithMetaData::s_TypeInfo;
static CTypeInfo* const s_register_CRewardsProcessEventData_VIPPackWithMetaData =
    RegisterStatsPayload<CRewardsProcessEventData_VIPPackWithMetaData>(
        CRewardsProcessEventData_VIPPackWithMetaData::s_TypeInfo, "CRewardsProcessEventData_VIPPackWithMetaData",
        &DeclareNoFields);
// Like REWARD_RECORD, but with the options payload as parent, so these types also count as kinds
// of COptionsEventData.
#define STATS_OPTION(Class, Declare)  \
    CTypeInfo Class::s_TypeInfo;      \
    static CTypeInfo* const s_register_##Class = \
        RegisterStatsPayload<Class>(Class::s_TypeInfo, #Class, Declare, &COptionsEventData::s_TypeInfo)

STATS_OPTION(CEventDataRivalStatsChange, &DeclareRivalStatsChange);
STATS_OPTION(CEventDataRivalArenaStatsChange, &DeclareRivalArenaStatsChange);
STATS_OPTION(CEventDataVantaPowerChange, &DeclareVantaPowerChange);
STATS_OPTION(CEventDataSkillChange, &DeclareSkillChange);

// Answers false for null or for a payload of another class, so false means "no difference found"
// and not "equal". The user is compared first: the same figures for another user do differ.
bool CEventDataRivalStatsChange::Differs(const IObject* other) const {
    const auto* o = SameKind<CEventDataRivalStatsChange>(other);
    if (!o) return false;
    if (UserIdDiffers(*o)) return true;
    return Wins != o->Wins || Losses != o->Losses || Draws != o->Draws || Total != o->Total;
}

bool CEventDataRivalArenaStatsChange::Differs(const IObject* other) const {
    const auto* o = SameKind<CEventDataRivalArenaStatsChange>(other);
    if (!o) return false;
    if (UserIdDiffers(*o)) return true;
    if (RivalRank != o->RivalRank || TokenTotal != o->TokenTotal || WinStreak != o->WinStreak ||
        CompletionStreak != o->CompletionStreak || LifetimeTotalWins != o->LifetimeTotalWins)
        return true;
    // The percentage is a float and is compared with a margin, so rounding noise is not reported
    // as a change. With a margin of 0.5, 50.0 against 50.4 would match and 50.0 against 51.0 would
    // differ.
    if (LifetimeWinPercentage - kPercentageTolerance > o->LifetimeWinPercentage ||
        LifetimeWinPercentage + kPercentageTolerance < o->LifetimeWinPercentage)
        return true;
    return LifetimeBestWinsStreak != o->LifetimeBestWinsStreak;
}

bool CEventDataVantaPowerChange::Differs(const IObject* other) const {
    const auto* o = SameKind<CEventDataVantaPowerChange>(other);
    if (!o) return false;
    if (UserIdDiffers(*o)) return true;
    return VantaPowerID != o->VantaPowerID;
}

bool CEventDataSkillChange::Differs(const IObject* other) const {
    const auto* o = SameKind<CEventDataSkillChange>(other);
    if (!o) return false;
    if (UserIdDiffers(*o)) return true;
    return PlayerSkill != o->PlayerSkill || PlayerSessionSkill != o->PlayerSessionSkill ||
           SuperstarStatus != o->SuperstarStatus;
}

// ---------------------------------------------------------------------------

namespace RewardPayloads {
namespace {
// Copies until the source ends or the target is full; what does not fit is dropped silently. With
// room for 4 and 3 held, appending 2 takes just the first. The caller bounds both counts
// beforehand.
template <class T, u32 N>
void Append(T (&to)[N], u32& count, const T* from, u32 fromCount) {
    for (u32 i = 0; i < fromCount && count < N; ++i) to[count++] = from[i];
}
// Limits a count that came with the payload before it is used as an index, so a count that is too
// large cannot lead past the array.
u32 Bounded(u32 count, u32 capacity) { return count < capacity ? count : capacity; }
// Compares lengths first, so memcmp reads no more than both names hold. The match is exact,
// including case.
bool SameName(const SCoinDetail& a, const SCoinDetail& b) {
    return a.Name.Length() == b.Name.Length() && std::memcmp(a.Name.c_str(), b.Name.c_str(), a.Name.Length()) == 0;
}
}  // namespace

// Joins two gains into one span that starts where o started and ends where r ended. If r adds 50
// going from 40 to 60 percent and o adds 30 starting at 20, the result adds 80 going from 20 to
// 60. The total, level and percentage after the event stay r's, so r should be the later record.
void Merge(CRewardsProcessEventData_XP& r, const CRewardsProcessEventData_XP& o) {
    r.XPIncrement += o.XPIncrement;
    if (o.HavePercentBeforeEvent) {
        r.PercentBeforeEvent = o.PercentBeforeEvent;
        r.HavePercentBeforeEvent = true;
    }
}

void Merge(CRewardsProcessEventData_VIPStatus& r, const CRewardsProcessEventData_VIPStatus& o) {
    // Just the granted amount adds up; Action and TotalStatus stay r's, as a total already
    // includes earlier grants.
    r.GrantedStatus += o.GrantedStatus;
}

void Merge(CRewardsProcessEventData_RivalsArenaMatchResult& r, const CRewardsProcessEventData_RivalsArenaMatchResult& o) {
    // Tokens won are summed, while rank, streaks and token total describe a state at one moment
    // and stay r's.
    r.TokensAwarded += o.TokensAwarded;
}

// A season end holds no amounts to add up, so r is kept as it is.
void Merge(CRewardsProcessEventData_RivalsSeasonEnd&, const CRewardsProcessEventData_RivalsSeasonEnd&) {}

// Sums amounts per currency. If r holds 10 of one currency and o brings 5 of it and 3 of another,
// r ends with 15 and 3. Once r is full a new currency is dropped, but amounts for currencies it
// already holds are still added.
void Merge(CRewardsProcessEventData_Currency& r, const CRewardsProcessEventData_Currency& o) {
    using C = CRewardsProcessEventData_Currency;
    r.AmountCount = Bounded(r.AmountCount, C::kMaxCurrencies);
    const u32 n = Bounded(o.AmountCount, C::kMaxCurrencies);
    for (u32 i = 0; i < n; ++i) {
        const SCurrencyAmount& amount = o.Amounts[i];
        u32 j = 0;
        while (j < r.AmountCount && r.Amounts[j].Currency != amount.Currency) ++j;
        if (j < r.AmountCount)
            r.Amounts[j].Amount += amount.Amount;
        else if (r.AmountCount < C::kMaxCurrencies)
            r.Amounts[r.AmountCount++] = amount;
    }
}

// Items are appended without looking for duplicates, so the same item issued twice appears twice.
void Merge(CRewardsProcessEventData_Items& r, const CRewardsProcessEventData_Items& o) {
    using C = CRewardsProcessEventData_Items;
    r.ItemCount = Bounded(r.ItemCount, C::kMaxItems);
    Append(r.Items, r.ItemCount, o.Items, Bounded(o.ItemCount, C::kMaxItems));
}

// The three lists fill independently: one can be full and drop entries while the others still take
// theirs.
void Merge(CRewardsProcessEventData_VIPPackOpened& r, const CRewardsProcessEventData_VIPPackOpened& o) {
    using C = CRewardsProcessEventData_VIPPackOpened;
    r.ItemCount = Bounded(r.ItemCount, C::kMaxItems);
    r.ValueCountA = Bounded(r.ValueCountA, C::kMaxValuesA);
    r.ValueCountB = Bounded(r.ValueCountB, C::kMaxValuesB);
    Append(r.Items, r.ItemCount, o.Items, Bounded(o.ItemCount, C::kMaxItems));
    Append(r.ValuesA, r.ValueCountA, o.ValuesA, Bounded(o.ValueCountA, C::kMaxValuesA));
    Append(r.ValuesB, r.ValueCountB, o.ValuesB, Bounded(o.ValueCountB, C::kMaxValuesB));
}

// Folds o's coins into r so that one list of additions and one of multipliers still describe the
// combined award. Total is left as r's.
void Merge(CRewardsProcessEventData_Coins& r, const CRewardsProcessEventData_Coins& o) {
    using C = CRewardsProcessEventData_Coins;
    r.AmountIssued += o.AmountIssued;
    r.AdditionCount = Bounded(r.AdditionCount, C::kMaxDetails);
    r.MultiplierCount = Bounded(r.MultiplierCount, C::kMaxDetails);
    const u32 oAdditions = Bounded(o.AdditionCount, C::kMaxDetails);
    const u32 oMultipliers = Bounded(o.MultiplierCount, C::kMaxDetails);

    // These sums are the weights for the multipliers and must be taken before the next loop, which
    // adds o's values to r's entries. Afterwards o's share would be counted twice.
    f32 sr = 0.0f, so = 0.0f;
    for (u32 i = 0; i < r.AdditionCount; ++i) sr += r.DetailsOfAdditions[i].Value;
    for (u32 i = 0; i < oAdditions; ++i) so += o.DetailsOfAdditions[i].Value;

    for (u32 i = 0; i < oAdditions; ++i) {
        const SCoinDetail& add = o.DetailsOfAdditions[i];
        u32 j = 0;
        while (j < r.AdditionCount && !SameName(r.DetailsOfAdditions[j], add)) ++j;
        if (j < r.AdditionCount)
            r.DetailsOfAdditions[j].Value += add.Value;
        else if (r.AdditionCount < C::kMaxDetails)
            r.DetailsOfAdditions[r.AdditionCount++] = add;
    }

    const f32 sum = sr + so;
    // The sum is the divisor below. When it is practically zero there is nothing to weight by, so
    // the multipliers are emptied; the amount and the additions merged above remain.
    if (std::fabs(sum) < 0.00001f) {
        for (u32 i = 0; i < r.MultiplierCount; ++i) r.DetailsOfMultipliers[i] = SCoinDetail();
        r.MultiplierCount = 0;
        return;
    }

    // Marks o's multipliers that have found a partner, so one is not applied twice when a name
    // repeats, and the last loop can tell which are left over.
    bool used[C::kMaxDetails] = {};
    const u32 held = r.MultiplierCount;
    for (u32 i = 0; i < held; ++i) {
        SCoinDetail& mine = r.DetailsOfMultipliers[i];
        u32 j = 0;
        while (j < oMultipliers && (used[j] || !SameName(o.DetailsOfMultipliers[j], mine))) ++j;
        if (j < oMultipliers) {
            used[j] = true;
            // A weighted mean that keeps the product right. With r's additions at 100 times 2 and
            // o's at 50 times 4, it gives (200 + 200) / 150, about 2.67, and 150 times that is
            // again 400.
            mine.Value = (so * o.DetailsOfMultipliers[j].Value + sr * mine.Value) / sum;
        } else {
            // o lacks this multiplier, so its share counts with factor 1. With 100 times 2 in r
            // and a plain 50 in o, the result is 250 / 150, about 1.67.
            mine.Value = (so + sr * mine.Value) / sum;
        }
    }
    // Takes over multipliers that only o has, as long as there is room.
    for (u32 j = 0; j < oMultipliers && r.MultiplierCount < C::kMaxDetails; ++j) {
        if (used[j]) continue;
        SCoinDetail added = o.DetailsOfMultipliers[j];
        // The mirror case: here r's share counts with factor 1. A plain 100 in r and 50 times 4 in
        // o give (100 + 200) / 150 = 2. The change is made on a copy because o is const.
        added.Value = (sr + so * added.Value) / sum;
        r.DetailsOfMultipliers[r.MultiplierCount++] = added;
    }
}
}  // namespace RewardPayloads
