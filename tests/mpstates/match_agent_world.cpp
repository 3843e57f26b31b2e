/*
 * Registers the four test contexts as engine types, each with the type info of the multiplayer
 * context it derives from and MakeInstance of its own class as the factory.
 */
#include "tests/mpstates/match_agent_world.h"

namespace agenttest {
ENGINE_REGISTER_TYPE(CTestRequests, &multiplayer::CRequestContext::s_TypeInfo, 0, &MakeInstance<CTestRequests>,
                     nullptr);
ENGINE_REGISTER_TYPE(CTestQuery, &multiplayer::CMatchMakingQueryContext::s_TypeInfo, 0, &MakeInstance<CTestQuery>,
                     nullptr);
ENGINE_REGISTER_TYPE(CTestSession, &multiplayer::CSessionContext::s_TypeInfo, 0, &MakeInstance<CTestSession>,
                     nullptr);
ENGINE_REGISTER_TYPE(CTestCancel, &multiplayer::CCancelContext::s_TypeInfo, 0, &MakeInstance<CTestCancel>, nullptr);
}  // namespace agenttest
