/*
 * Ties an award to a listener's progress function. For event-driven awards it also subscribes to
 * the event the award names and forwards each delivery, with the evaluator itself, to a listener
 * handler.
 */
#include "progression/awards/award_evaluator.h"

#include "game/payload/content_data.h"
#include "progression/awards/achievement_listener.h"

CAwardEvaluator::CAwardEvaluator(CAchievementListener* listener, ProgressFn progress, CAwardData* award)
    : m_pAward(award) {
    if (listener && progress) m_tProgress = ProgressDelegate(listener, progress);
}

CAwardEventEvaluator::CAwardEventEvaluator(CAchievementListener* listener, ProgressFn progress, HandlerFn handler,
                                           CAwardData* award)
    : CAwardEvaluator(listener, progress, award), m_pListener(listener), m_pHandler(handler) {
    // Keeps its own copy of the name, because Subscribe and the destructor must pass the same key.
    if (award) m_szEvent.Assign(award->m_szEventCallbackName.c_str());
}

CAwardEventEvaluator::~CAwardEventEvaluator() {
    if (m_bSubscribed) EventManager::Instance().Unsubscribe(m_szEvent.c_str(), EventDelegate(this, &CAwardEventEvaluator::OnEvent));
}

bool CAwardEventEvaluator::Subscribe() {
    // A repeated call adds no second subscription, so the destructor's one Unsubscribe is enough.
    if (m_bSubscribed) return true;
    if (m_szEvent.IsEmpty() || !m_pListener || !m_pHandler) return false;
    m_bSubscribed = EventManager::Instance().Subscribe(m_szEvent.c_str(), EventDelegate(this, &CAwardEventEvaluator::OnEvent));
    return m_bSubscribed;
}

void CAwardEventEvaluator::OnEvent(u32, u32 kind, u32, uptr value) {
    if (m_pListener && m_pHandler) (m_pListener->*m_pHandler)(*this, kind, value);
}
