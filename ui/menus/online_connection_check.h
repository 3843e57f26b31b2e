#pragma once
// The check a menu runs before it goes on to something that needs the
// online service: already online passes at once; otherwise a banned
// player, a missing network or a missing platform sign-in each end in a
// dialog, and else the connection is asked for and polled until it is made
// (pass) or given up. The check does not show its dialogs itself: it leaves
// one waiting (kind 1 a notice, kind 2 the sign-in request) for its menu to
// show, so the menu chooses the moment. Game thread only.
#include "core/base/delegate.h"
#include "core/base/types.h"

class CDialogRequest;

// What the check reads of the online service; installed by the layer that
// has one. Without it nothing is ever online and the network is missing.
class IOnlineConnectionLink {
public:
    virtual ~IOnlineConnectionLink() = default;
    virtual bool IsOnline() = 0;
    virtual bool IsBanned() = 0;
    virtual bool IsNetworkAvailable() = 0;
    virtual bool IsPlatformSignedIn() = 0;
    // Asks the service to connect again.
    virtual void Connect() = 0;
};

namespace OnlineConnection {
// Not owned; null removes.
void InstallLink(IOnlineConnectionLink* link);
IOnlineConnectionLink* GetLink();
}  // namespace OnlineConnection

class COnlineConnectionCheck {
public:
    using PassedFn = Delegate<void()>;
    enum EState : u32 { kIdle = 0, kConnecting = 1, kPassed = 2, kFailed = 3 };
    enum EDialogKind : u32 { kNoDialog = 0, kNoticeDialog = 1, kSignInDialog = 2 };
    // Connecting longer than this gives up with a timeout notice.
    static constexpr f32 kConnectTimeout = 20.0f;
    static constexpr const char* kPanel = "GenericDialog";

    COnlineConnectionCheck() = default;
    // Closes the dialog it showed, when still queued.
    ~COnlineConnectionCheck();
    COnlineConnectionCheck(const COnlineConnectionCheck&) = delete;
    COnlineConnectionCheck& operator=(const COnlineConnectionCheck&) = delete;

    void SetPassedDelegate(const PassedFn& passed) { m_tPassed = passed; }
    // Restarts the check for the player: the waiting dialog is dropped.
    void Start(i32 player);
    // While connecting: passes once online, gives up after the timeout.
    void Poll(f32 dt);

    u32 GetState() const { return m_uState; }
    bool IsConnecting() const { return m_uState == kConnecting; }
    bool HasWaitingDialog() const { return m_uWaitingKind != kNoDialog; }
    u32 GetWaitingDialogKind() const { return m_uWaitingKind; }
    const char* GetWaitingTitle() const { return m_pszTitle; }
    const char* GetWaitingMessage() const { return m_pszMessage; }
    // The dialog manager's ticket of the last dialog shown; 0 for none.
    u32 GetLastDialogId() const { return m_uLastDialog; }
    i32 GetPlayer() const { return m_iPlayer; }

    // Closes the earlier dialog (when still queued), shows the waiting one
    // for the player and keeps its ticket; the waiting state is cleared.
    // False when nothing waited or the queue refused it.
    bool ShowWaitingDialog();
    // The earlier dialog, when still queued.
    void CloseLastDialog();

private:
    void Leave(u32 kind, const char* title, const char* message);
    void Pass();

    PassedFn m_tPassed;
    u32 m_uState = kIdle;
    i32 m_iPlayer = 0;
    f32 m_fConnectTime = 0.0f;
    u32 m_uWaitingKind = kNoDialog;
    const char* m_pszTitle = nullptr;
    const char* m_pszMessage = nullptr;
    u32 m_uLastDialog = 0;
};
