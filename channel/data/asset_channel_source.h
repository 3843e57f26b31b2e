#pragma once
// The schedule's answer to the scheduled asset provider: the session's
// set-list type, the current channel and the premium-show channel, each
// with the asset ring its record carries.
#include "game/rules/asset_channel_source.h"

class CScheduleAssetChannelSource final : public IAssetChannelSource {
public:
    ~CScheduleAssetChannelSource() override;
    i32 GetSetlistType() override;
    bool GetCurrentChannel(SChannel& out) override;
    bool GetPremiumShowChannel(SChannel& out) override;

    // The one source, installed for the provider; uninstalled by Remove.
    static void Install();
    static void Remove();
};
