/*
 * Builds the memory pools described in an XML memory map and fills the thread table from a second
 * XML format. Map text is parsed, flattened into descriptors with enclosing pools ahead of nested
 * ones, and turned into heaps that are registered with the heap manager. The entry list records
 * what was built: look-ups, frame steps and locking walk it, and teardown runs it backwards so
 * that nested pools go before the pool around them. A pool that fails is counted and the rest are
 * still tried. The thread part shares the file and parsing helpers but none of the map's state.
 */
#include "core/sysmap/memory_map.h"

#include "core/log/log.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/per_frame_heap.h"
#include "core/memory/simple_heap.h"
#include "core/memory/slot_pool.h"
#include "core/memory/system_pool.h"
#include "core/platformhooks/stdio_file.h"
#include "core/xml/xml_parse.h"
#include "core/xml/xml_value.h"
#include "core/string/number_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

bool EqualsNoCase(const char* a, const char* b) {
    return rapidxml::internal::compare(a, std::strlen(a), b, std::strlen(b), false);
}

// Skips declarations and comments ahead of the root; null when the document holds no element.
const XmlElement* FirstElement(const XmlDocument& doc) {
    for (const XmlElement* n = doc.first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element) return n;
    return nullptr;
}

// Reads a whole data file into a terminated buffer; false when it does not
// open or comes up short.
bool ReadWholeFile(const char* path, std::vector<char>& out, u32* error = nullptr) {
    CStdioFile file;
    if (error) *error = 0;
    if (!file.Open(path, CStdioFile::kRead)) {
        if (error) *error = file.GetError();
        return false;
    }
    const u64 size = file.GetSize();
    // Checked before the buffer is sized, so an oversized file costs no allocation. This refusal
    // has its own code, since the file itself opened without an error.
    if (size > kMaxSystemFileBytes) {
        if (error) *error = CMemoryMap::kTooLarge;
        return false;
    }
    out.assign(size_t(size) + 1, 0);
    if (file.Read(out.data(), size) != size) return false;
    out[size_t(size)] = 0;
    return true;
}

// Parses in place with the installed block functions; false when the parse
// stopped before the end of the text (what was parsed stays in the document).
bool ParseText(char* text, XmlDocument& doc) {
    // Has to come before the parse, because the document draws its nodes from these functions.
    Xml::ApplyAllocationHooks(doc);
    try {
        Xml::Parse(doc, text);
    } catch (const rapidxml::parse_error&) {
        return false;
    }
    return true;
}

// Matches without regard to case. A type that is not in the table becomes HEAP_KIND_UNKNOWN, which
// CreateHeap still builds, as a general heap of size 0.
u32 KindFromText(const char* t) {
    static const struct { const char* text; u32 kind; } kinds[] = {
        {"Heap", HEAP_KIND_HEAP},           {"SimpleHeap", HEAP_KIND_SIMPLE}, {"Slot", HEAP_KIND_SLOT},
        {"StaticSlot", HEAP_KIND_STATIC_SLOT}, {"PerFrame", HEAP_KIND_PER_FRAME}, {"sys_redir", HEAP_KIND_REDIRECT},
        {"Dummy", HEAP_KIND_DUMMY}};
    for (const auto& k : kinds)
        if (EqualsNoCase(t, k.text)) return k.kind;
    return HEAP_KIND_UNKNOWN;
}

// Unlike the kinds, flag words must match in case and in full, and blanks are not trimmed: "small,
// gpu" sets just HEAP_FLAG_SMALL, because the second word is read as " gpu". Unknown words are
// ignored.
u32 FlagsFromText(const char* t) {
    static const struct { const char* word; u32 bit; } words[] = {
        {"default", HEAP_FLAG_DEFAULT}, {"small", HEAP_FLAG_SMALL},       {"gpu", HEAP_FLAG_GPU},
        {"track", HEAP_FLAG_TRACK},     {"no_clear", HEAP_FLAG_NO_CLEAR}, {"hi", HEAP_FLAG_HI},
        {"lockable", HEAP_FLAG_LOCKABLE}, {"audio", HEAP_FLAG_AUDIO},     {"no_validate", HEAP_FLAG_NO_VALIDATE},
        {"virtual", HEAP_FLAG_VIRTUAL}, {"profile_exclude", HEAP_FLAG_PROFILE_EXCLUDE}};
    u32 flags = 0;
    while (t && *t) {
        const char* end = std::strchr(t, ',');
        const size_t n = end ? size_t(end - t) : std::strlen(t);
        for (const auto& w : words)
            if (std::strlen(w.word) == n && std::strncmp(t, w.word, n) == 0) flags |= w.bit;
        t = end ? end + 1 : nullptr;
    }
    return flags;
}

