#include "online/sdk/lobby/lk_foundation_clients.h"

lkEventLog::lkEventLog(lkRemoteTaskManager* taskManager, bool categoryFilter)
    : lkServiceClient(taskManager), m_categoryFilter(categoryFilter) {}

void lkEventLog::clearCategoryFilter() {
    m_categoryFilterReceived = false;
    m_filteredCategoryCount = 0;
}

bool lkEventLog::addFilteredCategory(uint32_t category) {
    if (m_filteredCategoryCount >= kMaxFilteredCategories) return false;
    m_filteredCategories[m_filteredCategoryCount++] = category;
    return true;
}

void lkEventLog::setCategoryFilterReceived(bool received) { m_categoryFilterReceived = received; }

uint32_t lkEventLog::getFilteredCategory(uint32_t index) const {
    return index < m_filteredCategoryCount ? m_filteredCategories[index] : 0;
}

bool lkEventLog::shouldUploadEvent(uint32_t category) {
    if (!m_categoryFilter) return true;
    bool listed = false;
    for (uint32_t i = 0; i < m_filteredCategoryCount && !listed; ++i) listed = m_filteredCategories[i] == category;
    // Until the lobby's list is complete nothing may leave.
    if (!m_categoryFilterReceived || listed) {
        ++m_droppedEvents;
        return false;
    }
    return true;
}
