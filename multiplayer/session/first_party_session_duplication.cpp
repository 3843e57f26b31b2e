/*
 * Makes one small record at start and frees it at shutdown, on a new start or in the destructor,
 * whichever comes first.
 */
#include "multiplayer/session/first_party_session_duplication.h"

#include "core/memory/alloc_pool.h"

#include <new>

const RegistryTypeInfo CFirstPartySessionDuplication::kKey{"FirstPartySessionDuplicationRef_serviceTypeInfo"};

namespace {
constexpr const char* kSite = "CFirstPartySessionDuplication";
}

CFirstPartySessionDuplication::~CFirstPartySessionDuplication() { FreeRecord(); }

void CFirstPartySessionDuplication::Initialise(IAllocPool* heap) {
    // A second start would otherwise lose the first record.
    FreeRecord();
    m_pHeap = heap;
    void* p = heap ? heap->Alloc(sizeof(SRecord), alignof(SRecord), 0, 0, kSite)
                   : ::operator new(sizeof(SRecord), std::nothrow);
    // A failed allocation leaves the service running without a record, which FreeRecord accepts.
    if (!p) return;
    m_pRecord = new (p) SRecord();
    m_pRecord->m_pHeap = heap;
}

void CFirstPartySessionDuplication::Update(f32 /*timeStep*/) {}

void CFirstPartySessionDuplication::Shutdown() { FreeRecord(); }

void CFirstPartySessionDuplication::FreeRecord() {
    SRecord* record = m_pRecord;
    if (!record) return;
    m_pRecord = nullptr;
    // Freed to the heap it came from, whatever Initialise was given since.
    IAllocPool* heap = record->m_pHeap;
    // Placement new made the record, so its destructor is called by hand; the heap pointer had to
    // be read out before this, since it lives inside the record.
    record->~SRecord();
    if (heap)
        heap->Free(record, 0, 0, kSite);
    else
        ::operator delete(record);
}