// Flattens the nested Pool elements into a list. The descriptors borrow their strings from the
// parsed document, so they are valid only while the document and its text live.
class CPoolReader {
public:
    CPoolReader(std::vector<SHeapDesc>& out, u32& warnings) : m_out(out), m_warnings(warnings) {}

    // Depth first, with a pool pushed ahead of its children: Build creates heaps in list order and
    // looks parents up by name, so an enclosing pool must already exist when its children are
    // made.
    void ReadChildren(const XmlElement* parent, const char* enclosing) {
        for (const XmlElement* c = parent->first_node("Pool", 0, false); c; c = c->next_sibling("Pool", 0, false)) {
            if (c->type() != rapidxml::node_element) continue;
            SHeapDesc d;
            Read(c, d);
            // Nesting wins over both parent attributes that Read may have taken.
            if (enclosing) d.parent = enclosing;
            m_out.push_back(d);
            ReadChildren(c, d.name);
        }
    }

private:
    // A missing or empty attribute is a silent 0; a text without a unit is 0 as well, but counted
    // and reported. So "4096" warns and gives 0, while "4096b" gives 4096.
    u32 Size(const XmlElement* e, const char* attr, const char* pool) {
        const char* t = XmlNode::GetAttributeValue(e, attr);
        if (!t) return 0;
        bool unit = false;
        const u32 v = ParseMemorySize(t, &unit);
        if (!unit && *t) {
            // Zero-sized by the size rule; say so, since nobody sees it otherwise.
            ++m_warnings;
            Log::Print(1, "MemoryMap", "Pool \"%s\": %s \"%s\" has no unit (b, kb, mb or gb) and reads as 0\n", pool,
                       attr, t);
            std::fprintf(stderr, "memory map: pool \"%s\": %s \"%s\" has no unit and reads as 0\n", pool, attr, t);
        }
        return v;
    }

    static u32 Decimal(const XmlElement* e, const char* attr) {
        const char* t = XmlNode::GetAttributeValue(e, attr);
        return t ? XmlNumber::StrToUL32(t, std::strlen(t), 10) : 0;
    }

