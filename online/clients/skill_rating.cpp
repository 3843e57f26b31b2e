/*
 * Builds rating values in heap storage, destroys them, and appends a rating to a query string.
 * Creation uses placement new, so values must end through Release, not plain delete.
 */
#include "online/clients/skill_rating.h"

#include "core/memory/mem.h"

#include <cstdio>
#include <cstring>
#include <new>

void CSkillRatingValue::Release(CSkillRatingValue* value, IAllocPool* heap) {
    if (!value) return;
    value->~CSkillRatingValue();
    Mem::FreeFromHeap(value, heap);
}

bool CSkillRatingValue::WriteQuery(char* query, u32 capacity) const {
    if (!query || capacity == 0) return false;
    const size_t used = strnlen(query, capacity);
    // No terminator within the capacity means there is no text end to append to.
    if (used >= capacity) return false;
    const size_t room = capacity - used;
    const int n = std::snprintf(query + used, room, "skillRating=%.4f", m_dSkillRating);
    // A rating of 1500 writes 21 characters and needs room for 22. No separator is added; the
    // caller supplies it.
    if (n < 0 || size_t(n) >= room) {
        // Cuts off the partial text snprintf has already written.
        query[used] = '\0';
        return false;
    }
    return true;
}

namespace {
CSkillRatingValue* Make(IAllocPool* heap, f64 rating, u32 word) {
    void* storage = Mem::AllocAlignedFromHeap(sizeof(CSkillRatingValue), alignof(CSkillRatingValue), heap);
    return storage ? new (storage) CSkillRatingValue(rating, word) : nullptr;
}
}  // namespace

CSkillRatingValue* CSkillRatingValueCreator::CreateDefault(IAllocPool* heap) { return Make(heap, 0.0, 0); }

CSkillRatingValue* CSkillRatingValueCreator::CreateFrom(IAllocPool* heap, const SSkillRatingRecord& record) {
    return Make(heap, record.m_dSkillRating, record.m_uWord);
}
