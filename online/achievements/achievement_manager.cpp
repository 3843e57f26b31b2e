#include "online/achievements/achievement_manager.h"

AchievementManager& AchievementManager::Get() {
    static AchievementManager* s = new AchievementManager();
    return *s;
}

AchievementManager::SList* AchievementManager::Find(u32 user) {
    for (SList& l : m_lists)
        if (l.user == user) return &l;
    return nullptr;
}

bool AchievementManager::BeginLoad(u32 user) {
    std::lock_guard<std::mutex> hold(m_lock);
    SList* list = Find(user);
    if (!list) {
        if (m_lists.size() >= kMaxUsers) return false;
        m_lists.emplace_back();
        list = &m_lists.back();
    }
    *list = SList{};
    list->user = user;
    return true;
}

bool AchievementManager::SetEntry(u32 user, u32 index, const AchievementEntry& entry, bool ready) {
    std::lock_guard<std::mutex> hold(m_lock);
    SList* list = Find(user);
    if (!list || index > kMaxIndex || list->state == kStateFailed) return false;
    SSlot& slot = list->slots[index];
    slot.entry = entry;
    slot.present = true;
    slot.ready = ready;
    return true;
}

bool AchievementManager::FinishLoad(u32 user, i32 error) {
    std::lock_guard<std::mutex> hold(m_lock);
    SList* list = Find(user);
    if (!list) return false;
    list->state = error == 0 ? kStateLoaded : kStateFailed;
    list->error = error;
    return true;
}

void AchievementManager::Remove(u32 user) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < m_lists.size(); ++i)
        if (m_lists[i].user == user) {
            m_lists.erase(m_lists.begin() + long(i));
            return;
        }
}

void AchievementManager::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_lists.clear();
}

i32 AchievementManager::GetAchievementCount(u32 user, u32& count) {
    std::lock_guard<std::mutex> hold(m_lock);
    const SList* list = Find(user);
    if (!list) return kNoList;
    if (list->state == kStateFailed) return list->error;
    if (list->state == kStateLoading) return kLoading;
    u32 n = 0;
    for (const SSlot& s : list->slots)
        if (s.present) ++n;
    count = n;
    return kOk;
}

i32 AchievementManager::GetAchievement(u32 user, u32 index, AchievementEntry& out) {
    std::lock_guard<std::mutex> hold(m_lock);
    const SList* list = Find(user);
    if (!list) return kNoList;
    if (list->state == kStateFailed) return list->error;
    if (list->state == kStateLoading) return kLoading;
    if (index > kMaxIndex || !list->slots[index].present) return kNoEntry;
    if (!list->slots[index].ready) return kNotReady;
    out = list->slots[index].entry;
    return kOk;
}
