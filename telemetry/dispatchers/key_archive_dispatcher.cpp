/*
 * Update drives the work here: it retires a finished write, then gathers changed telemetry values
 * and hands them to a new write task, either on a timer or once delta values have settled. Both
 * passes walk the entries that LoadTelemetry filled; Accumulate reads one entry's provider, Merge
 * folds the number into m_pending, and StartWrite copies m_pending into a task. Update merges
 * nothing while a write is in flight, so a success may clear m_pending whole. Entries and pending
 * values share one lock, the settings and the hold on writes another.
 */
#include "telemetry/dispatchers/key_archive_dispatcher.h"

#include "core/service/service_registry.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_provider.h"

#include <cstring>

const RegistryTypeInfo CKeyArchiveDispatcher::kKey{"CKeyArchiveDispatcherRef_serviceTypeInfo"};

namespace {
// A name's position is its update type, so the order has to match EKeyArchiveUpdateType: "delta"
// at index 1 is kKeyArchiveDelta. Reordering one without the other would change the rule that
// configured keys get.
const char* const kUpdateTypeNames[] = {"replace", "delta", "max", "min", "AND", "OR", "XOR", "error"};

// The first child of that name, then every following sibling element of
// any name: how the section's lists are walked.
const XmlElement* FirstOf(const XmlElement* parent, const char* name) { return parent->first_node(name); }
const XmlElement* NextOf(const XmlElement* node) {
    for (const XmlElement* n = node->next_sibling(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element) return n;
    return nullptr;
}
}  // namespace

CKeyArchiveDispatcher::~CKeyArchiveDispatcher() {
    // A write still polled by the interface keeps its own reference.
    m_writeTask.Reset();
}

CKeyArchiveDispatcher* CKeyArchiveDispatcher::Find() {
    ServiceRegistry* r = ServiceRegistry::Exists() ? ServiceRegistry::Instance() : nullptr;
    return r ? dynamic_cast<CKeyArchiveDispatcher*>(r->GetService(kKey)) : nullptr;
}

// The comparison is case-sensitive: "AND" gives 4, "and" gives -1. LoadTelemetry takes -1 as a
// reason to skip the destination.
i32 CKeyArchiveDispatcher::UpdateTypeFromName(const char* name) {
    if (!name) return -1;
    for (i32 i = 0; i < i32(sizeof kUpdateTypeNames / sizeof kUpdateTypeNames[0]); ++i)
        if (std::strcmp(kUpdateTypeNames[i], name) == 0) return i;
    return -1;
}

void CKeyArchiveDispatcher::LoadSettings(const XmlElement* element) {
    if (!element || !XmlNode::NameEquals(element, "KeyArchiveDispatcher")) return;
    CScopedLock hold(m_countdownLock);
    if (const XmlElement* e = element->first_node("TimerInterval")) XmlValue::GetFloat(e, m_fTimerInterval);
    if (const XmlElement* e = element->first_node("DeltaSettleTime")) XmlValue::GetFloat(e, m_fDeltaSettleTime);
    if (const XmlElement* e = element->first_node("DeferredSyncTime")) XmlValue::GetFloat(e, m_fDeferredSyncTime);
}

void CKeyArchiveDispatcher::LoadTelemetry(const XmlElement* element) {
    CScopedLock hold(m_entriesLock);
    // Cleared before the section is checked, so a null or differently named section leaves no
    // entries at all. Values already merged into m_pending are not touched and can still go out
    // with a later write.
    m_entries.clear();
    if (!element || !XmlNode::NameEquals(element, "Telemetry")) return;
    for (const XmlElement* s = FirstOf(element, "Session"); s; s = NextOf(s)) {
        const char* session = XmlNode::GetAttributeValue(s, "Name");
        for (const XmlElement* e = FirstOf(s, "Element"); e; e = NextOf(e)) {
            const char* name = XmlNode::GetAttributeValue(e, "Name");
            for (const XmlElement* d = FirstOf(e, "Destination"); d; d = NextOf(d)) {
                if (Telemetry::SinkFromName(XmlNode::GetAttributeValue(d, "DispatcherName")) != Telemetry::kSinkKeyArchive)
                    continue;
                const XmlBase* key = d->first_attribute("Key");
                const char* action = XmlNode::GetAttributeValue(d, "Action");
                if (!session || !name || !key || !action) continue;
                KeyArchiveEntry entry;
                // A key that does not parse, like an unknown action below, drops only this
                // destination; the ones after it are still read.
                if (!XmlValue::GetUInt16(key, entry.m_uKey)) continue;
                entry.m_iUpdateType = UpdateTypeFromName(action);
                if (entry.m_iUpdateType < 0) continue;
                entry.m_szSessionName = session;
                entry.m_szElementName = name;
                m_entries.push_back(entry);
            }
        }
    }
}

// Keeps one pending value per key, so several entries may feed the same key. With 10 pending as a
// delta, a delta of 5 makes 15; a replace of 3 then makes 3 and turns the rule to replace, and a
// further delta of 4 sends 7 as a replace. The other rules change the value but leave the first
// contributor's rule in place.
void CKeyArchiveDispatcher::Merge(std::vector<KeyArchivePendingValue>& pending, u16 key, i64 v, i32 updateType) {
    for (KeyArchivePendingValue& p : pending) {
        if (p.m_uKey != key) continue;
        switch (updateType) {
            case kKeyArchiveReplace:
                p.m_iValue = v;
                p.m_uUpdateType = kKeyArchiveReplace;
                break;
            case kKeyArchiveDelta:
                // Added as unsigned so that an overflow wraps around; overflow in a signed
                // addition would be undefined.
                p.m_iValue = i64(u64(p.m_iValue) + u64(v));
                break;
            case kKeyArchiveMax:
                if (v > p.m_iValue) p.m_iValue = v;
                break;
            case kKeyArchiveMin:
                if (v < p.m_iValue) p.m_iValue = v;
                break;
            case kKeyArchiveAnd:
                p.m_iValue &= v;
                break;
            case kKeyArchiveOr:
                p.m_iValue |= v;
                break;
            case kKeyArchiveXor:
                p.m_iValue ^= v;
                break;
            default:
                break;
        }
        return;
    }
    KeyArchivePendingValue added;
    added.m_uUpdateType = u32(updateType);
    added.m_uKey = key;
    added.m_iValue = v;
    pending.push_back(added);
}

// Looked up by name on each pass and not cached, so an entry whose provider is not found now is
// merely skipped and gets another chance on the next pass.
TelemetryProvider* CKeyArchiveDispatcher::FindProvider(const KeyArchiveEntry& entry) const {
    TelemetryDirectory* directory = ServiceRegistry::Exists() ? TelemetryDirectory::Find() : nullptr;
    return directory ? directory->GetProvider(entry.m_szElementName.c_str(), entry.m_szSessionName.c_str()) : nullptr;
}

void CKeyArchiveDispatcher::Accumulate(const KeyArchiveEntry& entry) {
    TelemetryProvider* provider = FindProvider(entry);
    if (!provider) return;
    u32 type = 0;
    bool changed = false;
    // From here on the function must reach EndRead, whether or not the value changed or was
    // usable, so there is no early return in between.
    provider->BeginRead(type, Telemetry::kSinkKeyArchive, changed);
    if (changed) {
        u32 code = 0;
        const void* value = provider->GetValue(code);
        bool integer = true;
        i64 v = 0;
        // A null value is sent to the default case, which keeps the copies below from reading
        // through it. The signed 32-bit case extends the sign, so -1 stays -1; the unsigned one
        // does not, so 0xFFFFFFFF becomes 4294967295.
        switch (value ? type : 0) {
            case 2: {
                i32 x;
                std::memcpy(&x, value, sizeof x);
                v = x;
                break;
            }
            case 3: {
                u32 x;
                std::memcpy(&x, value, sizeof x);
                v = i64(x);
                break;
            }
            case 4:
            case 5:
                // An unsigned 64-bit value goes as its bit pattern.
                std::memcpy(&v, value, sizeof v);
                break;
            default:
                integer = false;
                break;
        }
        if (integer) Merge(m_pending, entry.m_uKey, v, entry.m_iUpdateType);
    }
    provider->EndRead(Telemetry::kSinkKeyArchive);
}

// Without pending values or an interface nothing starts and m_pending is kept. A task that could
// not start is still stored in m_writeTask: it is already completed, so the next Update drops it
// and keeps the values for a later write.
void CKeyArchiveDispatcher::StartWrite() {
    if (m_pending.empty()) return;
    CKeyArchiveInterface* archive = CKeyArchiveInterface::Find();
    if (!archive) return;
    Pointer<KeyArchiveTask> task(new KeyArchiveWriteTask(m_pending.data(), u32(m_pending.size())));
    // Started before it is listed, because the interface's poll would cancel and complete a task
    // it finds not running.
    task->Start();
    m_writeTask = task;
    if (task->GetState() != KeyArchiveTask::kNotStarted) archive->AddTask(task);
}

void CKeyArchiveDispatcher::DeferSync(f32 seconds) {
    CScopedLock hold(m_countdownLock);
    // The longer hold wins: with 3 seconds left, a call with 5 sets 5 and a call with 2 changes
    // nothing.
    if (seconds > m_fCountdown) m_fCountdown = seconds;
}

void CKeyArchiveDispatcher::Update(f32 timeStep) {
    CFeatureStandIn::Update(timeStep);
    f32 countdown;
    f32 timerInterval;
    f32 deltaSettleTime;
    {
        CScopedLock hold(m_countdownLock);
        if (m_fCountdown > 0.0f) m_fCountdown -= timeStep;
        countdown = m_fCountdown;
        timerInterval = m_fTimerInterval;
        deltaSettleTime = m_fDeltaSettleTime;
    }

    if (m_writeTask && m_writeTask->IsCompleted()) {
        // IsCompleted turns true slightly before the task's event is signalled; waiting here
        // closes that gap and lasts only a moment.
        m_writeTask->Wait();
        // A failed or cancelled write leaves its values for the next one.
        if (m_writeTask->GetState() == KeyArchiveTask::kSucceeded) {
            CScopedLock hold(m_entriesLock);
            m_pending.clear();
        }
        m_writeTask.Reset();
    }

    m_fTimeSinceLastWrite += timeStep;
    // A timer interval of zero or less, such as the default -1, turns the periodic write off. The
    // comparison is strict, so an interval of 10 needs more than 10 seconds.
    if (!m_writeTask && countdown <= 0.0f && timerInterval > 0.0f && m_fTimeSinceLastWrite > timerInterval) {
        {
            CScopedLock hold(m_entriesLock);
            for (const KeyArchiveEntry& e : m_entries) Accumulate(e);
            StartWrite();
        }
        m_fTimeSinceLastWrite = 0.0f;
        // This pass has gathered the delta entries too, so a settling period under way has nothing
        // left to wait for.
        m_bSettling = false;
    }

    // A negative settle time turns the delta write off; zero writes in the same update that
    // notices the change, provided time advanced and nothing holds it back.
    if (deltaSettleTime < 0.0f) return;
    if (!m_bSettling) {
        CScopedLock hold(m_entriesLock);
        for (const KeyArchiveEntry& e : m_entries) {
            if (e.m_iUpdateType != kKeyArchiveDelta) continue;
            TelemetryProvider* provider = FindProvider(e);
            if (!provider) continue;
            // Asked under the value's own lock: some values keep their
            // flags as plain bytes that their setters write under it.
            provider->GetLock().Lock();
            const bool changed = provider->IsChanged(Telemetry::kSinkKeyArchive);
            provider->GetLock().Unlock();
            if (changed) {
                m_fSettleTime = 0.0f;
                m_bSettling = true;
                // One changed delta value is enough to start the clock, since the write gathers
                // every delta entry anyway.
                break;
            }
        }
        if (!m_bSettling) return;
    }
    // The update that notices the change counts as well. With a settle time of 2 and steps of 0.5,
    // the sum is 0.5 at once and 2.0 on the fourth update, which is not enough; the fifth reaches
    // 2.5 and writes.
    m_fSettleTime += timeStep;
    // While a hold or another write is in the way, m_bSettling stays set and the time keeps
    // growing, so the write follows as soon as both are gone.
    if (countdown > 0.0f || !(m_fSettleTime > deltaSettleTime) || m_writeTask) return;
    {
        CScopedLock hold(m_entriesLock);
        for (const KeyArchiveEntry& e : m_entries)
            if (e.m_iUpdateType == kKeyArchiveDelta) Accumulate(e);
        StartWrite();
    }
    m_bSettling = false;
}

void CKeyArchiveDispatcher::Shutdown() {
    if (m_writeTask) {
        // Only marks the task. The interface's own reference keeps it alive until its next poll,
        // which lets the online task go and completes it.
        m_writeTask->Cancel();
        m_writeTask.Reset();
    }
    CFeatureStandIn::Shutdown();
}

std::vector<KeyArchiveEntry> CKeyArchiveDispatcher::GetEntries() {
    CScopedLock hold(m_entriesLock);
    return m_entries;
}

std::vector<KeyArchivePendingValue> CKeyArchiveDispatcher::GetPendingValues() {
    CScopedLock hold(m_entriesLock);
    return m_pending;
}

f32 CKeyArchiveDispatcher::GetTimerInterval() const {
    CScopedLock hold(m_countdownLock);
    return m_fTimerInterval;
}

f32 CKeyArchiveDispatcher::GetDeltaSettleTime() const {
    CScopedLock hold(m_countdownLock);
    return m_fDeltaSettleTime;
}

f32 CKeyArchiveDispatcher::GetDeferredSyncTime() const {
    CScopedLock hold(m_countdownLock);
    return m_fDeferredSyncTime;
}

f32 CKeyArchiveDispatcher::GetDeferralCountdown() const {
    CScopedLock hold(m_countdownLock);
    return m_fCountdown;
}
