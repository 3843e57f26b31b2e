/*
 * Checks the map texts that set up memory pools and threads: first the single conversions, then
 * whole maps built from strings, then the shipped files as the application loads them. The memory
 * map tests share one path: the heap manager is created, a text is loaded through the map, and the
 * resulting heaps are looked up in the manager by name. The map has to be cleared while the
 * manager still exists, because clearing takes its heaps out of the manager. The manager and the
 * thread map are reached through static accessors, so tests that fill them also empty them again
 * for the next one.
 */
#include "app/application.h"
#include "app/engine_maps.h"
#include "core/log/log.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/per_frame_heap.h"
#include "core/memory/static_slot_heap.h"
#include "core/sysmap/memory_map.h"
#include "core/thread/thread.h"
#include "core/string/paths.h"
#include "tests/support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A number without a unit gives 0 and reports that no unit was found, so 4096 is not taken as
// bytes. A unit matches in either case and may follow a fraction: 1.5kb is 1.5 * 1024 = 1536. A
// result too large for 32 bits stops at 0xFFFFFFFF, so 8gb gives that while 2GB still fits. A
// negative size gives 0 yet counts as having its unit, and so does a lone b.
TEST(MemorySize, UnitsAndDigitGrouping) {
    struct Case { const char* text; u32 value; bool unit; } cases[] = {
        {"16MB", 16777216u, true}, {"16mb", 16777216u, true}, {"1.5kb", 1536u, true},  {"4096b", 4096u, true},
        {"1,024b", 1024u, true},   {"2GB", 2147483648u, true}, {"8gb", 0xFFFFFFFFu, true}, {"4096", 0u, false},
        {"16", 0u, false},         {"", 0u, false},            {"-5kb", 0u, true},        {"b", 0u, true}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // the flag unwritten.
        bool unit = !c.unit;
        EXPECT_EQ(ParseMemorySize(c.text, &unit), c.value) << c.text;
        EXPECT_EQ(unit, c.unit) << c.text;
    }
}

// The map's commas group digits and its full stop is the decimal mark,
// whatever the user's locale says.
TEST(MemorySize, FractionsUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    // The third case needs both marks at once: 1024.5 * 1024 = 1049088.
    struct Case { const char* text; u32 value; } cases[] = {{"1.5kb", 1536u}, {"0.5mb", 524288u}, {"1,024.5kb", 1049088u}};
    for (const auto& c : cases) EXPECT_EQ(ParseMemorySize(c.text), c.value) << c.text;
}

TEST(ThreadMapText, CoresAndPriorities) {
    // The numbers are core indexes, not mask values: cores 1 and 2 give 2 + 4 = 6.
    EXPECT_EQ(CThreadMapParser::CoreMaskFromText("1,2"), 6u);
    // An empty text differs from a missing one: empty yields core 0, null yields a mask with all
    // bits set.
    EXPECT_EQ(CThreadMapParser::CoreMaskFromText(""), 1u);
    EXPECT_EQ(CThreadMapParser::CoreMaskFromText(nullptr), 0xFFFFFFFFu);
    // The gap between the commas adds nothing beyond bit 0, which the leading 0 sets as well; 31
    // sets the top bit.
    EXPECT_EQ(CThreadMapParser::CoreMaskFromText("0,,31"), 0x80000001u);
    EXPECT_EQ(CThreadMapParser::CoreMaskFromText("40"), 0xFFFFFFFFu);   // no bit: all cores
    EXPECT_EQ(CThreadMapParser::CoreMaskFromText("257"), 2u);           // the shift is taken modulo 256
    // Names are matched with their case, so "high" misses the 70 of "High" and gets 50, the same
    // as an empty or null name.
    struct Case { const char* name; u32 level; } cases[] = {
        {"Highest", 90}, {"NearlyHighest", 80}, {"High", 70},        {"MedHigh", 60}, {"Medium", 50}, {"MedLow", 40},
        {"Low", 30},     {"NearlyLowest", 20},  {"Lowest", 10},      {"high", 50},    {"", 50},       {nullptr, 50}};
    for (const auto& c : cases) EXPECT_EQ(CThreadMapParser::PriorityFromName(c.name), c.level) << (c.name ? c.name : "null");
}

