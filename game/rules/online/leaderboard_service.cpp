#include "game/rules/online/leaderboard_service.h"

#include <atomic>

namespace {
std::atomic<const SLeaderboardServices*> g_services{nullptr};
}

const SLeaderboardServices* LeaderboardServices::Get() { return g_services.load(std::memory_order_acquire); }

void LeaderboardServices::Install(const SLeaderboardServices* services) {
    if (services && !(services->service && services->checker && services->updater && services->privileges))
        services = nullptr;
    g_services.store(services, std::memory_order_release);
}

i32 CLeaderboardPriorityChecker::Register(i32 priority) {
    if (m_uCount >= kMaxPairs) return -1;
    u32 at = m_uCount;
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aPairs[i].priority > priority) {
            at = i;
            break;
        }
    }
    for (u32 i = m_uCount; i > at; --i) m_aPairs[i] = m_aPairs[i - 1];
    const i32 ticket = m_iNextTicket;
    // Tickets stay non-negative: -1 means none.
    m_iNextTicket = m_iNextTicket == 0x7FFFFFFF ? 0 : m_iNextTicket + 1;
    m_aPairs[at] = {ticket, priority};
    ++m_uCount;
    return ticket;
}

bool CLeaderboardPriorityChecker::HasMoreUrgent(i32 priority) const {
    // Pairs are kept in ascending priority.
    return m_uCount && m_aPairs[0].priority < priority;
}

void CLeaderboardPriorityChecker::Consume(i32 ticket) {
    if (IsFirstInLine(ticket)) Remove(ticket);
}

void CLeaderboardPriorityChecker::Remove(i32 ticket) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aPairs[i].ticket != ticket) continue;
        for (u32 j = i + 1; j < m_uCount; ++j) m_aPairs[j - 1] = m_aPairs[j];
        --m_uCount;
        return;
    }
}

bool CLeaderboardAdapterUpdater::Add(ILeaderboardUpdatable* adapter) {
    if (!adapter || m_uCount >= kMaxAdapters || Contains(adapter)) return false;
    m_apAdapters[m_uCount++] = adapter;
    return true;
}

void CLeaderboardAdapterUpdater::Remove(ILeaderboardUpdatable* adapter) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_apAdapters[i] != adapter) continue;
        for (u32 j = i + 1; j < m_uCount; ++j) m_apAdapters[j - 1] = m_apAdapters[j];
        --m_uCount;
        return;
    }
}

bool CLeaderboardAdapterUpdater::Contains(const ILeaderboardUpdatable* adapter) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_apAdapters[i] == adapter) return true;
    return false;
}

void CLeaderboardAdapterUpdater::Update() {
    // An adapter's callback may remove adapters (a requester destroyed in
    // its owner's callback): walk by index and re-check the count.
    for (u32 i = 0; i < m_uCount; ++i) {
        ILeaderboardUpdatable* a = m_apAdapters[i];
        a->Update();
        if (i < m_uCount && m_apAdapters[i] != a) --i;
    }
}
