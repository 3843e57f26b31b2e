/*
 * Runs script-driven movies in a Duktape heap and turns their display objects into snapshots a
 * renderer can draw. A Loader reads and checks a movie file into a definition, a Movie starts a
 * heap from it, and Advance runs whole frames and then captures the display tree into one of two
 * buffers that are swapped under a lock. Engine code holds script objects through Value, which
 * points into a reference table kept by the MovieCore the movie and its values share. Script runs
 * inside protected calls, because the interpreter raises errors by long jump.
 */
#include "platform/flash/flash_kit.h"

#include "platform/flash/flash_runtime.js.h"

#include <duktape.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace FlashKit {

namespace {

// The monotonic clock is used because script deadlines are compared with it: a change of the wall
// clock must neither cut a script short nor let it run on.
u64 NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return u64(t.tv_sec) * 1000000000ull + u64(t.tv_nsec);
}

// A null s gives an empty string, so a null result means one thing only: the block is full. The
// caller owns the copy and gives it back with Free.
char* CopyText(const char* s) {
    const size_t n = s ? std::strlen(s) : 0;
    char* p = static_cast<char*>(Alloc(n + 1));
    if (!p) return nullptr;
    if (n) std::memcpy(p, s, n);
    p[n] = 0;
    return p;
}

// A script's number as a 32-bit integer the way the script's own integer
// conversions make it (NaN and the infinities 0, the rest wrapped), so that
// no value, however large, reaches a plain cast.
u32 WrapU32(f64 v) {
    // fmod of a NaN or an infinity is NaN, and casting that to an integer is undefined, so both
    // are turned away first.
    if (!std::isfinite(v)) return 0;
    f64 m = std::fmod(std::trunc(v), 4294967296.0);
    // fmod keeps the sign of its input, so negative numbers are moved up by 2^32: -1 stays -1
    // after fmod and becomes 4294967295. A large value only wraps: 4294967298.5 is cut to
    // 4294967298 and gives 2.
    if (m < 0) m += 4294967296.0;
    return u32(m);
}

// Copies at most cap - 1 bytes and always ends the text: 70 bytes into a 64-byte field keep the
// first 63. cap must be at least 1, since cap - 1 would wrap at 0. src needs no terminator, which
// the font names of a movie file do not have.
void CopyInto(char* dst, size_t cap, const char* src, size_t n) {
    if (n >= cap) n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// A growable array in the player's block.
template <class T>
struct KitArray {
    // There is no destructor, so the owner calls FreeAll. Elements are moved as plain bytes when
    // the array grows, and pointers into p are good only until the next Reserve or Push.
    T* p = nullptr;
    u32 n = 0, cap = 0;
    bool Reserve(u32 want) {
        if (want <= cap) return true;
        // Doubling keeps the number of moves low. From a cap of 16, a want of 17 gives 32 and a
        // want of 40 gives 64; an empty array starts at 16.
        u32 c = cap ? cap * 2 : 16;
        while (c < want) c *= 2;
        T* q = static_cast<T*>(Realloc(p, size_t(c) * sizeof(T)));
        // p and cap are not touched yet, so after a failure the array still holds what it had.
        if (!q) return false;
        p = q;
        cap = c;
        return true;
    }
    // v is read after Reserve may have moved the block, so it must not refer to an element of this
    // same array.
    bool Push(const T& v) {
        if (!Reserve(n + 1)) return false;
        p[n++] = v;
        return true;
    }
    void FreeAll() {
        Free(p);
        p = nullptr;
        n = cap = 0;
    }
};

// A request for zero bytes asks for one, so that a null result can only mean a failed allocation.
void* DukAlloc(void*, duk_size_t size) { return Alloc(size ? size : 1); }
void* DukRealloc(void*, void* ptr, duk_size_t size) {
    // The interpreter shrinks a block to nothing through this call, and null is the result it
    // accepts for a size of zero.
    if (size == 0) {
        Free(ptr);
        return nullptr;
    }
    return Realloc(ptr, size);
}
void DukFree(void*, void* ptr) { Free(ptr); }
// The interpreter requires that its fatal handler does not return: its state is no longer usable,
// so the process ends here.
void DukFatal(void*, const char* msg) {
    std::fprintf(stderr, "movie player: fatal interpreter error: %s\n", msg ? msg : "");
    std::abort();
}

// Scratch interpreter of the loader's script checks.
duk_context* NewHeap(void* udata) { return duk_create_heap(DukAlloc, DukRealloc, DukFree, udata, DukFatal); }

// "file:line: message" of the error at idx. What a script threw may run
// script as it is read (getters, toString, a proxy's traps): it is read
// under the interpreter's protection, and what cannot be read is named so.
void FormatError(duk_context* ctx, duk_idx_t idx, char* out, u32 cap) {
    // With no room there is nothing to write, not even a terminator.
    if (!cap) return;
    struct SRead {
        duk_idx_t at;
        char* out;
        u32 cap;
    } read{duk_normalize_index(ctx, idx), out, cap};
    const duk_idx_t top = duk_get_top(ctx);
    auto run = [](duk_context* c, void* u) -> duk_ret_t {
        const SRead& r = *static_cast<SRead*>(u);
        if (duk_is_object(c, r.at)) {
            duk_get_prop_string(c, r.at, "fileName");
            const char* file = duk_is_string(c, -1) ? duk_get_string(c, -1) : "?";
            duk_get_prop_string(c, r.at, "lineNumber");
            const i32 line = duk_is_number(c, -1) ? duk_get_int(c, -1) : 0;
            // duk_safe_to_string replaces the value it converts, so it works on a copy. The file
            // name stays on the stack until the text is written, which keeps its characters valid.
            duk_dup(c, r.at);
            std::snprintf(r.out, r.cap, "%s:%d: %s", file, line, duk_safe_to_string(c, -1));
        } else {
            duk_dup(c, r.at);
            std::snprintf(r.out, r.cap, "%s", duk_safe_to_string(c, -1));
        }
        return 0;
    };
    if (duk_safe_call(ctx, run, &read, 0, 1) != DUK_EXEC_SUCCESS)
        std::snprintf(out, cap, "?:0: (a thrown value that could not be read)");
    // Drops the value the protected call left, so the caller finds the stack as it was, with the
    // error still at idx.
    duk_set_top(ctx, top);
}

// The interpreter raises its errors (a script's, or its memory running out)
// by long jump, past any destructor, and one raised outside any call ends
// the program. f runs inside a protected call of its own: a native holding
// engine values raises the error again once the values are gone, the
// engine's own calls fail. f returns what it leaves on the stack (0 or 1);
// one value is left either way, false leaving the error.
template <class F>
bool Guarded(duk_context* ctx, F& f) {
    struct T {
        static duk_ret_t Run(duk_context* c, void* u) { return (*static_cast<F*>(u))(c); }
    };
    // The call asks for one result, and the interpreter fills in undefined when f leaves none.
    // Callers therefore pop exactly one value on success and find exactly one error on failure.
    return duk_safe_call(ctx, &T::Run, &f, 0, 1) == DUK_EXEC_SUCCESS;
}

bool g_bSystem = false;

}  // namespace

// ---------------------------------------------------------------- the core

class MovieCore;
namespace {
// Holds a movie while a call into it runs, so that a function handler or
// listener that unloads it (lets go of its last outside reference) does not
// destroy it under the call. Nothing is held while it is being destroyed.
struct SMovieGrip {
    const Movie* p;
    SMovieGrip(const Movie* movie, const MovieCore* core);
    ~SMovieGrip() {
        if (p) p->Release();
    }
    SMovieGrip(const SMovieGrip&) = delete;
    SMovieGrip& operator=(const SMovieGrip&) = delete;
};
}  // namespace

// What a movie's values point at: the interpreter heap and the reference
// table. It outlives the movie while values still count it, so that they
// can tell they were orphaned.
class MovieCore : public RefCounted {
public:
    duk_context* ctx = nullptr;
    Movie* pMovie = nullptr;
    Loader* pLoader = nullptr;  // the movie's definition holds it
    // Counts the managed values, strings included, that point at this core. Each also holds a
    // reference on the core, so the core cannot go before the last of them.
    std::atomic<i32> iLiveValues{0};
    // Slots of the reference table that were let go and may be used again. AddRefAt takes from
    // here before it opens a new slot at uNextRef.
    KitArray<u32> freeRefs;
    u32 uNextRef = 0;
    // One counted reference for each function object made by CreateFunction, so a handler used for
    // two functions is in here twice.
    KitArray<FunctionHandler*> handlers;
    // The index into this table is stored as a hidden number on the script object. Entries must
    // keep their place: a freed one becomes null and is filled again later.
    KitArray<UserData*> userData;
    struct SImage {
        char* pURL;
        Image* pImage;
    };
    // Images by URL, with a null image where the creator had none, so that a missing image is not
    // asked for at every capture.
    KitArray<SImage> images;
    char szLastError[512] = {};
    // Nesting of script entries. The deadline belongs to the outermost one, so a handler that
    // calls back into script shares the time already running.
    u32 uDepth = 0;
    u64 uDeadline = 0;
    bool bClosing = false;  // the movie is being destroyed
    bool bCapturing = false;

    ~MovieCore() override { Close(); }

    bool Alive() const { return ctx != nullptr; }

    // Runs from the movie's destructor and again from the core's own. The second run finds empty
    // tables and no heap, and does nothing more.
    void Close() {
        // Set before anything is let go: from here on a grip holds nothing, so the movie under
        // destruction is not referenced again, and function finalizers leave the handler table
        // alone.
        bClosing = true;
        // Each entry leaves the table before it is told: its OnDestroy may
        // detach it from its object, which would let it go a second time.
        for (u32 i = 0; i < userData.n; ++i)
            if (UserData* data = userData.p[i]) {
                userData.p[i] = nullptr;
                // The heap is still there at this point, so an OnDestroy that uses script values
                // of the movie finds them alive.
                data->OnDestroy(pMovie);
                data->Release();
            }
        userData.FreeAll();
        if (ctx) {
            // Once ctx is null the remaining values count as orphaned. Their Release then skips
            // the reference table, which went with the heap.
            duk_destroy_heap(ctx);
            ctx = nullptr;
        }
        // Handlers go after the heap, because the function objects in it hold bare pointers to
        // them and their finalizers run while the heap is destroyed.
        for (u32 i = 0; i < handlers.n; ++i) handlers.p[i]->Release();
        handlers.FreeAll();
        ClearImages();
        images.FreeAll();
        freeRefs.FreeAll();
        pMovie = nullptr;
    }

    void ClearImages() {
        for (u32 i = 0; i < images.n; ++i) {
            Free(images.p[i].pURL);
            if (images.p[i].pImage) images.p[i].pImage->Release();
        }
        // Only the count is reset: the array's memory is kept for the next capture. Display items
        // hold image references of their own and are not affected.
        images.n = 0;
    }

