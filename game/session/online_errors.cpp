/*
 * Collects reported online errors, ranks them by priority and acts on one through the handler its
 * policy value selects. An error with code 0 is handled inside the event callback; one with a
 * nonzero code waits in a list until a processing event sorts the list and hands over its front
 * entry. Update posts such an event itself once enough clock time has built up. Activation
 * subscribes the processing events and deactivation removes them, while the error events stay
 * subscribed until Shutdown or destruction.
 */
#include "game/session/online_errors.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/payload/payload_cast.h"
#include "game/session/game_type_host.h"
#include "storage/stream/streamed_content.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

// COnlineErrorHandlingGameponent registers with the play-and-flow unit (game/types/play_flow_unit.cpp).

namespace {
struct SText {
    i32 value;
    const char* text;
};
constexpr SText kTypes[] = {
    {-1, "OnlineError: Type Not Set"},     {0, "OnlineError: Marketplace"},       {1, "OnlineError: Schedule"},
    {2, "OnlineError: Data"},              {3, "OnlineError: Scheduled Asset"},   {4, "OnlineError: Multiplayer"},
    {5, "OnlineError: Reward"},            {6, "OnlineError: Connection CVN"},    {7, "OnlineError: Service Down"},
    {8, "OnlineError: Permission Error"},  {9, "OnlineError: InActivity"},
};
constexpr SText kPriorities[] = {
    {-1, "Online Error Priority Not Set"}, {0, "Low Priority"}, {1, "Medium Priority"}, {2, "High Priority"},
    {3, "Fatal Priority"},
};
constexpr SText kPolicies[] = {
    {-1, "Online Error Policy Type Not Set"}, {0, "Log to TTY"}, {1, "Throw Dialog"}, {2, "Quit to FEM"},
    {3, "Quit to FEM or Reboot"}, {4, "Max"},
};

// A value's text when exactly one row holds it.
template <size_t N>
const char* Lookup(const SText (&table)[N], i32 value) {
    // Null means either that no row holds the value, such as 12 in kTypes, or that two rows share
    // it. A caller that prints the result has to replace null first, as the quit policy does.
    const char* found = nullptr;
    u32 rows = 0;
    for (const SText& r : table)
        if (r.value == value) {
            found = r.text;
            ++rows;
        }
    return rows == 1 ? found : nullptr;
}

u64 SteadyTicks() {
    return u64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count());
}
std::atomic<COnlineErrorHandlingGameponent::TickFn> g_tickFn{&SteadyTicks};
std::atomic<u64> g_ticksPerSecond{1000000000ull};

u64 Now() { return g_tickFn.load()(); }

IGameTypeHost& Host() {
    // The default host stands in while none is registered, so callers use the reference without a
    // null check.
    static IGameTypeHost s_none;
    IGameTypeHost* h = IGameTypeHost::Get();
    return h ? *h : s_none;
}

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

void FillNetworkError(CEventDataOnlineError& e, const char* message) {
    e.m_iSource = kOnlineErrorConnectionCVN;
    // Code 0 makes OnOnlineError handle this error at once instead of leaving it in the list.
    e.m_iCode = 0;
    e.m_iValueC = kOnlineErrorFatal;
    e.m_iValueD = kOnlineErrorQuitToFEM;
    e.m_szOptionKey.Assign("STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE");
    e.m_szDescriptionKey.Assign(message);
}
}  // namespace

const char* OnlineErrorText::Type(i32 value) { return Lookup(kTypes, value); }
const char* OnlineErrorText::Priority(i32 value) { return Lookup(kPriorities, value); }
const char* OnlineErrorText::Policy(i32 value) { return Lookup(kPolicies, value); }

// Equal priorities give 1 in both directions, never 0, so only a test for a negative result is
// meaningful. Priorities 3 and 1 give -1, swapped they give 1, and 2 against 2 gives 1 either way.
i32 OnlineErrorEntryCompare(const CEventDataOnlineError& a, const CEventDataOnlineError& b) {
    return a.m_iValueC > b.m_iValueC ? -1 : 1;
}

// ------------------------------------------------------------------ policies

SSessionDialog COnlineErrorPolicyHandler::MakeDialog(const CEventDataOnlineError& error, i32 priority) {
    SSessionDialog d;
    d.panel.Assign("GenericDialog");
    d.title.Assign(error.m_szOptionKey.c_str());
    d.message.Assign(error.m_szDescriptionKey.c_str());
    // This is the dialog's own priority, chosen by the policy (0 for a plain dialog, 100 for the
    // quitting ones), not the error's m_iValueC.
    d.priority = priority;
    d.owner = 0;
    return d;
}

