#include "ui/game/game_dialog_queue.h"

#include <vector>

CGameDialogQueue::~CGameDialogQueue() {
    for (CDialogManager& m : m_managers) m.Clear();
}

u32 CGameDialogQueue::Show(const SSessionDialog& request) {
    // A request owned by no player of the four has no queue to join.
    if (!InRange(request.owner)) return 0;
    CDialogRequest r;
    r.panel.Assign(request.panel.c_str());
    r.title.Assign(request.title.c_str());
    r.message.Assign(request.message.c_str());
    for (u32 i = 0; i < request.optionCount; ++i) {
        CDialogOption o;
        o.id = request.options[i].id;
        o.text.Assign(request.options[i].text.c_str());
        r.AddOption(o);
    }
    r.defaultOption = request.defaultOption;
    r.priority = request.priority;
    r.callback = DialogAnswer(this, &CGameDialogQueue::OnAnswer);
    u32 handle;
    {
        std::lock_guard<std::mutex> g(m_lock);
        handle = m_uNext++;
        if (m_uNext == 0) m_uNext = 1;
    }
    r.context = handle;
    const u32 managerHandle = m_managers[request.owner].ShowDialog(r);
    if (!managerHandle) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    m_entries[handle] = SEntry{request.owner, managerHandle, request, -1};
    return handle;
}

bool CGameDialogQueue::IsQueued(u32 handle) {
    SEntry e;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end()) return false;
        e = it->second;
    }
    return m_managers[e.player].IsQueued(e.managerHandle);
}

u32 CGameDialogQueue::GetCount(i32 player) { return InRange(player) ? m_managers[player].GetCount() : 0; }

bool CGameDialogQueue::GetHead(i32 player, SSessionDialog& out, u32& handle) {
    if (!InRange(player)) return false;
    CDialogRequest shown;
    u32 managerHandle = 0;
    if (!m_managers[player].GetShown(shown, managerHandle)) return false;
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_entries.find(shown.context);
    if (it == m_entries.end()) return false;
    out = it->second.request;
    handle = it->first;
    return true;
}

void CGameDialogQueue::Forget(i32 player, bool errorsToo) {
    std::vector<std::pair<u32, u32>> closing;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.player == player && (errorsToo || !it->second.request.IsErrorDialog())) {
                closing.emplace_back(it->first, it->second.managerHandle);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& c : closing) m_managers[player].CloseDialog(c.second);
}

void CGameDialogQueue::CloseAllDialogs(i32 player) {
    if (InRange(player)) Forget(player, true);
}

void CGameDialogQueue::CloseAllDialogsForAllPlayers() {
    for (i32 p = 0; p < i32(kPlayers); ++p) Forget(p, true);
}

void CGameDialogQueue::CloseNonErrorDialogs() {
    for (i32 p = 0; p < i32(kPlayers); ++p) Forget(p, false);
}

void CGameDialogQueue::ClosePlayerNonErrorDialogs(i32 player) {
    if (InRange(player)) Forget(player, false);
}

bool CGameDialogQueue::Take(u32 handle, SEntry& out) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_entries.find(handle);
    if (it == m_entries.end()) return false;
    out = it->second;
    m_entries.erase(it);
    return true;
}

void CGameDialogQueue::CloseDialog(u32 handle) {
    SEntry e;
    if (Take(handle, e)) m_managers[e.player].CloseDialog(e.managerHandle);
}

void CGameDialogQueue::SendCustomEvent(u32 handle, i32 value) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_entries.find(handle);
    if (it != m_entries.end()) it->second.customEvent = value;
}

i32 CGameDialogQueue::GetLastCustomEvent(u32 handle) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_entries.find(handle);
    return it == m_entries.end() ? -1 : it->second.customEvent;
}

bool CGameDialogQueue::Answer(u32 handle, u32 option) {
    SEntry e;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end()) return false;
        e = it->second;
    }
    return m_managers[e.player].Answer(e.managerHandle, option);
}

void CGameDialogQueue::OnAnswer(u32 context, u32 option) {
    SEntry e;
    // The callback may show the next dialog: it runs outside the lock.
    if (Take(context, e)) e.request.callback(e.request, option);
}