    // Reference table in the heap stash.
    void PushRefs() {
        // The stash cannot be reached from script, so no script can find or change the reference
        // table. One value, the table, is left on the stack.
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, "refs");
        duk_remove(ctx, -2);
    }
    u32 AddRefAt(duk_idx_t idx) {
        // PushRefs moves the top of the stack, so a relative index has to be fixed before it.
        idx = duk_normalize_index(ctx, idx);
        u32 id;
        // Reusing slots keeps the table dense. With slots 0, 1 and 2 in use, dropping 1 makes the
        // next call return 1 again, and only the one after it opens slot 3.
        if (freeRefs.n) id = freeRefs.p[--freeRefs.n];
        else id = uNextRef++;
        PushRefs();
        duk_dup(ctx, idx);
        duk_put_prop_index(ctx, -2, id);
        duk_pop(ctx);
        return id;
    }
    void PushRef(u32 id) {
        PushRefs();
        duk_get_prop_index(ctx, -1, id);
        duk_remove(ctx, -2);
    }
    void DropRef(u32 id) {
        PushRefs();
        // The entry is deleted, since a stored reference would keep the object from being
        // collected.
        duk_del_prop_index(ctx, -1, id);
        duk_pop(ctx);
        // If the list cannot grow, the slot number is just not used again. That costs one table
        // index and nothing else.
        freeRefs.Push(id);
    }

    // Script entry: the outermost call sets the deadline.
    void Enter() {
        if (uDepth++ == 0) {
            const u32 ms = pLoader ? pLoader->GetScriptTimeBudget() : 0;
            // A budget of 250 ms sets the deadline 250000000 ns from now. A budget of 0, or no
            // loader, leaves it at 0, which the time-out check takes as no limit.
            uDeadline = ms ? NowNs() + u64(ms) * 1000000ull : 0;
        }
    }
    void Leave() {
        if (--uDepth == 0) uDeadline = 0;
    }

    void ReportError(duk_idx_t idx, const char* what) {
        char text[480];
        // Reading the error may run script: it gets a time budget too.
        Enter();
        FormatError(ctx, idx, text, sizeof(text));
        Leave();
        // Kept in the core for GetLastError and overwritten by the next error. The text buffer is
        // smaller than szLastError, so this copy cuts nothing more.
        std::snprintf(szLastError, sizeof(szLastError), "%s", text);
        if (pLoader)
            pLoader->LogText(Log::kScriptError, "%s: %s (%s)\n",
                             pMovie && pMovie->GetMovieDef() ? pMovie->GetMovieDef()->GetFileURL() : "movie", text,
                             what);
    }

    // Runs f inside the interpreter's protection: whatever a script throws
    // (getters and setters included) fails this operation, is reported, and
    // leaves the stack as it was.
    template <class F>
    bool Protected(F& f, const char* what) {
        struct T {
            static duk_ret_t Run(duk_context* c, void* u) {
                (*static_cast<F*>(u))(c);
                return 0;
            }
        };
        // A handler may let go of the movie's last outside reference from
        // inside the call: the heap stays until the call is over.
        const SMovieGrip grip(pMovie, this);
        const duk_idx_t top = duk_get_top(ctx);
        Enter();
        // Leave and the error report come after this call on either path, so the depth stays right
        // whatever the script threw.
        const bool ok = duk_safe_call(ctx, &T::Run, &f, 0, 1) == DUK_EXEC_SUCCESS;
        Leave();
        if (!ok) ReportError(-1, what);
        // Drops both the result or error and whatever f had left on the stack when it returned
        // early. This is why the bodies passed in need no cleanup of their own.
        duk_set_top(ctx, top);
        return ok;
    }

    // Whether the object at idx has the stashed prototype in its chain
    // (depth 1: directly). Reads no property, so no script runs.
    bool HasPrototype(duk_idx_t idx, const char* stashed, u32 depth) {
        idx = duk_normalize_index(ctx, idx);
        if (!duk_is_object(ctx, idx)) return false;
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, stashed);
        duk_dup(ctx, idx);
        // Three values are on the stack in the loop: the stash, the wanted prototype and the
        // current object. Each step replaces the current object by its prototype, so the final pop
        // of three fits however the loop ends.
        bool found = false;
        for (u32 i = 0; i < depth && !found; ++i) {
            duk_get_prototype(ctx, -1);
            duk_remove(ctx, -2);
            // The end of the chain: the prototype of a root object reads as undefined.
            if (!duk_is_object(ctx, -1)) break;
            found = duk_strict_equals(ctx, -1, -2) != 0;
        }
        duk_pop_3(ctx);
        return found;
    }

    void Note(u32 dir, u32 kind, const char* target, const char* name, const Value* args, u32 n,
              const Value* result, bool ok) {
        // pMovie is null once the core is closed. That can be so here, when the call being noted
        // has let go of the movie while a value still held the core.
        Journal* j = pMovie ? pMovie->GetJournal() : nullptr;
        if (!j) return;
        JournalEntry e;
        e.uDirection = dir;
        e.uKind = kind;
        e.pTarget = target ? target : "";
        e.pName = name ? name : "";
        // The entry borrows the caller's strings and values, which often lie on the caller's
        // stack. They can be relied on only while Record runs.
        e.pArgs = args;
        e.uArgCount = n;
        e.pResult = result;
        e.bOk = ok;
        j->Record(e);
    }

    // JS value at idx into out (out released first).
    void ToValue(duk_idx_t idx, Value* out);
    // Hands from's reference over to to (to released first, from left
    // undefined): no copy that could fail on a full block.
    static void MoveValue(Value& from, Value* to) {
        // With no target, from keeps its reference and lets it go in its owner's hands. The live
        // count does not change in a move, as one value takes the place of another.
        if (!to || to == &from) return;
        to->Release();
        to->m_payload = from.m_payload;
        to->m_uType = from.m_uType;
        to->m_pCore = from.m_pCore;
        from.m_uType = VT_Undefined;
        from.m_pCore = nullptr;
    }
    void PushValue(const Value& v);
};

namespace {
// Nothing is held without a core or while it closes. A reference taken during destruction would
// fall back to zero on release and destroy the movie a second time.
SMovieGrip::SMovieGrip(const Movie* movie, const MovieCore* core) : p(core && !core->bClosing ? movie : nullptr) {
    if (p) p->AddRef();
}
}  // namespace

// ---------------------------------------------------------------- values

Value::Value(const Value& o) : m_payload(o.m_payload), m_uType(o.m_uType), m_pCore(nullptr) {
    if (!o.IsManaged()) return;
    m_pCore = o.m_pCore;
    if (m_pCore) {
        m_pCore->AddRef();
        m_pCore->iLiveValues.fetch_add(1);
    }
    if (GetType() == VT_String) {
        m_payload.rec->iRefs.fetch_add(1);
    } else if (m_pCore && m_pCore->Alive()) {
        MovieCore* core = m_pCore;
        u32 ref = 0;
        auto copy = [&](duk_context*) -> duk_ret_t {
            // Raising an error here outside a protected call would end the program: storing the
            // new reference may need interpreter memory, and this constructor can run from plain
            // engine code.
            core->PushRef(o.m_payload.ref);
            ref = core->AddRefAt(-1);
            return 0;
        };
        const bool copied = Guarded(core->ctx, copy);
        // Guarded leaves one value either way, the undefined result or the error.
        duk_pop(core->ctx);
        if (copied) {
            m_payload.ref = ref;
        } else {
            // Out of interpreter memory the copy holds nothing.
            core->iLiveValues.fetch_sub(1);
            core->Release();
            m_pCore = nullptr;
            m_uType = VT_Undefined;
            m_payload.n = 0;
        }
    }
}

Value& Value::operator=(const Value& o) {
    if (this == &o) return *this;
    // The copy is made before the old content goes, because o may be kept alive only by what this
    // value holds. Its fields are then taken over and the copy blanked, so that its destructor
    // releases nothing.
    Value copy(o);
    Release();
    m_payload = copy.m_payload;
    m_uType = copy.m_uType;
    m_pCore = copy.m_pCore;
    copy.m_uType = VT_Undefined;
    copy.m_pCore = nullptr;
    return *this;
}

void Value::Release() {
    if (IsManaged()) {
        if (GetType() == VT_String) {
            StringRecord* r = m_payload.rec;
            // fetch_sub returns the count before the step, so 1 means this was the last holder.
            // The text lies in the same block as the record and goes with it.
            if (r->iRefs.fetch_sub(1) == 1) Free(r);
        } else if (m_pCore && m_pCore->Alive()) {
            // With the heap gone there is no slot to drop: the table was destroyed with it.
            m_pCore->DropRef(m_payload.ref);
        }
        if (m_pCore) {
            m_pCore->iLiveValues.fetch_sub(1);
            // May be the last reference and destroy the core, so it comes after every other use of
            // m_pCore.
            m_pCore->Release();
        }
    }
    m_pCore = nullptr;
    m_uType = VT_Undefined;
    m_payload.n = 0;
}

// A string is never orphaned, since its text lies in the player's block and not in the interpreter
// heap. An object is, once its movie has closed.
bool Value::IsOrphaned() const { return IsManaged() && GetType() != VT_String && (!m_pCore || !m_pCore->Alive()); }

// The pointer is good only while this value keeps its content. Anything but a string, and a string
// set from null, reads as an empty text, so the result is never null.
const char* Value::GetString() const {
    if (GetType() != VT_String) return "";
    if (IsManaged()) return m_payload.rec->pText;
    return m_payload.s ? m_payload.s : "";
}

// Strings are not parsed: they give 0, as do null, undefined and objects.
f64 Value::GetNumeric() const {
    switch (GetType()) {
    case VT_Int: return m_payload.i;
    case VT_UInt: return m_payload.u;
    case VT_Number: return m_payload.n;
    case VT_Boolean: return m_payload.b ? 1 : 0;
    default: return 0;
    }
}

void Value::SetUndefined() { Release(); }
void Value::SetNull() {
    Release();
    m_uType = VT_Null;
}
void Value::SetBoolean(bool b) {
    Release();
    m_uType = VT_Boolean;
    m_payload.b = b;
}
void Value::SetInt(i32 v) {
    Release();
    m_uType = VT_Int;
    m_payload.i = v;
}
void Value::SetUInt(u32 v) {
    Release();
    m_uType = VT_UInt;
    m_payload.u = v;
}
void Value::SetNumber(f64 v) {
    Release();
    m_uType = VT_Number;
    m_payload.n = v;
}
// Outside the value's own text, only the pointer is stored. The characters must then stay in place
// for as long as this value, or an unmanaged copy of it, is read.
void Value::SetString(const char* s) {
    if (s && IsManaged() && GetType() == VT_String) {
        StringRecord* r = m_payload.rec;
        // The end is included, so a pointer to the terminator gives an empty text. For a record
        // holding "hello", s = pText + 2 gives a new record with "llo" and length 3.
        if (s >= r->pText && s <= r->pText + r->uLength) {
            // Its own text: a plain pointer would outlive the record it
            // points into, so the value keeps the text in a record of its own.
            if (s == r->pText) return;
            const size_t n = std::strlen(s);
            auto* fresh = static_cast<StringRecord*>(Alloc(sizeof(StringRecord) + n + 1));
            if (!fresh) {
                Release();
                return;
            }
            char* text = reinterpret_cast<char*>(fresh + 1);
            // Copied before the old record is let go, as s points into it. The value stays a
            // managed string throughout, so the core reference and the live count remain as they
            // are.
            std::memcpy(text, s, n + 1);
            fresh->pText = text;
            fresh->uLength = u32(n);
            new (&fresh->iRefs) std::atomic<i32>(1);
            if (r->iRefs.fetch_sub(1) == 1) Free(r);
            m_payload.rec = fresh;
            return;
        }
    }
    Release();
    m_uType = VT_String;
    m_payload.s = s;
}

// Types must match first, so Int 5 and Number 5 are not equal. A NaN does not equal itself,
// strings compare by text, and objects are equal only when they are the same script object.
bool Value::operator==(const Value& o) const {
    if (GetType() != o.GetType()) return false;
    switch (GetType()) {
    case VT_Undefined:
    case VT_Null: return true;
    case VT_Boolean: return m_payload.b == o.m_payload.b;
    case VT_Int: return m_payload.i == o.m_payload.i;
    case VT_UInt: return m_payload.u == o.m_payload.u;
    case VT_Number: return m_payload.n == o.m_payload.n;
    case VT_String: return std::strcmp(GetString(), o.GetString()) == 0;
    default: break;
    }
    // References from two movies belong to two heaps and cannot be compared. Orphaned objects are
    // equal to nothing, themselves included.
    if (!IsManaged() || !o.IsManaged() || m_pCore != o.m_pCore || !m_pCore || !m_pCore->Alive()) return false;
    duk_context* ctx = m_pCore->ctx;
    m_pCore->PushRef(m_payload.ref);
    m_pCore->PushRef(o.m_payload.ref);
    const bool same = duk_strict_equals(ctx, -1, -2);
    duk_pop_2(ctx);
    return same;
}

void MovieCore::ToValue(duk_idx_t idx, Value* out) {
    idx = duk_normalize_index(ctx, idx);
    // The script value is on the stack by now, so out may be the very value that referred to it.
    out->Release();
    switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_NULL: out->SetNull(); return;
    case DUK_TYPE_BOOLEAN: out->SetBoolean(duk_get_boolean(ctx, idx) != 0); return;
    case DUK_TYPE_NUMBER: out->SetNumber(duk_get_number(ctx, idx)); return;
    case DUK_TYPE_STRING: {
        duk_size_t n = 0;
        const char* s = duk_get_lstring(ctx, idx, &n);
        // Record and text share one block, so a single Free gives back both. If it cannot be had,
        // out stays undefined.
        auto* rec = static_cast<StringRecord*>(Alloc(sizeof(StringRecord) + n + 1));
        if (!rec) return;
        char* text = reinterpret_cast<char*>(rec + 1);
        std::memcpy(text, s, n);
        text[n] = 0;
        rec->pText = text;
        rec->uLength = u32(n);
        new (&rec->iRefs) std::atomic<i32>(1);
        out->m_uType = VT_String | VT_ManagedBit;
        out->m_payload.rec = rec;
        out->m_pCore = this;
        AddRef();
        iLiveValues.fetch_add(1);
        return;
    }
    case DUK_TYPE_OBJECT: {
        const bool isInt = HasPrototype(idx, "IntP", 1);
        if (isInt || HasPrototype(idx, "UIntP", 1)) {
            // The box's own value, read without running any script. A box a
            // script made itself may have no value (nothing to read from)
            // or any number in it.
            duk_push_string(ctx, "value");
            // Reads the descriptor of the object's own property and not the property itself, so a
            // getter put there is not called. A getter's descriptor has no "value", and the result
            // is then 0.
            duk_get_prop_desc(ctx, idx, 0);
            f64 v = 0;
            if (duk_is_object(ctx, -1)) {
                duk_get_prop_string(ctx, -1, "value");
                if (duk_is_number(ctx, -1)) v = duk_get_number(ctx, -1);
                duk_pop(ctx);
            }
            duk_pop(ctx);
            // Wrapping first covers any number a script put in: 4294967295 becomes -1 as an Int
            // and stays 4294967295 as a UInt.
            if (isInt) out->SetInt(i32(WrapU32(v)));
            else out->SetUInt(WrapU32(v));
            return;
        }
        u32 type = VT_Object;
        if (duk_is_array(ctx, idx)) type = VT_Array;
        else if (HasPrototype(idx, "DispP", 16)) type = VT_DisplayObject;
        out->m_uType = type | VT_ManagedBit;
        out->m_payload.ref = AddRefAt(idx);
        out->m_pCore = this;
        AddRef();
        iLiveValues.fetch_add(1);
        return;
    }
    default: return;  // undefined and anything the engine cannot hold
    }
}

