#pragma once
// Where the scheduled asset provider reads the channel that is playing. The
// schedule and the channels live in the channel layer above this one; it
// installs a source (channel/data/asset_channel_source.cpp) while the game
// runs, and without one the provider publishes no channel.
#include "core/base/types.h"

class CScheduleRing;

class IAssetChannelSource {
public:
    virtual ~IAssetChannelSource() = default;

    // A channel of the schedule: its id and the asset ring embedded in its
    // record, null when the schedule has no record for it.
    struct SChannel {
        i32 m_iChannel = -1;
        CScheduleRing* m_pAssets = nullptr;
    };

    // The session's set-list type: below 1 the live schedule, otherwise an
    // on-demand kind.
    virtual i32 GetSetlistType() = 0;
    // The schedule's current channel; false when there is no schedule.
    virtual bool GetCurrentChannel(SChannel& out) = 0;
    // The premium-show channel; false when there is none.
    virtual bool GetPremiumShowChannel(SChannel& out) = 0;

    // Null uninstalls; a source uninstalls itself before it goes.
    static void Install(IAssetChannelSource* source);
    static IAssetChannelSource* Current();
};
