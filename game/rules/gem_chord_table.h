#pragma once
// A gem stream's chord table: per difficulty, a fixed array of chord
// records on the "Gem Markup" heap, allocated once when the stream is built;
// afterwards only the records and their counts change.
#include "game/rules/markup_pool.h"

class IAllocPool;

class CGemChordTable {
public:
    static constexpr u32 kDifficulties = 5;  // Beginner, Easy, Medium, Hard, Expert
    static constexpr const char* kHeapName = "Gem Markup";

    // Capacity records per difficulty from the "Gem Markup" heap (the
    // current allocator when there is no such heap), every record empty.
    explicit CGemChordTable(u32 capacity);
    // The same from the given heap (the current allocator when null).
    CGemChordTable(u32 capacity, IAllocPool* heap);
    ~CGemChordTable();
    CGemChordTable(const CGemChordTable&) = delete;
    CGemChordTable& operator=(const CGemChordTable&) = delete;

    // False when an array could not be allocated: the table then holds no
    // arrays at all (capacity 0), and the failure was logged.
    bool IsValid() const { return m_bValid; }
    u32 GetCapacity() const { return m_uCapacity; }
    SChordRecord* GetChords(u32 difficulty) const { return difficulty < kDifficulties ? m_apChords[difficulty] : nullptr; }
    u32 GetCount(u32 difficulty) const { return difficulty < kDifficulties ? m_auCounts[difficulty] : 0; }
    // Chord c of the difficulty when it is in use, else null.
    const SChordRecord* Get(u32 difficulty, i32 c) const {
        return difficulty < kDifficulties && c >= 0 && u32(c) < m_auCounts[difficulty] ? &m_apChords[difficulty][c]
                                                                                       : nullptr;
    }
    // Every record in use back to no chord, every count 0.
    void Empty();
    void SetCount(u32 difficulty, u32 count) {
        if (difficulty < kDifficulties) m_auCounts[difficulty] = count < m_uCapacity ? count : m_uCapacity;
    }

private:
    void Release();

    SChordRecord* m_apChords[kDifficulties] = {};
    u32 m_auCounts[kDifficulties] = {};
    u32 m_uCapacity = 0;
    IAllocPool* m_pHeap = nullptr;
    bool m_bValid = true;
};