// Leaves exactly one value on the stack in every case. It can raise an interpreter error, so
// callers run it inside a protected call.
void MovieCore::PushValue(const Value& v) {
    switch (v.GetType()) {
    case VT_Null: duk_push_null(ctx); return;
    case VT_Boolean: duk_push_boolean(ctx, v.GetBool()); return;
    case VT_Number: duk_push_number(ctx, v.GetNumber()); return;
    case VT_String: duk_push_string(ctx, v.GetString()); return;
    case VT_Int:
    case VT_UInt: {
        // The box the script's Int()/UInt() would make, built directly: an
        // object of the box prototype with a read-only "value".
        duk_push_object(ctx);
        duk_push_heap_stash(ctx);
        duk_get_prop_string(ctx, -1, v.GetType() == VT_Int ? "IntP" : "UIntP");
        duk_remove(ctx, -2);
        duk_set_prototype(ctx, -2);
        duk_push_string(ctx, "value");
        if (v.GetType() == VT_Int) duk_push_int(ctx, v.GetInt());
        else duk_push_uint(ctx, v.GetUInt());
        // Each HAVE flag without its matching value flag sets that attribute to false: the
        // property is not writable, not enumerable and not configurable.
        duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE | DUK_DEFPROP_HAVE_ENUMERABLE |
                                  DUK_DEFPROP_HAVE_CONFIGURABLE);
        return;
    }
    default:
        // Only an object of this same live heap can be pushed. One from another movie, or an
        // orphan, would index a foreign table, so it goes in as undefined.
        if (v.IsObject() && v.IsManaged() && v.m_pCore == this && Alive()) {
            // A return inside body leaves only the lambda, not the method, so results travel
            // through variables declared before the macro. A comma outside parentheses would split
            // the macro's argument. The reference is copied to ref first because script run by the
            // body may release or replace this value.
            PushRef(v.m_payload.ref);
            return;
        }
        duk_push_undefined(ctx);
    }
}

namespace {
// A program function takes the name of the member it is first set as, for
// the journal.
void NameFunction(duk_context* ctx, duk_idx_t idx, const char* name) {
    idx = duk_normalize_index(ctx, idx);
    // Only functions that carry a handler are named, and only once: one first set as onOpen and
    // later as onClose is still noted as onOpen.
    if (!duk_is_function(ctx, idx) || !duk_has_prop_string(ctx, idx, DUK_HIDDEN_SYMBOL("h")) ||
        duk_has_prop_string(ctx, idx, DUK_HIDDEN_SYMBOL("n")))
        return;
    duk_push_string(ctx, name);
    duk_put_prop_string(ctx, idx, DUK_HIDDEN_SYMBOL("n"));
}

}  // namespace

// Runs body(ctx, obj) on this object value inside the interpreter's
// protection; fail when the value is no live object or a script throws.
#define OBJECT_PROTECTED(fail, what, body)                                                        \
    if (!IsObject() || !IsManaged() || !m_pCore || !m_pCore->Alive()) return fail;                \
    MovieCore* core = m_pCore;                                                                    \
    const Ptr<MovieCore> keepCore(core); /* the value may go inside the call */                 \
    const u32 ref = m_payload.ref;                                                                \
    auto run = [&](duk_context* ctx) {                                                            \
        core->PushRef(ref);                                                                       \
        const duk_idx_t obj = duk_get_top_index(ctx);                                             \
        (void)obj;                                                                                \
        body                                                                                      \
    };                                                                                            \
    if (!core->Protected(run, what)) return fail;

bool Value::HasMember(const char* name) const {
    bool has = false;
    OBJECT_PROTECTED(false, name, { has = duk_has_prop_string(ctx, obj, name) != 0; })
    return has;
}

bool Value::GetMember(const char* name, Value* out) const {
    // The name may be out's own text: out is replaced once it is noted.
    Value got;
    bool found = false;
    OBJECT_PROTECTED(false, name, {
        if (!duk_has_prop_string(ctx, obj, name)) return;
        duk_get_prop_string(ctx, obj, name);
        core->ToValue(-1, &got);
        found = true;
    })
    if (!found) return false;
    core->Note(JournalEntry::kIn, JournalEntry::kGet, "member", name, nullptr, 0, &got, true);
    MovieCore::MoveValue(got, out);
    return true;
}

bool Value::SetMember(const char* name, const Value& v) const {
    OBJECT_PROTECTED(false, name, {
        core->PushValue(v);
        NameFunction(ctx, -1, name);
        duk_put_prop_string(ctx, obj, name);
    })
    core->Note(JournalEntry::kIn, JournalEntry::kSet, "member", name, &v, 1, nullptr, true);
    return true;
}

bool Value::Invoke(const char* method, Value* result, const Value* args, u32 count) const {
    // The result may be this value or an argument: it is replaced only once
    // the call has read them.
    Value out;
    if (!IsObject() || !IsManaged() || !m_pCore || !m_pCore->Alive()) {
        if (result) *result = out;
        return false;
    }
    bool available = false;
    MovieCore* core = m_pCore;
    const Ptr<MovieCore> keepCore(core);  // the value may go inside the call
    const u32 ref = m_payload.ref;
    auto run = [&](duk_context* ctx) {
        core->PushRef(ref);
        const duk_idx_t obj = duk_get_top_index(ctx);
        duk_get_prop_string(ctx, obj, method);
        // A missing method is no script error: nothing is reported or noted, and available stays
        // false.
        if (!duk_is_function(ctx, -1)) return;
        available = true;
        duk_dup(ctx, obj);
        // Grows the stack up front for the object, the arguments and the few values one conversion
        // needs. An unusual count then fails with an error and does not overrun the stack.
        duk_require_stack(ctx, duk_idx_t(count) + 4);
        for (u32 i = 0; i < count; ++i) core->PushValue(args[i]);
        duk_call_method(ctx, duk_idx_t(count));
        if (result) core->ToValue(-1, &out);
    };
    const bool ok = core->Protected(run, method);
    // The conversion of the result may have begun before an error, so a failed call hands out
    // undefined.
    if (!ok) out.SetUndefined();
    if (available)
        core->Note(JournalEntry::kIn, JournalEntry::kCall, "member", method, args, count, result ? &out : nullptr, ok);
    MovieCore::MoveValue(out, result);
    return available && ok;
}

u32 Value::GetArraySize() const {
    u32 n = 0;
    OBJECT_PROTECTED(0, "length", { n = u32(duk_get_length(ctx, obj)); })
    return n;
}

bool Value::GetElement(u32 index, Value* out) const {
    bool found = false;
    OBJECT_PROTECTED(false, "element", {
        if (index < duk_get_length(ctx, obj)) {
            duk_get_prop_index(ctx, obj, index);
            // out may be this same value: the array was pushed from ref beforehand and stays on
            // the stack while out is released. If reading the element throws, out keeps its old
            // content.
            core->ToValue(-1, out);
            found = true;
        }
    })
    return found;
}

bool Value::SetElement(u32 index, const Value& v) const {
    OBJECT_PROTECTED(false, "element", {
        core->PushValue(v);
        duk_put_prop_index(ctx, obj, index);
    })
    return true;
}

// Writes at the index equal to the current length, which makes an array grow by one. The length is
// read first, as pushing v moves the stack.
bool Value::PushBack(const Value& v) const {
    OBJECT_PROTECTED(false, "push", {
        const duk_size_t n = duk_get_length(ctx, obj);
        core->PushValue(v);
        duk_put_prop_index(ctx, obj, duk_uarridx_t(n));
    })
    return true;
}

bool Value::RemoveElements(u32 index, i32 count) const {
    bool ok = false;
    OBJECT_PROTECTED(false, "splice", {
        if (!duk_is_array(ctx, obj)) return;
        const duk_size_t n = duk_get_length(ctx, obj);
        if (index >= n) {
            // At or past the end there is nothing to remove. Removing zero elements succeeds
            // anywhere, and any count succeeds exactly at the end, but a start beyond the end with
            // a count fails.
            ok = count == 0 || index == n;
            return;
        }
        const u32 take = count < 0 || index + u64(count) > n ? u32(n - index) : u32(count);
        duk_get_prop_string(ctx, obj, "splice");
        duk_dup(ctx, obj);
        duk_push_uint(ctx, index);
        duk_push_uint(ctx, take);
        duk_call_method(ctx, 2);
        ok = true;
    })
    return ok;
}

bool Value::SetText(const char* text) const {
    Value t;
    t.SetString(text);
    return SetMember("text", t);
}

// Scales and alpha are fractions in script and percentages here: a scaleX of 1.5 reads as 150 and
// an alpha of 0.5 as 50. A property that is not a number gives the default passed to num.
bool Value::GetDisplayInfo(DisplayInfo* out) const {
    if (GetType() != VT_DisplayObject) return false;
    OBJECT_PROTECTED(false, "display info", {
        auto num = [&](const char* n, f64 def) {
            duk_get_prop_string(ctx, obj, n);
            const f64 v = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : def;
            duk_pop(ctx);
            return v;
        };
        out->fX = num("x", 0);
        out->fY = num("y", 0);
        out->fScaleX = num("scaleX", 1) * 100;
        out->fScaleY = num("scaleY", 1) * 100;
        out->fAlpha = num("alpha", 1) * 100;
        out->fRotation = num("rotation", 0);
        duk_get_prop_string(ctx, obj, "visible");
        out->bVisible = duk_to_boolean(ctx, -1) != 0;
        duk_pop(ctx);
    })
    out->uFlags = DisplayInfo::kX | DisplayInfo::kY | DisplayInfo::kScaleX | DisplayInfo::kScaleY |
                  DisplayInfo::kAlpha | DisplayInfo::kVisible | DisplayInfo::kRotation;
    return true;
}

// Writes only the properties whose bit is set in uFlags and divides the percentages back, so a
// scale of 150 is stored as 1.5. If a setter throws, the properties written before it stay
// changed.
bool Value::SetDisplayInfo(const DisplayInfo& info) const {
    if (GetType() != VT_DisplayObject) return false;
    OBJECT_PROTECTED(false, "display info", {
        auto put = [&](u32 bit, const char* n, f64 v) {
            if (!(info.uFlags & bit)) return;
            duk_push_number(ctx, v);
            duk_put_prop_string(ctx, obj, n);
        };
        put(DisplayInfo::kX, "x", info.fX);
        put(DisplayInfo::kY, "y", info.fY);
        put(DisplayInfo::kScaleX, "scaleX", info.fScaleX / 100);
        put(DisplayInfo::kScaleY, "scaleY", info.fScaleY / 100);
        put(DisplayInfo::kAlpha, "alpha", info.fAlpha / 100);
        put(DisplayInfo::kRotation, "rotation", info.fRotation);
        if (info.uFlags & DisplayInfo::kVisible) {
            duk_push_boolean(ctx, info.bVisible);
            duk_put_prop_string(ctx, obj, "visible");
        }
    })
    return true;
}

