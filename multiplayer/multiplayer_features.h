#pragma once
// The multiplayer and rivals features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot, and the
// controller with its data streams (data_channels.h), have the small
// surface their callers use.
#include "game/services/feature_stand_in.h"
#include "game/services/game_features.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/event_logger_multiplayer.h"
#include "multiplayer/game_type_override.h"
#include "multiplayer/hostedplaylist/hosted_playlist_lobby.h"
#include "multiplayer/hostedplaylist/lobby_channel.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/online_file_transfer_helper.h"
#include "multiplayer/options_model.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/rivals/rivals.h"
#include "multiplayer/rivals/rivals_channel.h"
#include "multiplayer/session/first_party_session_duplication.h"
#include "multiplayer/server_override.h"
#include "multiplayer/session_averages.h"
#include "multiplayer/session_duplication.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_invitation_controller.h"
#include "multiplayer/zeruzevuras/multiplayer_zeruzevuras.h"
#include "multiplayer/zeruzevuras/zeruzevura_score_estimator.h"
#include "multiplayer/zeruzevuras/zeruzevura_selector.h"


// The multiplayer settings of the "OnlineMultiplayer" section, kept by the game object.
class MultiplayerSettingsListener final : public ICloudConfigListener, public IOnlineMultiplayerSettings {
public:
    // Takes "DisableInactivePlayerOnSongEndDelay" (seconds) when the section
    // has it; a section without it keeps the delay it had.
    void OnCloudConfigChanged(const XmlElement* element) override;
    u32 GetDeliveryCount() const { return m_uDeliveries; }
    f32 GetDisableInactivePlayerOnSongEndDelay() const override { return m_fDisableInactivePlayerOnSongEndDelay; }

private:
    u32 m_uDeliveries = 0;
    f32 m_fDisableInactivePlayerOnSongEndDelay = 0.0f;
};

namespace MultiplayerFeatures {
// Installs the factory of every row of this subsystem with the game.
void Install();
}
