#pragma once
// A channel's window over one kind of scheduled record: the schedule buffer
// read as a play queue of the next 8 (its recent list), two banks of 10
// read ahead of it (its pages) and the 20 records received last (its
// history window). Rows arrive on the SQL worker; the game loop advances
// the store. The lock is the channel's, shared with the store's readers.
#include "core/thread/lock.h"
#include "game/payload/payload_records.h"
#include "game/rules/scheduled_content.h"

template <class T>
class CChannelRecordStore : protected CScheduleBuffer<T> {
    using Buffer = CScheduleBuffer<T>;

public:
    static constexpr u32 kQueueCapacity = Buffer::kRecent;
    static constexpr u32 kBankSize = Buffer::kPage;
    static constexpr u32 kRecentCapacity = Buffer::kHistory;

    explicit CChannelRecordStore(CMutex& lock) : Buffer(lock) {}

    // Queue (room allowing), then the front bank or else the back bank, and
    // the recent list. True while the back bank still has room (the rows
    // should continue). Takes the lock.
    bool Add(const T& record, bool* queued = nullptr) { return Buffer::Insert(record, queued); }
    // Drops the first queued record and brings in the next one read ahead;
    // at the end of a bank the banks swap and a refill is asked for. The
    // caller holds the lock. Returns the record that entered the queue.
    const T* Advance();
    // Everything emptied, positions back to their start; the refill flag kept.
    void Reset() { Buffer::Reset(); }
    void ClearRecent();

    CMutex& Lock() { return Buffer::Lock(); }
    u32 QueueCount() const { return this->m_uRecentCount; }
    const T& Queued(u32 i) const { return this->m_aRecent[i]; }
    u32 FrontBankCount() const { return this->m_auPageCount[this->m_uCurrent]; }
    u32 BackBankCount() const { return this->m_auPageCount[this->m_uNext]; }
    const T& FrontBank(u32 i) const { return this->m_aPages[this->m_uCurrent][i]; }
    const T& BackBank(u32 i) const { return this->m_aPages[this->m_uNext][i]; }
    u32 RecentCount() const { return this->m_uHistoryCount; }
    const T& Recent(u32 i) const { return this->m_aHistory[i]; }
    // Appends to the recent list, dropping its oldest when full.
    void PushRecent(const T& record) { Buffer::PushHistory(record); }
    bool NeedsRefill() const { return m_bNeedsRefill != 0; }
    void SetNeedsRefill(bool on) { m_bNeedsRefill = on ? 1 : 0; }
    u32 AdvanceCount() const { return this->m_uFirstPosition; }
    u32 ReadPosition() const { return this->m_uSecondPosition; }

private:
    u8 m_bNeedsRefill = 0;
};

template <class T>
const T* CChannelRecordStore<T>::Advance() {
    u32& count = this->m_uRecentCount;
    T* queue = this->m_aRecent;
    u32& advanced = this->m_uFirstPosition;
    u32& read = this->m_uSecondPosition;
    if (count == 0) return nullptr;
    for (u32 i = 1; i < count; ++i) queue[i - 1] = queue[i];
    queue[--count] = T();
    ++advanced;
    ++read;
    if (advanced == kBankSize) {
        // The front bank has been read through: the back bank moves up and
        // the old front, emptied, waits for the refill.
        advanced = 0;
        read = kQueueCapacity - 1;
        const u32 front = this->m_uCurrent;
        for (u32 i = 0; i < this->m_auPageCount[front]; ++i) this->m_aPages[front][i] = T();
        this->m_auPageCount[front] = 0;
        this->m_uCurrent = this->m_uNext;
        this->m_uNext = front;
        m_bNeedsRefill = 1;
    }
    const T* next = nullptr;
    if (read < kBankSize) {
        if (read < FrontBankCount()) next = &FrontBank(read);
    } else if (read - kBankSize < BackBankCount()) {
        next = &BackBank(read - kBankSize);
    }
    if (!next || count >= kQueueCapacity) return nullptr;
    queue[count++] = *next;
    return &queue[count - 1];
}

template <class T>
void CChannelRecordStore<T>::ClearRecent() {
    CScopedLock hold(this->m_lock);
    for (u32 i = 0; i < this->m_uHistoryCount; ++i) this->m_aHistory[i] = T();
    this->m_uHistoryCount = 0;
}

class CChannelTrackStore : public CChannelRecordStore<SScheduledTrack> {
public:
    using CChannelRecordStore::CChannelRecordStore;
};

class CChannelAssetStore : public CChannelRecordStore<CScheduledContentRecord> {
public:
    using CChannelRecordStore::CChannelRecordStore;
};