// The object holds only a slot number in a hidden property, and the core's table owns the
// reference. Passing null removes both the entry and the property.
bool Value::SetUserData(UserData* data) const {
    bool ok = true;
    OBJECT_PROTECTED(false, "user data", {
        duk_get_prop_string(ctx, obj, DUK_HIDDEN_SYMBOL("ud"));
        const bool had = duk_is_number(ctx, -1);
        u32 slot = had ? duk_get_uint(ctx, -1) : ~0u;
        duk_pop(ctx);
        // Taken before the old data goes: it may be the same data, held by
        // this object alone.
        if (data)
            data->AddRef();
        if (had && slot < core->userData.n && core->userData.p[slot]) {
            // Data that is replaced is released without an OnDestroy call.
            core->userData.p[slot]->Release();
            core->userData.p[slot] = nullptr;
        }
        if (!data) {
            duk_del_prop_string(ctx, obj, DUK_HIDDEN_SYMBOL("ud"));
            return;
        }
        if (!had || slot >= core->userData.n) {
            // Looks for an entry set free earlier before the table grows, so setting and clearing
            // data over and over does not make it longer.
            slot = core->userData.n;
            for (u32 i = 0; i < core->userData.n; ++i)
                if (!core->userData.p[i]) {
                    slot = i;
                    break;
                }
            if (slot == core->userData.n && !core->userData.Push(nullptr)) {
                // Gives back the reference taken above, since no table entry will own it.
                data->Release();
                ok = false;
                return;
            }
        }
        core->userData.p[slot] = data;
        duk_push_uint(ctx, slot);
        duk_put_prop_string(ctx, obj, DUK_HIDDEN_SYMBOL("ud"));
    })
    return ok;
}

// The pointer is borrowed from the table: a caller that keeps it beyond the next change of this
// object's data or the movie's end must take a reference.
UserData* Value::GetUserData() const {
    UserData* found = nullptr;
    OBJECT_PROTECTED(nullptr, "user data", {
        duk_get_prop_string(ctx, obj, DUK_HIDDEN_SYMBOL("ud"));
        if (duk_is_number(ctx, -1)) {
            const u32 slot = duk_get_uint(ctx, -1);
            if (slot < core->userData.n) found = core->userData.p[slot];
        }
    })
    return found;
}

// ---------------------------------------------------------------- files

MemoryFile::MemoryFile(const char* url, const u8* data, i32 size)
    : m_pURL(url ? CopyText(url) : nullptr), m_pData(data), m_iSize(size < 0 ? 0 : size) {}

// Only the copied URL is freed. The data was not copied, so the bytes must outlive the file and
// remain the caller's to free.
MemoryFile::~MemoryFile() { Free(m_pURL); }

i32 MemoryFile::Read(u8* buffer, i32 n) {
    if (!IsValid() || n <= 0) return 0;
    // The position never exceeds the size, so the rest is never negative, and at the end this
    // reads 0 bytes.
    const i32 take = n < m_iSize - m_iPos ? n : m_iSize - m_iPos;
    std::memcpy(buffer, m_pData + m_iPos, size_t(take));
    m_iPos += take;
    return take;
}

// Returns how far the position really moved: at 90 of 100 bytes, a skip of 20 stops at 100 and
// returns 10.
i32 MemoryFile::SkipBytes(i32 n) {
    const i32 old = m_iPos;
    Seek(n, 1);
    return m_iPos - old;
}

// An origin of 1 counts from the current position, 2 from the end, and anything else from the
// start. The sum is made in 64 bits and held between 0 and the size, so Read can rely on the
// position.
i64 MemoryFile::Seek(i64 offset, i32 origin) {
    i64 base = origin == 1 ? m_iPos : origin == 2 ? m_iSize : 0;
    i64 p = base + offset;
    if (p < 0) p = 0;
    if (p > m_iSize) p = m_iSize;
    m_iPos = i32(p);
    return m_iPos;
}

// ---------------------------------------------------------------- fonts

FontLib::FontLib() = default;
FontLib::~FontLib() {
    Free(m_pEntries);
    // The pinned pointers were built in raw memory with placement new, so their destructors are
    // called by hand before the memory goes.
    for (u32 i = 0; i < m_uPinned; ++i) m_pPinned[i].~Ptr<MovieDef>();
    Free(m_pPinned);
}

// Both names are copied into the entries, so a lookup does not need the definition. With pin the
// library also holds the definition itself for as long as it lives.
bool FontLib::AddFontsFrom(MovieDef* def, bool pin) {
    if (!def || def->GetExportedFontCount() == 0) return false;
    for (u32 i = 0; i < def->GetExportedFontCount(); ++i) {
        if (m_uCount == m_uCapacity) {
            const u32 c = m_uCapacity ? m_uCapacity * 2 : 8;
            auto* q = static_cast<SEntry*>(Realloc(m_pEntries, c * sizeof(SEntry)));
            if (!q) return false;
            m_pEntries = q;
            m_uCapacity = c;
        }
        SEntry& e = m_pEntries[m_uCount++];
        CopyInto(e.szName, sizeof(e.szName), def->GetExportedFontName(i), std::strlen(def->GetExportedFontName(i)));
        CopyInto(e.szEngineFont, sizeof(e.szEngineFont), def->GetExportedFontEngineName(i),
                 std::strlen(def->GetExportedFontEngineName(i)));
    }
    if (pin) {
        auto* q = static_cast<Ptr<MovieDef>*>(Realloc(m_pPinned, (m_uPinned + 1) * sizeof(Ptr<MovieDef>)));
        if (!q) return false;
        m_pPinned = q;
        // Realloc gives raw memory, where an assignment would release whatever bytes lie there as
        // a pointer. Placement new builds the reference and counts it.
        new (&m_pPinned[m_uPinned++]) Ptr<MovieDef>(def);
    }
    return true;
}

// The first match wins, so when two definitions export the same name, the one added earlier
// supplies the font.
const char* FontLib::FindFont(const char* name) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (std::strcmp(m_pEntries[i].szName, name) == 0) return m_pEntries[i].szEngineFont;
    return nullptr;
}

FontMap::FontMap() = default;
FontMap::~FontMap() { Free(m_pEntries); }

// Names longer than 63 characters are refused, not cut, as a cut name would match the wrong font.
// A second mapping for the same name is refused too, so the first one stays.
bool FontMap::MapFont(const char* from, const char* to, u32 flags, f32 scale) {
    if (!from || !to || !*from || !*to || std::strlen(from) >= 64 || std::strlen(to) >= 64) return false;
    for (u32 i = 0; i < m_uCount; ++i)
        if (std::strcmp(m_pEntries[i].szFrom, from) == 0) return false;
    if (m_uCount == m_uCapacity) {
        const u32 c = m_uCapacity ? m_uCapacity * 2 : 8;
        auto* q = static_cast<SEntry*>(Realloc(m_pEntries, c * sizeof(SEntry)));
        if (!q) return false;
        m_pEntries = q;
        m_uCapacity = c;
    }
    SEntry& e = m_pEntries[m_uCount++];
    CopyInto(e.szFrom, 64, from, std::strlen(from));
    CopyInto(e.szTo, 64, to, std::strlen(to));
    e.uFlags = flags;
    e.fScale = scale;
    return true;
}

const char* FontMap::Find(const char* from) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (std::strcmp(m_pEntries[i].szFrom, from) == 0) return m_pEntries[i].szTo;
    return nullptr;
}

// ---------------------------------------------------------------- display handle

struct DisplayHandle::SBuilder {
    // items, textOffsets and fontOffsets run in parallel: entry i of each describes the same item.
    KitArray<DisplayItem> items;
    KitArray<u32> textOffsets;  // per item: offset + 1 into text (0: none)
    KitArray<u32> fontOffsets;
    KitArray<char> text;
    DisplaySnapshot snapshot;

    void Reset() {
        // The builder owns one reference per image item, taken in Add. The arrays keep their
        // memory, so later captures of a like size need no allocation.
        for (u32 i = 0; i < items.n; ++i)
            if (items.p[i].pImage) items.p[i].pImage->Release();
        items.n = textOffsets.n = fontOffsets.n = text.n = 0;
    }
    u32 AddText(const char* s) {
        const u32 n = u32(std::strlen(s));
        if (!text.Reserve(text.n + n + 1)) return 0;
        const u32 at = text.n;
        std::memcpy(text.p + at, s, n + 1);
        text.n += n + 1;
        // The offset is raised by one so that 0 can mean no text. A first text "ab" returns 1 and
        // uses three bytes, terminator included, so the next text returns 4.
        return at + 1;
    }
    bool Add(const DisplayItem& item, const char* t, const char* font) {
        if (!items.Push(item)) return false;
        // Counted only once the item is stored, so a failed Push leaves no reference behind.
        if (item.pImage) item.pImage->AddRef();
        textOffsets.Push(t ? AddText(t) : 0);
        fontOffsets.Push(font ? AddText(font) : 0);
        return true;
    }
    // Offsets become pointers only here, because the text buffer may have moved with every text
    // added. Nothing may be added between this and the snapshot's use.
    void Finish() {
        for (u32 i = 0; i < items.n; ++i) {
            items.p[i].pText = textOffsets.p[i] ? text.p + textOffsets.p[i] - 1 : nullptr;
            items.p[i].pFont = fontOffsets.p[i] ? text.p + fontOffsets.p[i] - 1 : nullptr;
        }
        snapshot.pItems = items.p;
        snapshot.uCount = items.n;
    }
    void FreeAll() {
        Reset();
        items.FreeAll();
        textOffsets.FreeAll();
        fontOffsets.FreeAll();
        text.FreeAll();
    }
};

// Both buffers come from the player's block and may be missing when it is full. Movie::Start
// checks the builder before the handle is used.
DisplayHandle::DisplayHandle() {
    m_pBuilder = static_cast<SBuilder*>(Alloc(sizeof(SBuilder)));
    m_pLatest = static_cast<SBuilder*>(Alloc(sizeof(SBuilder)));
    if (m_pBuilder) new (m_pBuilder) SBuilder();
    if (m_pLatest) new (m_pLatest) SBuilder();
}

DisplayHandle::~DisplayHandle() {
    for (SBuilder* b : {m_pBuilder, m_pLatest})
        if (b) {
            b->FreeAll();
            b->~SBuilder();
            Free(b);
        }
}

// A null result means the lock is not held. After any other result the caller must call
// UnlockLatest, and the snapshot may be read only until then.
const DisplaySnapshot* DisplayHandle::LockLatest() {
    if (!HasCapture()) return nullptr;
    // The latest buffer is swapped under the lock: read it only there.
    m_lock.lock();
    if (!m_pLatest) {
        m_lock.unlock();
        return nullptr;
    }
    return &m_pLatest->snapshot;
}

void DisplayHandle::UnlockLatest() { m_lock.unlock(); }

void DisplayHandle::PublishBuilt() {
    m_pBuilder->Finish();
    {
        // Waits for a draw in progress, since Display keeps the lock for the whole draw. Once the
        // swap is done, no reader holds the buffer that comes back for building.
        std::lock_guard<std::mutex> g(m_lock);
        SBuilder* t = m_pLatest;
        m_pLatest = m_pBuilder;
        m_pBuilder = t;
    }
    // Lets go of the images of the replaced snapshot. It can be done outside the lock, because
    // that buffer is now reachable only through the builder.
    m_pBuilder->Reset();
    m_bCaptured.store(true, std::memory_order_release);
}

bool Renderer2D::Display(DisplayHandle* handle) {
    if (!handle || !m_pTarget) return false;
    const DisplaySnapshot* s = handle->LockLatest();
    if (!s) return false;
    // The target draws under the lock: the snapshot's items and texts point into a buffer that the
    // next capture but one would overwrite.
    m_pTarget->DrawSnapshot(*s);
    handle->UnlockLatest();
    ++m_uDraws;
    return true;
}

// ---------------------------------------------------------------- files of movies

namespace {
// The file's numbers are little-endian and read byte by byte, so neither the machine's byte order
// nor the alignment of p matters. The bytes 01 02 give 513.
u16 Rd16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 Rd32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
void Wr16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
void Wr32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = u8(v >> (8 * i));
}
}  // namespace

