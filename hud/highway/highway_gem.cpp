/*
 * Packs a chart gem and its play state into the record the gem renderer reads. Set fills in flags,
 * gem, times and value, while Refresh renews the state bits; both take those bits from StateBits,
 * so their layouts agree.
 */
#include "hud/highway/highway_gem.h"

#include "game/rules/guitar/gem_stream.h"

namespace {
u32 StateBits(u32 index, const GemRecord& gem, const IGemHighlighter* s) {
    u32 f = 0;
    if (s) {
        f |= s->GetPlayState(index) & 7u;
        f |= (s->GetStreak(index) & 7u) << CHighwayGemInstance::kStreakShift;
        f |= s->IsVantaPowerActive(index) ? CHighwayGemInstance::kVantaPowerActive : 0u;
        f |= s->GetFurtherFlag(index) ? CHighwayGemInstance::kFurther : 0u;
        f |= s->IsHit(index) ? CHighwayGemInstance::kHit : 0u;
        f |= s->IsVantaPowerGem(index) ? CHighwayGemInstance::kVantaPowerGem : 0u;
    }
    f |= GemTypes::IsOpenNote(GemTypes::TypeOf(gem)) ? CHighwayGemInstance::kOpen : 0u;
    return f;
}
}  // namespace

void CHighwayGemInstance::Set(CHighwayGemInstance& g, const GemRecord& gem, u32 index, const IGemHighlighter* source,
                              f32 time, bool touch, bool doubleValue, u8 value) {
    // The index has 15 bits in the flags: 32767 is the last that fits, and 32768 would be stored
    // as 0.
    const u32 i = index & 0x7FFFu;
    u32 f = g.flags & 0xE0000000u;
    f |= i << kIndexShift;
    f |= StateBits(i, gem, source);
    // Hammer-ons do not exist in touch play.
    f |= !touch && GemTypes::IsHammerOn(gem, false) ? kHammerOn : 0u;
    f |= doubleValue ? kDoubleValue : 0u;
    f |= gem.IsSustain() ? kHeld : 0u;
    g.flags = f;
    g.gem = gem;
    g.start = gem.m_fTime - time;
    g.end = gem.m_fEnd - time;
    g.value = value;
}

void CHighwayGemInstance::Refresh(CHighwayGemInstance& g, const GemRecord& gem, const IGemHighlighter* source, f32 time,
                                  bool) {
    // The state bits are cleared first, since OR alone could not take back a bit such as kHit. The
    // index and the relative times stay as Set left them.
    g.flags = (g.flags & ~u32(kRefreshed)) | StateBits(g.GetIndex(), gem, source);
    if (g.renderable) g.renderable->Update(time);
}
