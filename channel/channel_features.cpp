/*
 * Connects the channel subsystem to the game by registering a factory for five features, each
 * under its own key name, then setting the session's schedule step and installing the asset
 * source.
 */
#include "channel/channel_features.h"

#include "channel/channel_session.h"
#include "channel/data/asset_channel_source.h"
#include "game/rules/hud_access.h"
#include "game/services/game_features.h"
#include "core/event/event_manager.h"

#include <algorithm>
#include <cstring>


void ChannelFeatures::Install() {
    CGameFeatures::SetFactory(CChannelDatabases::kKey.m_szName, MakeGameFeature<CChannelDatabases>);
    CGameFeatures::SetFactory(CSchedule::kKey.m_szName, MakeGameFeature<CSchedule>);
    CGameFeatures::SetFactory(CDownloadBank::kKey.m_szName, MakeGameFeature<CDownloadBank>);
    CGameFeatures::SetFactory(CServiceQBTVCheck::kKey.m_szName, MakeGameFeature<CServiceQBTVCheck>);
    CGameFeatures::SetFactory(SQLQueryRepository::kKey.m_szName, MakeGameFeature<SQLQueryRepository>);
    // The session is looked up each time the step runs, so none is needed at installation.
    SessionAccess::SetScheduleStep([] { CQBTVSessionState::Get().UpdateSchedule(); });
    CScheduleAssetChannelSource::Install();
}