// On success out points into data: the font names and the script are not copied and the names have
// no terminator. data must therefore outlive out. After a failure out may be partly filled and
// must not be used.
bool ReadMovieFile(const u8* data, size_t size, MovieFileView* out, char* error, u32 cap) {
    auto fail = [&](const char* why) {
        if (error && cap) std::snprintf(error, cap, "%s", why);
        return false;
    };
    if (!data || size < MovieHeader::kSize) return fail("shorter than a movie header");
    if (Rd32(data) != MovieHeader::kMagic) return fail("not a movie file (bad magic)");
    MovieHeader& h = out->header;
    h.uVersion = Rd16(data + 4);
    h.uFontCount = Rd16(data + 6);
    h.uStageWidth = Rd32(data + 8);
    h.uStageHeight = Rd32(data + 12);
    h.uFrameRate256 = Rd32(data + 16);
    h.uScriptSize = Rd32(data + 20);
    if (h.uVersion != MovieHeader::kVersion) return fail("unsupported movie version");
    if (h.uStageWidth == 0 || h.uStageHeight == 0 || h.uStageWidth > 16384 || h.uStageHeight > 16384)
        return fail("stage size out of range");
    if (h.uFrameRate256 == 0 || h.uFrameRate256 > 240 * 256) return fail("frame rate out of range");
    if (h.uFontCount > MovieFileView::kMaxFonts) return fail("too many exported fonts");
    size_t at = MovieHeader::kSize;
    for (u32 i = 0; i < h.uFontCount; ++i) {
        MovieFileView::SFont& f = out->aFonts[i];
        // Each font is two texts in a row, the exported name and the engine's name, each with one
        // length byte before it. A name of five letters thus takes six bytes.
        for (int k = 0; k < 2; ++k) {
            if (at >= size) return fail("font table runs past the file");
            const u32 n = data[at++];
            // The limit of 63 leaves room for a terminator in the 64-byte fields of the
            // definition. Because at + n is checked against size, at never passes the end of the
            // file.
            if (n == 0 || n > 63 || at + n > size) return fail("font table runs past the file");
            for (u32 j = 0; j < n; ++j)
                if (data[at + j] < 0x20) return fail("font name with a control character");
            (k == 0 ? f.pName : f.pEngine) = reinterpret_cast<const char*>(data + at);
            (k == 0 ? f.uNameLength : f.uEngineLength) = n;
            at += n;
        }
    }
    // The script takes everything after the font table, so a file with bytes left over is refused
    // just like one that is cut short.
    if (size - at != h.uScriptSize) return fail("script size does not match the file");
    out->pScript = reinterpret_cast<const char*>(data + at);
    return true;
}

// The offsets must stay the same as those in ReadMovieFile. Nothing is checked here, and out needs
// room for the whole header.
void WriteMovieHeader(const MovieHeader& h, u8* out) {
    Wr32(out, MovieHeader::kMagic);
    Wr16(out + 4, h.uVersion);
    Wr16(out + 6, h.uFontCount);
    Wr32(out + 8, h.uStageWidth);
    Wr32(out + 12, h.uStageHeight);
    Wr32(out + 16, h.uFrameRate256);
    Wr32(out + 20, h.uScriptSize);
}

// ---------------------------------------------------------------- loader

Loader::Loader() = default;
Loader::~Loader() = default;

void Loader::SetLog(Log* l) { m_pLog = l; }
void Loader::SetFileOpener(FileOpener* f) { m_pFileOpener = f; }
void Loader::SetExternalInterface(ExternalInterface* e) { m_pExternal = e; }
void Loader::SetTranslator(Translator* t) { m_pTranslator = t; }
void Loader::SetFontLib(FontLib* f) { m_pFontLib = f; }
void Loader::SetFontMap(FontMap* f) { m_pFontMap = f; }
void Loader::SetImageCreator(ImageCreator* c) { m_pImages = c; }
void Loader::SetDefaultFontLibName(const char* name) {
    CopyInto(m_szDefaultFontLib, sizeof(m_szDefaultFontLib), name ? name : "", name ? std::strlen(name) : 0);
}
void Loader::ClearStates() {
    m_pExternal.Reset();
    m_pFontLib.Reset();
    m_pFontMap.Reset();
    m_pTranslator.Reset();
    m_pImages.Reset();
    m_pFileOpener.Reset();
    m_pLog.Reset();
}

void Loader::SetError(const char* format, ...) {
    va_list a;
    va_start(a, format);
    std::vsnprintf(m_szError, sizeof(m_szError), format, a);
    va_end(a);
}

// Messages are cut to the size of text. Without a log the arguments are not even formatted.
void Loader::LogText(Log::EKind kind, const char* format, ...) {
    if (!m_pLog) return;
    char text[1024];
    va_list a;
    va_start(a, format);
    std::vsnprintf(text, sizeof(text), format, a);
    va_end(a);
    m_pLog->LogMessage(kind, text);
}

MovieDef* Loader::CreateMovie(const char* url, u32) {
    m_szError[0] = 0;
    if (!url || !*url) {
        std::snprintf(m_szError, sizeof(m_szError), "(no name): no file name");
        return nullptr;
    }
    File* f = m_pFileOpener ? m_pFileOpener->OpenFile(url) : nullptr;
    if (!f || !f->IsValid()) {
        if (f) f->Release();
        std::snprintf(m_szError, sizeof(m_szError), "%s: the file could not be opened", url);
        LogText(Log::kError, "%s\n", m_szError);
        return nullptr;
    }
    const i64 len = f->GetLength();
    MovieDef* def = nullptr;
    // The upper limit is 64 MiB, or 67108864 bytes. It also keeps the length within the 32-bit
    // count that Read takes.
    if (len <= 0 || len > (i64(64) << 20)) {
        std::snprintf(m_szError, sizeof(m_szError), "%s: empty or oversized file", url);
    } else {
        u8* bytes = static_cast<u8*>(Alloc(size_t(len)));
        i64 got = 0;
        // Read may give less than was asked for, so it is repeated until the file is complete. A
        // result of 0 or less ends the loop, and the length check below reports it.
        while (bytes && got < len) {
            const i32 r = f->Read(bytes + got, i32(len - got));
            if (r <= 0) break;
            got += r;
        }
        if (!bytes) std::snprintf(m_szError, sizeof(m_szError), "%s: out of player memory", url);
        else if (got != len) std::snprintf(m_szError, sizeof(m_szError), "%s: the file could not be read", url);
        else def = CreateMovieFromMemory(url, bytes, size_t(len));
        // Freed whether or not the definition was made: CreateMovieFromMemory copies all it keeps.
        Free(bytes);
    }
    f->Close();
    f->Release();
    if (!def && m_szError[0]) LogText(Log::kError, "%s\n", m_szError);
    return def;
}

MovieDef* Loader::CreateMovieFromMemory(const char* url, const u8* data, size_t size) {
    m_szError[0] = 0;
    if (!url) url = "";
    MovieFileView view;
    char why[160];
    if (!ReadMovieFile(data, size, &view, why, sizeof(why))) {
        std::snprintf(m_szError, sizeof(m_szError), "%s: %s", url, why);
        return nullptr;
    }
    // The script must compile before the definition exists.
    duk_context* ctx = NewHeap(nullptr);
    if (!ctx) {
        std::snprintf(m_szError, sizeof(m_szError), "%s: out of player memory", url);
        return nullptr;
    }
    duk_push_string(ctx, url);
    const bool ok = duk_pcompile_lstring_filename(ctx, 0, view.pScript, view.header.uScriptSize) == 0;
    if (!ok) {
        char text[400];
        // Copied out of the heap before it is destroyed, as the error value lives in it.
        FormatError(ctx, -1, text, sizeof(text));
        std::snprintf(m_szError, sizeof(m_szError), "%s: %s", url, text);
    }
    duk_destroy_heap(ctx);
    if (!ok) return nullptr;

    MovieDef* def = new MovieDef();
    if (!def) {
        std::snprintf(m_szError, sizeof(m_szError), "%s: out of player memory", url);
        return nullptr;
    }
    def->m_pLoader = this;
    def->m_header = view.header;
    def->m_pURL = CopyText(url);
    def->m_pScript = static_cast<char*>(Alloc(view.header.uScriptSize + 1));
    if (view.header.uFontCount)
        def->m_pFonts = static_cast<char(*)[2][64]>(Alloc(sizeof(char[2][64]) * view.header.uFontCount));
    if (!def->m_pURL || !def->m_pScript || (view.header.uFontCount && !def->m_pFonts)) {
        // The destructor frees whichever of the three blocks were allocated.
        def->Release();
        std::snprintf(m_szError, sizeof(m_szError), "%s: out of player memory", url);
        return nullptr;
    }
    std::memcpy(def->m_pScript, view.pScript, view.header.uScriptSize);
    def->m_pScript[view.header.uScriptSize] = 0;
    for (u32 i = 0; i < view.header.uFontCount; ++i) {
        CopyInto(def->m_pFonts[i][0], 64, view.aFonts[i].pName, view.aFonts[i].uNameLength);
        CopyInto(def->m_pFonts[i][1], 64, view.aFonts[i].pEngine, view.aFonts[i].uEngineLength);
    }
    // Set last, once the names are in place. The name getters compare with this count and return
    // an empty text beyond it.
    def->m_uFonts = view.header.uFontCount;
    return def;
}

MovieDef::~MovieDef() {
    Free(m_pURL);
    Free(m_pScript);
    Free(m_pFonts);
}

const char* MovieDef::GetExportedFontName(u32 i) const { return i < m_uFonts ? m_pFonts[i][0] : ""; }
const char* MovieDef::GetExportedFontEngineName(u32 i) const { return i < m_uFonts ? m_pFonts[i][1] : ""; }

Movie* MovieDef::CreateInstance(const MemoryParams&, bool initFirstFrame) {
    Movie* m = new Movie();
    if (!m) return nullptr;
    // A movie that fails part way is released, and its destructor closes whatever Start had set
    // up. The reason is left in the loader's error text when there is a loader.
    if (!m->Start(this, initFirstFrame)) {
        m->Release();
        return nullptr;
    }
    return m;
}

// ---------------------------------------------------------------- movie natives

namespace {

// The core was given to the heap as its user data in Movie::Start, so a native finds its movie
// without any global state.
MovieCore* CoreOf(duk_context* ctx) {
    duk_memory_functions f;
    duk_get_memory_functions(ctx, &f);
    return static_cast<MovieCore*>(f.udata);
}

// Engine code a native calls (handlers, the loader's interfaces) may throw;
// a C++ exception must not unwind the interpreter's C frames. False: it
// threw, and the native raises a script error in its place.
template <class F>
bool CallEngine(F&& f) {
    try {
        f();
        return true;
    } catch (...) {
        return false;
    }
}

constexpr const char* kEngineFailed = "the engine failed the call";

duk_ret_t NativeTranslate(duk_context* ctx) {
    MovieCore* core = CoreOf(ctx);
    duk_size_t length = 0;
    // Converts the argument in place, so the fallback below returns the text form of the key and
    // not the original value.
    const char* key = duk_safe_to_lstring(ctx, 0, &length);
    Translator* t = core && core->pLoader ? core->pLoader->GetTranslator() : nullptr;
    char out[1024];
    // A text with a NUL inside is no key: the translator would see only the
    // part before it and show another key's text for the whole.
    bool translated = false;
    if (t && std::strlen(key) == length &&
        !CallEngine([&] { translated = t->Translate(key, out, sizeof(out)); }))
        return duk_error(ctx, DUK_ERR_ERROR, "%s", kEngineFailed);
    if (translated) duk_push_string(ctx, out);
    else duk_dup(ctx, 0);
    return 1;
}

duk_ret_t NativeLog(duk_context* ctx) {
    MovieCore* core = CoreOf(ctx);
    const char* text = duk_safe_to_string(ctx, 0);
    if (core && core->pLoader && !CallEngine([&] { core->pLoader->LogText(Log::kMessage, "%s\n", text); }))
        return duk_error(ctx, DUK_ERR_ERROR, "%s", kEngineFailed);
    return 0;
}

// Int(v) and UInt(v): the box of the engine's integer kinds.
duk_ret_t NativeBox(duk_context* ctx) {
    // The first argument chooses the kind, 0 for Int and anything else for UInt. The conversions
    // wrap as script does, so -1 boxed as a UInt becomes 4294967295.
    const bool isInt = duk_to_int(ctx, 0) == 0;
    const f64 v = isInt ? f64(duk_to_int32(ctx, 1)) : f64(duk_to_uint32(ctx, 1));
    duk_push_object(ctx);
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, isInt ? "IntP" : "UIntP");
    duk_remove(ctx, -2);
    duk_set_prototype(ctx, -2);
    duk_push_string(ctx, "value");
    duk_push_number(ctx, v);
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE | DUK_DEFPROP_HAVE_ENUMERABLE |
                              DUK_DEFPROP_HAVE_CONFIGURABLE);
    return 1;
}

duk_ret_t NativeTime(duk_context* ctx) {
    MovieCore* core = CoreOf(ctx);
    duk_push_number(ctx, core && core->pMovie ? core->pMovie->GetTime() : 0);
    return 1;
}

duk_ret_t NativeStage(duk_context* ctx) {
    MovieCore* core = CoreOf(ctx);
    f32 w = 0, h = 0;
    if (core && core->pMovie) core->pMovie->GetVisibleStage(&w, &h);
    // An argument of 0 asks for the visible width and any other for the height.
    duk_push_number(ctx, duk_get_int(ctx, 0) == 0 ? w : h);
    return 1;
}

constexpr u32 kMaxCallArgs = 16;

