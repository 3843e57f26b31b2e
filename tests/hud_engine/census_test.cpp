// Tracked creation and the per-class census: counts, instance size, the
// heap an object comes from, and the growth of the class table.
#include "hud/engine/tracked_new.h"
#include "render/resources/render_states.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The payload makes the probe larger than its base, so a census that recorded the size of
// IResource would be noticed.
class CCensusProbe final : public IResource {
    ENGINE_TYPE(CCensusProbe)
public:
    u8 m_aPayload[40] = {};
};
ENGINE_REGISTER_TYPE(CCensusProbe, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

// One object class answering whichever record it was made with: lets a
// test enter as many census classes as it needs.
class CRecordProbe final : public IResource {
public:
    explicit CRecordProbe(const CTypeInfo* type) : m_pType(type) {}
    // The census files an object under the record returned here, not under its C++ class, so one
    // class can stand for 49.
    const CTypeInfo* GetTypeInfo() const override { return m_pType; }

private:
    // Borrowed, not owned: the record has to outlive the object.
    const CTypeInfo* m_pType;
};

// Allocates from the C library (as the system pool frees) and counts.
class CCountingPool final : public IAllocPool {
public:
    void* Alloc(size_t size, size_t alignment, u32, u32, const char*) override {
        void* p = nullptr;
        // posix_memalign refuses an alignment below the size of a pointer, so a smaller one is
        // raised: where pointers have 8 bytes, 4 becomes 8. On failure nothing is counted and null
        // is returned.
        if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0) return nullptr;
        ++allocations;
        lastSize = size;
        return p;
    }
    // Matches posix_memalign, whose blocks are given back with free. Releases are not counted.
    void Free(void* p, u32, u32, const char*) override { std::free(p); }
    void* Realloc(void*, size_t, size_t, u32, u32, const char*) override { return nullptr; }
    const char* GetName() const override { return "Counting"; }
    u32 GetTypeTag() const override { return 0; }
    // The size and usage queries are stubs that report zero. Tests read the two public fields at
    // the end of the class instead.
    size_t GetSize() const override { return 0; }
    uptr GetBase() const override { return 0; }
    size_t GetUsedBytes() const override { return 0; }
    size_t GetUsedBytesWithOverhead() const override { return 0; }
    size_t GetPeakUsedBytes() const override { return 0; }
    size_t GetPeakUsedBytesWithOverhead() const override { return 0; }
    size_t GetLiveAllocations() const override { return 0; }
    size_t GetAlignment() const override { return 16; }
    bool LockPool() override { return true; }
    bool UnlockPool() override { return true; }
    bool IsPoolLocked() const override { return false; }
    bool Owns(const void*) const override { return false; }
    void EnumerateRanges(RangeCallback, void*) override {}

    u32 allocations = 0;
    size_t lastSize = 0;
};

TEST(ObjectCensus, CountsLiveAndPeakInstancesWithTheClassSize) {
    // A census of its own: the class has no entry before its first object.
    ResourceRegistry census;
    ResourceRegistry::SClassCounts c;
    const HashName probe = CCensusProbe::s_TypeInfo.NameHash();
    // A class is entered by its first object, not by its registration, so the lookup fails here
    // although the probe is already registered.
    EXPECT_FALSE(census.GetClassCounts(probe, c));
    Pointer<CCensusProbe> a = census.Create<CCensusProbe>(nullptr);
    ASSERT_TRUE(census.GetClassCounts(probe, c));
    EXPECT_EQ(c.live, 1u);
    EXPECT_EQ(c.peak, 1u);
    EXPECT_EQ(c.objectSize, u32(sizeof(CCensusProbe)));
    Pointer<CCensusProbe> b = census.Create<CCensusProbe>(nullptr);
    census.GetClassCounts(probe, c);
    EXPECT_EQ(c.live, 2u);
    EXPECT_EQ(c.peak, 2u);
    a.Reset();
    census.GetClassCounts(probe, c);
    EXPECT_EQ(c.live, 1u) << "the last release takes the object out";
    EXPECT_EQ(c.peak, 2u) << "the peak stays";
    b.Reset();
    census.GetClassCounts(probe, c);
    EXPECT_EQ(c.live, 0u);
}

TEST(ObjectCensus, TrackedNewHandsOverTheOnlyReference) {
    Pointer<CCensusProbe> p;
    TrackedNew(p);
    ASSERT_TRUE(p);
    // Exactly one reference: creation leaves none of its own behind, so the Reset below is enough
    // to destroy the object.
    EXPECT_EQ(p->GetRefCount(), 1);
    ResourceRegistry::SClassCounts c;
    ASSERT_TRUE(ObjectCensus::Counts(CCensusProbe::s_TypeInfo, c));
    // ObjectCensus is shared by the whole process, so the test checks the change from this reading
    // and not an absolute count.
    const u32 live = c.live;
    p.Reset();
    ObjectCensus::Counts(CCensusProbe::s_TypeInfo, c);
    EXPECT_EQ(c.live, live - 1) << "dropping it destroys the object";
}