    // The order of reading matters: without a type the descriptor keeps its defaults beyond the
    // name, and parentIfNoDevMem replaces parent when both are present. Sizes depend on the kind,
    // so the kind is settled first.
    void Read(const XmlElement* e, SHeapDesc& d) {
        if (const char* id = XmlNode::GetAttributeValue(e, "id")) d.name = id;
        const char* type = XmlNode::GetAttributeValue(e, "type");
        if (!type) return;  // a general heap with nothing more read
        d.kind = KindFromText(type);
        d.parent = XmlNode::GetAttributeValue(e, "parent");
        if (const char* p = XmlNode::GetAttributeValue(e, "parentIfNoDevMem")) d.parent = p;
        // Parsed directly rather than through Size, so a missing unit here raises no warning.
        if (const char* ps = XmlNode::GetAttributeValue(e, "physicalSize")) d.physicalSize = ParseMemorySize(ps);
        switch (d.kind) {
            case HEAP_KIND_HEAP:
                d.size = Size(e, "size", d.name);
                d.fallbackHeap = XmlNode::GetAttributeValue(e, "fallbackHeap");
                break;
            case HEAP_KIND_SIMPLE:
                d.size = Size(e, "size", d.name);
                d.bookKeepingPool = XmlNode::GetAttributeValue(e, "bookKeepingPool");
                break;
            case HEAP_KIND_SLOT:
                d.size = Size(e, "size", d.name);
                d.pageSize = Size(e, "chunkSize", d.name);
                break;
            case HEAP_KIND_STATIC_SLOT:
                d.slotInterval = Size(e, "slot_interval", d.name);
                d.maxSlotSize = Size(e, "max_slot_size", d.name);
                d.slotPageSize = Size(e, "slot_page_size", d.name);
                d.slotCapacity = Size(e, "slot_capacity", d.name);
                d.fallbackCapacity = Size(e, "fallback_capacity", d.name);
                // Rules keep their document order. Other elements are passed over without using up
                // a place, and rules past kMaxRules are dropped.
                for (const XmlElement* r = e->first_node(); r && d.ruleCount < SHeapDesc::kMaxRules;
                     r = r->next_sibling()) {
                    u32 mode;
                    if (XmlNode::NameEquals(r, "LessThan")) mode = SLOT_RULE_LESS_THAN;
                    else if (XmlNode::NameEquals(r, "LessThanOrEqual")) mode = SLOT_RULE_LESS_THAN_OR_EQUAL;
                    else if (XmlNode::NameEquals(r, "Equals")) mode = SLOT_RULE_EQUALS;
                    else continue;
                    d.rules[d.ruleCount++] = {Size(r, "slot_size", d.name), Size(r, "page_size", d.name), mode};
                }
                break;
            case HEAP_KIND_PER_FRAME:
                d.size = Size(e, "size", d.name);
                d.frames = Decimal(e, "frames");
                break;
            // Redirect, dummy and unknown kinds read no size; the flags below still apply to them.
            default:
                break;
        }
        d.flags = FlagsFromText(XmlNode::GetAttributeValue(e, "flags"));
    }

    std::vector<SHeapDesc>& m_out;
    u32& m_warnings;
};

}  // namespace

