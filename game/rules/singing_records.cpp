#include "game/rules/singing_records.h"

CSingingGamehaviourData::~CSingingGamehaviourData() {
    m_analysis.Clear();
    m_analysis.SetPublishName("");
}
