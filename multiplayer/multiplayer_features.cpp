/*
 * Connects the multiplayer subsystem to the game's feature system. Install pairs feature keys with
 * functions that make the feature, so the game can create them later, and also supplies the
 * settings listener's maker and the rating query. The listener then takes its values from
 * delivered configuration sections, while the rating query looks up its service each time it is
 * called.
 */
#include "multiplayer/multiplayer_features.h"

#include "core/xml/xml_value.h"
#include "game/services/game_features.h"
#include "multiplayer/options_channel.h"
#include "multiplayer/player_skill.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/real_time_standings.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/zeruzevuras/zeruzevura_chooser.h"
#include "multiplayer/zeruzevuras/zeruzevura_performance_tracker.h"
#include "multiplayer/zeruzevuras/zeruzevuras_runner.h"


// A null section is ignored and not counted. Any other section counts as a delivery, even one
// without the delay: after one section with it and one without, the count is 2 and the first delay
// still stands.
void MultiplayerSettingsListener::OnCloudConfigChanged(const XmlElement* element) {
    if (!element) return;
    ++m_uDeliveries;
    if (const XmlElement* delay = element->first_node("DisableInactivePlayerOnSongEndDelay"))
        XmlValue::GetFloat(delay, m_fDisableInactivePlayerOnSongEndDelay);
}

namespace {
// Returns a raw new object and keeps no pointer to it here, so ownership passes to the caller.
ICloudConfigListener* MakeSettingsListener() { return new MultiplayerSettingsListener(); }

// Looks the service up on every call instead of caching it, so the query can be installed before a
// PlayerRating exists. On false, the caller's rating is left untouched.
bool LocalRating(f32& rating) {
    const PlayerRating* service = MultiplayerRegistry::Service<PlayerRating>();
    if (!service) return false;
    rating = service->GetRating();
    return true;
}
}  // namespace