// Turns a number with a b, kb, mb or gb suffix, in either case, into bytes: "1,024kb" loses its
// comma and gives 1024 * 1024 = 1048576. unitOut tells a real zero such as "0kb" from a text that
// is 0 for lack of a unit.
u32 ParseMemorySize(const char* text, bool* unitOut) {
    if (unitOut) *unitOut = false;
    if (!text) return 0;
    char s[256];
    size_t n = 0;
    // Text past 255 characters is cut, which also cuts off its unit, so such a text reads as 0.
    for (; text[n] && n < sizeof s - 1; ++n) {
        char c = text[n];
        s[n] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    s[n] = 0;
    f32 unit;
    // The two-letter units are tried first because they end in 'b' too; the plain byte test would
    // otherwise claim "64kb".
    if (n >= 2 && s[n - 1] == 'b' && (s[n - 2] == 'g' || s[n - 2] == 'm' || s[n - 2] == 'k')) {
        unit = s[n - 2] == 'g' ? 1073741824.0f : s[n - 2] == 'm' ? 1048576.0f : 1024.0f;
        n -= 2;
    } else if (n >= 1 && s[n - 1] == 'b') {
        unit = 1.0f;
        n -= 1;
    } else {
        return 0;
    }
    if (unitOut) *unitOut = true;
    char digits[256];
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (s[i] != ',') digits[k++] = s[i];
    digits[k] = 0;
    // The product is single precision, so sizes above 2^24 may be rounded: "16777217b" gives
    // 16777216.
    const f32 v = f32(NumberText::ToDouble(digits)) * unit;
    // Out-of-range values saturate, as the target's conversion does.
    if (!(v > 0.0f)) return 0;
    // "4gb" comes to exactly 4294967296, one more than a u32 holds, and becomes 0xFFFFFFFF.
    // Converting it directly would be undefined.
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(v);
}

// The same heap backs the entry list, the name copies and most of the heap objects, so it has to
// outlive the map.
CMemoryMap::CMemoryMap(IAllocPool* heap) : m_entries(heap ? heap : Mem::DefaultHeap()), m_pHeap(heap ? heap : Mem::DefaultHeap()) {}

CMemoryMap::~CMemoryMap() {
    Clear(false);
    m_entries.Release();
}

// A file that cannot be read leaves the current map in place, since clearing happens later, in
// Build. The reason for a failed open or an oversized file stays in m_uLoadError.
void CMemoryMap::Load(const char* path) {
    std::vector<char> text;
    if (!ReadWholeFile(path, text, &m_uLoadError)) return;
    LoadText(text.data());
}

void CMemoryMap::LoadText(char* text) {
    // A rapidxml document holds its first memory pool inside itself, which is large for a stack
    // frame.
    auto doc = std::make_unique<XmlDocument>();
    if (!ParseText(text, *doc)) return;  // stopped before the end: nothing is built
    if (const XmlElement* root = FirstElement(*doc)) Build(const_cast<XmlElement*>(root));
}

// Replaces the current map. The old heaps go first, so a document with no pools still leaves the
// map empty.
void CMemoryMap::Build(void* rootPtr) {
    const auto* root = static_cast<const XmlElement*>(rootPtr);
    Clear(false);
    m_uFailedPools = 0;
    m_failure[0] = 0;
    std::vector<SHeapDesc> descs;
    CPoolReader(descs, m_uUnitWarnings).ReadChildren(root, nullptr);
    if (descs.empty()) return;
    HeapManager* hm = HeapManager::Instance();
    if (!hm) return;  // the named heaps have nowhere to live
    m_entries.Reserve(u32(descs.size()));
    for (const SHeapDesc& d : descs) {
        // Both names are resolved at this point, so a pool made by this map is found only if it
        // stands earlier in the list. A null parent, for instance after that parent failed, makes
        // CreateHeap use the system pool.
        IAllocPool* parent = d.parent ? hm->FindHeap(d.parent) : nullptr;
        IAllocPool* fallback = d.fallbackHeap ? hm->FindHeap(d.fallbackHeap) : nullptr;
        const char* why = nullptr;
        if (!CreateHeap(parent, d, fallback, why)) {
            // Only the first failure keeps its text, as later ones often follow from it; all are
            // counted and logged.
            if (m_uFailedPools++ == 0) {
                if (why)
                    std::snprintf(m_failure, sizeof m_failure, "pool \"%s\" could not be created: %s", d.name, why);
                else
                    std::snprintf(m_failure, sizeof m_failure, "pool \"%s\" could not be created", d.name);
            }
            Log::Print(1, "MemoryMap", "Pool \"%s\" could not be created\n", d.name);
        }
    }
}

namespace {
// Constructs an object in a block from the given heap, aligned to at least 16 bytes; null when the
// heap has no room. The object must go back through DestroyOn with that same heap.
template <class T, class... A>
T* MakeOn(IAllocPool* heap, A&&... args) {
    void* mem = heap->Alloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), 0, 0, "");
    return mem ? new (mem) T(std::forward<A>(args)...) : nullptr;
}

void DestroyOn(IAllocPool* heap, IAllocPool* obj) {
    obj->~IAllocPool();
    heap->Free(obj, 0, 0, "");
}

// Slot pools live on the system pool, not on the map's heap: one that still
// holds blocks when the map goes is kept for the process (see
// CSlotPool::Retire), so it must outlive the map's heap.
IAllocPool* HomeOf(IAllocPool* mapHeap, IAllocPool* heap) {
    return heap->GetTypeTag() == FourCC("SLOT") ? Mem::DefaultHeap() : mapHeap;
}

// The constructors cannot return a failure, so the finished object is asked whether it got its
// memory. The casts rely on kind being the one the object was built for; unknown kinds were built
// as CHeap.
bool Usable(IAllocPool* h, u32 kind) {
    switch (kind) {
        case HEAP_KIND_HEAP:
        case HEAP_KIND_UNKNOWN: return static_cast<CHeap*>(h)->IsInitialised();
        case HEAP_KIND_SIMPLE: return static_cast<CSimpleHeap*>(h)->IsValid();
        case HEAP_KIND_SLOT: return static_cast<CSlotPool*>(h)->IsValid();
        case HEAP_KIND_STATIC_SLOT: return static_cast<CStaticSlotHeap*>(h)->IsValid();
        case HEAP_KIND_PER_FRAME: return static_cast<CPerFrameHeap*>(h)->IsValid();
        default: return true;
    }
}
}  // namespace

