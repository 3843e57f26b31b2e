#pragma once
// Players put into a real-time totem the way the stream puts them there:
// the totem is cleared, then each player joins and its sample (the score as
// value 1) arrives from a real-time collector.
#include "multiplayer/real_time_channel.h"

#include <vector>

// A totem source entry of the player with the score.
inline STotemSourceEntry TotemEntry(u64 id, u32 score) {
    STotemSourceEntry e;
    e.m_tOnlineId = CCorventUserID(id);
    e.m_uScore = score;
    return e;
}

class CTotemFeed {
public:
    explicit CTotemFeed(RealTimeTotem& totem) : m_totem(totem) {
        m_totem.Initialise(nullptr);
        m_totem.Activate();
    }
    void Set(const std::vector<STotemSourceEntry>& players) {
        Tell(RealTimeCodes::kCleared, nullptr);
        for (const STotemSourceEntry& p : players) {
            CMultiplayerEventDataPlayer joined;
            joined.m_tPlayer.m_userId = p.m_tOnlineId;
            joined.m_tPlayer.SetName(p.m_szName);
            Tell(RealTimeCodes::kPlayerJoined, &joined);
            CMultiplayerEventDataRealTimeSample sample;
            sample.m_sender = p.m_tOnlineId;
            sample.m_sample = RealTimeSamples::Make(1.0f, p.m_uScore, 0, 0, 0, false);
            Tell(RealTimeCodes::kDataReceived, &sample);
        }
    }
    const IObject* Collector() const { return static_cast<const CRealTimeSampleCollector*>(&m_collector); }

private:
    u32 Tell(u32 code, const IObject* payload) {
        return m_totem.OnData(Collector(), {code, MultiplayerController::kSessionKey}, payload);
    }
    RealTimeTotem& m_totem;
    RealTimeSampleCollector m_collector;
};
