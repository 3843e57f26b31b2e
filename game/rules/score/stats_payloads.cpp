#include "game/rules/score/stats_payloads.h"

namespace {
template <class T>
CTypeInfo* RegisterStatsPayload(CTypeInfo& record, const char* name) {
    CTypeInfo* r = RegisterType(record, name, nullptr, 0, &MakeInstance<T>, &DeclareNoFields);
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}
}  // namespace

#define STATS_PAYLOAD(Class)        \
    CTypeInfo Class::s_TypeInfo;    \
    static CTypeInfo* const s_register_##Class = RegisterStatsPayload<Class>(Class::s_TypeInfo, #Class)

STATS_PAYLOAD(CMenuEnteredEventData);
STATS_PAYLOAD(CRewardsProcessEventData_XP);
STATS_PAYLOAD(CRewardsProcessEventData_Coins);
STATS_PAYLOAD(CEventDataSkillChange);
STATS_PAYLOAD(CRewardsProcessEventData_RivalsArenaMatchResult);
STATS_PAYLOAD(CEventDataRivalStatsChange);
STATS_PAYLOAD(CEventDataRivalArenaStatsChange);