// Works in steps that a failure has to undo: copy the name, build the heap, register it, hand out
// its roles, record the entry. On false the name copy has been freed; why is set only where a
// specific reason is known.
bool CMemoryMap::CreateHeap(IAllocPool* parent, const SHeapDesc& d, IAllocPool* fallback, const char*& why) {
    HeapManager* hm = HeapManager::Instance();
    // Each frame costs a record and its share of the size: a count from a
    // damaged file could ask for more than any machine has.
    if (d.kind == HEAP_KIND_PER_FRAME && d.frames > kMaxPerFrameFrames) {
        why = "\"frames\" is above 16";
        return false;
    }
    IAllocPool* system = Mem::DefaultHeap();
    if (!parent) parent = system;
    const size_t len = std::strlen(d.name);
    // The descriptor's name points into the parsed text, which is gone after loading. The entry
    // owns this copy, and Clear frees it.
    auto* name = static_cast<char*>(m_pHeap->Alloc(len + 1, 4, ALLOC_ARRAY, 0, ""));
    if (!name) return false;
    std::memcpy(name, d.name, len + 1);
    IAllocPool* heap = nullptr;
    switch (d.kind) {
        case HEAP_KIND_HEAP:
        case HEAP_KIND_UNKNOWN: {
            const u32 size = d.kind == HEAP_KIND_HEAP ? d.size : 0;
            CHeap* h = nullptr;
            if (d.kind == HEAP_KIND_HEAP && (d.flags & HEAP_FLAG_VIRTUAL)) {
                // Taken for good: the region is not given back with the heap.
                void* region = system->Alloc(size, 16, 0, 0, "Virtual RAM");
                // A region of size 0 may be null and still gets its heap; for any other size null
                // means the allocation failed.
                if (region || size == 0) h = MakeOn<CHeap>(m_pHeap, region, size_t(size), name);
            } else {
                h = MakeOn<CHeap>(m_pHeap, parent, size_t(size), name, (d.flags & HEAP_FLAG_GPU) != 0);
            }
            if (h && fallback) h->SetOverflowHeap(fallback);
            heap = h;
            break;
        }
        case HEAP_KIND_SIMPLE:
            heap = MakeOn<CSimpleHeap>(m_pHeap, parent, size_t(d.size), name,
                                       d.bookKeepingPool ? hm->FindHeap(d.bookKeepingPool) : nullptr,
                                       (d.flags & (HEAP_FLAG_GPU | HEAP_FLAG_AUDIO)) != 0);
            break;
        // Reuse is tried only under the system pool, because Clear retires only slot pools with
        // that parent.
        case HEAP_KIND_SLOT:
            // A pool of the same shape kept from an earlier map serves again.
            if (parent == system) heap = CSlotPool::TakeRetired(size_t(d.size), size_t(d.pageSize), name);
            // Placed on the system pool rather than m_pHeap, matching what HomeOf answers when the
            // pool is destroyed.
            if (!heap) heap = MakeOn<CSlotPool>(system, parent, size_t(d.size), name, size_t(d.pageSize));
            break;
        case HEAP_KIND_STATIC_SLOT:
            heap = MakeOn<CStaticSlotHeap>(m_pHeap, parent, d.slotInterval, d.maxSlotSize, d.slotPageSize,
                                           size_t(d.slotCapacity), size_t(d.fallbackCapacity), name, d.rules,
                                           d.ruleCount);
            break;
        case HEAP_KIND_PER_FRAME:
            heap = MakeOn<CPerFrameHeap>(m_pHeap, parent, size_t(d.size), name, d.frames);
            break;
        case HEAP_KIND_REDIRECT:
            heap = MakeOn<CRedirectPool>(m_pHeap, name);
            break;
        // Borrows a heap that is already registered under this name. The map neither registers nor
        // destroys it, here or in Clear.
        case HEAP_KIND_DUMMY:
            heap = hm->FindHeap(d.name);
            break;
    }
    const bool dummy = d.kind == HEAP_KIND_DUMMY;
    // Usability is tested before AddHeap, so a half-built heap never becomes visible by name, and
    // the object can be destroyed here without being removed from the manager.
    if (heap && !dummy && (!Usable(heap, d.kind) || !hm->AddHeap(heap))) {
        DestroyOn(HomeOf(m_pHeap, heap), heap);
        heap = nullptr;
    }
    if (!heap) {
        m_pHeap->Free(name, ALLOC_ARRAY, 0, "");
        // A likely explanation, worked out after the fact by comparing sizes. It is given only for
        // a named parent, not for the system pool.
        if (parent != system && parent->GetLargestFreeBlock(0) < d.size) why = "larger than what its parent pool has left";
        return false;
    }
    // Pools are created in document order, so when several carry the same role flag the last one
    // takes the role.
    if (d.flags & HEAP_FLAG_HI) hm->SetHiHeap(heap);
    if (d.flags & HEAP_FLAG_DEFAULT) hm->SetDefaultHeap(heap);
    if (d.flags & HEAP_FLAG_SMALL) hm->SetSmallHeap(heap, 128);
    SMemoryMapEntry e;
    e.namesHeap = m_pHeap;
    e.heap = heap;
    e.name = name;
    // The flag counts only for the general heap kind; on other kinds it is ignored and
    // SetPoolsLocked passes them by.
    e.lockable = u8(d.kind == HEAP_KIND_HEAP && (d.flags & HEAP_FLAG_LOCKABLE));
    e.dummy = u8(dummy);
    if (!m_entries.PushBack(e)) {
        // No room to remember it: undo, so nothing is left unowned.
        if (!dummy) {
            hm->RemoveHeap(heap);
            DestroyOn(HomeOf(m_pHeap, heap), heap);
        }
        m_pHeap->Free(name, ALLOC_ARRAY, 0, "");
        return false;
    }
    return true;
}