// Gives a test a fresh heap manager and a map that builds into it. The map member is constructed
// before SetUp runs, so the manager need not exist until a text is loaded.
class MemoryMapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(HeapManager::Create(), nullptr); }
    void TearDown() override {
        // Must come before the manager is destroyed, since clearing unregisters the map's heaps
        // from it.
        map.Clear(false);
        HeapManager::Destroy();
    }
    // LoadText gets a writable, null-terminated copy of the text. The copy is a member, so it
    // outlives the call, until the next Load overwrites it.
    void Load(std::string text) {
        buffer.assign(text.begin(), text.end());
        buffer.push_back(0);
        map.LoadText(buffer.data());
    }
    HeapManager* M() { return HeapManager::Instance(); }
    std::vector<char> buffer;
    CMemoryMap map{Mem::DefaultHeap()};
};

// One text covers the pool types side by side, after a UTF-8 byte order mark and spaces that the
// parser has to step over. Type names match in either case, as "heap" shows. The pool inside Other
// must not be built, which is why six entries are expected from seven Pool elements.
TEST_F(MemoryMapTest, BuildsEveryKindAndRegistersIt) {
    Load("\xEF\xBB\xBF  <Map>"
         "<Pool id='G' type='heap' size='64KB' flags='lockable'/>"
         "<Pool id='S' type='SimpleHeap' size='4kb' bookKeepingPool='G'/>"
         "<Pool id='L' type='Slot' size='16kb' chunkSize='4kb'/>"
         "<Pool id='T' type='StaticSlot' slot_interval='16b' max_slot_size='64b' slot_page_size='1kb' "
         "slot_capacity='16kb' fallback_capacity='8kb'/>"
         "<Pool id='F' type='PerFrame' size='1kb' frames='3'/>"
         "<Pool id='R' type='sys_redir'/>"
         "<Other><Pool id='Ignored' type='Heap' size='1kb'/></Other>"
         "</Map>");
    ASSERT_EQ(map.GetCount(), 6u);
    // Sizes are totals for the heap: the static slot pool adds its fallback to its slots, 16384 +
    // 8192, and the per-frame pool multiplies its frame, 1024 * 3 = 3072. A size of 0 here means
    // that the size is not checked.
    const struct { const char* name; const char* tag; size_t size; } expect[] = {
        {"G", "HEAP", 65536}, {"S", "SIHP", 4096}, {"L", "SLOT", 16384}, {"T", "STSP", 16384 + 8192}, {"F", "PFMP", 3072},
        {"R", "SYSP", 0}};
    for (const auto& e : expect) {
        IAllocPool* h = M()->FindHeap(e.name);
        ASSERT_NE(h, nullptr) << e.name;
        // FourCC wants an array of four characters and a terminator, so the pointer from the table
        // is cast back to the array type of the literal it came from.
        EXPECT_EQ(h->GetTypeTag(), FourCC(*reinterpret_cast<const char(*)[5]>(e.tag))) << e.name;
        if (e.size) {
            EXPECT_EQ(h->GetSize(), e.size) << e.name;
        }
        EXPECT_STREQ(h->GetName(), e.name);
    }
    EXPECT_EQ(M()->FindHeap("Ignored"), nullptr);
    EXPECT_EQ(static_cast<CPerFrameHeap*>(M()->FindHeap("F"))->GetFrameCount(), 3u);
    EXPECT_EQ(map.GetEntry(0).lockable, 1);
    EXPECT_EQ(map.GetUnitWarnings(), 0u);
    // Clearing by hand shows that the heaps leave the manager too; TearDown then clears an already
    // empty map.
    map.Clear(false);
    EXPECT_EQ(M()->FindHeap("G"), nullptr);
    EXPECT_EQ(M()->GetHeapCount(), 1u);  // the system pool
}