u32 COnlineErrorPolicyHandler::Show(const SSessionDialog& dialog) {
    IGameDialogQueue* q = IGameDialogQueue::Get();
    // Zero stands for "not shown" when there is no queue; the quit-or-reboot policy relies on it
    // to stay free for the next error.
    return q ? q->Show(dialog) : 0;
}

void COnlineErrorDialogPolicy::Handle(const CEventDataOnlineError& error) {
    SSessionDialog d = MakeDialog(error, 0);
    d.AddOption(1);
    d.defaultOption = 1;
    Show(d);
}

void COnlineErrorQuitPolicy::Handle(const CEventDataOnlineError& error) {
    if (m_bBusy) return;
    // This comes before Show, so the sweep over open dialogs cannot touch the one created below.
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseNonErrorDialogs();
    SSessionDialog d = MakeDialog(error, 100);
    d.AddOption(1);
    d.defaultOption = 1;
    Host().OpenGuide(0);  // without a fade
    Show(d);
    // The bandwidth figures are logged only if a stream cache exists. The cache obtained here is
    // handed back at the end of the block, so an early return inside it would skip the release.
    if (CStreamCache* cache = SS::GetStreamCache()) {
        const char* type = OnlineErrorText::Type(error.m_iSource);
        const CStreamCache::SBandwidth figures = cache->GetBandwidth();
        Log::Print(2, "OnlineError", "Error type: %s, estimated bandwidth: %f, confidence: %f, average error: %f\n",
                   type ? type : "", f64(figures.estimated), f64(figures.confidence), f64(figures.averageError));
        SS::ReleaseStreamCache(cache);
    }
    m_bBusy = 1;
}

void COnlineErrorQuitOrRebootPolicy::Handle(const CEventDataOnlineError& error) {
    if (m_bBusy) {
        // Busy while its dialog is open: one closed unanswered (every dialog
        // closed for a restart) leaves no answer to wait for.
        IGameDialogQueue* q = IGameDialogQueue::Get();
        // Without a queue to ask, or with the dialog still queued, the policy stays busy and the
        // new error gets no dialog. Otherwise the old id is forgotten and a fresh dialog follows.
        if (!q || !m_uDialog || q->IsQueued(m_uDialog)) return;
        m_uDialog = 0;
        m_bBusy = 0;
    }
    SSessionDialog d = MakeDialog(error, 100);
    d.AddOption(kQuitOption, "STR_QUIT_TO_FRONTEND");
    d.AddOption(kRebootOption);
    d.defaultOption = kQuitOption;
    d.callback = GameDialogAnswer(this, &COnlineErrorQuitOrRebootPolicy::OnAnswer);
    m_uDialog = Show(d);
    // A dialog that was not shown gets no answer: the choice stays open.
    m_bBusy = m_uDialog != 0 ? 1 : 0;
}

COnlineErrorQuitOrRebootPolicy::~COnlineErrorQuitOrRebootPolicy() {
    // The dialog's callback points at this object, so an open dialog must be closed before the
    // object goes. A zero id means none is outstanding.
    if (!m_uDialog) return;
    if (IGameDialogQueue* q = IGameDialogQueue::Get()) q->CloseDialog(m_uDialog);
}

u32 COnlineErrorQuitOrRebootPolicy::OnOptionChosen(u32 option) {
    if (option == kRebootOption) {
        if (EventsReady()) EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_REBOOT_REQUESTED"), SEventArg());
    } else if (option == kQuitOption) {
        Host().OpenGuide(1);  // with a fade
    }
    // Cleared for any option, an unrecognised one included, so the next error can open a dialog
    // and the destructor has nothing left to close.
    m_uDialog = 0;
    m_bBusy = 0;
    return 0;
}

// --------------------------------------------------------------- gameponent

void COnlineErrorHandlingGameponent::SetTickSource(TickFn ticks, u64 ticksPerSecond) {
    // A null function brings back the steady clock with its nanosecond rate, whatever rate was
    // passed. A zero rate is replaced too, because Update and OnDeactivate divide by it.
    g_tickFn.store(ticks ? ticks : &SteadyTicks);
    g_ticksPerSecond.store(ticks && ticksPerSecond ? ticksPerSecond : 1000000000ull);
}

