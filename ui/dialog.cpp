/*
 * Keeps dialogs sorted as they are inserted, so the front entry is the one to show and closing or
 * answering it brings up the next. Callers refer to entries by handle, and the queue methods hold
 * m_lock while they touch the queue.
 */
#include "ui/dialog.h"

u32 CDialogManager::ShowDialog(const CDialogRequest& request) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_queue.size() >= kQueueSize) return 0;
    // Going past equal priorities keeps arrival order: with 5, 3, 3, 1 queued, a new 3 lands at
    // index 3. A request above the front's priority becomes the shown one.
    size_t at = 0;
    while (at < m_queue.size() && m_queue[at].request.priority >= request.priority) ++at;
    const u32 handle = m_uNextHandle++;
    // 0 reports a full queue, so the counter skips it on wrapping.
    if (m_uNextHandle == 0) m_uNextHandle = 1;
    m_queue.insert(m_queue.begin() + std::ptrdiff_t(at), SEntry{handle, request});
    return handle;
}

bool CDialogManager::IsQueued(u32 handle) {
    std::lock_guard<std::mutex> g(m_lock);
    for (const SEntry& e : m_queue)
        if (e.handle == handle) return true;
    return false;
}

// Removes the entry without calling its callback; an unknown handle is ignored.
void CDialogManager::CloseDialog(u32 handle) {
    std::lock_guard<std::mutex> g(m_lock);
    for (size_t i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].handle == handle) {
            m_queue.erase(m_queue.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

bool CDialogManager::GetShown(CDialogRequest& out, u32& handle) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_queue.empty()) return false;
    out = m_queue.front().request;
    handle = m_queue.front().handle;
    return true;
}

bool CDialogManager::Answer(u32 handle, u32 option) {
    DialogAnswer callback;
    u32 context = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        size_t i = 0;
        while (i < m_queue.size() && m_queue[i].handle != handle) ++i;
        if (i == m_queue.size()) return false;
        callback = m_queue[i].request.callback;
        context = m_queue[i].request.context;
        m_queue.erase(m_queue.begin() + std::ptrdiff_t(i));
    }
    // Called after the lock is released: the mutex is not recursive, so a callback that queues
    // another dialog would otherwise deadlock.
    callback(context, option);
    return true;
}

u32 CDialogManager::GetCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return u32(m_queue.size());
}

void CDialogManager::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.clear();
}

CDialogManager& CDialogManager::Get() {
    static CDialogManager manager;
    return manager;
}
