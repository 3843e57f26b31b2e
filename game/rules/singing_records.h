#pragma once
// The singing analysis records: one per singer, published in a list that
// always starts with one default singer, and the singing gamehaviours' data.
#include "game/component/gameponent.h"
#include "input/singing/singing_analyser.h"

class CSingerSingingAnalysisData : public IObject {
    ENGINE_TYPE(CSingerSingingAnalysisData)
public:
    CSingerSingingAnalysisData() { FrequencyToNote(m_note, 0.0f); }

    u32 m_uValue = 0;
    u32 m_auWords[2] = {};
    i32 m_iIndex = -1;
    SPitchNote m_note;  // from 0 Hz: no note
    u16 m_uShort = 0;
};

class CGameponentSingingAnalysisData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentSingingAnalysisData)
public:
    static constexpr u32 kCapacity = 1;
    // One default singer from the start.
    CGameponentSingingAnalysisData() { Append(CSingerSingingAnalysisData()); }

    // False when the list is full.
    bool Append(const CSingerSingingAnalysisData& singer) {
        if (m_uCount >= kCapacity) return false;
        m_aSingers[m_uCount++] = singer;
        return true;
    }
    // Every singer back to its default; the list empty.
    void Clear() {
        for (u32 i = 0; i < m_uCount; ++i) m_aSingers[i] = CSingerSingingAnalysisData();
        m_uCount = 0;
    }

    CSingerSingingAnalysisData m_aSingers[kCapacity];
    u32 m_uCount = 0;
};

class CSingingGamehaviourData : public IObject {
    ENGINE_TYPE(CSingingGamehaviourData)
public:
    CSingingGamehaviourData() = default;
    // The singers destroyed, the list emptied and the data's name cleared.
    ~CSingingGamehaviourData() override;

    CGameponentSingingAnalysisData m_analysis;
};

class CSingingScoringGamehaviourData : public IObject {
    ENGINE_TYPE(CSingingScoringGamehaviourData)
public:
    u32 m_auValues[3] = {};
};
