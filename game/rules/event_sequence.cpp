/*
 * Runs a short list of named events in key order after a trigger event arrives, posting one step
 * per update and handing each the trigger's own argument. Start arms the sequence on a trigger
 * name, AddStep fills the tables, SortOrder puts them in key order, and OnTrigger then sets the
 * run going. Handlers may re-enter the sequence while a step is being posted, so replaced payloads
 * are parked until the outermost post returns. One component uses this for three end-of-song
 * reward steps and flushes them early when the channel changes. A second component polls a
 * send-status query and posts an online error when it reports failure.
 */
#include "game/rules/event_sequence.h"

#include "core/clone/clone.h"
#include "core/log/log.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/send_distribution.h"
#include "game/util/event_table.h"

#include <algorithm>

namespace {
bool EventsReady() { return EventManager::Instance().IsInitialised(); }
// For these two kinds the argument's value is the address of an object; for other kinds it is kept
// as a plain number.
bool IsPayloadKind(u32 kind) { return kind == kEventArgPayload || kind == kEventArgPayload2; }
}  // namespace

CEventSequence::~CEventSequence() {
    if (m_bSubscribed) Subscribe(false);
    for (SStep& s : m_aSteps) {
        delete s.m_pReplica;
        s.m_pReplica = nullptr;
    }
    ReleaseTriggerPayload();
    FreeRetiredPayloads();
}

void CEventSequence::Subscribe(bool on) {
    // The same name must be in m_szTrigger for both calls, so Start unsubscribes before it assigns
    // a new one. An empty name never subscribes.
    if (!EventsReady() || m_bSubscribed == on || m_szTrigger.Length() == 0) return;
    const EventDelegate handler(this, &CEventSequence::OnTrigger);
    if (on)
        EventManager::Instance().Subscribe(m_szTrigger.c_str(), handler);
    else
        EventManager::Instance().Unsubscribe(m_szTrigger.c_str(), handler);
    m_bSubscribed = on;
}

// Gives up the current payload. At post depth 0 it is deleted at once; during a post, handlers may
// still hold its address, so it moves to the retired list instead.
void CEventSequence::ReleaseTriggerPayload() {
    if (m_pTriggerPayload && m_uPostDepth > 0) {
        // Leaked rather than freed under a running post when no room is left.
        if (!m_aRetiredPayloads.PushBack(m_pTriggerPayload))
            Log::Print(1, "Rewards", "event sequence: no room to keep a trigger payload still being posted\n");
    } else {
        delete m_pTriggerPayload;
    }
    m_pTriggerPayload = nullptr;
    m_uTriggerKind = 0;
    m_uTriggerReserved = 0;
    m_uTriggerValue = 0;
}

u32 CEventSequence::Start(uptr ownerId, const char* triggerName, u32 maxLength) {
    // A second start re-arms on the new name; the old subscription goes.
    Subscribe(false);
    m_uOwnerId = ownerId;
    char name[kNameCapacity];
    // One character is held back for the terminator. A null trigger name ends up empty, which
    // leaves the sequence armed but unsubscribed.
    const u32 limit = std::min(maxLength, kNameCapacity - 1);
    u32 n = 0;
    for (; triggerName && n < limit && triggerName[n]; ++n) name[n] = triggerName[n];
    name[n] = '\0';
    m_szTrigger.Assign(name);
    Subscribe(true);
    // Both tables hold ten entries. Every step is cleared below, so every
    // order entry is freed with it: one kept from an earlier arming would
    // point at a cleared step, run a re-added step twice (and that step's
    // key again forever) and, after a few armings, leave no free entry.
    for (SOrderEntry& e : m_aOrder) e = SOrderEntry();
    m_uOrderCount = kMaxSteps;
    for (u32 i = m_uStepCount; i < kMaxSteps; ++i) m_aSteps[i].m_iId = -1;
    for (SStep& s : m_aSteps) {
        delete s.m_pReplica;
        s.m_pReplica = nullptr;
        s.m_szEventName.Assign("");
        s.m_iId = 0;
    }
    m_uStepCount = 0;
    m_iCurrentStep = -1;
    m_eState = kArmed;
    return 0;
}

