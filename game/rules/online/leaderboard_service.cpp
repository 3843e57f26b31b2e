#include "game/rules/online/leaderboard_service.h"

#include <atomic>

namespace {
std::atomic<const SLeaderboardServices*> g_services{nullptr};
}

bool ServiceRegistryExists() { return LeaderboardServices::Get() != nullptr; }

const SLeaderboardServices* LeaderboardServices::Get() { return g_services.load(std::memory_order_acquire); }

void LeaderboardServices::Install(const SLeaderboardServices* services) {
    if (services && !(services->service && services->checker && services->updater && services->privileges))
        services = nullptr;
    g_services.store(services, std::memory_order_release);
}

bool LeaderboardQueryParams::PutU32(u32 v) {
    if (kMaxColumnBytes - m_uColumnBytes < 4) return false;
    for (u32 i = 0; i < 4; ++i) m_auColumns[m_uColumnBytes++] = u8(v >> (8 * i));
    return true;
}

bool LeaderboardQueryParams::PutU64(u64 v) {
    if (kMaxColumnBytes - m_uColumnBytes < 8) return false;
    return PutU32(u32(v)) && PutU32(u32(v >> 32));
}

bool LeaderboardQueryParams::GetU32(u32& pos, u32& v) const {
    if (pos > m_uColumnBytes || m_uColumnBytes - pos < 4) return false;
    v = u32(m_auColumns[pos]) | (u32(m_auColumns[pos + 1]) << 8) | (u32(m_auColumns[pos + 2]) << 16) |
        (u32(m_auColumns[pos + 3]) << 24);
    pos += 4;
    return true;
}

bool LeaderboardQueryParams::GetU64(u32& pos, u64& v) const {
    if (pos > m_uColumnBytes || m_uColumnBytes - pos < 8) return false;
    u32 lo = 0, hi = 0;
    GetU32(pos, lo);
    GetU32(pos, hi);
    v = (u64(hi) << 32) | lo;
    return true;
}

namespace {
// Appends each value to the row's column bytes.
class CColumnWriter final : public ILeaderboardRecordVisitor {
public:
    explicit CColumnWriter(LeaderboardQueryParams& row) : m_row(row) {}
    bool Value64(u64& value) override { return m_row.PutU64(value); }
    bool Value32(u32& value) override { return m_row.PutU32(value); }

private:
    LeaderboardQueryParams& m_row;
};

// Reads each value from the row's column bytes, in order; a value past
// the end fails and leaves the field as it was.
class CColumnReader final : public ILeaderboardRecordVisitor {
public:
    explicit CColumnReader(const LeaderboardQueryParams& row) : m_row(row) {}
    bool Value64(u64& value) override { return m_row.GetU64(m_uPos, value); }
    bool Value32(u32& value) override { return m_row.GetU32(m_uPos, value); }

private:
    const LeaderboardQueryParams& m_row;
    u32 m_uPos = 0;
};
}  // namespace

void LeaderboardQueryParams::StoreTypedColumns() {
    m_uColumnBytes = 0;
    CColumnWriter writer(*this);
    Serialize(writer);
}

bool LeaderboardQueryParams::LoadTypedColumns() {
    CColumnReader reader(*this);
    return Serialize(reader);
}

bool CLeaderboardQuery::Serialize(ILeaderboardRecordVisitor& visitor) {
    u64 score = u64(m_iScore);
    if (!visitor.Value64(score)) return false;
    m_iScore = i64(score);
    u32 difficulty = u32(m_iMenuDifficulty);
    if (!visitor.Value32(difficulty)) return false;
    m_iMenuDifficulty = i32(difficulty);
    return visitor.Value32(m_uStars);
}

void CLeaderboardQuery::StoreColumns() { StoreTypedColumns(); }

bool CLeaderboardQuery::LoadColumns() { return LoadTypedColumns(); }

bool CLeaderboardColumnsRow::Serialize(ILeaderboardRecordVisitor& visitor) {
    for (u32& value : m_auValues) visitor.Value32(value);
    return true;
}

i32 CLeaderboardPriorityChecker::Register(i32 priority) {
    if (m_uCount >= kMaxPairs) return -1;
    const i32 ticket = m_iNextTicket;
    if (!Insert({ticket, priority})) return -1;
    // Tickets stay non-negative: -1 means none.
    m_iNextTicket = m_iNextTicket == 0x7FFFFFFF ? 0 : m_iNextTicket + 1;
    return ticket;
}

u32 CLeaderboardPriorityChecker::Insert(const SPair& entry) {
    // The capacity is checked here too: no caller can push a pair off the end.
    if (m_uCount >= kMaxPairs) return 0;
    u32 at = m_uCount;
    for (u32 i = 0; i < m_uCount; ++i) {
        // Equal priorities keep their arrival order.
        if (m_aPairs[i].priority > entry.priority) {
            at = i;
            break;
        }
    }
    for (u32 i = m_uCount; i > at; --i) m_aPairs[i] = m_aPairs[i - 1];
    m_aPairs[at] = entry;
    ++m_uCount;
    return 1;
}

bool CLeaderboardPriorityChecker::HasHigherPriorityThan(i32 priority) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aPairs[i].priority < priority) return true;
    return false;
}

void CLeaderboardPriorityChecker::PopFirst(i32 ticket) {
    if (IsFirst(ticket)) Remove(ticket);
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
        for (SPass* p = m_pPass; p; p = p->outer)
            if (i32(i) <= p->at) --p->at;
        return;
    }
}

bool CLeaderboardAdapterUpdater::Contains(const ILeaderboardUpdatable* adapter) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_apAdapters[i] == adapter) return true;
    return false;
}

void CLeaderboardAdapterUpdater::UpdateAll() {
    // An adapter's callback may remove adapters, its own among them (a
    // requester destroyed in its owner's callback): each removal at or
    // before the pass's place steps the place back, so however many go,
    // every adapter left is updated once. Those added are updated in turn.
    SPass pass{0, m_pPass};
    m_pPass = &pass;
    for (; pass.at < i32(m_uCount); ++pass.at) m_apAdapters[pass.at]->Update();
    m_pPass = pass.outer;
}
