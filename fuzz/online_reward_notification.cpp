// Reward notifications as the online service pushes them: the JSON text of a
// generic reward, through the lobby event and straight to the process, with
// a listener that takes every notification it posts.
#include "core/event/event_manager.h"
#include "online/clients/reward_notifications.h"

#include <string>

namespace {

const char* const kEvents[] = {
    "EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", "EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END",
    "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK",  "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK",
    "EVENT_REWARD_NOTIFICATION_VIP_UPDATE_INTERNAL",       "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL",
    "EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED",        "EVENT_REWARD_NOTIFICATION_DAILY_AWARD",
    "EVENT_REWARD_NOTIFICATION_COINS_UPDATE",              "EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED",
    "EVENT_REWARD_NOTIFICATION_XP_UPDATE",
};

// Reads what a listener would read, so that a bad count shows.
class CListener {
public:
    void On(u32, u32 kind, u32, uptr value) {
        if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        if (const auto* c = dynamic_cast<const CRewardsProcessEventData_Coins*>(o)) {
            for (u32 i = 0; i < c->AdditionCount; ++i) m_fSum += c->DetailsOfAdditions[i].Value;
            for (u32 i = 0; i < c->MultiplierCount; ++i) m_fSum += c->DetailsOfMultipliers[i].Value;
            CRewardsProcessEventData_Coins merged = *c;
            RewardPayloads::Merge(merged, *c);
        } else if (const auto* p = dynamic_cast<const CRewardsProcessEventData_VIPPackOpened*>(o)) {
            for (u32 i = 0; i < p->ItemCount; ++i) m_fSum += f32(p->Items[i].Quantity);
            for (u32 i = 0; i < p->ValueCountA; ++i) m_fSum += f32(p->ValuesA[i]);
            for (u32 i = 0; i < p->ValueCountB; ++i) m_fSum += f32(p->ValuesB[i]);
        } else if (const auto* s = dynamic_cast<const CRewardsProcessEventData_PremiumShowSkipUnlock*>(o)) {
            for (u32 i = 0; i < s->m_requirements.Count(); ++i) m_fSum += f32(s->m_requirements[i]);
        }
        ++m_uSeen;
    }
    f32 m_fSum = 0.0f;
    u32 m_uSeen = 0;
};

struct SSetup {
    SSetup() {
        EventManager::Instance().Init(nullptr);
        OnlineEventData::RegisterTypes();
        process = new CRewardProcess();
        for (const char* name : kEvents)
            EventManager::Instance().Subscribe(name, EventDelegate(&listener, &CListener::On));
    }
    CRewardProcess* process;
    CListener listener;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > 1u << 16) return 0;
    static SSetup setup;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // As the lobby delivers it: at most 2047 characters.
    CGenericRewardEvent push;
    push.Fill(1, "fuzz", text.c_str());
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_LOBBY_GENERIC_REWARD"), SEventArg::Payload(&push));
    // The whole text.
    (void)setup.process->DispatchText(text.c_str());
    return 0;
}
