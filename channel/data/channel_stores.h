#pragma once
// A channel's window over one kind of scheduled record: a play queue of the
// next 8, two banks of 10 read ahead of it, and the 20 records received last.
// Rows arrive on the SQL worker; the game loop advances the store.
#include "core/thread/lock.h"
#include "game/payload/payload_records.h"

template <class T>
class CChannelRecordStore {
public:
    static constexpr u32 kQueueCapacity = 8;
    static constexpr u32 kBankSize = 10;
    static constexpr u32 kRecentCapacity = 20;

    explicit CChannelRecordStore(CMutex& lock) : m_lock(lock) {}
    CChannelRecordStore(const CChannelRecordStore&) = delete;
    CChannelRecordStore& operator=(const CChannelRecordStore&) = delete;

    // Queue (room allowing), then the front bank or else the back bank, and
    // the recent list. True while the back bank still has room (the rows
    // should continue). Takes the lock.
    bool Add(const T& record, bool* queued = nullptr);
    // Drops the first queued record and brings in the next one read ahead;
    // at the end of a bank the banks swap and a refill is asked for. The
    // caller holds the lock. Returns the record that entered the queue.
    const T* Advance();
    // Everything emptied, positions back to their start; the refill flag kept.
    void Reset();
    void ClearRecent();

    CMutex& Lock() { return m_lock; }
    u32 QueueCount() const { return m_uQueueCount; }
    const T& Queued(u32 i) const { return m_aQueue[i]; }
    u32 FrontBankCount() const { return m_auBankCount[m_uFrontBank]; }
    u32 BackBankCount() const { return m_auBankCount[m_uBackBank]; }
    const T& FrontBank(u32 i) const { return m_aBanks[m_uFrontBank][i]; }
    const T& BackBank(u32 i) const { return m_aBanks[m_uBackBank][i]; }
    u32 RecentCount() const { return m_uRecentCount; }
    const T& Recent(u32 i) const { return m_aRecent[i]; }
    // Appends to the recent list, dropping its oldest when full.
    void PushRecent(const T& record);
    bool NeedsRefill() const { return m_bNeedsRefill != 0; }
    void SetNeedsRefill(bool on) { m_bNeedsRefill = on ? 1 : 0; }
    u32 AdvanceCount() const { return m_uAdvanceCount; }
    u32 ReadPosition() const { return m_uReadPosition; }

private:
    T m_aQueue[kQueueCapacity];
    u32 m_uQueueCount = 0;
    T m_aBanks[2][kBankSize];
    u32 m_auBankCount[2] = {};
    u32 m_uFrontBank = 0;
    u32 m_uBackBank = 1;
    u32 m_uAdvanceCount = 0;
    u32 m_uReadPosition = kQueueCapacity - 1;
    u8 m_bNeedsRefill = 0;
    CMutex& m_lock;
    T m_aRecent[kRecentCapacity];
    u32 m_uRecentCount = 0;
};

template <class T>
void CChannelRecordStore<T>::PushRecent(const T& record) {
    if (m_uRecentCount == kRecentCapacity) {
        for (u32 i = 1; i < kRecentCapacity; ++i) m_aRecent[i - 1] = m_aRecent[i];
        --m_uRecentCount;
    }
    m_aRecent[m_uRecentCount++] = record;
}

template <class T>
bool CChannelRecordStore<T>::Add(const T& record, bool* queued) {
    CScopedLock hold(m_lock);
    const bool toQueue = m_uQueueCount < kQueueCapacity;
    if (toQueue) m_aQueue[m_uQueueCount++] = record;
    if (queued) *queued = toQueue;
    if (m_auBankCount[m_uFrontBank] < kBankSize)
        m_aBanks[m_uFrontBank][m_auBankCount[m_uFrontBank]++] = record;
    else if (m_auBankCount[m_uBackBank] < kBankSize)
        m_aBanks[m_uBackBank][m_auBankCount[m_uBackBank]++] = record;
    PushRecent(record);
    return m_auBankCount[m_uBackBank] < kBankSize;
}

template <class T>
const T* CChannelRecordStore<T>::Advance() {
    if (m_uQueueCount == 0) return nullptr;
    for (u32 i = 1; i < m_uQueueCount; ++i) m_aQueue[i - 1] = m_aQueue[i];
    m_aQueue[--m_uQueueCount] = T();
    ++m_uAdvanceCount;
    ++m_uReadPosition;
    if (m_uAdvanceCount == kBankSize) {
        // The front bank has been read through: the back bank moves up and
        // the old front, emptied, waits for the refill.
        m_uAdvanceCount = 0;
        m_uReadPosition = kQueueCapacity - 1;
        for (u32 i = 0; i < m_auBankCount[m_uFrontBank]; ++i) m_aBanks[m_uFrontBank][i] = T();
        m_auBankCount[m_uFrontBank] = 0;
        const u32 front = m_uFrontBank;
        m_uFrontBank = m_uBackBank;
        m_uBackBank = front;
        m_bNeedsRefill = 1;
    }
    const T* next = nullptr;
    if (m_uReadPosition < kBankSize) {
        if (m_uReadPosition < m_auBankCount[m_uFrontBank]) next = &m_aBanks[m_uFrontBank][m_uReadPosition];
    } else if (m_uReadPosition - kBankSize < m_auBankCount[m_uBackBank]) {
        next = &m_aBanks[m_uBackBank][m_uReadPosition - kBankSize];
    }
    if (!next || m_uQueueCount >= kQueueCapacity) return nullptr;
    m_aQueue[m_uQueueCount++] = *next;
    return &m_aQueue[m_uQueueCount - 1];
}

template <class T>
void CChannelRecordStore<T>::Reset() {
    CScopedLock hold(m_lock);
    for (u32 i = 0; i < m_uQueueCount; ++i) m_aQueue[i] = T();
    m_uQueueCount = 0;
    for (u32 b = 0; b < 2; ++b) {
        for (u32 i = 0; i < m_auBankCount[b]; ++i) m_aBanks[b][i] = T();
        m_auBankCount[b] = 0;
    }
    m_uFrontBank = 0;
    m_uBackBank = 1;
    m_uAdvanceCount = 0;
    m_uReadPosition = kQueueCapacity - 1;
    ClearRecent();
}

template <class T>
void CChannelRecordStore<T>::ClearRecent() {
    CScopedLock hold(m_lock);
    for (u32 i = 0; i < m_uRecentCount; ++i) m_aRecent[i] = T();
    m_uRecentCount = 0;
}

class CChannelTrackStore : public CChannelRecordStore<SScheduledTrack> {
public:
    using CChannelRecordStore::CChannelRecordStore;
};

class CChannelAssetStore : public CChannelRecordStore<CScheduledContentRecord> {
public:
    using CChannelRecordStore::CChannelRecordStore;
};