TEST(ObjectCensus, AnObjectComesFromTheGivenHeapOrTheCurrentAllocator) {
    CCountingPool heap;
    Pointer<CCensusProbe> p;
    TrackedNew(p, &heap);
    ASSERT_TRUE(p);
    EXPECT_EQ(heap.allocations, 1u);
    // The heap is asked for exactly the size of the object, with no room for a header in front of
    // it.
    EXPECT_EQ(heap.lastSize, sizeof(CCensusProbe));
    p.Reset();
    TrackedNew(p);
    ASSERT_TRUE(p);
    EXPECT_EQ(heap.allocations, 1u) << "no heap: the current allocator";
}

TEST(ObjectCensus, TheClassTableGrowsBySixteenThenByHalf) {
    // A registry of its own, so that the table starts empty.
    ResourceRegistry census;
    // The type registry keeps the names: they live as long as the program.
    static std::vector<std::string> names;
    // The vector is static, so a repeated run in one process finds the 49 names present and adds
    // none. It is also filled completely before the first registration: growing it later could
    // move the strings and leave the registry with dangling name pointers.
    for (int i = 0; i < 49 && names.size() < 49; ++i) names.push_back("CCensusGrowth" + std::to_string(i));
    // Created at full size and never grown, because the registrations and the probes hold the
    // addresses of these records.
    std::vector<CTypeInfo> records(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        RegisterType(records[i], names[i].c_str(), &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
    // Declared after the census and the records, so it is destroyed before them, also when an
    // ASSERT leaves the test early.
    std::vector<Pointer<CRecordProbe>> live;
    // Each full table is checked, then the class that overflows it. The steps fit growth by 16 or
    // by half the capacity, whichever is larger: 0 to 16, 16 to 32, 32 to 48 (half is 16 as well),
    // and 48 to 72 (half is 24).
    const struct {
        u32 classes, capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {48, 48}, {49, 72}};
    // Carried from step to step, so a step creates just the classes still missing; from 17 to 32
    // that is 15 more.
    u32 made = 0;
    for (const auto& s : steps) {
        while (made < s.classes) live.push_back(census.Create<CRecordProbe>(nullptr, &records[made++]));
        EXPECT_EQ(census.GetClassTableCount(), s.classes);
        EXPECT_EQ(census.GetClassTableCapacity(), s.capacity) << s.classes << " classes";
    }
    // A second object of a known class adds no slot.
    live.push_back(census.Create<CRecordProbe>(nullptr, &records[3]));
    EXPECT_EQ(census.GetClassTableCount(), 49u);
    ResourceRegistry::SClassCounts c;
    ASSERT_TRUE(census.GetClassCounts(records[3].NameHash(), c));
    EXPECT_EQ(c.live, 2u);
    live.clear();
    // The entry stays after its last object is gone, so a class keeps its slot and its peak.
    ASSERT_TRUE(census.GetClassCounts(records[3].NameHash(), c));
    EXPECT_EQ(c.live, 0u);
    EXPECT_EQ(c.peak, 2u);
}

TEST(ObjectCensus, ATrackedRenderStateStartsAsTheDefaultState) {
    Pointer<CTotalState> s;
    TrackedNew(s);
    ASSERT_TRUE(s);
    // Blending is enabled on every target, yet changes nothing: source times one plus destination
    // times zero is the source.
    for (const SBlendTargetDesc& t : s->m_blend.aTargets) {
        EXPECT_EQ(t.uSrcColour, u32(GL_ONE));
        EXPECT_EQ(t.uDstColour, u32(GL_ZERO));
        EXPECT_EQ(t.uColourOp, u32(GL_FUNC_ADD));
        EXPECT_EQ(t.uSrcAlpha, u32(GL_ONE));
        EXPECT_EQ(t.uDstAlpha, u32(GL_ZERO));
        EXPECT_EQ(t.uAlphaOp, u32(GL_FUNC_ADD));
        EXPECT_EQ(t.uWriteMask, 1u);
        EXPECT_EQ(t.bEnabled, 1);
    }
    const SDepthStencilDesc& d = s->m_depth;
    // Equal depth passes, so geometry drawn again at the same depth is not rejected.
    EXPECT_EQ(d.uDepthFunc, u32(GL_LEQUAL));
    EXPECT_EQ(d.uStencilReadMask, 0xFF);
    EXPECT_EQ(d.uStencilWriteMask, 0xFF);
    for (u32 op : {d.uFrontFail, d.uFrontDepthFail, d.uFrontPass, d.uBackFail, d.uBackDepthFail, d.uBackPass})
        EXPECT_EQ(op, u32(GL_KEEP));
    // The two faces differ on purpose in this check: front always passes, back compares with
    // GL_GEQUAL. With all six operations at GL_KEEP the stencil contents stay as they are either
    // way.
    EXPECT_EQ(d.uFrontFunc, u32(GL_ALWAYS));
    EXPECT_EQ(d.uBackFunc, u32(GL_GEQUAL));
    EXPECT_EQ(s->m_rasterizer.iCullFace, GL_BACK);
    ResourceRegistry::SClassCounts c;
    ASSERT_TRUE(ObjectCensus::Counts(CTotalState::s_TypeInfo, c));
    // A lower bound, since other render states may be alive in the shared census.
    EXPECT_GE(c.live, 1u);
}

}  // namespace
