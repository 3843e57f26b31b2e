#include "game/rules/score/stats_payloads.h"

#include "core/type/attribute_binder.h"

namespace {
template <class T>
CTypeInfo* RegisterStatsPayload(CTypeInfo& record, const char* name, DeclareFieldsFn declare = &DeclareNoFields,
                                const CTypeInfo* parent = nullptr) {
    CTypeInfo* r = RegisterType(record, name, parent, 0, &MakeInstance<T>, declare);
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}

void DeclareMenuEntered(FieldList& f) { Fields::Value(f, "MenuID", &CMenuEnteredEventData::menuId); }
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
void DeclareVantaPowerChange(FieldList& f) {
    Attributes::Declare<CEventDataVantaPowerChange>(f, "VantaPowerID", &CEventDataVantaPowerChange::VantaPowerID);
}

// The other payload as this class, or null when it is of no class derived
// from it.
template <class T>
const T* SameKind(const IObject* other) {
    if (!other || !other->GetTypeInfo() || !other->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<const T*>(other);
}
}  // namespace

#define STATS_PAYLOAD(Class)        \
    CTypeInfo Class::s_TypeInfo;    \
    static CTypeInfo* const s_register_##Class = RegisterStatsPayload<Class>(Class::s_TypeInfo, #Class)

CTypeInfo CMenuEnteredEventData::s_TypeInfo;
static CTypeInfo* const s_register_CMenuEnteredEventData =
    RegisterStatsPayload<CMenuEnteredEventData>(CMenuEnteredEventData::s_TypeInfo, "CMenuEnteredEventData",
                                                &DeclareMenuEntered);
STATS_PAYLOAD(CRewardsProcessEventData_XP);
STATS_PAYLOAD(CRewardsProcessEventData_Coins);
STATS_PAYLOAD(CRewardsProcessEventData_RivalsArenaMatchResult);
STATS_PAYLOAD(CRewardsProcessEventData_VIPStatus);
STATS_PAYLOAD(CRewardsProcessEventData_VIPPackOpened);
STATS_PAYLOAD(CRewardsProcessEventData_Items);
STATS_PAYLOAD(CRewardsProcessEventData_Currency);
STATS_PAYLOAD(CRewardsProcessEventData_RivalsSeasonEnd);
#define STATS_OPTION(Class, Declare)  \
    CTypeInfo Class::s_TypeInfo;      \
    static CTypeInfo* const s_register_##Class = \
        RegisterStatsPayload<Class>(Class::s_TypeInfo, #Class, Declare, &COptionsEventData::s_TypeInfo)

STATS_OPTION(CEventDataRivalStatsChange, &DeclareRivalStatsChange);
STATS_OPTION(CEventDataRivalArenaStatsChange, &DeclareRivalArenaStatsChange);
STATS_OPTION(CEventDataVantaPowerChange, &DeclareVantaPowerChange);
STATS_OPTION(CEventDataSkillChange, &DeclareSkillChange);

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
