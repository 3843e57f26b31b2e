#pragma once
// The channel mode's onboarding lessons: each lesson waits for one of its
// start events, and when the player's superstar level has reached the
// lesson's level it plays its voice-over, reports itself complete to
// telemetry and announces an onboarding save point. The element owns the
// lessons, subscribes their events while its movie is live and closes each
// completed lesson's telemetry session one second later. Game thread only;
// the complete flag is read by the telemetry thread under its own lock.
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/payload/payload_value_items.h"
#include "ui/frontend/game_ui_element.h"

struct SEnumName;

class CGameUIOnboardingLesson : public IObject {
    ENGINE_TYPE(CGameUIOnboardingLesson)
public:
    static constexpr u32 kNoUser = 0xFFFFFFFFu;
    static constexpr const char* kSession = "SESSION_QBTV_ONBOARDING_LESSONS";
    static constexpr const char* kCompleteItem = "TELEMETRY_QBTV_ONBOARDING_LESSON_COMPLETE";
    static constexpr const char* kSavePointEvent = "EVENT_ONBOARDING_SAVE_POINT_HAS_BEEN_SET";
    static constexpr u32 kVoiceOverObject = 102;
    static constexpr f32 kCloseDelay = 1.0f;
    // Unlock ids whose kill switch must allow the lesson, and the switch.
    static constexpr u32 kRivalsSeasonsUnlock = 17;
    static constexpr u32 kRivalsModeUnlock = 21;
    static constexpr u32 kRivalsModeService = 15;
    static constexpr u32 kRivalsSeasonsService = 16;

    // "UnlockEnum": the 23 names, values 0 to 22.
    static const SEnumName* UnlockNames();
    static u32 UnlockNameCount();

    CGameUIOnboardingLesson() = default;
    // Closes the session when it has a user and drops the subscriptions.
    ~CGameUIOnboardingLesson() override;
    CGameUIOnboardingLesson(const CGameUIOnboardingLesson&) = delete;
    CGameUIOnboardingLesson& operator=(const CGameUIOnboardingLesson&) = delete;

    void Subscribe(bool on);
    // Counts the close-down; at its end the session closes.
    void Update(f32 dt);

    void OnStartTrigger(u32 context, u32 kind, u32 reserved, uptr value);
    void OnEndTrigger(u32 context, u32 kind, u32 reserved, uptr value);

    u32 GetUser() const { return m_uUser; }
    f32 GetCloseCountdown() const { return m_fCloseCountdown; }
    const char* GetTelemetryName() const { return m_szTelemetryName.c_str(); }
    bool IsSessionOpen() const { return m_bSessionOpen; }
    bool IsComplete() const { return m_complete.GetFlag(); }
    bool IsProviderRegistered() const { return m_complete.IsRegistered(); }
    // The telemetry group the complete flag is registered under while the
    // session is open: the session's context id.
    const char* GetContextId() const { return m_szContextId.c_str(); }

    CFixedString<256> lessonId;                 // "Lesson ID"
    PodArray<CFixedString<260>> startTriggers;  // "Event Trigger Start"
    PodArray<CFixedString<260>> endTriggers;    // "Event Trigger End"
    CFixedString<256> voiceOverId;              // "Voice Over ID"
    u32 superstarRequired = 0;                  // "Superstar Status Required"
    u32 unlockId = 0;                           // "UnlockEnum"

private:
    void OpenSession(u32 user);
    void CloseSession();
    // The level the lesson needs; false when a kill switch keeps it shut.
    bool RequiredLevel(i64& required) const;

    u32 m_uUser = kNoUser;
    f32 m_fCloseCountdown = 0.0f;
    CFixedString<32> m_szTelemetryName;
    bool m_bSessionOpen = false;
    bool m_bSubscribed = false;
    CFixedString<128> m_szContextId;
    CPayloadFlagItem m_complete;
};

class CGameUIOnboardingLessons final : public CGameUIElement {
    ENGINE_TYPE(CGameUIOnboardingLessons)
public:
    CGameUIOnboardingLessons() = default;
    ~CGameUIOnboardingLessons() override;

    void Update(f32 deltaSeconds) override;
    void OnBound() override;
    void OnUnbind() override;

    PodArray<CGameUIOnboardingLesson*> lessons;  // "Lessons", owned
};
