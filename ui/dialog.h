#pragma once
// Dialog requests and the dialog manager's queue: up to ten dialogs, the
// highest priority first (equal priorities in arrival order); the first one
// is shown. The menu framework draws them and reports the chosen option.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"

#include <mutex>
#include <vector>

using DialogAnswer = Delegate<void(u32 context, u32 option)>;

struct CDialogOption {
    u32 id = 0;
    CFixedString<128> text;  // string-table key; empty: the option's own
};

class CDialogRequest {
public:
    static constexpr u32 kMaxOptions = 32;

    void AddOptionById(u32 id) {
        CDialogOption o;
        o.id = id;
        AddOption(o);
    }
    void AddOption(const CDialogOption& option) {
        if (optionCount < kMaxOptions) options[optionCount++] = option;
    }

    DialogAnswer callback;
    u32 context = 0;
    CFixedString<768> message;
    CFixedString<128> title;
    CFixedString<64> panel;
    CDialogOption options[kMaxOptions];
    u32 optionCount = 0;
    u32 defaultOption = 0;
    i32 priority = 0;
    u8 backDismisses = 1;
};

class CDialogManager {
public:
    static constexpr u32 kQueueSize = 10;

    // A copy joins the queue; its handle, or 0 when the queue is full.
    u32 ShowDialog(const CDialogRequest& request);
    bool IsQueued(u32 handle);
    void CloseDialog(u32 handle);
    // The dialog shown now; false when none.
    bool GetShown(CDialogRequest& out, u32& handle);
    // The player chose an option of a queued dialog: it leaves the queue and
    // its callback gets the option. False for an unknown handle.
    bool Answer(u32 handle, u32 option);
    u32 GetCount();
    void Clear();

    static CDialogManager& Get();

private:
    struct SEntry {
        u32 handle;
        CDialogRequest request;
    };
    std::mutex m_lock;
    std::vector<SEntry> m_queue;
    u32 m_uNextHandle = 1;
};
