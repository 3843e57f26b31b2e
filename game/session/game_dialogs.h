#pragma once
// Dialogs as the session code asks for them: a request with its options and
// owner, and the per-player queues of the dialog manager, which sits in the
// menu layer above. The menu layer (or a test) installs the queue; without
// one nothing is shown and every query answers "no dialog".
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"

struct SSessionDialog;
// The answered request and the chosen option id.
using GameDialogAnswer = Delegate<void(const SSessionDialog& request, u32 option)>;

struct SGameDialogOption {
    u32 id = 0;
    CFixedString<64> text;  // string key; empty: the option's own label
};

struct SSessionDialog {
    static constexpr u32 kMaxOptions = 4;
    // The dialogs of these priorities survive the closing of the others.
    static constexpr i32 kFirstErrorPriority = 100;
    static constexpr i32 kLastErrorPriority = 102;

    CFixedString<64> panel{"GenericDialog"};
    CFixedString<128> title;
    CFixedString<128> message;
    SGameDialogOption options[kMaxOptions];
    u32 optionCount = 0;
    u32 defaultOption = 0;
    i32 priority = 0;
    // The legend button and its label ("1" with "STR_CONTINUE").
    CFixedString<8> legendButton;
    CFixedString<64> legendText;
    // The player port (menu stack) that owns the request.
    i32 owner = 0;
    GameDialogAnswer callback;
    // The movie a Flash prompt asked from, kept for its answer.
    void* movie = nullptr;
    // Set by the dialog manager once the request is closed or answered.
    u32 status = 0;
    bool resumeAllowed = false;

    bool AddOption(u32 id, const char* text = "") {
        if (optionCount >= kMaxOptions) return false;
        options[optionCount].id = id;
        options[optionCount].text.Assign(text ? text : "");
        ++optionCount;
        return true;
    }
    bool IsErrorDialog() const { return priority >= kFirstErrorPriority && priority <= kLastErrorPriority; }
};

class IGameDialogQueue {
public:
    static constexpr u32 kPlayers = 4;
    virtual ~IGameDialogQueue() = default;

    static IGameDialogQueue* Get();
    static void Install(IGameDialogQueue* queue);

    // Joins the queue of the request's owner: a handle, 0 when not shown.
    virtual u32 Show(const SSessionDialog& request) = 0;
    // Still in its owner's queue (shown or waiting).
    virtual bool IsQueued(u32 handle) = 0;
    virtual u32 GetCount(i32 player) = 0;
    // The head of the player's queue, false when empty.
    virtual bool GetHead(i32 player, SSessionDialog& out, u32& handle) = 0;
    virtual void CloseAllDialogs(i32 player) = 0;
    virtual void CloseAllDialogsForAllPlayers() = 0;
    // Every dialog that is not an error dialog, for every player.
    virtual void CloseNonErrorDialogs() = 0;
    virtual void ClosePlayerNonErrorDialogs(i32 player) = 0;
    // Withdraws one request without running its callback: for an owner that
    // goes while its dialog is still queued.
    virtual void CloseDialog(u32 handle) = 0;
    // Calls the shown dialog's "handleCustomEvent" with the value.
    virtual void SendCustomEvent(u32 handle, i32 value) = 0;
};

// The dialogs an owner has queued with itself as their answer: withdrawn
// when the owner goes, so that no answer reaches it afterwards. Answered or
// closed requests make room for new ones.
template <u32 N>
class CQueuedDialogs {
public:
    void Add(u32 handle) {
        if (!handle) return;
        IGameDialogQueue* q = IGameDialogQueue::Get();
        u32 kept = 0;
        for (u32 i = 0; i < m_uCount; ++i)
            if (q && q->IsQueued(m_auHandles[i])) m_auHandles[kept++] = m_auHandles[i];
        m_uCount = kept;
        // Full of live requests: the oldest gives way; it is withdrawn, not
        // left to answer an owner that no longer tracks it.
        if (m_uCount == N) {
            if (q) q->CloseDialog(m_auHandles[0]);
            for (u32 i = 1; i < N; ++i) m_auHandles[i - 1] = m_auHandles[i];
            --m_uCount;
        }
        m_auHandles[m_uCount++] = handle;
    }
    void WithdrawAll() {
        if (IGameDialogQueue* q = IGameDialogQueue::Get())
            for (u32 i = 0; i < m_uCount; ++i) q->CloseDialog(m_auHandles[i]);
        m_uCount = 0;
    }

private:
    u32 m_auHandles[N] = {};
    u32 m_uCount = 0;
};