// Takes entries from the back, so children are released before the parents they draw memory from.
// With keep set, the heap in use as the thread heap survives: it leaves the manager and the list,
// but the object and its name stay allocated.
void CMemoryMap::Clear(bool keep) {
    HeapManager* hm = HeapManager::Instance();
    IAllocPool* system = Mem::DefaultHeap();
    while (!m_entries.IsEmpty()) {
        SMemoryMapEntry e = m_entries.Back();
        bool kept = false;
        if (hm) {
            // The manager's roles are withdrawn before the heap is destroyed; otherwise it would
            // go on handing out a dead pointer.
            if (hm->GetHiHeap() == e.heap) hm->SetHiHeap(nullptr);
            if (hm->GetThreadHeap() == e.heap) {
                hm->SetDefaultHeap(system);
                kept = keep;
            }
            if (hm->GetSmallHeap() == e.heap) hm->SetSmallHeap(nullptr, 128);
            if (!e.dummy) hm->RemoveHeap(e.heap);
        }
        if (kept) {
            e.heap->PopMarker();
        } else {
            // A slot pool with live blocks is retired instead of destroyed, so those blocks stay
            // valid. Its parent must be the system pool, as any other parent could be destroyed
            // later in this same loop. Retire comes last in the chain because it acts and does not
            // merely test.
            const bool retire = !e.dummy && e.heap->GetTypeTag() == FourCC("SLOT") &&
                                e.heap->GetLiveAllocations() != 0 &&
                                static_cast<CSlotPool*>(e.heap)->GetParent() == system &&
                                CSlotPool::Retire(static_cast<CSlotPool*>(e.heap));
            if (!e.dummy && !retire) DestroyOn(HomeOf(e.namesHeap, e.heap), e.heap);
            // Freed after the heap object, which was given this pointer when it was built.
            e.namesHeap->Free(e.name, ALLOC_ARRAY, 0, "");
        }
        m_entries.PopBack();
    }
    m_entries.Release();
}

// Compares case exactly; with duplicate names the earliest entry wins. A null name finds nothing.
IAllocPool* CMemoryMap::Find(const char* name) const {
    for (const SMemoryMapEntry& e : m_entries)
        if (name && std::strcmp(e.name, name) == 0) return e.heap;
    return nullptr;
}

