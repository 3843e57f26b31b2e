#pragma once
// The channel binder's handlers that keep state. Their answers about the
// schedule and the channel-mode session are installed by the channel mode
// (by function name), which owns that data.
#include "game/rules/rivals_arena_data.h"
#include "game/session/game_clock.h"
#include "storage/cloud/cloud_config.h"
#include "ui/flash/data_binders.h"

// "ExtRequestChannelChange": the last published rivals-arena state.
using CScaleformChannelChangeHandler = TScaleformRecordHandler<CGameponentRivalsArenaData>;
// The four date-time functions: the last published date-time, asked for at
// once when installed.
using CScaleformDateTimeHandler = TScaleformRecordHandler<CGameponentDateTimeData>;

// "ExtGetInitialOnboardingChannelID": follows the cloud configuration's
// "InitialOnboardingChannelID" for as long as the handler lives.
class CScaleformOnboardingChannelHandler final : public CScaleformFunctionHandler, public ICloudConfigListener {
public:
    static constexpr const char* kKey = "InitialOnboardingChannelID";

    CScaleformOnboardingChannelHandler();
    ~CScaleformOnboardingChannelHandler() override;
    void Call(const FlashKit::CallParams& params) override;

    void OnCloudConfigChanged(const XmlElement*) override {}
    // A base-10 integer; a value without text (or none) leaves the id.
    void OnCloudConfigValue(const char* value) override;
    i32 GetChannelId() const { return m_iChannelId; }

private:
    CloudConfig* m_pConfig = nullptr;
    i32 m_iChannelId = 0;
};

namespace ChannelBinders {
void BindChannel(const u32* movieId, const FlashKit::Value& target);
void BindContentTracks(const u32* movieId, const FlashKit::Value& target);
}  // namespace ChannelBinders