// Takes ownership of the replica even on failure: when the table is full it is deleted and false
// returned, so the caller must not use it afterwards. Call SortOrder once the steps are in.
bool CEventSequence::AddStep(u32 key, const char* eventName, CEventReplica* replica) {
    if (m_uStepCount >= kMaxSteps) {
        delete replica;
        return false;
    }
    const u32 index = m_uStepCount++;
    SStep& s = m_aSteps[index];
    delete s.m_pReplica;
    s.m_iId = i32(index);
    s.m_szEventName.Assign(eventName ? eventName : "");
    s.m_pReplica = replica;
    for (SOrderEntry& e : m_aOrder)
        if (e.IsFree()) {
            e.m_uKey = key;
            e.m_iStep = i32(index);
            break;
        }
    return true;
}

void CEventSequence::SortOrder() {
    // Free entries go last because NextEntry starts a run at index 0. The stable sort keeps steps
    // with equal keys in the order they were added.
    std::stable_sort(m_aOrder, m_aOrder + m_uOrderCount, [](const SOrderEntry& a, const SOrderEntry& b) {
        if (a.IsFree() != b.IsFree()) return !a.IsFree();
        return a.m_uKey < b.m_uKey;
    });
}

void CEventSequence::OnTrigger(u32, u32 kind, u32 reserved, uptr value) {
    // The payload may live on the poster's stack: later updates post a copy
    // of our own, never the address we were handed.
    ReleaseTriggerPayload();
    m_uTriggerKind = kind;
    m_uTriggerReserved = reserved;
    if (IsPayloadKind(kind) && value) {
        m_pTriggerPayload = CloneObject(reinterpret_cast<const IObject*>(value), nullptr);
        m_uTriggerValue = reinterpret_cast<uptr>(m_pTriggerPayload);
    } else {
        m_uTriggerValue = value;
    }
    // The replicas see the poster's original value, which is still valid during this call.
    for (SStep& s : m_aSteps)
        if (s.m_pReplica) s.m_pReplica->OnEvent(kind, reserved, value);
    // A trigger during a run restarts it: the next update begins again at the first entry.
    m_iCurrentStep = -1;
    m_eState = kRunning;
}

void CEventSequence::FreeRetiredPayloads() {
    for (u32 i = 0; i < m_aRetiredPayloads.Count(); ++i) delete m_aRetiredPayloads[i];
    m_aRetiredPayloads.Clear();
}

// Finds the entry after the current step, or null at the end. With sorted keys 0, 1, 1, 2 and the
// current step at index 1, index 2 qualifies by its equal key and later position; from there the
// next is index 3.
const CEventSequence::SOrderEntry* CEventSequence::NextEntry() const {
    if (m_iCurrentStep == -1) return m_uOrderCount ? &m_aOrder[0] : nullptr;
    u32 at = m_uOrderCount;
    for (u32 i = 0; i < m_uOrderCount && at == m_uOrderCount; ++i)
        if (!m_aOrder[i].IsFree() && m_aOrder[i].m_iStep == m_iCurrentStep) at = i;
    if (at == m_uOrderCount) return nullptr;
    const u32 key = m_aOrder[at].m_uKey;
    // The smallest later key; steps sharing a key run in table order.
    const SOrderEntry* next = nullptr;
    for (u32 i = 0; i < m_uOrderCount; ++i) {
        const SOrderEntry& e = m_aOrder[i];
        if (e.IsFree() || e.m_uKey < key || (e.m_uKey == key && i <= at)) continue;
        if (!next || e.m_uKey < next->m_uKey) next = &e;
    }
    return next;
}

// Posts the remaining steps at once. The closing EndRun matters for a full table: ten updates post
// ten steps, and only an eleventh would have found the end.
void CEventSequence::Flush(u32 maxSteps) {
    for (u32 i = 0; i < maxSteps && m_eState == kRunning; ++i) Update();
    if (m_eState == kRunning) EndRun();
}

// Goes back to armed rather than stopped, so the next trigger can run the same steps again.
void CEventSequence::EndRun() {
    m_iCurrentStep = -1;
    m_eState = kArmed;
}

u32 CEventSequence::Update() {
    if (m_eState != kRunning) return 0;
    const SOrderEntry* entry = NextEntry();
    if (!entry || entry->IsFree() || entry->m_iStep < 0 || u32(entry->m_iStep) >= kMaxSteps) {
        EndRun();
        return 0;
    }
    // Set before the post, so that a handler calling Flush continues with the following step, and
    // a new trigger's reset to -1 is not overwritten.
    m_iCurrentStep = entry->m_iStep;
    const SStep& step = m_aSteps[m_iCurrentStep];
    if (!step.m_pReplica || !EventsReady()) return 0;
    SEventArg arg;
    arg.kind = m_uTriggerKind;
    arg.reserved = m_uTriggerReserved;
    arg.value = m_uTriggerValue;
    ++m_uPostDepth;
    EventManager::Instance().Post(CEventName(step.m_szEventName.c_str()), arg);
    // Only the outermost post frees. If a handler flushes the sequence, depth reaches 2, and the
    // inner return to 1 leaves the retired payloads alone because the outer handlers may still be
    // reading them.
    if (--m_uPostDepth == 0) FreeRetiredPayloads();
    return 0;
}

