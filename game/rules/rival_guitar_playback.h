#pragma once
// A rival's guitar play replayed from the samples its game sends: for each
// chord of the replayed note window, whether the rival hit it. The remote
// and avatar guitar components own one per tracked rival.
#include "core/base/types.h"
#include "game/rules/guitar/guitarist_data.h"

#include <cfloat>

class CPlayer;
class CChordStateTable;

class CRivalGuitarPlayback {
public:
    static constexpr u32 kCapacity = 100;
    static constexpr u64 kNoUser = ~u64(0);

    struct SSample {
        i32 hit = 1;  // 1: the rival is hitting
        u32 firstChord = 0;  // chords below it count as hit
        i32 section = -1;    // the difficulty the sample was played at
        f32 time = 0.0f;
    };

    CRivalGuitarPlayback(CPlayer* owner, const CChordStateTable* chordStates);
    virtual ~CRivalGuitarPlayback();
    CRivalGuitarPlayback(const CRivalGuitarPlayback&) = delete;
    CRivalGuitarPlayback& operator=(const CRivalGuitarPlayback&) = delete;

    // Whether the rival hit chord c; answers from the samples consume one.
    virtual bool ShouldHit(u32 c, const SChordRecord& chord);

    u64 GetTrackedUser() const { return m_uTrackedUser; }
    u32 GetSampleCount() const { return m_uCount; }
    // Stored sample i, oldest first (i below the count).
    const SSample& GetSample(u32 i) const;
    const SSample& GetCurrent() const { return m_current; }
    bool HasData() const { return m_bHasData != 0; }
    i32 GetLastCompletedSection() const { return m_iLastSection; }
    u32 GetListedCount() const { return m_uListedCount; }
    CGuitarGameponentData& GetGuitarData() { return m_guitar; }

private:
    void Reset();
    void DropOldSamples();
    void PopOldest();
    void Append(const SSample& s);
    i32 RoleIndex() const;
    const CGuitaristData* Record() const;
    bool InOpenVantaSection(const SChordRecord& chord) const;
    void OnSongBegin(u32, u32, u32, uptr);
    void OnRivalActivated(u32, u32, u32, uptr);
    void OnUpdate(u32, u32, u32, uptr);
    void OnRivalLeft(u32, u32, u32, uptr);
    void Subscribe(bool on);

    CPlayer* m_pOwner;
    u64 m_uTrackedUser = kNoUser;
    // The store: a ring in time order (oldest at m_uHead).
    SSample m_aSamples[kCapacity];
    u32 m_uHead = 0;
    u32 m_uCount = 0;
    SSample m_current;
    i32 m_iLastSection = -1;
    f32 m_fLastTime = -FLT_MAX;
    CGuitarGameponentData m_guitar;
    u32 m_auListed[6] = {};
    u32 m_uListedCount = 0;
    u8 m_bHasData = 0;
    const CChordStateTable* m_pChordStates;
    bool m_bSubscribed = false;
};
