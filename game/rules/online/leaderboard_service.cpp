/*
 * Finds the online features in the service registry and keeps two fixed-size lists: read tickets
 * sorted by priority and adapters updated in the order they were added. Both lists close the gap
 * when an entry is removed, so the entries stay contiguous and the count marks the end. The
 * adapter list also links its running passes, which lets a removal correct each pass's place.
 */
#include "game/rules/online/leaderboard_service.h"

const RegistryTypeInfo ILeaderboardService::kKey{"LeaderboardRef_featureTypeInfo"};
const RegistryTypeInfo LeaderboardQueryPriorityChecker::kKey{"LeaderboardQueryPriorityCheckerRef_featureTypeInfo"};
const RegistryTypeInfo GenericLeaderboardAdapterUpdater::kKey{"GenericLeaderboardAdapterUpdaterRef_featureTypeInfo"};

bool ServiceRegistryExists() { return ServiceRegistry::Instance() != nullptr; }

ILeaderboardService* ILeaderboardService::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    // Null without a registry, and also when the registered feature is not of this type.
    return r ? dynamic_cast<ILeaderboardService*>(r->GetFeature(kKey)) : nullptr;
}

LeaderboardQueryPriorityChecker* LeaderboardQueryPriorityChecker::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<LeaderboardQueryPriorityChecker*>(r->GetFeature(kKey)) : nullptr;
}

GenericLeaderboardAdapterUpdater* GenericLeaderboardAdapterUpdater::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<GenericLeaderboardAdapterUpdater*>(r->GetFeature(kKey)) : nullptr;
}

i32 LeaderboardQueryPriorityChecker::AddTicket(i32 priority) {
    if (m_uCount >= kMaxTickets) return -1;
    const i32 ticket = m_iNextTicket;
    // Tickets stay non-negative: -1 means none.
    m_iNextTicket = m_iNextTicket == 0x7FFFFFFF ? 0 : m_iNextTicket + 1;
    u32 at = m_uCount;
    // With priorities 0, 2, 2 held, a new 1 goes to index 1, while a new 2 finds nothing larger
    // and goes to the end.
    for (u32 i = 0; i < m_uCount; ++i) {
        // Equal priorities keep their arrival order.
        if (m_aEntries[i].priority > priority) {
            at = i;
            break;
        }
    }
    // Runs from the back so that each entry is copied before it is overwritten.
    for (u32 i = m_uCount; i > at; --i) m_aEntries[i] = m_aEntries[i - 1];
    m_aEntries[at] = {ticket, priority};
    ++m_uCount;
    return ticket;
}

bool LeaderboardQueryPriorityChecker::HasMoreUrgent(i32 priority) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aEntries[i].priority < priority) return true;
    return false;
}

void LeaderboardQueryPriorityChecker::PopFront(i32 ticket) {
    if (IsFirst(ticket)) Remove(ticket);
}

void LeaderboardQueryPriorityChecker::Remove(i32 ticket) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aEntries[i].ticket != ticket) continue;
        for (u32 j = i + 1; j < m_uCount; ++j) m_aEntries[j - 1] = m_aEntries[j];
        --m_uCount;
        return;
    }
}

bool GenericLeaderboardAdapterUpdater::Add(ILeaderboardUpdatable* adapter) {
    if (!adapter || m_uCount >= kMaxAdapters || Contains(adapter)) return false;
    m_apAdapters[m_uCount++] = adapter;
    return true;
}

void GenericLeaderboardAdapterUpdater::Remove(ILeaderboardUpdatable* adapter) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_apAdapters[i] != adapter) continue;
        for (u32 j = i + 1; j < m_uCount; ++j) m_apAdapters[j - 1] = m_apAdapters[j];
        --m_uCount;
        // With a pass at 2, removing index 0 or 2 steps it to 1, and the loop's increment then
        // reaches the adapter that stood at 3. Removing index 0 during a pass at 0 gives -1, so
        // the place is signed.
        for (SPass* p = m_pPass; p; p = p->outer)
            if (i32(i) <= p->at) --p->at;
        return;
    }
}

bool GenericLeaderboardAdapterUpdater::Contains(const ILeaderboardUpdatable* adapter) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_apAdapters[i] == adapter) return true;
    return false;
}

void GenericLeaderboardAdapterUpdater::UpdateAll() {
    // An adapter's callback may remove adapters, its own among them (a
    // requester destroyed in its owner's callback): each removal at or
    // before the pass's place steps the place back, so however many go,
    // every adapter left is updated once. Those added are updated in turn.
    SPass pass{0, m_pPass};
    // An UpdateAll called from an adapter's Update links to the outer pass, so removals correct
    // both.
    m_pPass = &pass;
    for (; pass.at < i32(m_uCount); ++pass.at) m_apAdapters[pass.at]->Update();
    m_pPass = pass.outer;
}
