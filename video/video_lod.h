#pragma once
// The video level of detail: the quality level the videos play at (0 high,
// 1 medium, 2 low; -1 none while no stream is registered), the streams that
// follow it, the cap the game sets, and the tracker whose samples say how
// the decoding keeps up. Found under "CVideoLodRef_featureTypeInfo".
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"

// Recent samples of how far the video runs behind (seconds), with the last
// value and how many samples it keeps.
class CVideoLodTracker {
public:
    static constexpr u32 kHistory = 40;  // 160 bytes of samples
    static constexpr f32 kNoValue = -3.0f;

    CVideoLodTracker() { Reset(); }
    // History cleared, last value -3.0, sample limit 256.
    void Reset();
    void AddSample(f32 value);
    f32 GetLastValue() const { return m_fLast; }
    u32 GetSampleLimit() const { return m_uSampleLimit; }
    u32 GetSampleCount() const { return m_uCount; }
    // Mean of the samples held; 0 with none.
    f32 GetAverage() const;

private:
    f32 m_afHistory[kHistory];
    u32 m_uCount = 0;
    u32 m_uNext = 0;
    f32 m_fLast = kNoValue;
    u32 m_uSampleLimit = 256;
};

class CVideoLod final : public IRegistered, public IUpdatable {
public:
    static constexpr u32 kMaxStreams = 16;
    enum : i32 { kHigh = 0, kMedium = 1, kLow = 2, kNone = -1, kInvalid = -2 };
    // Behind by more than this on average, the level steps down in quality;
    // with every sample under the lower bound it steps back up.
    static constexpr f32 kLagDown = 0.10f;
    static constexpr f32 kLagUp = 0.02f;

    static const RegistryTypeInfo kKey;
    // The feature in the registry, or null.
    static CVideoLod* Find();

    CVideoLod();

    i32 GetCurrentLevel() const;
    // Sets the level (clamped to 0..2 and to the cap); a change posts
    // EVENT_VIDEOLOD_QUALITY_UP or _DOWN and EVENT_VIDEOLOD_QUALITY_CHANGED.
    void SetLevel(i32 level);
    // The cap from the game: no better quality than this level. Negative
    // counts as 0; the largest cap given so far is kept apart.
    void SetLimit(i32 level);
    i32 GetLimit() const { return m_iLimit; }
    i32 GetLargestLimit() const { return m_iLargestLimit; }

    // A stream follows the level under a key: true when registered (again:
    // one more reference); false without a key text or with 16 streams.
    bool Register(const void* stream, const char* key, u32 slotValue, i32 initialLevel);
    void Unregister(const void* stream);
    // Sets the slot value of the stream registered under the key.
    bool Update(const char* key, u32 slotValue);
    u32 GetStreamCount() const { return m_uStreamCount; }
    bool FindStream(const char* key, u32& slotValue) const;

    CVideoLodTracker& GetTracker() { return m_tracker; }

    // IUpdatable: each frame the tracker's average moves the level.
    void Initialise(IAllocPool*) override {}
    void Update(f32 timeStep) override;
    void Shutdown() override {}

private:
    struct SStream {
        const void* stream = nullptr;
        CFixedString<64> key;
        u32 slotValue = 0;
        u32 references = 0;
    };
    i32 m_iLevel = kHigh;
    i32 m_iLimit = 0;
    i32 m_iLargestLimit = 0;
    SStream m_aStreams[kMaxStreams];
    u32 m_uStreamCount = 0;
    CVideoLodTracker m_tracker;
};

// The feature's name in the registry's terms.
using CVideoLodRef = CVideoLod;

namespace VideoLod {
// The same as CVideoLod::SetLimit, for callers that hold the feature.
void SetLimit(CVideoLod* lod, i32 level);
}  // namespace VideoLod