// Call this before the game creates its features, since a maker installed later can't serve a
// creation that has already happened.
void MultiplayerFeatures::Install() {
    CGameFeatures::SetSectionListenerFactory(CGameFeatures::kMultiplayerSettings, MakeSettingsListener);
    PlayerSkill::Install(true);
    RealTimeStandings::Install(true);
    // Each row names its type twice, once for the key and once for the maker. Keep the two the
    // same: a mismatched pair would put one feature under another's key.
    CGameFeatures::SetFactory(PlayerRating::kKey.m_szName, MakeGameFeature<PlayerRating>);
    CGameFeatures::SetFactory(ZeruzevuraSelector::kKey.m_szName, MakeGameFeature<ZeruzevuraSelector>);
    CGameFeatures::SetFactory(ZeruzevuraScoreEstimator::kKey.m_szName, MakeGameFeature<ZeruzevuraScoreEstimator>);
    CGameFeatures::SetFactory(MultiplayerZeruzevuras::kKey.m_szName, MakeGameFeature<MultiplayerZeruzevuras>);
    CZeruzevuraChooser::Install(true);
    CZeruzevurasRunner::Install(true);
    CZeruzevuraPerformanceTrackerLogic::Install(true);
    // Passes the function, not a rating, so the value is read when the query is made.
    PlayerRatingHooks::SetQuery(&LocalRating);
    CGameFeatures::SetFactory(PlayerSkillCollector::kKey.m_szName, MakeGameFeature<PlayerSkillCollector>);
    CGameFeatures::SetFactory(CFirstPartySessionDuplication::kKey.m_szName, MakeGameFeature<CFirstPartySessionDuplication>);
    CGameFeatures::SetFactory(CMatchMakingService::kKey.m_szName, MakeGameFeature<CMatchMakingService>);
    CGameFeatures::SetFactory(CSessionController::kKey.m_szName, MakeGameFeature<CSessionController>);
    CGameFeatures::SetFactory(CSessionInvitationController::kKey.m_szName, MakeGameFeature<CSessionInvitationController>);
    CGameFeatures::SetFactory(MultiplayerController::kKey.m_szName, MakeGameFeature<MultiplayerController>);
    CGameFeatures::SetFactory(MultiplayerLogging::kKey.m_szName, MakeGameFeature<MultiplayerLogging>);
    CGameFeatures::SetFactory(GameTypeOverride::kKey.m_szName, MakeGameFeature<GameTypeOverride>);
    CGameFeatures::SetFactory(MatchMakingQueryGenerator::kKey.m_szName, MakeGameFeature<MatchMakingQueryGenerator>);
    CGameFeatures::SetFactory(SortValueCollector::kKey.m_szName, MakeGameFeature<SortValueCollector>);
    CGameFeatures::SetFactory(OptionsDataController::kKey.m_szName, MakeGameFeature<OptionsDataController>);
    // OptionsCollector is a feature found by key, not the COptionsCollector record that
    // multiplayer_event_data.cpp registers by type name. The same near-identical naming occurs
    // with RealTimeSampleCollector, RivalsRelay and LobbyCollector below.
    CGameFeatures::SetFactory(OptionsCollector::kKey.m_szName, MakeGameFeature<OptionsCollector>);
    CGameFeatures::SetFactory(OptionsTransmitter::kKey.m_szName, MakeGameFeature<OptionsTransmitter>);
    CGameFeatures::SetFactory(OptionsReceiver::kKey.m_szName, MakeGameFeature<OptionsReceiver>);
    CGameFeatures::SetFactory(OptionsModel::kKey.m_szName, MakeGameFeature<OptionsModel>);
    CGameFeatures::SetFactory(RealTimeDataController::kKey.m_szName, MakeGameFeature<RealTimeDataController>);
    CGameFeatures::SetFactory(RealTimeSampleCollector::kKey.m_szName, MakeGameFeature<RealTimeSampleCollector>);
    CGameFeatures::SetFactory(RealTimeSampleTransmitter::kKey.m_szName, MakeGameFeature<RealTimeSampleTransmitter>);
    CGameFeatures::SetFactory(RivalsDataController::kKey.m_szName, MakeGameFeature<RivalsDataController>);
    CGameFeatures::SetFactory(RivalsRelay::kKey.m_szName, MakeGameFeature<RivalsRelay>);
    CGameFeatures::SetFactory(RivalsTransmitter::kKey.m_szName, MakeGameFeature<RivalsTransmitter>);
    CGameFeatures::SetFactory(RivalsReceiver::kKey.m_szName, MakeGameFeature<RivalsReceiver>);
    CGameFeatures::SetFactory(CRivals::kKey.m_szName, MakeGameFeature<CRivals>);
    // Separate from CFirstPartySessionDuplication above: each has its own key and needs its own
    // row.
    CGameFeatures::SetFactory(SessionDuplication::kKey.m_szName, MakeGameFeature<SessionDuplication>);
    CGameFeatures::SetFactory(LobbyDataController::kKey.m_szName, MakeGameFeature<LobbyDataController>);
    CGameFeatures::SetFactory(LobbyCollector::kKey.m_szName, MakeGameFeature<LobbyCollector>);
    CGameFeatures::SetFactory(LobbyTransmitter::kKey.m_szName, MakeGameFeature<LobbyTransmitter>);
    CGameFeatures::SetFactory(LobbyReceiver::kKey.m_szName, MakeGameFeature<LobbyReceiver>);
    CGameFeatures::SetFactory(CHostedPlaylistLobby::kKey.m_szName, MakeGameFeature<CHostedPlaylistLobby>);
    CGameFeatures::SetFactory(RealTimeTotem::kKey.m_szName, MakeGameFeature<RealTimeTotem>);
    CGameFeatures::SetFactory(EventLoggerMultiplayer::kKey.m_szName, MakeGameFeature<EventLoggerMultiplayer>);
    CGameFeatures::SetFactory(ServerOverride::kKey.m_szName, MakeGameFeature<ServerOverride>);
    // OnlineFileTransferHelper::Find only looks up a registered helper and creates none, so it
    // depends on this row. The helper must also be updated every frame, because queued transfers
    // advance and report completion only in its Update.
    CGameFeatures::SetFactory(OnlineFileTransferHelper::kKey.m_szName, MakeGameFeature<OnlineFileTransferHelper>);
}
