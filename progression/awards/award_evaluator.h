#pragma once
// One award's evaluation slot: the award record and the progress function
// its kind gives (a member of the achievement listener). The event-driven
// kinds also listen to the event the award names and hand each delivery to
// a listener handler together with this evaluator. The results read the
// record through the game layer's AwardEvaluator.
#include "core/base/delegate.h"
#include "core/event/event_manager.h"
#include "core/string/string.h"
#include "game/services/game_data.h"

class CAchievementListener;
class CAwardData;

class CAwardEvaluator : public AwardEvaluator {
public:
    // Called with (argument, slot); the argument is always 0.
    using ProgressFn = u32 (CAchievementListener::*)(u32 argument, u32 slot);
    using ProgressDelegate = Delegate<u32(u32 argument, u32 slot)>;

    CAwardEvaluator(CAchievementListener* listener, ProgressFn progress, CAwardData* award);
    CAwardEvaluator(const ProgressDelegate& progress, CAwardData* award) : m_tProgress(progress), m_pAward(award) {}
    ~CAwardEvaluator() override = default;
    CAwardEvaluator(const CAwardEvaluator&) = delete;
    CAwardEvaluator& operator=(const CAwardEvaluator&) = delete;

    const CAwardData* GetAward() const override { return m_pAward; }
    CAwardData* GetAwardData() const { return m_pAward; }

    // The award's progress; 0 without a progress function.
    virtual u32 GetProgress(u32 argument, u32 slot) { return m_tProgress.IsBound() ? m_tProgress(argument, slot) : 0; }
    // The event-driven variant subscribes here; false for the plain one.
    virtual bool Subscribe() { return false; }
    virtual bool IsSubscribed() const { return false; }

protected:
    ProgressDelegate m_tProgress;
    CAwardData* m_pAward = nullptr;
};

class CAwardEventEvaluator : public CAwardEvaluator {
public:
    // The listener's handler of one delivery of the award's event.
    using HandlerFn = void (CAchievementListener::*)(CAwardEventEvaluator& evaluator, u32 kind, uptr value);

    CAwardEventEvaluator(CAchievementListener* listener, ProgressFn progress, HandlerFn handler, CAwardData* award);
    // Unsubscribes when subscribed.
    ~CAwardEventEvaluator() override;

    // Subscribes to the event the award's EventCallbackName names, for the
    // calling thread; false for an empty name or a refused subscription.
    bool Subscribe() override;
    bool IsSubscribed() const override { return m_bSubscribed; }
    CAchievementListener* GetListener() const { return m_pListener; }

private:
    void OnEvent(u32 context, u32 kind, u32 reserved, uptr value);

    CAchievementListener* m_pListener = nullptr;
    HandlerFn m_pHandler = nullptr;
    CFixedString<32> m_szEvent;
    bool m_bSubscribed = false;
};