// The first argument names the method and the rest are passed on, at most 16 of them: with 20
// arguments behind the name, the last four are dropped. Script always receives undefined.
duk_ret_t NativeExternal(duk_context* ctx) {
    MovieCore* core = CoreOf(ctx);
    const duk_idx_t n = duk_get_top(ctx);
    ExternalInterface* e = core && core->pLoader ? core->pLoader->GetExternalInterface() : nullptr;
    if (!e || n < 1) return 0;
    const char* method = duk_safe_to_string(ctx, 0);
    const u32 count = u32(n - 1) < kMaxCallArgs ? u32(n - 1) : kMaxCallArgs;
    bool read = true, called = true;
    {
        Value args[kMaxCallArgs];
        auto convert = [&](duk_context*) -> duk_ret_t {
            for (u32 i = 0; i < count; ++i) core->ToValue(duk_idx_t(i + 1), &args[i]);
            return 0;
        };
        read = Guarded(ctx, convert);
        if (read)
            called = CallEngine([&] {
                // Noted before the callback runs, so entries made by what the callback does come
                // after it in the journal.
                core->Note(JournalEntry::kOut, JournalEntry::kCall, "ExternalInterface", method, args, count,
                           nullptr, true);
                e->Callback(core->pMovie, method, args, count);
            });
    }
    // The error Guarded left on top of the stack is raised again. The block above has ended by
    // now, so the argument values are already destroyed and the jump skips no destructor.
    if (!read) return duk_throw(ctx);
    if (!called) return duk_error(ctx, DUK_ERR_ERROR, "%s", kEngineFailed);
    return 0;
}

// A function object made by CreateFunction is collected: its reference to
// the handler goes with it. Kept until the movie closed, every function
// made again on a long-lived movie left its handler behind. At the close
// the heap's last finalizers find the table let go already.
duk_ret_t NativeFunctionFinalizer(duk_context* ctx) {
    MovieCore* core = CoreOf(ctx);
    duk_get_prop_string(ctx, 0, DUK_HIDDEN_SYMBOL("h"));
    auto* handler = static_cast<FunctionHandler*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    if (!core || !handler || core->bClosing) return 0;
    for (u32 i = core->handlers.n; i-- > 0;) {
        if (core->handlers.p[i] != handler) continue;
        // The last entry fills the gap, as order does not matter here. Only one entry is removed
        // even if the handler occurs more often, because each one stands for another function
        // object.
        core->handlers.p[i] = core->handlers.p[--core->handlers.n];
        handler->Release();
        break;
    }
    return 0;
}

duk_ret_t NativeFunction(duk_context* ctx) {
    MovieCore* core = CoreOf(ctx);
    // One native serves all handlers: the handler, its user pointer and its name are hidden
    // properties of the function object that was called.
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("h"));
    auto* handler = static_cast<FunctionHandler*>(duk_get_pointer(ctx, -1));
    duk_get_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("u"));
    void* user = duk_get_pointer(ctx, -1);
    duk_get_prop_string(ctx, -3, DUK_HIDDEN_SYMBOL("n"));
    char name[64];
    CopyInto(name, sizeof(name), duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "",
             duk_is_string(ctx, -1) ? std::strlen(duk_get_string(ctx, -1)) : 0);
    // Removes the function and its three properties, so that only the script's arguments are left
    // and the top equals their number. The name was copied before, as its characters may go with
    // the pop.
    duk_pop_n(ctx, 4);
    if (!core || !handler) return 0;
    const duk_idx_t n = duk_get_top(ctx);
    const u32 count = u32(n) < kMaxCallArgs ? u32(n) : kMaxCallArgs;
    bool read = true, called = true, pushed = true;
    {
        // Slot 0 holds the script's this and the arguments follow it, so a handler can see either
        // the arguments alone or the whole row. A call with two arguments fills slots 0 to 2 and
        // gives a count of 2.
        Value all[kMaxCallArgs + 1];
        Value result;
        auto convert = [&](duk_context* c) -> duk_ret_t {
            duk_push_this(c);
            core->ToValue(-1, &all[0]);
            duk_pop(c);
            for (u32 i = 0; i < count; ++i) core->ToValue(duk_idx_t(i), &all[i + 1]);
            return 0;
        };
        read = Guarded(ctx, convert);
        if (read) {
            // Drops the undefined that Guarded left.
            duk_pop(ctx);
            CallParams p{&result, core->pMovie, &all[0], all, all + 1, count, user};
            called = CallEngine([&] {
                handler->Call(p);
                core->Note(JournalEntry::kOut, JournalEntry::kCall, "function", name, all + 1, count, &result, true);
            });
        }
        if (read && called) {
            auto push = [&](duk_context*) -> duk_ret_t {
                core->PushValue(result);
                return 1;
            };
            pushed = Guarded(ctx, push);
        }
    }
    if (!read || !pushed) return duk_throw(ctx);
    if (!called) return duk_error(ctx, DUK_ERR_ERROR, "%s: %s", name[0] ? name : "function", kEngineFailed);
    // The result pushed by the last Guarded is on top and becomes the function's return value. A
    // handler that sets nothing returns what an untouched Value holds.
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- movies

Movie::~Movie() {
    // A value still held now becomes an orphan or, for a string, stays readable. The warning comes
    // before Close, while the movie's definition and loader are still at hand.
    if (m_pCore && m_pCore->iLiveValues.load() > 0 && m_pDef && m_pDef->GetLoader())
        m_pDef->GetLoader()->LogText(Log::kWarning, "%s: %d values still held at unload\n", m_pDef->GetFileURL(),
                                     m_pCore->iLiveValues.load());
    if (m_pCore) {
        m_pCore->Close();
        // Gives back only the movie's own reference. Values still around keep the core, though not
        // its heap.
        m_pCore->Release();
    }
}

bool Movie::Start(MovieDef* def, bool initFirstFrame) {
    m_pDef = def;
    Loader* loader = def->GetLoader();
    // The handle has a reference count of its own, so a renderer can go on holding it after the
    // movie has let go.
    m_pHandle = Ptr<DisplayHandle>::Adopt(new DisplayHandle());
    m_pCore = new MovieCore();
    if (!m_pHandle || !m_pCore || !m_pHandle->GetBuilder()) {
        if (loader) loader->SetError("%s: out of player memory", def->GetFileURL());
        return false;
    }
    m_pCore->pMovie = this;
    m_pCore->pLoader = loader;
    // The core must have its movie and loader before any script runs, because natives reach both
    // through this user data pointer and the time budget comes from the loader.
    m_pCore->ctx = NewHeap(m_pCore);
    duk_context* ctx = m_pCore->ctx;
    if (!ctx) {
        if (loader) loader->SetError("%s: out of player memory", def->GetFileURL());
        return false;
    }
    // Every step runs protected: the interpreter raises a full heap (or a
    // throwing script) by long jump, which outside a protected call ends
    // the program.
    auto setUp = [](duk_context* c) -> duk_ret_t {
        duk_push_heap_stash(c);
        duk_push_array(c);
        // The reference table has to exist before the first value is taken from this heap, as
        // AddRefAt stores into it.
        duk_put_prop_string(c, -2, "refs");
        duk_pop(c);
        const struct {
            const char* name;
            duk_c_function fn;
            duk_idx_t args;
        } natives[] = {{"__translate", NativeTranslate, 1},
                       {"__log", NativeLog, 1},
                       {"__stage", NativeStage, 1},
                       {"__time", NativeTime, 0},
                       {"__box", NativeBox, 2},
                       {"__external", NativeExternal, DUK_VARARGS}};
        for (const auto& n : natives) {
            duk_push_c_function(c, n.fn, n.args);
            duk_put_global_string(c, n.name);
        }
        return 0;
    };
    if (!Guarded(ctx, setUp)) {
        if (loader) loader->SetError("%s: out of player memory", def->GetFileURL());
        return false;
    }
    // Removes the single value Guarded leaves, as after each of the steps below.
    duk_pop(ctx);
    auto runtime = [](duk_context* c) -> duk_ret_t {
        duk_push_string(c, "player runtime");
        duk_compile_string_filename(c, 0, kRuntimeSource);
        duk_call(c, 0);
        duk_push_heap_stash(c);
        // The prototypes are kept in the stash, out of reach of script. Values are then still
        // recognised after a script has given the globals Int or DisplayObject another meaning.
        const char* const kStashed[][2] = {{"Int", "IntP"}, {"UInt", "UIntP"}, {"DisplayObject", "DispP"}};
        for (const auto& g : kStashed) {
            duk_get_global_string(c, g[0]);
            duk_get_prop_string(c, -1, "prototype");
            duk_put_prop_string(c, -3, g[1]);
            duk_put_prop_string(c, -2, g[0]);
        }
        return 0;
    };
    // Guarded sets no deadline, so Enter and Leave around it put the runtime, and below it the
    // movie's script, under the same time budget as later calls.
    m_pCore->Enter();
    bool ok = Guarded(ctx, runtime);
    m_pCore->Leave();
    if (!ok) {
        m_pCore->ReportError(-1, "runtime");
        if (loader) loader->SetError("%s: %s", def->GetFileURL(), m_pCore->szLastError);
        return false;
    }
    duk_pop(ctx);
    // Without the first frame the movie's own script is not run here, and the first capture shows
    // only what the runtime has set up.
    if (initFirstFrame) {
        auto firstFrame = [def](duk_context* c) -> duk_ret_t {
            duk_push_string(c, def->GetFileURL());
            duk_compile_lstring_filename(c, 0, def->m_pScript, def->GetHeader().uScriptSize);
            duk_call(c, 0);
            return 0;
        };
        m_pCore->Enter();
        ok = Guarded(ctx, firstFrame);
        m_pCore->Leave();
        if (!ok) {
            m_pCore->ReportError(-1, "first frame");
            if (loader) loader->SetError("%s: %s", def->GetFileURL(), m_pCore->szLastError);
            return false;
        }
        duk_pop(ctx);
    }
    Capture();
    return true;
}

namespace {
// Pushes the object a path names, or the parent of its last part (with
// the last part's name in *last). False leaves the stack as it was.
bool PushPath(duk_context* ctx, const char* path, bool parent, const char** last, bool create) {
    // For "hud.score" with parent set, the first round pushes root's member hud, and the second
    // finds the last part, sets *last to "score" and leaves hud on the stack. On success exactly
    // one value has been added.
    if (!path || !*path) return false;
    const duk_idx_t top = duk_get_top(ctx);
    char part[128];
    const char* p = path;
    bool first = true;
    while (true) {
        const char* dot = std::strchr(p, '.');
        const size_t n = dot ? size_t(dot - p) : std::strlen(p);
        // Empty parts, as in "a..b" or a trailing dot, and parts of 128 characters or more make
        // the whole path fail.
        if (n == 0 || n >= sizeof(part)) break;
        std::memcpy(part, p, n);
        part[n] = 0;
        if (parent && !dot) {
            if (first) {
                if (std::strcmp(part, "_root") == 0 || std::strcmp(part, "root") == 0) {
                    duk_push_global_object(ctx);
                    *last = "root";
                    return true;
                }
                // A bare name is a member of the root, else a global.
                duk_get_global_string(ctx, "root");
                // If neither the root nor the globals have the name, the root stays on the stack,
                // so that setting a new bare name makes it a member of the root.
                if (!duk_has_prop_string(ctx, -1, part)) {
                    duk_push_global_object(ctx);
                    if (duk_has_prop_string(ctx, -1, part)) duk_remove(ctx, -2);
                    else duk_pop(ctx);
                }
            }
            *last = p;
            return true;
        }
        if (first) {
            if (std::strcmp(part, "_root") == 0 || std::strcmp(part, "root") == 0) {
                duk_get_global_string(ctx, "root");
            } else {
                duk_get_global_string(ctx, "root");
                if (duk_has_prop_string(ctx, -1, part)) {
                    duk_get_prop_string(ctx, -1, part);
                    duk_remove(ctx, -2);
                } else {
                    duk_pop(ctx);
                    duk_push_global_object(ctx);
                    // A missing first part is created as a global object, not as a member of the
                    // root. Later parts are created within the object before them.
                    if (!duk_has_prop_string(ctx, -1, part) && create) {
                        duk_push_object(ctx);
                        duk_put_prop_string(ctx, -2, part);
                    }
                    duk_get_prop_string(ctx, -1, part);
                    duk_remove(ctx, -2);
                }
            }
            first = false;
        } else {
            // A path cannot go on through a number, a string or a missing member, so it fails here
            // before a property is read from one.
            if (!duk_is_object(ctx, -1)) break;
            if (create && !duk_has_prop_string(ctx, -1, part)) {
                duk_push_object(ctx);
                duk_put_prop_string(ctx, -2, part);
            }
            duk_get_prop_string(ctx, -1, part);
            duk_remove(ctx, -2);
        }
        if (!dot) {
            if (duk_is_undefined(ctx, -1)) break;
            return true;
        }
        p = dot + 1;
    }
    // Takes back whatever the rounds before the failure had pushed.
    duk_set_top(ctx, top);
    return false;
}
}  // namespace

