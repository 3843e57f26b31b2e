/*
 * Copies values from the cloud configuration into typed fields while the listener objects live.
 * Each constructor looks up the registered configuration and listens to one section of it.
 * Deliveries of gameplay values overwrite only the fields whose elements they carry, so settings
 * from earlier deliveries persist. The leaderboards switch is parsed by the CConfigFile base
 * instead, through a key registered here.
 */
#include "game/config/cloud_config.h"

#include "core/log/log.h"
#include "game/services/game_feature_objects.h"

using namespace ConfigXml;

namespace {

// A NaN passes every timer's and limit's test and an infinity never ends a
// wait: the reader refuses a value that is not finite, and the one held
// stays. An empty value is no setting at all.
void ReadFloat(f32& out, const XmlElement* parent, const char* name) {
    const XmlElement* e = Child(parent, name);
    // Quiet exits: no element, a value stored, or an empty text. Only a non-empty text that was
    // refused reaches the log.
    if (!e || XmlValue::GetFloat(e, out) || e->value_size() == 0) return;
    Log::Print(1, "Config", "Cloud setting %s: \"%.*s\" is not a finite number; it stays %g", name,
               int(e->value_size()), e->value(), f64(out));
}

}  // namespace

CCloudConfigValues::CCloudConfigValues() {
    m_pConfig = CCloudConfigFeature::FindCloudConfig();
    // A null pointer also records a failed registration, so the destructor removes only a listener
    // that was added.
    if (m_pConfig && !m_pConfig->AddListener(this, kSection)) m_pConfig = nullptr;
}

CCloudConfigValues::~CCloudConfigValues() {
    // The configuration is held by plain pointer, so it must still exist when this object is
    // destroyed.
    if (m_pConfig) m_pConfig->RemoveListener(this, kSection);
    PrewarmChannels.Release();
}

void CCloudConfigValues::OnCloudConfigChanged(const XmlElement* element) {
    if (!element) return;
    ReadFloat(MiniVantaPowerMenuDisplayTime, element, "MiniVantaPowerMenuDisplayTime");
    ReadFloat(GuitarHighwayLeadIn, element, "GuitarHighwayLeadIn");
    ReadFloat(GuitarHighwayLeadOut, element, "GuitarHighwayLeadOut");
    ReadFloat(VocalHighwayLeadIn, element, "VocalHighwayLeadIn");
    ReadFloat(VocalHighwayLeadOut, element, "VocalHighwayLeadOut");
    ReadFloat(DailyLogOnMessageInterval, element, "DailyLogOnMessageInterval");
    // A delivery without this element keeps the list; one with an empty element clears it.
    if (const XmlElement* prewarm = Child(element, "PrewarmCache")) {
        // A delivery carries the whole list: a repeated one must not double it.
        PrewarmChannels.Clear();
        for (const XmlElement* c = prewarm->first_node(); c; c = c->next_sibling()) {
            if (c->type() != rapidxml::node_element || !NameIs(c, "Channel")) continue;
            // The list receives -1 if GetInt leaves the variable unwritten.
            i32 channel = -1;
            XmlValue::GetInt(c, channel);
            PrewarmChannels.PushBack(channel);
        }
    }
    // These three settings are looked up inside the nested element; the same names directly under
    // the section are ignored.
    if (const XmlElement* tilt = Child(element, "VantaPowerActivation")) {
        ReadFloat(TiltToActivate, tilt, "TiltToActivate");
        ReadFloat(TiltAccelerationToActivate, tilt, "TiltAccelerationToActivate");
        if (const XmlElement* e = Child(tilt, "NumFramesToTest")) XmlValue::GetUInt(e, NumFramesToTest);
    }
    if (const XmlElement* e = Child(element, "UsingBufferedStrumInputs")) XmlValue::GetBool(e, UsingBufferedStrumInputs);
    ReadFloat(QBTVIdleTime, element, "QBTVIdleTime");
    ReadFloat(QBTVRivalArenaAdditionalIdleTime, element, "QBTVRivalArenaAdditionalIdleTime");
    ReadFloat(QBTVInactivityTime, element, "QBTVInactivityTime");
    ReadFloat(DisableInactivePlayerOnSongEndDelay, element, "DisableInactivePlayerOnSongEndDelay");
    ReadFloat(MinTimeBeforeChannelChange, element, "MinTimeBeforeChannelChange");
    ReadFloat(ChannelChangeHeldButtonTime, element, "ChannelChangeHeldButtonTime");
    ReadFloat(QBTVGuideActivationHeldButtonTime, element, "QBTVGuideActivationHeldButtonTime");
    ReadFloat(SkipOnboardingHeldButtonTime, element, "SkipOnboardingHeldButtonTime");
    ReadFloat(PlayerDefaultSkillRating, element, "PlayerDefaultSkillRating");
    if (const XmlElement* e = Child(element, "PlayerSkillSwingSpeedInTracks"))
        XmlValue::GetUInt(e, PlayerSkillSwingSpeedInTracks);
    ReadFloat(PlayerSkillUpwardsMultiplier, element, "PlayerSkillUpwardsMultiplier");
    ReadFloat(PlayerSkillDownwardsMultiplier, element, "PlayerSkillDownwardsMultiplier");
    ReadFloat(UserPreferencesWriteIntervalSeconds, element, "UserPreferencesWriteIntervalSeconds");
}

CLeaderboardsEnabledConfig::CLeaderboardsEnabledConfig() {
    // The key must be registered before AddListener: a document already held is delivered during
    // that call, and Parse would pass over a name it does not know yet.
    RegisterBool("LeaderboardsEnabled", &LeaderboardsEnabled);
    m_pConfig = CCloudConfigFeature::FindCloudConfig();
    if (m_pConfig && !m_pConfig->AddListener(this, kSection)) m_pConfig = nullptr;
}

CLeaderboardsEnabledConfig::~CLeaderboardsEnabledConfig() {
    if (m_pConfig) m_pConfig->RemoveListener(this, kSection);
}