// Sampling here gives the first elapsed-time difference a real starting point instead of the
// clock's origin.
COnlineErrorHandlingGameponent::COnlineErrorHandlingGameponent() : m_uLastSample(Now()) {}

COnlineErrorHandlingGameponent::~COnlineErrorHandlingGameponent() {
    if (!EventsReady()) return;
    Listen(false);
    // Covers an object destroyed without Shutdown; after Shutdown the count is zero and the loop
    // does nothing.
    for (u32 i = 0; i < m_uEventCount; ++i)
        EventManager::Instance().Unsubscribe(m_aszEvents[i].c_str(),
                                             EventDelegate(this, &COnlineErrorHandlingGameponent::OnOnlineError));
}

// The handlers are members, so the pointer is borrowed and valid only as long as this object. Null
// marks a policy without a handler, which OnOnlineError uses to refuse the error.
COnlineErrorPolicyHandler* COnlineErrorHandlingGameponent::GetHandler(i32 policy) {
    switch (policy) {
        case kOnlineErrorLogToTTY: return &m_log;
        case kOnlineErrorThrowDialog: return &m_dialog;
        case kOnlineErrorQuitToFEM: return &m_quit;
        case kOnlineErrorQuitToFEMOrReboot: return &m_quitOrReboot;
        default: return nullptr;
    }
}

void COnlineErrorHandlingGameponent::Handle(const CEventDataOnlineError& error) {
    if (COnlineErrorPolicyHandler* h = GetHandler(error.m_iValueD)) h->Handle(error);
}

bool COnlineErrorHandlingGameponent::AddErrorEvent(const CFixedString<128>& name) {
    for (u32 i = 0; i < m_uEventCount; ++i)
        if (m_aszEvents[i].Length() == name.Length() && std::strcmp(m_aszEvents[i].c_str(), name.c_str()) == 0)
            return false;
    // Only a recorded name is subscribed, so shutdown removes every subscription.
    if (m_uEventCount >= kMaxEvents) return false;
    m_aszEvents[m_uEventCount++] = name;
    if (EventsReady())
        EventManager::Instance().Subscribe(name.c_str(), EventDelegate(this, &COnlineErrorHandlingGameponent::OnOnlineError));
    return true;
}

// False leaves the list unchanged. OnOnlineError empties a full list beforehand, so its own calls
// find room.
bool COnlineErrorHandlingGameponent::AppendError(const CEventDataOnlineError& error) {
    if (m_uErrorCount >= kMaxErrors) return false;
    CEventDataOnlineError& e = m_aErrors[m_uErrorCount++];
    e.m_iSource = error.m_iSource;
    e.m_iCode = error.m_iCode;
    e.m_iValueC = error.m_iValueC;
    e.m_iValueD = error.m_iValueD;
    e.m_szOptionKey = error.m_szOptionKey;
    e.m_szDescriptionKey = error.m_szDescriptionKey;
    return true;
}

// Priorities 1, 3, 2, 3 become 3, 3, 2, 1, with the earlier of the two 3s in front, and that is
// the entry ProcessErrors acts on.
void COnlineErrorHandlingGameponent::SortErrors() {
    // A strict weak order: "greater priority first" never holds both ways, and
    // the stable sort keeps equal priorities in their order of arrival.
    std::stable_sort(m_aErrors, m_aErrors + m_uErrorCount,
                     [](const CEventDataOnlineError& a, const CEventDataOnlineError& b) {
                         return OnlineErrorEntryCompare(a, b) < 0;
                     });
}