// The flag list is split at commas without trimming. In "hi, small" the second word keeps its
// leading space and matches nothing, so Spaced becomes the hi heap but does not take the small
// role from Both.
TEST_F(MemoryMapTest, FlagWordsMustMatchExactly) {
    Load("<Map><Pool id='Both' type='Heap' size='8kb' flags='default,small'/>"
         "<Pool id='Spaced' type='Heap' size='8kb' flags='hi, small'/></Map>");
    IAllocPool* both = M()->FindHeap("Both");
    IAllocPool* spaced = M()->FindHeap("Spaced");
    EXPECT_EQ(M()->GetDefaultHeap(), both);
    EXPECT_EQ(M()->GetSmallHeap(), both);
    EXPECT_EQ(M()->GetSmallThreshold(), 128u);
    EXPECT_EQ(M()->GetHiHeap(), spaced);
    // The roles go with the heaps: small and hi become null, while default falls back to the
    // system heap so that there is still one to allocate from.
    map.Clear(false);
    EXPECT_EQ(M()->GetSmallHeap(), nullptr);
    EXPECT_EQ(M()->GetHiHeap(), nullptr);
    EXPECT_EQ(M()->GetDefaultHeap(), Mem::DefaultHeap());
}

// A parent is looked up at the moment its child is created, so it must stand earlier in the text.
// Nesting outranks the parent attribute, and parentIfNoDevMem outranks it too: Inner and Named
// both name Late, yet both end up in Outer.
TEST_F(MemoryMapTest, ParentsNestingAndOrder) {
    Load("<Map><Pool id='Early' type='Heap' size='4kb' parent='Late'/>"
         "<Pool id='Outer' type='Heap' size='64kb'>"
         "  <Pool id='Inner' type='Heap' size='8kb' parent='Late'/>"
         "</Pool>"
         "<Pool id='Late' type='Heap' size='64kb'/>"
         "<Pool id='Named' type='Heap' size='4kb' parentIfNoDevMem='Outer' parent='Late'/></Map>");
    ASSERT_EQ(map.GetCount(), 5u);
    EXPECT_STREQ(map.GetEntry(2).name, "Inner");  // created right after the pool it is nested in
    auto* outer = M()->FindHeap("Outer");
    auto* late = M()->FindHeap("Late");
    // A child heap's memory is a block of its parent, so the parent owning the child's base
    // address proves where it was taken from.
    auto inside = [](IAllocPool* parent, IAllocPool* child) { return parent->Owns(reinterpret_cast<void*>(child->GetBase())); };
    EXPECT_TRUE(inside(outer, M()->FindHeap("Inner")));
    EXPECT_FALSE(inside(late, M()->FindHeap("Early")));  // its parent came later: system pool
    EXPECT_TRUE(inside(outer, M()->FindHeap("Named")));
}

