#pragma once
// The programme guide display's onboarding state: while the channel
// onboarding runs the guide offers the onboarding channels instead of the
// regular ones. The display keeps the flag and the channel the onboarding
// started on, kept by three event handlers; its option population reads
// them. It is a menu, the players unit's eleventh row, which Install hands
// its record, its parent's and its factory.
#include "core/base/types.h"
#include "ui/menus/menu.h"

#include <vector>

class CEPGDisplay : public CMenu {
    ENGINE_TYPE(CEPGDisplay)
public:
    static constexpr const char* kScheduleLoaded = "EVENT_QBTV_SCHEDULE_LOADED";
    static constexpr const char* kOnboardingStarted = "EVENT_QBTV_ONBOARDING_STARTED";
    static constexpr const char* kOnboardingEnded = "EVENT_QBTV_ONBOARDING_ENDED";

    // A channel the guide may list.
    struct SChannel {
        i32 id = -1;
        bool onboarding = false;
    };
    // An option of the guide: its channel and whether onboarding was on.
    struct SOption {
        i32 channelId = -1;
        bool onboarding = false;
    };

    // Subscribes the three handlers (schedule loaded, onboarding started,
    // onboarding ended), each with flags 0.
    CEPGDisplay();
    // Unsubscribes them in the reverse order.
    ~CEPGDisplay() override;
    CEPGDisplay(const CEPGDisplay&) = delete;
    CEPGDisplay& operator=(const CEPGDisplay&) = delete;

    void OnScheduleLoaded(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnOnboardingStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnOnboardingEnded(u32 context, u32 kind, u32 reserved, uptr payload);

    // The options for the channels: during onboarding only the onboarding
    // channels but the one it started on, otherwise every regular channel.
    std::vector<SOption> PopulateOptions(const std::vector<SChannel>& channels) const;
    // The guide's render data fills the options shown.
    void PopulateOptions(i32 player) override;

    bool IsOnboardingActive() const { return m_bOnboardingActive; }
    i32 GetOnboardingChannelId() const { return m_iOnboardingChannelId; }
    bool IsSubscribed() const { return m_bSubscribed; }

    // Installs the guide's row into the players unit (once; false after).
    static bool Install();

    // The guide's own members in their order, as the factory leaves them;
    // the onboarding flag and channel are the three handlers' to write.
    FlashKit::Value m_slot;
    i32 m_aiValues[3] = {-1, -1, -1};
    u32 m_uWord = 0;
    bool m_bOnboardingActive = false;
    i32 m_iOnboardingChannelId = -1;
    f32 m_fFirst = 1.0f;
    f32 m_fSecond = 15.0f;
    u32 m_auWords[2] = {};
    f32 m_fThird = 1.0f;
    f32 m_fFourth = 5.0f;

private:
    bool m_bSubscribed = false;
};