u32 CEventSequence::Stop() {
    Subscribe(false);
    m_eState = kStopped;
    return 0;
}

// ---------------------------------------------------------------------------

CGameponentRewardEventSequencer::~CGameponentRewardEventSequencer() { SubscribeFlush(false); }

void CGameponentRewardEventSequencer::SubscribeFlush(bool on) {
    static const SEventHandler<CGameponentRewardEventSequencer> kFlushEvents[] = {
        {RewardSequenceEvents::kChannelChangeRequested, &CGameponentRewardEventSequencer::FlushSequence},
        {RewardSequenceEvents::kChannelUnloadStarted, &CGameponentRewardEventSequencer::FlushSequence},
    };
    EventTable::Subscribe(this, kFlushEvents, on, m_bFlushSubscribed);
}

void CGameponentRewardEventSequencer::FlushSequence(u32, u32, u32, uptr) {
    m_sequence.Flush(CEventSequence::kMaxSteps);
}

u32 CGameponentRewardEventSequencer::Initialise(IAllocPool* heap) {
    const u32 result = CGameponent_Base::Initialise(heap);
    // The initialisation's one argument is the component's id.
    m_uId = reinterpret_cast<uptr>(heap);
    // Has to come before the AddStep calls, since Start clears both tables.
    m_sequence.Start(m_uId, RewardSequenceEvents::kTrigger, RewardSequenceEvents::kTriggerLength);
    SubscribeFlush(true);
    m_sequence.AddStep(0, RewardSequenceEvents::kRivalsDone, new CEventDataEndOfSongRivalsDone());
    // The replica only marks a step active: all three share one class.
    m_sequence.AddStep(1, RewardSequenceEvents::kXPRequested, new CEventDataEndOfSongRivalsDone());
    m_sequence.AddStep(2, RewardSequenceEvents::kCoinsRequested, new CEventDataEndOfSongRivalsDone());
    m_sequence.SortOrder();
    return result;
}

u32 CGameponentRewardEventSequencer::Update(f32) {
    // The three steps go out over three updates; a fourth finds no entry and re-arms.
    if (m_sequence.GetState() == CEventSequence::kRunning) m_sequence.Update();
    return 0;
}

u32 CGameponentRewardEventSequencer::Shutdown() {
    SubscribeFlush(false);
    // Flushing must precede Stop, because Flush does nothing once the state has left running.
    // Steps still pending are therefore posted here and not dropped.
    m_sequence.Flush(CEventSequence::kMaxSteps);
    const u32 result = CGameponent_Base::Shutdown();
    m_sequence.Stop();
    return result;
}

// ---------------------------------------------------------------------------

namespace {
RewardServiceHooks::LastSendSucceededQuery g_lastSendQuery = nullptr;
}  // namespace

namespace RewardServiceHooks {
void SetLastSendSucceededQuery(LastSendSucceededQuery query) { g_lastSendQuery = query; }
// With no query installed the answer is true, so the monitor stays quiet.
bool LastSendSucceeded() { return !g_lastSendQuery || g_lastSendQuery(); }
}  // namespace RewardServiceHooks

u32 CGameponentRewardServiceMonitor::Update(f32) {
    if (!IsEnabled() || RewardServiceHooks::LastSendSucceeded()) return 0;
    IOnlineSendServices* services = OnlineSendHooks::Get();
    // Without online services this is false, and the error goes out with 0 in m_iValueD instead of
    // 2.
    const bool fatal = services && services->IsServiceAvailable(RewardServiceHooks::kRewardsFatalErrorsService);
    CEventDataOnlineError error;
    error.m_iSource = 5;
    error.m_iCode = 0;
    error.m_iValueC = 3;
    error.m_iValueD = fatal ? 2 : 0;
    error.m_szOptionKey.Assign(kTitle);
    error.m_szDescriptionKey.Assign(kMessage);
    EventManager& events = EventManager::Instance();
    // The error lives on this stack frame, so a receiver that needs it after Update returns has to
    // copy it, as OnTrigger does with its payload.
    if (events.IsInitialised()) events.Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&error, kEventArgPayload2));
    // Reported once for the life of the component.
    SetEnabled(false);
    return 0;
}
