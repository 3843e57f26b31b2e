// The video-quality sample record's reset: what it holds is let go, and the
// running bounds start empty.
#include "video/video_quality_sample.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

struct Shared : CRefCounted {
    explicit Shared(bool* gone) : m_pGone(gone) {}
    ~Shared() override { *m_pGone = true; }
    bool* m_pGone;
};

void ExpectFresh(const SVideoQualitySample& s) {
    EXPECT_FALSE(s.m_pShared);
    EXPECT_EQ(s.m_uCount, 0u);
    EXPECT_FALSE(s.m_bFirstFlag);
    EXPECT_FALSE(s.m_bSecondFlag);
    EXPECT_EQ(s.m_fFirst, -1.0f);
    EXPECT_EQ(s.m_fSecond, -1.0f);
    EXPECT_EQ(s.m_fMaximum, -FLT_MAX);
    EXPECT_EQ(s.m_fMinimum, FLT_MAX);
    EXPECT_EQ(s.m_uRest, 0u);
}

TEST(VideoQualitySample, ANewRecordIsFresh) { ExpectFresh(SVideoQualitySample()); }

TEST(VideoQualitySample, AResetLetsGoOfTheSharedObjectAndStartsTheBoundsEmpty) {
    bool gone = false;
    SVideoQualitySample s;
    s.m_pShared = new Shared(&gone);
    s.m_uCount = 12;
    s.m_bFirstFlag = s.m_bSecondFlag = true;
    s.m_fFirst = 0.5f;
    s.m_fSecond = 2.0f;
    s.m_fMaximum = 3.0f;
    s.m_fMinimum = 0.25f;
    s.m_uRest = 0x0102030405060708ull;
    s.Reset();
    EXPECT_TRUE(gone);
    ExpectFresh(s);
    // Any value taken after the reset is both the largest and the smallest.
    EXPECT_GT(-100.0f, s.m_fMaximum);
    EXPECT_LT(-100.0f, s.m_fMinimum);
}

TEST(VideoQualitySample, AnotherHolderKeepsTheSharedObjectAlive) {
    bool gone = false;
    Pointer<CRefCounted> other(new Shared(&gone));
    SVideoQualitySample s;
    s.m_pShared = other;
    EXPECT_EQ(other->GetRefCount(), 2);
    s.Reset();
    EXPECT_FALSE(gone);
    EXPECT_EQ(other->GetRefCount(), 1);
    s.Reset();  // nothing held: nothing more released
    EXPECT_EQ(other->GetRefCount(), 1);
    other.Reset();
    EXPECT_TRUE(gone);
}

}  // namespace
