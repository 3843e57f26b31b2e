#include "telemetry/features/telemetry_features.h"

#include "core/log/log.h"
#include "game/services/game_features.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/features/matchmaking_telemetry_builder.h"
#include "telemetry/features/online_telemetry_text.h"
#include "telemetry/features/reward_results_telemetry.h"
#include "telemetry/records/matchmaking_attributes.h"
#include "telemetry/records/online_records.h"

#include <algorithm>
#include <cstring>

const RegistryTypeInfo CDiagnosticsDispatcher::kKey{"CDiagnosticsDispatcherRef_serviceTypeInfo"};

namespace {
// The online records are made by class name from messages, so the program
// names none of them: this reference links their file, and with it their
// registrations. Marked used, as an unread variable of this file may be
// left out of the object (clang does), and the reference with it.
[[gnu::used]] const void* const g_pOnlineRecordsLinked = &CMatchmakingQueryMessage::s_TypeInfo;
// The reward requests' file, for the same reason.
[[gnu::used]] const void* const g_pRewardRequestsLinked = &OnlineRecords::kRoyaltyReason;

SGameFeatureObject MakeDirectory(IAllocPool*) { return {TelemetryStart::MakeFeatureDirectory(), nullptr, nullptr}; }
}  // namespace

void TelemetryFeatures::Install() {
    // The online clients' values (the geo-location's country) are made here.
    OnlineTelemetryText::Install(true);
    CGameFeatures::SetFactory(TelemetryDirectoryRef_featureTypeInfo.m_szName, MakeDirectory);
    CGameFeatures::SetFactory(CDiagnosticsDispatcher::kKey.m_szName, MakeGameFeature<CDiagnosticsDispatcher>);
    CGameFeatures::SetFactory(CKeyArchiveInterface::kKey.m_szName, MakeGameFeature<CKeyArchiveInterface>);
    CGameFeatures::SetFactory(CKeyArchiveDispatcher::kKey.m_szName, MakeGameFeature<CKeyArchiveDispatcher>);
    CGameFeatures::SetFactory(CEventLogDispatcher::kKey.m_szName, MakeGameFeature<CEventLogDispatcher>);
    CGameFeatures::SetFactory(CorventFacadeFramework::kKey.m_szName, MakeGameFeature<CorventFacadeFramework>);
    CGameFeatures::SetFactory(IMatchMakingTelemetryReports::kKey.m_szName,
                              MakeGameFeature<MatchMakingTelemetryMessageBuilder>);
    // The local player's values of the matchmaking attributes, which the
    // query generator asks for.
    MatchMakingAttributes::Install(true);
    // The results screens' reward reads report an empty store.
    CRewardResultsTelemetry::Install(true);
}
