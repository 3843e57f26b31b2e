#pragma once
// Answering dialogs of the one dialog manager as a player would: the
// request's panel gets a template whose render data stands in for the dialog
// movie (its intro ends at once and it closes at once), and the answer is a
// navigation input on the shown dialog, read by the manager's own update.
#include "ui/menus/dialog_manager.h"

namespace DialogTesting {

class CInstantDialogRenderData final : public IDialogRenderData {
public:
    const CTypeInfo* GetTypeInfo() const override { return &IDialogRenderData::s_TypeInfo; }
    bool IsReady() override { return ready; }
    void Advance(f32) override {}
    void Render() override {}
    void Activate(CDialogRequest*, CDialog*) override { ready = true; }
    void Deactivate(CDialogRequest*, CDialog*) override { ready = false; }
    void SetIntroFinished() override {}
    void Update(CDialogRequest*, CDialog*) override {}
    bool IsIntroFinished() override { return true; }
    void HighlightOption(i32) override {}
    void Init() override {}
    bool ready = true;
};

// A template of that name for the player, unless there is one.
inline void AddTemplate(const char* panel, i32 player) {
    CDialogManager& m = CDialogManager::Get();
    if (m.GetDialog(panel, player)) return;
    CDialog* d = new CDialog();
    d->id = panel;
    d->SetRenderData(new CInstantDialogRenderData());
    m.AddDialog(player, d);
}

// A fresh manager: the old one goes without answering anyone.
inline void Reset() { CDialogManager::Destroy(); }

// Requests queued, all players.
inline u32 Count() {
    if (!CDialogManager::Exists()) return 0;
    u32 n = 0;
    for (i32 p = 0; p < i32(CDialogManager::kPlayers); ++p) n += CDialogManager::Get().GetQueuedCount(p);
    return n;
}

// The head of a player's queue, or null.
inline CDialogRequest* Head(i32 player = 0) {
    return CDialogManager::Exists() ? CDialogManager::Get().GetQueued(player, 0) : nullptr;
}
inline u32 HeadTicket(i32 player = 0) {
    CDialogRequest* r = Head(player);
    return r ? CDialogManager::Get().GetTicket(r) : 0;
}

// Brings the request on screen; false when it is not the head of its queue.
inline bool Show(CDialogRequest* r) {
    CDialogManager& m = CDialogManager::Get();
    const i32 p = i32(r->player);
    if (m.GetQueued(p, 0) != r) return false;
    AddTemplate(r->panel.c_str(), p);
    // A dialog still leaving the screen goes first; with none on screen the
    // movie's "closed" report is what brings the head up.
    for (int frame = 0; frame < 3 && m.GetShownRequest(p) != r; ++frame) m.Update(0.0f);
    if (m.GetShownRequest(p) != r && !m.GetShownDialog(p)) m.OnDialogClosed(p);
    return m.GetShownRequest(p) == r;
}

// The player picks the option of that id (256 without such an option: back;
// on a dialog without options anything else is its select, whose result is 0)
// on the queued dialog of the ticket. True when the dialog closed.
inline bool Answer(u32 ticket, u32 option) {
    if (!CDialogManager::Exists()) return false;
    CDialogManager& m = CDialogManager::Get();
    CDialogRequest* r = m.FindByTicket(ticket);
    if (!r || !Show(r)) return false;
    const i32 p = i32(r->player);
    SMenuInput input;
    if (CDialogOption* o = r->FindOptionById(option)) {
        input.code = SMenuInput::kPointerSelect;
        input.option = u32(r->IndexOfOption(o));
    } else if (r->optionCount == 0 && option != DialogOptions::kCancelled) {
        input.code = SMenuInput::kSelect;
    } else if (option == DialogOptions::kCancelled) {
        input.code = SMenuInput::kBack;
    } else {
        return false;
    }
    m.Update(0.0f);  // the frame a dialog appears in drops its input
    m.InjectInput(p, input);
    m.Update(0.0f);
    const bool closed = m.FindByTicket(ticket) == nullptr;
    m.Update(0.0f);  // it leaves the screen and the next one comes up
    return closed;
}

}  // namespace DialogTesting
