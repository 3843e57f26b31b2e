/*
 * Chooses a video quality level from measured lag, where a smaller number means better quality.
 * Samples fill the tracker's ring; once it is full, Update compares their average with two bounds
 * and moves one level at a time through SetLevel, which keeps to the limit and posts the events.
 * Registered streams carry a key and slot value for lookup, and without any stream the level is
 * reported as kNone.
 */
#include "video/video_lod.h"

#include "core/event/event_manager.h"

#include <cstring>

void CVideoLodTracker::Reset() {
    std::memset(m_afHistory, 0, sizeof m_afHistory);
    m_uCount = 0;
    m_uNext = 0;
    m_fLast = kNoValue;
    m_uSampleLimit = 256;
}

void CVideoLodTracker::AddSample(f32 value) {
    m_fLast = value;
    m_afHistory[m_uNext] = value;
    m_uNext = (m_uNext + 1) % kHistory;
    if (m_uCount < kHistory) ++m_uCount;
}

// Until the ring wraps, the samples fill the first m_uCount places, and afterwards all of them, so
// the sum never includes an unused place.
f32 CVideoLodTracker::GetAverage() const {
    if (m_uCount == 0) return 0.0f;
    f32 sum = 0.0f;
    for (u32 i = 0; i < m_uCount; ++i) sum += m_afHistory[i];
    return sum / f32(m_uCount);
}

const RegistryTypeInfo CVideoLod::kKey = {"CVideoLodRef_featureTypeInfo"};

CVideoLod* CVideoLod::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CVideoLod*>(r->GetFeature(kKey)) : nullptr;
}

CVideoLod::CVideoLod() = default;

i32 CVideoLod::GetCurrentLevel() const { return m_uStreamCount == 0 ? kNone : m_iLevel; }

// The limit is the best level allowed, so it is applied last and pushes a smaller number up to it.
// A level that ends up unchanged posts nothing.
void CVideoLod::SetLevel(i32 level) {
    if (level < kHigh) level = kHigh;
    if (level > kLow) level = kLow;
    if (level < m_iLimit) level = m_iLimit;
    if (level == m_iLevel) return;
    const bool better = level < m_iLevel;
    // Stored before the event check, so the level changes even when no events can be posted.
    m_iLevel = level;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Post(CEventName(better ? "EVENT_VIDEOLOD_QUALITY_UP" : "EVENT_VIDEOLOD_QUALITY_DOWN"), EventArgNone);
    events.Post(CEventName("EVENT_VIDEOLOD_QUALITY_CHANGED"), EventArgNone);
}

// Tightening the limit moves a better current level down at once. Loosening it leaves the level
// alone, and Update may climb later. m_iLargestLimit records the request before it is capped at
// kLow.
void CVideoLod::SetLimit(i32 level) {
    if (level < 0) level = 0;
    m_iLimit = level > kLow ? kLow : level;
    if (level > m_iLargestLimit) m_iLargestLimit = level;
    if (m_iLevel < m_iLimit) SetLevel(m_iLimit);
}

// A stream already known only gains a reference; its first key and slot value stay. The first
// stream in an empty list starts a new history and sets the initial level.
bool CVideoLod::Register(const void* stream, const char* key, u32 slotValue, i32 initialLevel) {
    if (!stream || !key || !*key) return false;
    for (u32 i = 0; i < m_uStreamCount; ++i)
        if (m_aStreams[i].stream == stream) {
            ++m_aStreams[i].references;
            return true;
        }
    if (m_uStreamCount == kMaxStreams) return false;
    SStream& s = m_aStreams[m_uStreamCount++];
    s.stream = stream;
    s.key.Assign(key);
    s.slotValue = slotValue;
    s.references = 1;
    if (m_uStreamCount == 1) {
        m_tracker.Reset();
        SetLevel(initialLevel);
    }
    return true;
}

void CVideoLod::Unregister(const void* stream) {
    for (u32 i = 0; i < m_uStreamCount; ++i) {
        if (m_aStreams[i].stream != stream) continue;
        if (--m_aStreams[i].references > 0) return;
        // Closing the gap keeps the registration order, which matters because lookups by key
        // return the first match.
        for (u32 j = i + 1; j < m_uStreamCount; ++j) m_aStreams[j - 1] = m_aStreams[j];
        m_aStreams[--m_uStreamCount] = SStream{};
        return;
    }
}

bool CVideoLod::Update(const char* key, u32 slotValue) {
    if (!key) return false;
    for (u32 i = 0; i < m_uStreamCount; ++i)
        if (std::strcmp(m_aStreams[i].key.c_str(), key) == 0) {
            m_aStreams[i].slotValue = slotValue;
            return true;
        }
    return false;
}

bool CVideoLod::FindStream(const char* key, u32& slotValue) const {
    if (!key) return false;
    for (u32 i = 0; i < m_uStreamCount; ++i)
        if (std::strcmp(m_aStreams[i].key.c_str(), key) == 0) {
            slotValue = m_aStreams[i].slotValue;
            return true;
        }
    return false;
}

void CVideoLod::Update(f32) {
    // A partly filled history is never judged, so a few early samples cannot shift the level.
    if (m_uStreamCount == 0 || m_tracker.GetSampleCount() < CVideoLodTracker::kHistory) return;
    const f32 lag = m_tracker.GetAverage();
    if (lag > kLagDown && m_iLevel < kLow) {
        SetLevel(m_iLevel + 1);
        // Otherwise the same old samples could cause another step on the next update.
        m_tracker.Reset();  // the new level earns its own history
    } else if (lag < kLagUp && m_iLevel > m_iLimit) {
        SetLevel(m_iLevel - 1);
        m_tracker.Reset();
    }
}

namespace VideoLod {
void SetLimit(CVideoLod* lod, i32 level) {
    if (lod) lod->SetLimit(level);
}
}  // namespace VideoLod
