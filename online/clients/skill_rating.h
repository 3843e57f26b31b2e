#pragma once
// The skill-rating values the player-rating code hands to the match-making
// query, and the creator it gets them from.
#include "core/base/types.h"

#include <cstddef>

class IAllocPool;

class CSkillRatingValue {
public:
    CSkillRatingValue() = default;
    CSkillRatingValue(f64 rating, u32 word) : m_dSkillRating(rating), m_uWord(word) {}
    virtual ~CSkillRatingValue() = default;
    // Destroys a value the creator made and gives its storage back to the
    // heap it came from (the current allocator when none was given).
    static void Release(CSkillRatingValue* value, IAllocPool* heap);

    f64 GetSkillRating() const { return m_dSkillRating; }
    u32 GetWord() const { return m_uWord; }
    u32 GetBaseWord() const { return m_uBaseWord; }
    // Appends "skillRating=%.4f" to the query text; false (the text left as
    // it was) when it does not fit in the capacity given.
    bool WriteQuery(char* query, u32 capacity) const;

    u32 m_uBaseWord = 0;
    f64 m_dSkillRating = 0.0;
    u32 m_uWord = 0;
};

// What a value is made from.
struct SSkillRatingRecord {
    f64 m_dSkillRating = 0.0;
    u32 m_uWord = 0;
};

class CSkillRatingValueCreator {
public:
    CSkillRatingValueCreator() = default;
    virtual ~CSkillRatingValueCreator() = default;
    // A value with every field 0, from the heap given (the current
    // allocator when none); null when the heap has no room. The caller owns
    // it and deletes it.
    virtual CSkillRatingValue* CreateDefault(IAllocPool* heap);
    // The record's rating and word, base word 0.
    virtual CSkillRatingValue* CreateFrom(IAllocPool* heap, const SSkillRatingRecord& record);
};