bool Movie::IsAvailable(const char* path) const {
    if (!m_pCore || !m_pCore->Alive()) return false;
    const SMovieGrip grip(this, m_pCore);
    bool found = false;
    auto f = [&](duk_context* ctx) {
        const char* last = nullptr;
        if (PushPath(ctx, path, true, &last, false) && duk_is_object(ctx, -1) && duk_has_prop_string(ctx, -1, last)) {
            // A member that exists but holds undefined counts as not available, while one holding
            // null is available.
            duk_get_prop_string(ctx, -1, last);
            found = !duk_is_undefined(ctx, -1);
        }
    };
    return m_pCore->Protected(f, path) && found;
}

bool Movie::GetVariable(Value* out, const char* path) const {
    if (!m_pCore || !m_pCore->Alive()) return false;
    // Protected has a grip of its own, but it ends with that call. This one keeps the movie and
    // its m_pCore in place for the journal note and the move after it.
    const SMovieGrip grip(this, m_pCore);
    // The path may be out's own text: out is replaced once it is noted.
    Value got;
    bool found = false;
    auto f = [&](duk_context* ctx) {
        const char* last = nullptr;
        if (!PushPath(ctx, path, true, &last, false) || !duk_is_object(ctx, -1) || !duk_has_prop_string(ctx, -1, last))
            return;
        duk_get_prop_string(ctx, -1, last);
        m_pCore->ToValue(-1, &got);
        found = true;
    };
    const bool ok = m_pCore->Protected(f, path) && found;
    if (!ok) return false;
    m_pCore->Note(JournalEntry::kIn, JournalEntry::kGet, path, "", nullptr, 0, &got, true);
    MovieCore::MoveValue(got, out);
    return true;
}

bool Movie::SetVariable(const char* path, const Value& v, ESetVarType type) {
    if (!m_pCore || !m_pCore->Alive()) return false;
    const SMovieGrip grip(this, m_pCore);
    bool found = false;
    // Every type but kSV_Normal also creates the missing objects along the path. With kSV_Normal,
    // setting "a.b" fails when there is no a.
    const bool sticky = type != kSV_Normal;
    auto f = [&](duk_context* ctx) {
        const char* last = nullptr;
        if (!PushPath(ctx, path, true, &last, sticky) || !duk_is_object(ctx, -1)) return;
        m_pCore->PushValue(v);
        NameFunction(ctx, -1, last);
        duk_put_prop_string(ctx, -2, last);
        found = true;
    };
    const bool ok = m_pCore->Protected(f, path) && found;
    if (ok) m_pCore->Note(JournalEntry::kIn, JournalEntry::kSet, path, "", &v, 1, nullptr, true);
    return ok;
}

bool Movie::Invoke(const char* path, Value* result, const Value* args, u32 count) {
    // The result may be one of the arguments: it is replaced only once the
    // call has read them.
    Value out;
    if (!m_pCore || !m_pCore->Alive()) {
        if (result) *result = out;
        return false;
    }
    bool available = false;
    const SMovieGrip grip(this, m_pCore);
    auto f = [&](duk_context* ctx) {
        const char* last = nullptr;
        if (!PushPath(ctx, path, true, &last, false) || !duk_is_object(ctx, -1)) return;
        duk_get_prop_string(ctx, -1, last);
        if (!duk_is_function(ctx, -1)) return;
        available = true;
        // PushPath left the owner below the function, while the interpreter wants the function
        // first and then its this value, followed by the arguments.
        duk_swap(ctx, -1, -2);  // [fn this]
        duk_require_stack(ctx, duk_idx_t(count) + 4);
        for (u32 i = 0; i < count; ++i) m_pCore->PushValue(args[i]);
        duk_call_method(ctx, duk_idx_t(count));
        if (result) m_pCore->ToValue(-1, &out);
    };
    const bool ok = m_pCore->Protected(f, path);
    if (!ok) out.SetUndefined();
    // Nothing was called: nothing to note.
    if (available)
        m_pCore->Note(JournalEntry::kIn, JournalEntry::kCall, path, "", args, count, result ? &out : nullptr, ok);
    MovieCore::MoveValue(out, result);
    return available && ok;
}

void Movie::CreateObject(Value* out, const char* className, const Value* args, u32 count) {
    // The object may be made from the value it replaces: out is written
    // only once the arguments are read.
    Value made;
    if (!m_pCore || !m_pCore->Alive() || !className) {
        MovieCore::MoveValue(made, out);
        return;
    }
    const SMovieGrip grip(this, m_pCore);
    bool known = false;
    auto f = [&](duk_context* ctx) {
        duk_get_global_string(ctx, "__findClass");
        duk_push_string(ctx, className);
        duk_call(ctx, 1);
        // An unknown class name is no script error: nothing is noted, and out becomes undefined.
        if (!duk_is_function(ctx, -1)) return;
        known = true;
        duk_require_stack(ctx, duk_idx_t(count) + 4);
        for (u32 i = 0; i < count; ++i) m_pCore->PushValue(args[i]);
        // A constructor that throws is reported by Protected, and out is then undefined too.
        duk_new(ctx, duk_idx_t(count));
        m_pCore->ToValue(-1, &made);
    };
    const bool ok = m_pCore->Protected(f, className);
    if (!ok) made.SetUndefined();
    if (known) m_pCore->Note(JournalEntry::kIn, JournalEntry::kCreate, className, "", args, count, &made, ok);
    MovieCore::MoveValue(made, out);
}

void Movie::CreateArray(Value* out) {
    out->SetUndefined();
    if (!m_pCore || !m_pCore->Alive()) return;
    auto make = [&](duk_context* ctx) -> duk_ret_t {
        duk_push_array(ctx);
        m_pCore->ToValue(-1, out);
        return 0;
    };
    if (!Guarded(m_pCore->ctx, make)) out->SetUndefined();
    duk_pop(m_pCore->ctx);
}

// The handler gets a reference that lasts until the function object is collected or the movie
// closes. userData is passed on as a bare pointer, so it must stay valid for as long as script can
// call the function.
void Movie::CreateFunction(Value* out, FunctionHandler* handler, void* userData) {
    out->SetUndefined();
    if (!m_pCore || !m_pCore->Alive() || !handler) return;
    // The table entry comes first, because the finalizer set below looks for it. Were the order
    // reversed, a full block would leave a function whose handler nobody holds.
    if (!m_pCore->handlers.Push(handler)) return;
    handler->AddRef();
    auto make = [&](duk_context* ctx) -> duk_ret_t {
        duk_push_c_function(ctx, NativeFunction, DUK_VARARGS);
        duk_push_pointer(ctx, handler);
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("h"));
        duk_push_pointer(ctx, userData);
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("u"));
        duk_push_c_function(ctx, NativeFunctionFinalizer, 1);
        duk_set_finalizer(ctx, -2);
        m_pCore->ToValue(-1, out);
        return 0;
    };
    if (!Guarded(m_pCore->ctx, make)) out->SetUndefined();
    duk_pop(m_pCore->ctx);
}

void Movie::SetViewport(const Viewport& vp) {
    m_viewport = vp;
    m_bViewportSet = true;
}

void Movie::SetViewScaleMode(EScaleMode m) { m_eScale = m; }

void Movie::GetVisibleStage(f32* w, f32* h) const {
    const f32 aw = f32(m_pDef->GetWidth()), ah = f32(m_pDef->GetHeight());
    *w = aw;
    *h = ah;
    // Without a usable viewport, and in every scale mode but kScale_NoBorder, the whole stage
    // counts as visible.
    if (!m_bViewportSet || m_viewport.iWidth <= 0 || m_viewport.iHeight <= 0 || m_eScale != kScale_NoBorder) return;
    // No border: the stage fills the viewport and is cut on one axis.
    const f32 sx = f32(m_viewport.iWidth) / aw, sy = f32(m_viewport.iHeight) / ah;
    // The larger scale fills both axes. A 1280x720 stage in a 1024x768 viewport has scales of 0.8
    // and 1.067; with 1.067 the visible part is 960x720, and the sides are cut.
    const f32 s = sx > sy ? sx : sy;
    *w = std::round(f32(m_viewport.iWidth) / s);
    *h = std::round(f32(m_viewport.iHeight) / s);
    // Rounding may give more than the stage has, so the result is held to the stage's size.
    if (*w > aw) *w = aw;
    if (*h > ah) *h = ah;
}

void Movie::HandleEvent(const InputEvent& e) {
    if (!m_pCore || !m_pCore->Alive()) return;
    const SMovieGrip grip(this, m_pCore);
    const char* type = e.uKind == InputEvent::kKeyDown ? "keyDown" : e.uKind == InputEvent::kMouseDown ? "mouseDown" : nullptr;
    // Other kinds of event are dropped without entering script.
    if (!type) return;
    auto f = [&](duk_context* ctx) {
        duk_get_global_string(ctx, "__dispatch");
        duk_push_string(ctx, type);
        duk_push_uint(ctx, e.uCode);
        duk_push_number(ctx, e.fX);
        duk_push_number(ctx, e.fY);
        duk_call(ctx, 4);
    };
    m_pCore->Protected(f, type);
}

void Movie::ForceCollectGarbage(u32) {
    if (m_pCore && m_pCore->Alive()) {
        // Runs twice because of finalizers, such as those of CreateFunction's functions: the first
        // pass runs them, and an object they do not revive can be freed by the next.
        duk_gc(m_pCore->ctx, 0);
        duk_gc(m_pCore->ctx, 0);
        ++m_uGarbageCollections;
    }
}

void Movie::ShutdownRendering(bool) {
    if (m_pHandle) m_pHandle->RequestShutdown();
}

bool Movie::IsShutdownRenderingComplete() const {
    // A count of 1 means that only the movie still holds the handle, so the renderer has let go of
    // it. Before a shutdown is requested this is false whatever the count.
    return m_pHandle && m_pHandle->IsShutdownRequested() && m_pHandle->GetRefCount() == 1;
}

void Movie::ForceUpdateImages() {
    m_bImagesDirty = true;
    // Emptying the cache makes the next capture ask the creator for each image again. Snapshots
    // already taken keep their own references.
    if (m_pCore) m_pCore->ClearImages();
}

u32 Movie::GetLiveValueCount() const { return m_pCore ? u32(m_pCore->iLiveValues.load()) : 0; }

// Points into the core's buffer, which the next script error overwrites. It is empty as long as no
// error has been reported.
const char* Movie::GetLastError() const { return m_pCore ? m_pCore->szLastError : ""; }

void Movie::Advance(f32 delta, u32 catchUp, bool capture) {
    if (m_bPaused || !m_pCore || !m_pCore->Alive()) return;
    const SMovieGrip grip(this, m_pCore);
    const f64 frame = 1.0 / f64(m_pDef->GetFrameRate());
    if (delta > 0) {
        // Time that does not fill a frame is carried over to the next call. The movie's clock
        // takes the full delta, also when frames are dropped further down.
        m_fAccum += delta;
        m_fTime += delta;
    }
    // At 0.99995 of a frame the sum is 1.00005 and one frame runs. The remainder then falls just
    // below zero and is set to 0 further down.
    u64 frames = u64(m_fAccum / frame + 1e-4);  // float steps that add up to a frame make one
    // One regular frame plus catchUp late ones. At 30 frames a second and a catchUp of 2, a delta
    // of 0.1 runs three frames; a delta of 0.2 would need six, so it runs three and drops the
    // rest.
    const u64 limit = u64(catchUp) + 1;
    if (frames > limit) {
        frames = limit;
        m_fAccum = 0;  // what could not be caught up is dropped
    } else {
        m_fAccum -= f64(frames) * frame;
        if (m_fAccum < 0) m_fAccum = 0;
    }
    for (u64 i = 0; i < frames; ++i) RunFrame(f32(frame));
    if (capture) Capture();
}

void Movie::RunFrame(f32 frameTime) {
    ++m_uFrames;
    const bool playing = m_ePlayState == kState_Playing;
    auto f = [&](duk_context* ctx) {
        duk_get_global_string(ctx, "root");
        // A movie that is not playing keeps its currentFrame, yet enterFrame is still dispatched
        // to its listeners.
        if (playing) {
            duk_get_prop_string(ctx, -1, "currentFrame");
            const f64 n = duk_get_number_default(ctx, -1, 0);
            duk_pop(ctx);
            duk_push_number(ctx, n + 1);
            duk_put_prop_string(ctx, -2, "currentFrame");
        }
        duk_get_global_string(ctx, "__dispatch");
        duk_push_string(ctx, "enterFrame");
        duk_push_number(ctx, frameTime);
        duk_call(ctx, 2);
    };
    m_pCore->Protected(f, "enterFrame");
}

