#pragma once
// One player's view of the guitar component's solo-section records: the
// holder picks one record of the component's table and copies it, stamped
// with the game time, into the component's output.
#include "core/base/types.h"
#include "core/math/vector_math.h"

class CSoloSections;

// A record of the component's table.
struct SSoloSectionRecord {
    SVec4 m_aValues[3];
    f64 m_dValue = 0.0;
};

// What the component hands on: the selected record and when it was taken.
struct SSoloSectionOutput {
    SVec4 m_aValues[3];
    f64 m_dValue = 0.0;
    f32 m_fGameTime = 0.0f;
};

// The component's table as the holder sees it: its records and their count.
struct SSoloSectionTable {
    const SSoloSectionRecord* m_pRecords = nullptr;
    u32 m_uCount = 0;
};

class CSoloSectionHolder {
public:
    CSoloSectionHolder(CSoloSections* sections, i32 playerIndex, SSoloSectionTable table, SSoloSectionOutput* output)
        : m_pSections(sections), m_iPlayerIndex(playerIndex), m_table(table), m_pOutput(output) {}
    virtual ~CSoloSectionHolder() = default;
    CSoloSectionHolder(const CSoloSectionHolder&) = delete;
    CSoloSectionHolder& operator=(const CSoloSectionHolder&) = delete;

    // Points the holder at the index-th record of the table; an index
    // outside the table leaves nothing selected, so no stale record is
    // copied later. True when a record is selected.
    bool Select(i32 index);
    // Copies the selected record into the output and sets its game time
    // (the game time plus its first offset). False, with the output
    // untouched, when nothing is selected or there is no output.
    bool Refresh();

    CSoloSections* GetSections() const { return m_pSections; }
    i32 GetPlayerIndex() const { return m_iPlayerIndex; }
    const SSoloSectionRecord* GetSelected() const { return m_pSelected; }

private:
    CSoloSections* m_pSections;
    i32 m_iPlayerIndex;
    SSoloSectionTable m_table;
    SSoloSectionOutput* m_pOutput;
    const SSoloSectionRecord* m_pSelected = nullptr;
};