// Dummy entries are included, so a borrowed heap is stepped too.
void CMemoryMap::NextFrame() {
    for (const SMemoryMapEntry& e : m_entries) e.heap->NextFrame();
}

// Locking counts down and unlocking counts up, and the pools are touched only when the counter
// crosses between 1 and 0. Starting from 1, two locks go to 0 (pools lock) and -1 (nothing), then
// two unlocks go to 0 (nothing) and 1 (pools unlock). The guard spans the walk, so counter and
// pools change together.
void CMemoryMap::SetPoolsLocked(bool lock) {
    CScopedLock guard(m_lock);
    const i32 before = m_iLockCounter;
    m_iLockCounter += lock ? -1 : 1;
    if (before >= 1 && m_iLockCounter <= 0) {
        for (const SMemoryMapEntry& e : m_entries)
            if (e.lockable) e.heap->LockPool();
    } else if (before <= 0 && m_iLockCounter >= 1) {
        for (const SMemoryMapEntry& e : m_entries)
            if (e.lockable) e.heap->UnlockPool();
    }
}

// Thread map.

u32 CThreadMapParser::PriorityFromName(const char* name) {
    static const struct { const char* name; u32 level; } levels[] = {
        {"Highest", 90}, {"NearlyHighest", 80}, {"High", 70},        {"MedHigh", 60}, {"Medium", 50},
        {"MedLow", 40},  {"Low", 30},           {"NearlyLowest", 20}, {"Lowest", 10}};
    if (name)
        for (const auto& l : levels)
            if (std::strcmp(name, l.name) == 0) return l.level;
    // A missing or unknown name gets the level of "Medium". The match is exact in case, so "high"
    // ends up here too.
    return 50;
}

// Builds a bit mask from a comma-separated list of core numbers: "0,2" gives 1 | 4 = 5. No
// attribute means all cores.
u32 CThreadMapParser::CoreMaskFromText(const char* t) {
    if (!t) return 0xFFFFFFFFu;
    u32 mask = 0;
    for (;;) {
        const char* end = std::strchr(t, ',');
        const size_t n = end ? size_t(end - t) : std::strlen(t);
        const u32 core = XmlNumber::StrToUL32(t, n, 10) % 256;
        // Cores above 31 have no bit in the mask, and shifting by that much would be undefined.
        if (core < 32) mask |= 1u << core;
        if (!end) break;
        t = end + 1;
    }
    // A list that named no usable core, such as "40", falls back to all cores rather than to a
    // mask that allows none.
    return mask ? mask : 0xFFFFFFFFu;
}

void CThreadMapParser::Load(const char* path) {
    std::vector<char> text;
    if (!ReadWholeFile(path, text)) return;
    LoadText(text.data());
}

void CThreadMapParser::LoadText(char* text) {
    auto doc = std::make_unique<XmlDocument>();
    ParseText(text, *doc);  // what was parsed before a fault is still read
    const XmlElement* root = FirstElement(*doc);
    if (!root) return;
    CThreadMap* table = CThreadMap::Get();
    // Room is added on top of the present count because threads are appended; entries from earlier
    // loads stay in the table.
    table->Reserve(table->GetCount() + XmlNode::CountChildren(root, "Thread"));
    for (const XmlElement* t = root->first_node("Thread", 0, false); t; t = t->next_sibling("Thread", 0, false)) {
        if (t->type() != rapidxml::node_element) continue;
        const char* name = XmlNode::GetAttributeValue(t, "name");
        const char* stack = XmlNode::GetAttributeValue(t, "stackSize");
        // Missing attributes fall back to an empty name, all cores, medium priority and a 65536
        // stack. The stack size is a plain decimal number, not a size with a unit as in the memory
        // map.
        table->AddThread(name ? name : "", CoreMaskFromText(XmlNode::GetAttributeValue(t, "cores")),
                         PriorityFromName(XmlNode::GetAttributeValue(t, "priority")),
                         stack ? XmlNumber::StrToUL32(stack, std::strlen(stack), 10) : 65536);
    }
}