namespace {
struct SWalk {
    MovieCore* core;
    duk_context* ctx;
    DisplayHandle::SBuilder* out;
    f32 scale, offX, offY, left, top;
};

f64 Num(duk_context* ctx, duk_idx_t obj, const char* name, f64 def) {
    duk_get_prop_string(ctx, obj, name);
    // An object, such as an Int box, is converted, which may run its valueOf. A string is not
    // converted and gives def, and so do NaN and the infinities, which would spoil every
    // coordinate computed from them.
    const f64 v = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : duk_is_object(ctx, -1) ? duk_to_number(ctx, -1) : def;
    duk_pop(ctx);
    return std::isfinite(v) ? v : def;
}

// Returns a borrowed pointer: the cache owns the creator's reference, and the builder's Add takes
// one of its own. Raises a script error when the creator throws, so it must run inside a protected
// call.
Image* ImageFor(MovieCore* core, const char* url) {
    for (u32 i = 0; i < core->images.n; ++i)
        if (std::strcmp(core->images.p[i].pURL, url) == 0) return core->images.p[i].pImage;
    ImageCreator* c = core->pLoader ? core->pLoader->GetImageCreator() : nullptr;
    Image* img = nullptr;
    if (c && !CallEngine([&] { img = c->CreateImage(url, std::strncmp(url, "img://", 6) == 0, core->pMovie); }))
        duk_error(core->ctx, DUK_ERR_ERROR, "%s: %s", url, kEngineFailed);
    // A null image is stored as well, so a URL that failed is not asked for again until
    // ForceUpdateImages clears the cache.
    MovieCore::SImage e{CopyText(url), img};
    if (!e.pURL || !core->images.Push(e)) {
        Free(e.pURL);
        if (img) img->Release();
        return nullptr;
    }
    return img;
}

// Position, scale and alpha are handed down already combined with those of all parents. Under a
// parent at x 100 with scale 2, a child at x 10 lands at 120.
void Walk(SWalk& w, duk_idx_t obj, f32 px, f32 py, f32 psx, f32 psy, f32 palpha, u32 depth) {
    duk_context* ctx = w.ctx;
    // The depth limit ends the walk when a script has made an object its own descendant, and it
    // bounds the use of the C stack.
    if (depth > 32 || !duk_is_object(ctx, obj)) return;
    duk_get_prop_string(ctx, obj, "visible");
    const bool visible = duk_to_boolean(ctx, -1) != 0;
    duk_pop(ctx);
    if (!visible) return;
    const f32 x = px + psx * f32(Num(ctx, obj, "x", 0));
    const f32 y = py + psy * f32(Num(ctx, obj, "y", 0));
    const f32 sx = psx * f32(Num(ctx, obj, "scaleX", 1));
    const f32 sy = psy * f32(Num(ctx, obj, "scaleY", 1));
    const f32 alpha = palpha * f32(Num(ctx, obj, "alpha", 1));
    // A script may write any number here: only the kinds known are drawn.
    const f64 kindNumber = Num(ctx, obj, "__kind", 0);
    const u32 kind = kindNumber >= 0 && kindNumber <= 4 ? u32(kindNumber) : 0;
    if (kind == 1) {
        duk_get_prop_string(ctx, obj, "children");
        const duk_idx_t kids = duk_get_top_index(ctx);
        // The children are a script's to change, so anything but an array counts as having none.
        // Entries that are not objects are turned away by the nested call.
        const duk_size_t n = duk_is_array(ctx, kids) ? duk_get_length(ctx, kids) : 0;
        for (duk_size_t i = 0; i < n; ++i) {
            duk_get_prop_index(ctx, kids, duk_uarridx_t(i));
            Walk(w, duk_get_top_index(ctx), x, y, sx, sy, alpha, depth + 1);
            duk_pop(ctx);
        }
        duk_pop(ctx);
        return;
    }
    if (kind < 2 || alpha <= 0) return;
    DisplayItem item;
    // Stage to viewport: the cut part is taken off, then scaled and moved. With a 1024-wide
    // viewport showing 960 of 1280 stage units, offX is 160 and the scale 1.067, so x 640 lands at
    // 512, the middle.
    item.fX = w.left + (x - w.offX) * w.scale;
    item.fY = w.top + (y - w.offY) * w.scale;
    item.fWidth = f32(Num(ctx, obj, "width", 0)) * sx * w.scale;
    item.fHeight = f32(Num(ctx, obj, "height", 0)) * sy * w.scale;
    // Keeps the low 24 bits as the colour and sets the top byte to full. Transparency is passed on
    // through fAlpha alone.
    item.uColour = 0xFF000000u | (WrapU32(Num(ctx, obj, "color", 0xFFFFFF)) & 0xFFFFFF);
    // Only the item's alpha is limited to 1. The product handed down to children is not, so a
    // parent at 2 and a child at 0.25 give 0.5.
    item.fAlpha = alpha > 1 ? 1 : alpha;
    if (kind == 2) {
        item.uKind = DisplayItem::kRect;
        w.out->Add(item, nullptr, nullptr);
    } else if (kind == 3) {
        item.uKind = DisplayItem::kText;
        item.fTextScale = f32(Num(ctx, obj, "size", 1)) * sy * w.scale;
        duk_get_prop_string(ctx, obj, "align");
        const char* a = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "left";
        item.uAlign = std::strcmp(a, "center") == 0 ? 1 : std::strcmp(a, "right") == 0 ? 2 : 0;
        duk_pop(ctx);
        duk_get_prop_string(ctx, obj, "font");
        const char* font = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
        // Movie font name -> mapped name -> the engine font a library
        // exports; names nobody maps stay as they are.
        Loader* l = w.core->pLoader;
        // Each lookup replaces the name only on a match. A name mapped from A to B is therefore
        // looked up in the library as B, and one that is not mapped as itself.
        if (l && l->GetFontMap())
            if (const char* m = l->GetFontMap()->Find(font)) font = m;
        if (l && l->GetFontLib())
            if (const char* e = l->GetFontLib()->FindFont(font)) font = e;
        duk_get_prop_string(ctx, obj, "__shown");
        const char* text = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
        // Add copies both texts, so it must come before the pop below: the interpreter keeps their
        // characters only while the strings are on the stack.
        if (*text) w.out->Add(item, text, font);
        duk_pop_2(ctx);
    } else if (kind == 4) {
        item.uKind = DisplayItem::kImage;
        duk_get_prop_string(ctx, obj, "source");
        const char* url = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
        item.pImage = *url ? ImageFor(w.core, url) : nullptr;
        duk_pop(ctx);
        if (item.pImage) {
            // A width or height of 0 stands for the image's own size: 64 pixels at an sx of 2 and
            // a view scale of 1.5 give 192.
            if (item.fWidth == 0) item.fWidth = f32(item.pImage->uWidth) * sx * w.scale;
            if (item.fHeight == 0) item.fHeight = f32(item.pImage->uHeight) * sy * w.scale;
            w.out->Add(item, nullptr, nullptr);
        }
    }
}
}  // namespace

void Movie::Capture() {
    if (!m_pCore || !m_pCore->Alive() || !m_pHandle) return;
    // A script the walk runs may have the engine advance this movie: the
    // capture under way fills the builder and publishes it, so a second
    // one must not reset or swap it.
    if (m_pCore->bCapturing) return;
    // Clears the flag on both ways out. Errors in the walk are caught inside Protected, so no long
    // jump passes over this destructor.
    struct SCapturing {
        bool& b;
        explicit SCapturing(bool& flag) : b(flag) { b = true; }
        ~SCapturing() { b = false; }
    } capturing(m_pCore->bCapturing);
    DisplayHandle::SBuilder* b = m_pHandle->GetBuilder();
    b->Reset();
    f32 vw, vh;
    GetVisibleStage(&vw, &vh);
    SWalk w{m_pCore, m_pCore->ctx, b, 1.0f, 0, 0, 0, 0};
    if (m_bViewportSet && m_viewport.iWidth > 0) {
        // One scale serves both axes and comes from the visible width. Without a viewport the
        // items stay in stage units, with a scale of 1.
        w.scale = f32(m_viewport.iWidth) / vw;
        w.left = f32(m_viewport.iLeft);
        w.top = f32(m_viewport.iTop);
    }
    // Half of what is cut off lies on each side, so the visible part is the middle of the stage.
    // Both offsets are 0 when nothing is cut.
    w.offX = (f32(m_pDef->GetWidth()) - vw) / 2;
    w.offY = (f32(m_pDef->GetHeight()) - vh) / 2;
    // A throwing getter on a display object cuts this capture short; the
    // last complete snapshot stays.
    auto f = [&](duk_context* ctx) {
        duk_get_global_string(ctx, "root");
        Walk(w, duk_get_top_index(ctx), 0, 0, 1, 1, 1, 0);
    };
    if (!m_pCore->Protected(f, "capture")) {
        // Lets go of the image references that the broken walk had collected.
        b->Reset();
        return;
    }
    b->snapshot.viewport = m_viewport;
    b->snapshot.uFrame = m_uFrames;
    m_bImagesDirty = false;
    m_pHandle->PublishBuilt();
}

// ---------------------------------------------------------------- journal text

const char* FormatValue(const Value& v, char* out, u32 cap) {
    switch (v.GetType()) {
    case VT_Undefined: std::snprintf(out, cap, "Undefined"); break;
    case VT_Null: std::snprintf(out, cap, "Null"); break;
    case VT_Boolean: std::snprintf(out, cap, "Boolean %s", v.GetBool() ? "true" : "false"); break;
    case VT_Int: std::snprintf(out, cap, "Int %d", v.GetInt()); break;
    case VT_UInt: std::snprintf(out, cap, "UInt %u", v.GetUInt()); break;
    case VT_Number: std::snprintf(out, cap, "Number %g", v.GetNumber()); break;
    case VT_String: std::snprintf(out, cap, "String \"%s\"", v.GetString()); break;
    case VT_DisplayObject: std::snprintf(out, cap, "DisplayObject"); break;
    case VT_Array: std::snprintf(out, cap, "Array"); break;
    default: std::snprintf(out, cap, "Object"); break;
    }
    return out;
}

// Gives lines such as "in call member setScore(Int 5) -> Boolean true". A failed entry ends in "
// failed" and shows no result.
const char* FormatJournalEntry(const JournalEntry& e, char* out, u32 cap) {
    static const char* const kinds[] = {"call", "get", "set", "create"};
    int n = std::snprintf(out, cap, "%s %s %s%s%s", e.uDirection == JournalEntry::kIn ? "in" : "out",
                          kinds[e.uKind & 3], e.pTarget, *e.pName ? " " : "", e.pName);
    auto add = [&](const char* t) {
        // snprintf returns the length the full text would have had, so n may pass cap. From then
        // on nothing more is added, and the line ends where the room ended.
        if (n >= 0 && u32(n) < cap) n += std::snprintf(out + n, cap - u32(n), "%s", t);
    };
    char v[160];
    if (e.uKind == JournalEntry::kCall || e.uKind == JournalEntry::kCreate) {
        add("(");
        for (u32 i = 0; i < e.uArgCount; ++i) {
            if (i) add(", ");
            // The buffer v is used again for each value, which works because add copies it before
            // the next one is formatted.
            add(FormatValue(e.pArgs[i], v, sizeof(v)));
        }
        add(")");
    } else if (e.uKind == JournalEntry::kSet && e.uArgCount) {
        add(" = ");
        add(FormatValue(e.pArgs[0], v, sizeof(v)));
    }
    if (!e.bOk) add(" failed");
    else if (e.pResult) {
        add(" -> ");
        add(FormatValue(*e.pResult, v, sizeof(v)));
    }
    return out;
}

// ---------------------------------------------------------------- system

bool InitSystem(void* block, size_t size) {
    // A second start is refused and leaves the running system as it is, so the block of the first
    // call stays in use.
    if (g_bSystem) return false;
    if (!StartMemory(block, size)) return false;
    g_bSystem = true;
    return true;
}

void ShutdownSystem() {
    if (!g_bSystem) return;
    // Movies, values and other objects from the player's block must be gone before this, since
    // their destructors still hand memory back to it.
    StopMemory();
    g_bSystem = false;
}

bool IsSystemStarted() { return g_bSystem; }

}  // namespace FlashKit

// The interpreter's time-out check: the running call's budget.
extern "C" duk_bool_t FlashKitExecTimeout(void* udata) {
    auto* core = static_cast<FlashKit::MovieCore*>(udata);
    // The interpreter calls this from time to time while script runs, and a true result makes it
    // raise an error. The deadline stays in the past until the outermost Leave clears it, so a
    // script that catches the error is stopped again. A scratch heap has no core and a call
    // without a budget has a deadline of 0: neither is timed.
    return core && core->uDeadline && FlashKit::NowNs() > core->uDeadline;
}
