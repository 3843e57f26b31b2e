#pragma once
// Values the online service's cloud configuration delivers: a listener
// receives its element of the document each time one arrives.
#include "core/containers/pod_array.h"
#include "game/config/config_file.h"
#include "storage/cloud/cloud_config.h"

// The listener interface of the cloud configuration in storage: one class
// for every listener of the program.

// Gameplay and channel-mode tuning from the element "Gameplay". kNotSet
// marks a value the cloud has not supplied; readers test for it.
class CCloudConfigValues : public ICloudConfigListener {
public:
    static constexpr const char* kSection = "Gameplay";
    static constexpr f32 kNotSet = -3.4028235e38f;

    // Listens under "Gameplay" to the registered cloud configuration (its
    // element at once when a document is held); without one the defaults stay.
    CCloudConfigValues();
    ~CCloudConfigValues() override;

    // Absent elements leave their fields; every delivery replaces the
    // prewarm channel list with the one it carries.
    void OnCloudConfigChanged(const XmlElement* element) override;

    f32 MiniVantaPowerMenuDisplayTime = kNotSet;
    f32 GuitarHighwayLeadIn = kNotSet;
    f32 GuitarHighwayLeadOut = kNotSet;
    f32 VocalHighwayLeadIn = kNotSet;
    f32 VocalHighwayLeadOut = kNotSet;
    PodArray<i32> PrewarmChannels;
    f32 DailyLogOnMessageInterval = kNotSet;
    // Until a document supplies them, the game configuration's own tilt
    // defaults.
    f32 TiltToActivate = 0.99f;
    f32 TiltAccelerationToActivate = 0.35f;
    u32 NumFramesToTest = 8;
    bool UsingBufferedStrumInputs = false;
    f32 QBTVIdleTime = 15.0f;
    f32 QBTVRivalArenaAdditionalIdleTime = 30.0f;
    f32 QBTVInactivityTime = 1200.0f;
    // Seconds from a song end without the primary user to the end of
    // multiplayer; 0 (at once) until the cloud gives one.
    f32 DisableInactivePlayerOnSongEndDelay = 0.0f;
    f32 MinTimeBeforeChannelChange = 1.0f;
    f32 ChannelChangeHeldButtonTime = 0.01f;
    f32 QBTVGuideActivationHeldButtonTime = 0.01f;
    f32 SkipOnboardingHeldButtonTime = 5.0f;
    f32 PlayerDefaultSkillRating = 0.02f;
    u32 PlayerSkillSwingSpeedInTracks = 50;
    f32 PlayerSkillUpwardsMultiplier = 1.0f;
    f32 PlayerSkillDownwardsMultiplier = 0.5f;
    f32 UserPreferencesWriteIntervalSeconds = 30.0f;

private:
    CloudConfig* m_pConfig = nullptr;
};

// The switch "LeaderboardsEnabled" from the element "CloudConfig", read by
// the configuration reader (overrides apply).
class CLeaderboardsEnabledConfig : public ICloudConfigListener, public CConfigFile {
public:
    static constexpr const char* kSection = "CloudConfig";
    // Listens under "CloudConfig" to the registered cloud configuration.
    CLeaderboardsEnabledConfig();
    ~CLeaderboardsEnabledConfig() override;
    void OnCloudConfigChanged(const XmlElement* element) override { LoadFromElement(element); }

    i32 LeaderboardsEnabled = 0;

private:
    CloudConfig* m_pConfig = nullptr;
};

// Passes the element on to another listener.
class CCloudConfigForwarder : public ICloudConfigListener {
public:
    CCloudConfigForwarder() = default;
    void OnCloudConfigChanged(const XmlElement* element) override {
        if (target) target->OnCloudConfigChanged(element);
    }
    ICloudConfigListener* target = nullptr;
};

using LeaderboardsEnabledConfig = TConfigSingleton<CLeaderboardsEnabledConfig>;
