#pragma once
// The channel mode features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"

#include <atomic>
#include <vector>
#include "game/services/game_data.h"
#include "game/services/stream_cache_policy.h"

GAME_FEATURE_STAND_IN(DownloadBank);
// The channel mode's availability check, as far as the front end asks it:
// the reason that blocks the channel mode, 0 when none. Its own tests (the
// platform user, the network, the kill switch, the versions, the schedule,
// the marketplace) are not built yet, so it answers the last reason it was
// given.
class CServiceQBTVCheck final : public CSectionStandIn {
public:
    static constexpr u32 kAvailable = 0;
    // The online services require a newer version of the game.
    static constexpr u32 kUpdateRequired = 10;
    static const RegistryTypeInfo kKey;
    CServiceQBTVCheck() : CSectionStandIn("CServiceQBTVCheck") {}
    static CServiceQBTVCheck* Find();
    void SetReason(u32 reason) { m_uReason = reason; }
    u32 GetLastReason() const { return m_uLastReason; }
    // True when the channel mode can start; the reason is kept and given
    // out when asked for.
    bool Check(u32* reason);

private:
    u32 m_uReason = kAvailable;
    u32 m_uLastReason = kAvailable;
};
// The check of the registry's service; without one, available.
bool CheckQBTVAvailability(CServiceQBTVCheck* check, u32* reason);
#include "channel/data/query_repository.h"

// The channel schedule: the current channel and the scheduled item of
// each channel, as the channel mode sets them.
class CSchedule final : public IChannelScheduleFeature, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static CSchedule* Find();
    bool GetCurrentChannel(u32& channel) override;
    const SItem* FindChannel(u32 channel) override;
    void SetCurrentChannel(u32 channel) { m_uCurrent = channel; m_bHasCurrent = true; }
    void SetItem(u32 channel, bool doNotRemember);
    void SetLogoReferences(u32 channel, u32 first, u32 second);
    // The state word of the schedule's data; its update runs only while the
    // data is ready (0 while it holds none).
    static constexpr i32 kDataReady = 2;
    void SetDataState(i32 state) { m_iDataState = state; }
    i32 GetDataState() const { return m_iDataState; }
    bool IsDataReady() const { return m_iDataState == kDataReady; }
    u32 GetUpdateCount() const { return m_uUpdates; }
    // Loaded, with a current channel.
    bool IsLoaded() const { return IsDataReady() && m_bHasCurrent; }
    void Initialise(IAllocPool*) override { m_bInitialised = true; }
    void Update(f32) override { ++m_uUpdates; }
    void Shutdown() override { m_bInitialised = false; }
    bool IsInitialised() const { return m_bInitialised; }

private:
    std::vector<SItem> m_aItems;
    u32 m_uCurrent = 0;
    bool m_bHasCurrent = false;
    bool m_bInitialised = false;
    i32 m_iDataState = 0;
    u32 m_uUpdates = 0;
};

#include "channel/data/channel_databases.h"

namespace ChannelFeatures {
// Installs the factory of every row of this subsystem with the game, and the
// session record's schedule step for the channel modes.
void Install();
}
