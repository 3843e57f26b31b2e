/*
 * A reward is picked up by polling: Wait stores the index of one request, and later Poll calls
 * look at that request until it is done, pass it to the virtual Handle and clear the handler for
 * another Wait. The two game callbacks sit in atomics shared by all handlers.
 */
#include "game/rules/reward_handler.h"

#include <atomic>

namespace {
std::atomic<GameRewardHooks::SetFlag> g_setFlag{nullptr};
std::atomic<GameRewardHooks::Grant> g_grant{nullptr};
}  // namespace

namespace GameRewardHooks {
void Install(SetFlag setFlag, Grant grant) {
    g_setFlag.store(setFlag);
    g_grant.store(grant);
}
}  // namespace GameRewardHooks

bool CRewardHandler::Wait(i32 request) {
    if (m_uBusy || request < kFirst || request >= kRequests) return false;
    m_iRequest = request;
    m_uPending = 1;
    return true;
}

bool CRewardHandler::Poll() {
    // A handler that polls from inside its own handling finds nothing new.
    if (m_uBusy || !m_uPending || m_iRequest < kFirst || m_iRequest >= kRequests) return false;
    const i32 index = m_iRequest;
    CRewardRequestState* request = m_apRequests[index];
    if (!request || !request->IsDone()) return false;
    // The flag is raised for any finished second request, the grant only when the request carries
    // a value.
    if (index == kSecond) {
        if (GameRewardHooks::SetFlag setFlag = g_setFlag.load()) setFlag();
        i32 granted = 0;
        if (request->GetGranted(granted))
            if (GameRewardHooks::Grant grant = g_grant.load()) grant(granted);
    }
    // Handle reads the request by reference, so Wait and Poll refuse to run until it returns.
    m_uBusy = 1;
    Handle(index, *request);
    m_uBusy = 0;
    m_uPending = 0;
    m_iRequest = kNone;
    Reset();
    return true;
}

void CRewardHandler::Reset() {
    for (CRewardRequestState* r : m_apRequests)
        if (r) r->Reset();
    m_uFlag = 0;
    m_iRequest = kNone;
}
