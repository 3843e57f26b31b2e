/*
 * Allocates, clears and frees the five per-difficulty arrays of chord records. The constructor
 * gets all five or rolls back to none, so one IsValid check covers every array. The heap is
 * remembered because the arrays must go back to it, so it has to outlive the table. Release serves
 * both the rollback and the destructor.
 */
#include "game/rules/gem_chord_table.h"

#include "core/log/log.h"
#include "core/memory/alloc_pool.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"

#include <new>

namespace {
IAllocPool* GemMarkupHeap() {
    HeapManager* heaps = HeapManager::Instance();
    return heaps ? heaps->FindHeap(CGemChordTable::kHeapName) : nullptr;
}
}  // namespace

CGemChordTable::CGemChordTable(u32 capacity) : CGemChordTable(capacity, GemMarkupHeap()) {}

CGemChordTable::CGemChordTable(u32 capacity, IAllocPool* heap) : m_uCapacity(capacity), m_pHeap(heap) {
    if (capacity == 0) return;
    // The capacity is widened first, so the product is taken in size_t, not in 32 bits.
    const size_t bytes = size_t(capacity) * sizeof(SChordRecord);
    for (u32 d = 0; d < kDifficulties; ++d) {
        void* memory = heap ? heap->Alloc(bytes, alignof(SChordRecord), ALLOC_ARRAY, 0, "Gem chord table")
                            : Mem::AllocArray(bytes);
        if (!memory) {
            // The stream needs all five: a table short of one would be read
            // past its end. Report it and hold nothing.
            Log::Print(1, "GemStream", "chord table: no room for %u chords of difficulty %u (%zu bytes) in %s\n",
                       capacity, d, bytes, heap ? heap->GetName() : "the current allocator");
            // If the third allocation fails, arrays 0 and 1 are freed here and the other three are
            // still null.
            Release();
            m_bValid = false;
            return;
        }
        auto* chords = static_cast<SChordRecord*>(memory);
        for (u32 i = 0; i < capacity; ++i) new (&chords[i]) SChordRecord();
        m_apChords[d] = chords;
        m_auCounts[d] = 0;
    }
}

CGemChordTable::~CGemChordTable() { Release(); }

void CGemChordTable::Empty() {
    for (u32 d = 0; d < kDifficulties; ++d) {
        // Only records below the count are cleared; one written without raising the count keeps
        // its contents.
        for (u32 c = 0; c < m_auCounts[d]; ++c) m_apChords[d][c] = SChordRecord();
        m_auCounts[d] = 0;
    }
}

void CGemChordTable::Release() {
    for (u32 d = 0; d < kDifficulties; ++d) {
        if (m_apChords[d]) {
            if (m_pHeap)
                m_pHeap->Free(m_apChords[d], ALLOC_ARRAY, 0, "Gem chord table");
            else
                Mem::FreeArray(m_apChords[d]);
        }
        m_apChords[d] = nullptr;
        m_auCounts[d] = 0;
    }
    m_uCapacity = 0;
}