// A size without a unit still creates and registers the heap, but with 0 bytes, so a lookup
// succeeds and the first allocation fails. The warning counter and the log line are what tell the
// two pools apart at load time.
TEST_F(MemoryMapTest, SizesWithoutUnitsAreZeroAndWarned) {
    std::vector<std::string> lines;
    struct CCollect {
        std::vector<std::string>* out;
        void Take(const char*, const char* text) { out->push_back(text); }
    } collect{&lines};
    // The sink calls into collect, a local of this test, so it is removed again straight after the
    // load.
    Log::SetChannelSink(1, LogSink(&collect, &CCollect::Take));
    Load("<Map><Pool id='Bare' type='Heap' size='4096'/><Pool id='Fine' type='Heap' size='4096b'/></Map>");
    Log::ClearChannelSink(1);
    ASSERT_NE(M()->FindHeap("Bare"), nullptr);
    EXPECT_EQ(M()->FindHeap("Bare")->GetSize(), 0u);
    EXPECT_EQ(M()->FindHeap("Bare")->Alloc(16, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(M()->FindHeap("Fine")->GetSize(), 4096u);
    EXPECT_EQ(map.GetUnitWarnings(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    // The pool's name has to appear in quotes in the message, so that the faulty entry can be
    // found in the map.
    EXPECT_NE(lines[0].find("\"Bare\""), std::string::npos) << lines[0];
}

// The text is judged as a whole before anything is changed. B stands complete before the fault,
// but it is not built, and A from the earlier load stays registered.
TEST_F(MemoryMapTest, MalformedTextBuildsNothingAndReplacesNothing) {
    Load("<Map><Pool id='A' type='Heap' size='4kb'/></Map>");
    ASSERT_EQ(map.GetCount(), 1u);
    Load("<Map><Pool id='B' type='Heap' size='4kb'/></Map> trailing");
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_NE(M()->FindHeap("A"), nullptr);
    EXPECT_EQ(M()->FindHeap("B"), nullptr);
    Load("<Map><Pool id='C' type='Heap' size='4kb'/></Map>");  // a second load replaces the first
    EXPECT_EQ(M()->FindHeap("A"), nullptr);
    EXPECT_NE(M()->FindHeap("C"), nullptr);
}

// With 200000 open elements, a reader that recursed without a limit would run out of stack. The
// text is balanced, so depth alone is the reason for refusing it, and the result is the same as
// for malformed text: A stays and B is not built.
TEST_F(MemoryMapTest, FarTooDeepNestingIsRefusedNotACrash) {
    Load("<Map><Pool id='A' type='Heap' size='4kb'/></Map>");
    std::string deep = "<Map><Pool id='B' type='Heap' size='4kb'/>";
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    for (int i = 0; i < 200000; ++i) deep += "</a>";
    Load(deep + "</Map>");
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_NE(M()->FindHeap("A"), nullptr);
    EXPECT_EQ(M()->FindHeap("B"), nullptr);
}

// A dummy pool makes no heap; it enters one that is already registered under that name into the
// map, and gets no entry if there is none. An unknown or absent type gives a registered heap of
// size 0, even where the text states a size.
TEST_F(MemoryMapTest, OddKindsDummyAndUnknown) {
    // Lives on the test's stack, so both the map and the manager must let go of it before the test
    // ends.
    CHeap outside(Mem::DefaultHeap(), 4096, "Outside");
    M()->AddHeap(&outside);
    Load("<Map><Pool id='Outside' type='Dummy'/><Pool id='Missing' type='Dummy'/>"
         "<Pool id='Odd' type='Whatever' size='4kb'/><Pool id='Untyped' size='4kb'/>"
         "<Pool id='NoFrames' type='PerFrame'/></Map>");
    EXPECT_NE(map.Find("Outside"), nullptr);
    EXPECT_EQ(map.Find("Missing"), nullptr);
    ASSERT_NE(M()->FindHeap("Odd"), nullptr);
    EXPECT_EQ(M()->FindHeap("Odd")->GetSize(), 0u);
    EXPECT_EQ(M()->FindHeap("Untyped")->GetSize(), 0u);  // nothing but the name is read
    EXPECT_EQ(M()->FindHeap("NoFrames"), nullptr);       // a frame size of 0 has nothing to serve
    map.Clear(false);
    EXPECT_EQ(M()->FindHeap("Outside"), &outside);  // a dummy's heap stays registered and alive
    EXPECT_EQ(outside.GetSize(), 4096u);
    // The manager holds a plain pointer to a local, which would dangle in TearDown if it stayed
    // registered.
    M()->RemoveHeap(&outside);
}

// Six Equals rules are given and five are kept, in the order of the text. Slot sizes run from 16
// to 96 in steps of 16, so class i serves 16 * (i + 1) bytes and the sixth rule, for 96, is the
// one dropped.
TEST_F(MemoryMapTest, StaticSlotKeepsFiveRules) {
    Load("<Map><Pool id='T' type='StaticSlot' slot_interval='16b' max_slot_size='96b' slot_page_size='1kb' "
         "slot_capacity='64kb' fallback_capacity='16kb'>"
         "<Equals slot_size='16b' page_size='2kb'/><Equals slot_size='32b' page_size='2kb'/>"
         "<Skip/><Equals slot_size='48b' page_size='2kb'/><Equals slot_size='64b' page_size='2kb'/>"
         "<Equals slot_size='80b' page_size='2kb'/><Equals slot_size='96b' page_size='2kb'/>"
         "<Pool id='Nested' type='Heap' size='4kb'/></Pool></Map>");
    auto* t = static_cast<CStaticSlotHeap*>(M()->FindHeap("T"));
    ASSERT_NE(t, nullptr);
    // Class 4 having 2048 also shows that the Skip element does not use up one of the five places.
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(t->GetClass(i).chunkBytes, 2048u) << i;
    // Without a rule, the class keeps the pool's slot_page_size of 1kb.
    EXPECT_EQ(t->GetClass(5).chunkBytes, 1024u);
    // A nested pool is a heap of its own, taken from the enclosing one.
    ASSERT_NE(M()->FindHeap("Nested"), nullptr);
    EXPECT_TRUE(t->Owns(reinterpret_cast<void*>(M()->FindHeap("Nested")->GetBase())));
}

// Lock requests are counted, not switched: after three locks the first two unlocks change nothing
// and the third releases the pool. Pools without the lockable flag are passed over.
TEST_F(MemoryMapTest, LockRequestsBalance) {
    Load("<Map><Pool id='Lk' type='Heap' size='4kb' flags='lockable'/><Pool id='Plain' type='Heap' size='4kb'/></Map>");
    IAllocPool* lk = M()->FindHeap("Lk");
    IAllocPool* plain = M()->FindHeap("Plain");
    for (int i = 0; i < 3; ++i) map.SetPoolsLocked(true);
    EXPECT_TRUE(lk->IsPoolLocked());
    EXPECT_FALSE(plain->IsPoolLocked());
    map.SetPoolsLocked(false);
    map.SetPoolsLocked(false);
    EXPECT_TRUE(lk->IsPoolLocked());
    map.SetPoolsLocked(false);
    EXPECT_FALSE(lk->IsPoolLocked());
    // The counter rests at 1, not 0, once locks and unlocks balance.
    EXPECT_EQ(map.GetLockCounter(), 1);
}

TEST_F(MemoryMapTest, NextFrameAdvancesPerFrameHeaps) {
    Load("<Map><Pool id='F' type='PerFrame' size='256b' frames='2'/></Map>");
    auto* f = static_cast<CPerFrameHeap*>(M()->FindHeap("F"));
    EXPECT_EQ(f->GetCurrentIndex(), 0u);
    map.NextFrame();
    EXPECT_EQ(f->GetCurrentIndex(), 1u);
}

// With the keep argument set, the default heap is dropped from the map and the manager but not
// destroyed, so blocks handed out earlier can still be read and freed.
TEST_F(MemoryMapTest, ClearWithKeepLeavesTheCurrentHeapAlive) {
    Load("<Map><Pool id='Dflt' type='Heap' size='8kb' flags='default'/><Pool id='Other' type='Heap' size='8kb'/></Map>");
    IAllocPool* dflt = M()->FindHeap("Dflt");
    // Allocated through the manager, which serves it from the current default heap; this is the
    // live block that must survive the clear.
    void* p = M()->Alloc(100, 4, 0, 0, nullptr);
    ASSERT_TRUE(dflt->Owns(p));
    map.Clear(true);
    EXPECT_EQ(M()->GetDefaultHeap(), Mem::DefaultHeap());
    EXPECT_EQ(M()->FindHeap("Dflt"), nullptr);
    EXPECT_EQ(dflt->GetLiveAllocations(), 1u);  // still a heap: its blocks stay readable
    dflt->Free(p, 0, 0, nullptr);
    // Kept heaps (and their name copies) are left to the process end; this one
    // is torn down by hand.
    void* name = const_cast<char*>(dflt->GetName());
    dflt->~IAllocPool();
    Mem::DefaultHeap()->Free(name, 0, 0, nullptr);
    Mem::DefaultHeap()->Free(dflt, 0, 0, nullptr);
}

// The shipped maps, read from the source tree's bundle.
class ShippedMapsTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::SetBundlePath(ENGINE_SOURCE_DIR "/data/bundle"); }
    // The bundle path and the thread map are process-wide, so both are reset for the tests that
    // follow.
    void TearDown() override {
        Platform::SetBundlePath(nullptr);
        CThreadMap::Destroy();
    }
};

TEST_F(ShippedMapsTest, BothMemoryMapsHoldEveryHeapStartupAsksFor) {
    for (const char* path : {Engine::kMemoryMapPath, Engine::kMemoryMapLowPath}) {
        ASSERT_NE(HeapManager::Create(), nullptr);
        {
            // The inner block ends the map's life before the manager is destroyed below it.
            CMemoryMap map(Mem::DefaultHeap());
            map.Load(path);
            EXPECT_EQ(map.GetUnitWarnings(), 0u) << path;
            for (const char* name : {"OS Overlay", "Default", "ZORUV", "Storage System", "Event System",
                                     "Peripheral System", "GPUHEAP", "Save", "SQL", "User System", "Temp (Hi)",
                                     "HUD", "HUDGPU"}) {
                IAllocPool* h = HeapManager::Instance()->FindHeap(name);
                ASSERT_NE(h, nullptr) << path << " " << name;
                EXPECT_GT(h->GetSize(), 0u) << path << " " << name;
            }
            HeapManager* m = HeapManager::Instance();
            ASSERT_NE(m->GetSmallHeap(), nullptr) << path;
            EXPECT_EQ(m->GetHiHeap(), m->FindHeap("Temp (Hi)"));
            bool perFrame = false;
            // Any entry with the per-frame tag will do, since its name is not fixed by this test.
            for (u32 i = 0; i < map.GetCount(); ++i) perFrame |= map.GetEntry(i).heap->GetTypeTag() == FourCC("PFMP");
            EXPECT_TRUE(perFrame) << path;
            // A heap can have a size and still have nothing to give out, so this one is also asked
            // for a free block.
            EXPECT_GT(m->FindHeap("ZORUV")->GetLargestFreeBlock(0), 0u);
        }
        HeapManager::Destroy();
    }
}

TEST_F(ShippedMapsTest, ThreadMapNamesTheEngineThreads) {
    CThreadMapParser::Load(Engine::kThreadMapPath);
    CThreadMap* t = CThreadMap::Get();
    for (const char* name : {"Game Loop", "RenderThread", "AssetManagerLoadingThread", "CDeferredFileHandleScheduler",
                             "CArchiveFilesystem", "JobThread0", "JobThread1", "SQLWorker", "Generic Worker"})
        EXPECT_NE(t->FindThread(name), nullptr) << name;
    const SThreadMapEntry* render = t->FindThread("RenderThread");
    EXPECT_EQ(render->m_uPriority, 90u);
    // A mask, not an index: 2 is bit 1, so the thread is bound to core 1.
    EXPECT_EQ(render->m_uCoreMask, 2u);
    EXPECT_EQ(t->FindThread("CArchiveFilesystem")->m_uCoreMask, 0xFFFFFFFFu);
    EXPECT_EQ(t->FindThread("SQLWorker")->m_uStackSize, 65536u);
}

// Unlike a memory map, a thread map keeps what was read before the fault. The text breaks off
// after the closed root, yet A and B are added; C is left out because its element is not a Thread.
TEST(ThreadMap, ElementsBeforeAFaultAreStillRead) {
    CThreadMap::Destroy();  // what another test added is not this text's
    std::string text =
        "<Threads><Thread name='A' cores='1,2' priority='High' stackSize='1024'/><Thread name='B' cores=''/>"
        "<Other name='C'/></Threads><broken";
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    CThreadMapParser::LoadText(buf.data());
    CThreadMap* t = CThreadMap::Get();
    ASSERT_EQ(t->GetCount(), 2u);
    EXPECT_EQ(t->FindThread("A")->m_uCoreMask, 6u);
    EXPECT_EQ(t->FindThread("A")->m_uPriority, 70u);
    EXPECT_EQ(t->FindThread("A")->m_uStackSize, 1024u);
    EXPECT_EQ(t->FindThread("B")->m_uCoreMask, 1u);
    EXPECT_EQ(t->FindThread("C"), nullptr);
    CThreadMap::Destroy();
}

// The elements are never closed, and none of the B threads is added, not even the first one
// directly under the root.
TEST(ThreadMap, FarTooDeepNestingIsRefusedNotACrash) {
    CThreadMap::Destroy();
    std::string text = "<Threads><Thread name='A'/>";
    for (int i = 0; i < 200000; ++i) text += "<Thread name='B'>";
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    CThreadMapParser::LoadText(buf.data());
    EXPECT_EQ(CThreadMap::Get()->FindThread("B"), nullptr);
    CThreadMap::Destroy();
}

// Tier 1 gets the low map; the higher tiers tried here share the normal one.
TEST(EngineMaps, TierChoosesTheMemoryMap) {
    EXPECT_STREQ(Engine::MemoryMapPathForTier(1), "System/MemoryMapLow.xml");
    EXPECT_STREQ(Engine::MemoryMapPathForTier(2), "System/MemoryMap.xml");
    EXPECT_STREQ(Engine::MemoryMapPathForTier(4), "System/MemoryMap.xml");
}

TEST(EngineMaps, LoadAndReleaseAroundTheApplication) {
    Platform::SetBundlePath(ENGINE_SOURCE_DIR "/data/bundle");
    {
        // Created before the maps are loaded, as its own heap is entered into the manager along
        // with the map's heaps.
        Application app;
        Engine::LoadSystemMaps(app);
        EXPECT_EQ(app.GetMapsLoaded(), 1u);
        HeapManager* m = HeapManager::Instance();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->FindHeap("Application"), &app.GetApplicationHeap());
        EXPECT_NE(m->FindHeap("Default"), nullptr);
        EXPECT_GT(app.GetMemoryMap().GetCount(), 10u);
        EXPECT_NE(CThreadMap::Get()->FindThread("Game Loop"), nullptr);
        // A second call replaces the map's heaps; the application heap stays registered once.
        Engine::LoadSystemMaps(app);
        u32 appHeaps = 0;
        // Each comparison adds 0 or 1, so the sum counts how often the application heap is
        // registered.
        for (u32 i = 0; i < m->GetHeapCount(); ++i) appHeaps += m->GetHeap(i) == &app.GetApplicationHeap();
        EXPECT_EQ(appHeaps, 1u);
        EXPECT_NE(m->FindHeap("Default"), nullptr);
        // XML documents now take their blocks from "Temp (Hi)".
        void* block = XmlTempAlloc(1000);
        EXPECT_TRUE(m->FindHeap("Temp (Hi)")->Owns(block));
        // Returned before the release, which takes away the heap that the block lies in.
        XmlTempFree(block);
        Engine::ReleaseSystemMaps(app);
        EXPECT_EQ(HeapManager::Instance(), nullptr);
    }
    CThreadMap::Destroy();
    Platform::SetBundlePath(nullptr);
}

}  // namespace
