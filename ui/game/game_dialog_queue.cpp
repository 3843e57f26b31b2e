/*
 * Bridges the session's dialog requests to the dialog manager. Show translates a request, queues
 * it with the manager and files a copy in m_entries under the manager's ticket, which is the
 * handle callers get. An answer comes back through OnResult, which uses that ticket to find the
 * copy and call the session's callback. The closing methods instead drop the entry and withdraw
 * the dialog without an answer. The manager can drop a dialog on its own, so an entry alone does
 * not prove that it is still queued.
 */
#include "ui/game/game_dialog_queue.h"

#include "core/type/object_cast.h"
#include "ui/flash/dialog_scaleform_data.h"

#include <algorithm>
#include <vector>

CGameDialogQueue::~CGameDialogQueue() {
    // Walking the map here relies on Withdraw leaving m_entries alone: it resets the callback
    // before closing, so OnResult cannot erase an entry during the loop.
    for (const auto& [handle, entry] : m_entries) Withdraw(handle);
    m_entries.clear();
}

void CGameDialogQueue::Withdraw(u32 handle) {
    if (!CDialogManager::Exists()) return;
    CDialogManager& manager = CDialogManager::Get();
    if (CDialogRequest* stored = manager.FindByTicket(handle)) {
        stored->resultCallback.Reset();
        manager.CloseDialog(stored);
    }
}

u32 CGameDialogQueue::Show(const SSessionDialog& request) {
    // A request owned by no player of the four has no queue to join.
    if (!InRange(request.owner)) return 0;
    CDialogRequest r;
    r.panel = request.panel.c_str();
    r.title = request.title.c_str();
    r.message = request.message.c_str();
    for (u32 i = 0; i < request.optionCount; ++i) {
        CDialogOption* o = new CDialogOption(request.options[i].id);
        o->text = request.options[i].text.c_str();
        r.AddOption(o);
    }
    r.defaultOption = request.defaultOption;
    // Negative priorities become 0 first; cast directly, -3 would turn into 4294967293 and rank as
    // a huge value.
    r.priority = u32(std::max(request.priority, 0));
    r.player = u32(request.owner);
    if (!request.legendButton.IsEmpty()) r.AddLegendItem(request.legendButton.c_str(), request.legendText.c_str());
    r.resultCallback = DialogResultFn(this, &CGameDialogQueue::OnResult);
    CDialogManager& manager = CDialogManager::Get();
    CDialogRequest* stored = manager.ShowDialog(r);
    if (!stored) {
        // The options were allocated above and a refused request is not stored, so they are
        // released here. The 0 returned means that nothing was queued.
        r.ReleaseOptions();
        return 0;
    }
    const u32 handle = manager.GetTicket(stored);
    // OnResult receives only the manager's request, and this word is how it finds the matching
    // entry.
    stored->userWords[0] = handle;
    m_entries[handle] = SEntry{request.owner, request, -1};
    return handle;
}

// More than a query: a stale entry is erased on the way, after which the handle is unknown to the
// other methods as well.
bool CGameDialogQueue::IsQueued(u32 handle) {
    auto it = m_entries.find(handle);
    if (it == m_entries.end()) return false;
    if (CDialogManager::Exists() && CDialogManager::Get().FindByTicket(handle)) return true;
    // The manager let it go without an answer (a close of all its dialogs).
    m_entries.erase(it);
    return false;
}

u32 CGameDialogQueue::GetCount(i32 player) {
    return InRange(player) && CDialogManager::Exists() ? CDialogManager::Get().GetQueuedCount(player) : 0;
}

bool CGameDialogQueue::GetHead(i32 player, SSessionDialog& out, u32& handle) {
    if (!InRange(player) || !CDialogManager::Exists()) return false;
    CDialogManager& manager = CDialogManager::Get();
    CDialogRequest* head = manager.GetQueued(player, 0);
    auto it = head ? m_entries.find(manager.GetTicket(head)) : m_entries.end();
    // The manager's head may be a dialog that has no entry here; out and handle are then left
    // untouched.
    if (it == m_entries.end()) return false;
    out = it->second.request;
    handle = it->first;
    return true;
}

void CGameDialogQueue::Forget(i32 player, bool errorsToo) {
    // Handles are collected first and withdrawn after the loop, so the manager is called only once
    // the map is settled and no iterator is in use.
    std::vector<u32> closing;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.player == player && (errorsToo || !it->second.request.IsErrorDialog())) {
            closing.push_back(it->first);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (u32 handle : closing) Withdraw(handle);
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

void CGameDialogQueue::CloseDialog(u32 handle) {
    auto it = m_entries.find(handle);
    // An unknown handle stops here, so dialogs without an entry in this queue cannot be closed
    // through it.
    if (it == m_entries.end()) return;
    m_entries.erase(it);
    Withdraw(handle);
}

// The value goes to the panel's "handleCustomEvent" through the render data
// of the dialog's panel for its player, when that is a Flash panel.
void CGameDialogQueue::SendCustomEvent(u32 handle, i32 value) {
    auto it = m_entries.find(handle);
    if (it == m_entries.end()) return;
    // Recorded before the panel is looked up, so GetLastCustomEvent reports the value even when no
    // panel is there to receive it.
    it->second.customEvent = value;
    if (!CDialogManager::Exists()) return;
    const CDialog* dialog = CDialogManager::Get().GetDialog(it->second.request.panel.c_str(), it->second.player);
    auto* data = dialog ? ObjectAs<CDialogScaleformData>(dialog->GetRenderData()) : nullptr;
    const FlashKit::Value arg = FlashKit::Value::Int(value);
    InvokeDialogMethod(data, "handleCustomEvent", &arg, 1);
}

i32 CGameDialogQueue::GetLastCustomEvent(u32 handle) {
    auto it = m_entries.find(handle);
    // An unknown handle also gives -1, the same as a dialog that was sent nothing.
    return it == m_entries.end() ? -1 : it->second.customEvent;
}

void CGameDialogQueue::OnResult(CDialogRequest* request, u32 option) {
    auto it = m_entries.find(request->userWords[0]);
    if (it == m_entries.end()) return;
    // Copied, then erased before the callback runs: the request passed on must outlive its entry,
    // and the callback already sees this handle as no longer queued.
    SEntry e = it->second;
    m_entries.erase(it);
    // The callback may show the next dialog.
    e.request.callback(e.request, option);
}