void COnlineErrorHandlingGameponent::OnOnlineError(u32, u32 kind, u32, uptr payload) {
    // Errors arriving while this flag is set are dropped, not postponed; OnActivate clears it.
    if (m_bResuming) return;
    IGameTypeHost& host = Host();
    CEventDataOnlineError own;
    const CEventDataOnlineError* error = &own;
    // The payload is read only when the service is not refused and the platform is signed in.
    // Otherwise a fixed network error replaces whatever was reported, and refusal takes precedence
    // over being signed out.
    if (host.IsOnlineServiceRefused()) {
        FillNetworkError(own, "STR_DIALOGDESCRIPTION_PLAYER_BANNED");
    } else if (host.IsPlatformSignedIn()) {
        error = PayloadAs<CEventDataOnlineError>(kind, payload);
        if (!error) return;
    } else {
        FillNetworkError(own, "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
    }
    // A policy without a handler would index past the handlers: refused.
    if (!GetHandler(error->m_iValueD)) {
        Log::Print(2, "OnlineError", "Refused an online error with policy %d\n", error->m_iValueD);
        return;
    }
    // A full list is emptied as a whole: the pending errors give way so that the new one can be
    // stored.
    if (m_uErrorCount >= kMaxErrors) DiscardErrors();
    // A nonzero code waits for ProcessErrors, where a higher priority may win over it. Code 0 is
    // handled now, and the final discard also removes errors that were still waiting.
    if (error->m_iCode != 0) {
        AppendError(*error);
        return;
    }
    Handle(*error);
    AppendError(*error);
    DiscardErrors();
}

void COnlineErrorHandlingGameponent::ProcessErrors(u32, u32, u32, uptr) {
    if (m_uErrorCount == 0) return;
    SortErrors();
    // Handled from a copy: the handler may report further errors.
    const CEventDataOnlineError first = m_aErrors[0];
    // Discarding must come before handling, or errors the handler reports would be wiped with the
    // old ones. With five errors pending, one is handled and four are dropped.
    DiscardErrors();
    Handle(first);
}

void COnlineErrorHandlingGameponent::Listen(bool on) {
    // Repeated calls with the same state do nothing, so no event is subscribed twice. If the event
    // manager is not ready the flag stays as it was, and a later call can still do the work.
    if (on == m_bListening || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    // Both directions build their delegates from the same object and methods, so a removal names
    // exactly what was subscribed.
    const EventDelegate process(this, &COnlineErrorHandlingGameponent::ProcessErrors);
    const EventDelegate resuming(this, &COnlineErrorHandlingGameponent::OnGameResuming);
    if (on) {
        events.Subscribe(kGameResuming, resuming);
        events.Subscribe(kProcessRequested, process);
        events.Subscribe(kChannelChangeCompleted, process);
        events.Subscribe(kSectionMarkerHit, process);
    } else {
        events.Unsubscribe(kGameResuming, resuming);
        events.Unsubscribe(kProcessRequested, process);
        events.Unsubscribe(kChannelChangeCompleted, process);
        events.Unsubscribe(kSectionMarkerHit, process);
    }
    m_bListening = on;
}

void COnlineErrorHandlingGameponent::OnActivate() {
    m_bResuming = 0;
    Listen(true);
    // Restarting the sample keeps the stopped period out of the total, while time accumulated
    // before the stop still counts.
    if (m_bStopped) {
        m_bStopped = 0;
        m_uLastSample = Now();
    }
}

void COnlineErrorHandlingGameponent::OnDeactivate() {
    // The time since the last sample is banked once; the flag keeps a second deactivation from
    // adding time spent stopped.
    if (!m_bStopped) {
        const u64 now = Now();
        m_fAccumulated += f64(now - m_uLastSample) / f64(g_ticksPerSecond.load());
        m_uLastSample = now;
        m_bStopped = 1;
    }
    Listen(false);
}

u32 COnlineErrorHandlingGameponent::Update(f32 frameTime) {
    const bool wasStopped = m_bStopped != 0;
    // Elapsed time comes from the tick source, not from frameTime. At 1000000000 ticks per second,
    // a difference of 500000000 adds 0.5 seconds.
    if (!wasStopped) {
        const u64 now = Now();
        m_fAccumulated += f64(now - m_uLastSample) / f64(g_ticksPerSecond.load());
        m_uLastSample = now;
    }
    const u32 r = CGameponent_Base::Update(frameTime);
    // The total restarts at zero, so any excess over the interval is not carried into the next
    // one.
    if (m_fAccumulated > kProcessInterval) {
        m_uLastSample = Now();
        m_fAccumulated = 0.0;
        if (EventsReady()) EventManager::Instance().Post(CEventName(kProcessRequested), SEventArg());
        if (m_bStopped) {
            m_bStopped = 0;
            m_uLastSample = Now();
        }
    }
    return r;
}

u32 COnlineErrorHandlingGameponent::Shutdown() {
    if (EventsReady())
        for (u32 i = 0; i < m_uEventCount; ++i)
            EventManager::Instance().Unsubscribe(m_aszEvents[i].c_str(),
                                                 EventDelegate(this, &COnlineErrorHandlingGameponent::OnOnlineError));
    // With the count at zero the destructor does not unsubscribe these names again, and
    // AddErrorEvent can record them afresh.
    m_uEventCount = 0;
    DiscardErrors();
    return CGameponent_Base::Shutdown();
}
