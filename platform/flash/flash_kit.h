#pragma once
// The movie player: movies are our own format (see README.md beside this
// file), a header and an ECMAScript program run by the embedded
// interpreter. The program talks to a movie through values on paths,
// function objects the movie calls, and the loader's states (files, log,
// ExternalInterface, translator, fonts, images); a movie's display list is
// captured into its display handle, which a renderer draws.
#include "platform/flash/flash_memory.h"

#include <atomic>
#include <mutex>

namespace FlashKit {

class Movie;
class MovieDef;
class MovieCore;
class Loader;

// ---------------------------------------------------------------- values

enum EValueType : u32 {
    VT_Undefined = 0,
    VT_Null = 1,
    VT_Boolean = 2,
    VT_Int = 3,
    VT_UInt = 4,
    VT_Number = 5,
    VT_String = 6,
    VT_Object = 8,
    VT_DisplayObject = 10,
    VT_Array = 12,
    VT_TypeMask = 0x8F,
    VT_ManagedBit = 0x40,
};

// The text of a string that lives in the player: managed string values
// point at one of these.
struct StringRecord {
    const char* pText;
    u32 uLength;
    std::atomic<i32> iRefs;
};

// Display info of a display object: each field counts only when its bit is
// set in uFlags.
struct DisplayInfo {
    enum : u32 { kX = 1, kY = 2, kScaleX = 4, kScaleY = 8, kAlpha = 16, kVisible = 32, kRotation = 64 };
    u32 uFlags = 0;
    f64 fX = 0, fY = 0, fScaleX = 100, fScaleY = 100, fAlpha = 100, fRotation = 0;
    bool bVisible = true;
    void SetVisible(bool v) { uFlags = kVisible; bVisible = v; }
};

// User data attached to an ActionScript object; the player tells it when
// the object goes away.
class UserData : public RefCounted {
public:
    virtual void OnDestroy(Movie*) {}
};

class Value {
public:
    Value() { m_payload.n = 0; }
    Value(bool b) : Value() { SetBoolean(b); }
    Value(const char* s) : Value() { SetString(s); }
    Value(f64 n) : Value() { SetNumber(n); }
    static Value Int(i32 v) { Value r; r.SetInt(v); return r; }
    static Value UInt(u32 v) { Value r; r.SetUInt(v); return r; }
    static Value Null() { Value r; r.SetNull(); return r; }
    Value(const Value& o);
    Value& operator=(const Value& o);
    ~Value() { Release(); }

    u32 GetRawType() const { return m_uType; }
    u32 GetType() const { return m_uType & VT_TypeMask; }
    bool IsManaged() const { return (m_uType & VT_ManagedBit) != 0; }
    bool IsUndefined() const { return GetType() == VT_Undefined; }
    bool IsNull() const { return GetType() == VT_Null; }
    bool IsSet() const { return GetType() != VT_Undefined && GetType() != VT_Null; }
    bool IsObject() const {
        const u32 t = GetType();
        return t == VT_Object || t == VT_DisplayObject || t == VT_Array;
    }
    bool IsDisplayObject() const { return GetType() == VT_DisplayObject; }
    // An object whose movie has gone: every operation on it fails.
    bool IsOrphaned() const;

    bool GetBool() const { return m_payload.b; }
    i32 GetInt() const { return m_payload.i; }
    u32 GetUInt() const { return m_payload.u; }
    f64 GetNumber() const { return m_payload.n; }
    // The text of a String value (plain or managed), "" otherwise.
    const char* GetString() const;
    // A number of any of the three kinds as a double.
    f64 GetNumeric() const;

    // Releases what the value held, then writes the type and payload. A
    // plain string must stay valid until the kit call it is passed to
    // returns; the player copies it. A movie's string set to its own text
    // (or a tail of it) keeps that text.
    void SetUndefined();
    void SetNull();
    void SetBoolean(bool b);
    void SetInt(i32 v);
    void SetUInt(u32 v);
    void SetNumber(f64 v);
    void SetString(const char* s);
    // Drops a reference into the movie's heap (managed values only).
    void Release();

    // Object operations; false (and no effect) on a non-object or orphaned
    // value.
    bool HasMember(const char* name) const;
    bool GetMember(const char* name, Value* out) const;
    bool SetMember(const char* name, const Value& v) const;
    bool Invoke(const char* method, Value* result, const Value* args, u32 count) const;
    bool Invoke(const char* method, Value* result = nullptr) const { return Invoke(method, result, nullptr, 0); }
    u32 GetArraySize() const;
    bool GetElement(u32 index, Value* out) const;
    bool SetElement(u32 index, const Value& v) const;
    bool PushBack(const Value& v) const;
    bool RemoveElements(u32 index = 0, i32 count = -1) const;
    // Text of a text field, as plain text.
    bool SetText(const char* text) const;
    bool GetDisplayInfo(DisplayInfo* out) const;
    bool SetDisplayInfo(const DisplayInfo& info) const;
    bool SetUserData(UserData* data) const;
    UserData* GetUserData() const;

    // Same type and same payload; objects compare by identity.
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    friend class MovieCore;
    union {
        bool b;
        i32 i;
        u32 u;
        f64 n;
        const char* s;
        StringRecord* rec;
        u32 ref;
    } m_payload;
    u32 m_uType = VT_Undefined;
    MovieCore* m_pCore = nullptr;  // counted while the value is managed
};

// ---------------------------------------------------------------- functions

struct CallParams {
    Value* pResult;
    Movie* pMovie;
    const Value* pThis;
    const Value* pArgsWithThis;  // [this, args...]
    const Value* pArgs;
    u32 uArgCount;
    void* pUserData;
};

// A program function the movies call.
class FunctionHandler : public RefCounted {
public:
    virtual void Call(const CallParams& params) = 0;
};

// ---------------------------------------------------------------- string tables

// The player's string hash: h = h * 33 + byte over the text, from the seed.
inline u32 StringHash(const char* s, u32 seed = 5381) {
    u32 h = seed;
    for (; s && *s; ++s) h = h * 33u + u8(*s);
    return h;
}

// A string-keyed table in the player's block (keys are copied); values are
// copied in and destroyed with the table.
template <class V>
class StringHashTable {
public:
    StringHashTable() = default;
    StringHashTable(const StringHashTable&) = delete;
    StringHashTable& operator=(const StringHashTable&) = delete;
    ~StringHashTable() { Clear(); }

    // False when the key exists (nothing changes) or memory runs out.
    bool Add(const char* key, const V& value) {
        if (!key || Find(key)) return false;
        const size_t n = __builtin_strlen(key);
        auto* e = static_cast<SEntry*>(Alloc(sizeof(SEntry) + n + 1));
        if (!e) return false;
        char* k = reinterpret_cast<char*>(e + 1);
        __builtin_memcpy(k, key, n + 1);
        new (e) SEntry{k, StringHash(key), value, nullptr};
        if (!Grow()) {
            e->~SEntry();
            Free(e);
            return false;
        }
        SEntry*& head = m_ppBuckets[e->uHash & (m_uBuckets - 1)];
        e->pNext = head;
        head = e;
        ++m_uCount;
        return true;
    }
    V* Find(const char* key) const {
        if (!key || !m_uBuckets) return nullptr;
        const u32 h = StringHash(key);
        for (SEntry* e = m_ppBuckets[h & (m_uBuckets - 1)]; e; e = e->pNext)
            if (e->uHash == h && __builtin_strcmp(e->pKey, key) == 0) return &e->value;
        return nullptr;
    }
    bool Remove(const char* key) {
        if (!key || !m_uBuckets) return false;
        const u32 h = StringHash(key);
        for (SEntry** pp = &m_ppBuckets[h & (m_uBuckets - 1)]; *pp; pp = &(*pp)->pNext)
            if ((*pp)->uHash == h && __builtin_strcmp((*pp)->pKey, key) == 0) {
                SEntry* e = *pp;
                *pp = e->pNext;
                e->~SEntry();
                Free(e);
                --m_uCount;
                return true;
            }
        return false;
    }
    void Clear() {
        for (u32 b = 0; b < m_uBuckets; ++b)
            for (SEntry* e = m_ppBuckets[b]; e;) {
                SEntry* next = e->pNext;
                e->~SEntry();
                Free(e);
                e = next;
            }
        Free(m_ppBuckets);
        m_ppBuckets = nullptr;
        m_uBuckets = m_uCount = 0;
    }
    u32 GetCount() const { return m_uCount; }
    template <class F>
    void ForEach(F&& f) const {
        for (u32 b = 0; b < m_uBuckets; ++b)
            for (SEntry* e = m_ppBuckets[b]; e; e = e->pNext) f(e->pKey, e->value);
    }

private:
    struct SEntry {
        const char* pKey;
        u32 uHash;
        V value;
        SEntry* pNext;
    };
    bool Grow() {
        if (m_uCount + 1 <= m_uBuckets) return true;
        const u32 n = m_uBuckets ? m_uBuckets * 2 : 16;
        auto** b = static_cast<SEntry**>(Alloc(sizeof(SEntry*) * n));
        if (!b) return m_uBuckets != 0;  // a full table still works, only slower
        for (u32 i = 0; i < n; ++i) b[i] = nullptr;
        for (u32 i = 0; i < m_uBuckets; ++i)
            for (SEntry* e = m_ppBuckets[i]; e;) {
                SEntry* next = e->pNext;
                e->pNext = b[e->uHash & (n - 1)];
                b[e->uHash & (n - 1)] = e;
                e = next;
            }
        Free(m_ppBuckets);
        m_ppBuckets = b;
        m_uBuckets = n;
        return true;
    }
    SEntry** m_ppBuckets = nullptr;
    u32 m_uBuckets = 0;
    u32 m_uCount = 0;
};

// ---------------------------------------------------------------- journal

// One call across the movie boundary: into the movie (the program calls a
// path or a member, or reads or writes one) or out of it (a function object
// or the ExternalInterface).
struct JournalEntry {
    enum EDirection : u32 { kIn = 0, kOut = 1 };
    enum EKind : u32 { kCall = 0, kGet = 1, kSet = 2, kCreate = 3 };
    u32 uDirection = kIn;
    u32 uKind = kCall;
    const char* pTarget = "";  // the path, "member", "function" or "ExternalInterface"
    const char* pName = "";    // member, function or method name ("" for a path)
    const Value* pArgs = nullptr;
    u32 uArgCount = 0;
    const Value* pResult = nullptr;  // what came back (calls and reads)
    bool bOk = false;
};

class Journal : public RefCounted {
public:
    virtual void Record(const JournalEntry& entry) = 0;
};

// "Int 3", "String \"x\"", "Object" ...; returns out.
const char* FormatValue(const Value& v, char* out, u32 capacity);
// "in call _root.add(Int 3) -> Int 6", "out call function ExtTranslate(...)".
const char* FormatJournalEntry(const JournalEntry& e, char* out, u32 capacity);

// ---------------------------------------------------------------- loader states

class Log : public RefCounted {
public:
    enum EKind : u32 { kMessage = 0, kWarning = 1, kError = 2, kScriptError = 3 };
    virtual void LogMessage(EKind kind, const char* text) = 0;
};

// A file the player reads.
class File : public RefCounted {
public:
    virtual const char* GetFilePath() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsWritable() = 0;
    virtual i64 Tell() = 0;
    virtual i64 GetLength() = 0;
    virtual i32 GetErrorCode() = 0;
    virtual i32 Write(const u8* buffer, i32 n) = 0;
    virtual i32 Read(u8* buffer, i32 n) = 0;
    virtual i32 SkipBytes(i32 n) = 0;
    virtual i32 BytesAvailable() = 0;
    virtual bool Flush() = 0;
    virtual i64 Seek(i64 offset, i32 origin) = 0;
    virtual bool ChangeSize(i32 n) = 0;
    virtual i32 CopyFromStream(File* from, i32 n) = 0;
    virtual bool Close() = 0;

    // The 32-bit forms and seeking to the start, over the operations above.
    i32 Tell32() { return i32(Tell()); }
    i32 GetLength32() { return i32(GetLength()); }
    i32 Seek32(i32 offset, i32 origin) { return i32(Seek(offset, origin)); }
    bool SeekToBegin() { return Seek(0, 0) == 0; }
};

// A file over bytes already in memory (the caller keeps them alive); valid
// with a URL, a buffer and at least one byte.
class MemoryFile : public File {
public:
    MemoryFile(const char* url, const u8* data, i32 size);
    ~MemoryFile() override;
    const char* GetFilePath() override { return m_pURL ? m_pURL : ""; }
    bool IsValid() override { return m_pURL && m_pData && m_iSize > 0; }
    bool IsWritable() override { return false; }
    i64 Tell() override { return m_iPos; }
    i64 GetLength() override { return m_iSize; }
    i32 GetErrorCode() override { return 0; }
    i32 Write(const u8*, i32) override { return -1; }
    i32 Read(u8* buffer, i32 n) override;
    i32 SkipBytes(i32 n) override;
    i32 BytesAvailable() override { return m_iSize - m_iPos; }
    bool Flush() override { return true; }
    i64 Seek(i64 offset, i32 origin) override;
    bool ChangeSize(i32) override { return false; }
    i32 CopyFromStream(File*, i32) override { return -1; }
    bool Close() override { return true; }

private:
    char* m_pURL = nullptr;
    const u8* m_pData;
    i32 m_iSize;
    i32 m_iPos = 0;
};

class FileOpener : public RefCounted {
public:
    // A file object, or nullptr; a file that is not valid counts as missing.
    virtual File* OpenFile(const char* url) = 0;
};

class ExternalInterface : public RefCounted {
public:
    virtual void Callback(Movie* movie, const char* method, const Value* args, u32 count) = 0;
};

// Text keys of text fields: the key in, the text to show out.
class Translator : public RefCounted {
public:
    // Writes the text into out (at most capacity - 1 bytes and a NUL) and
    // returns true; false leaves the key as it is.
    virtual bool Translate(const char* key, char* out, u32 capacity) = 0;
};

// Fonts exported by font movies, pinned while the library holds them.
class FontLib : public RefCounted {
public:
    FontLib();
    ~FontLib() override;
    // Adds every font the definition exports; false when it exports none.
    bool AddFontsFrom(MovieDef* def, bool pin);
    // The engine font an exported font name stands for, or nullptr.
    const char* FindFont(const char* name) const;
    u32 GetFontCount() const { return m_uCount; }
    // The engine font of entry i (in the order added), or nullptr.
    const char* GetEngineFont(u32 i) const { return i < m_uCount ? m_pEntries[i].szEngineFont : nullptr; }

private:
    struct SEntry {
        char szName[64];
        char szEngineFont[64];
    };
    SEntry* m_pEntries = nullptr;
    u32 m_uCount = 0, m_uCapacity = 0;
    Ptr<MovieDef>* m_pPinned = nullptr;
    u32 m_uPinned = 0;
};

class FontMap : public RefCounted {
public:
    enum : u32 { kMapFlag_Normal = 0x10 };
    FontMap();
    ~FontMap() override;
    bool MapFont(const char* fontName, const char* newFontName, u32 flags = kMapFlag_Normal, f32 scale = 1.0f);
    const char* Find(const char* fontName) const;
    u32 GetCount() const { return m_uCount; }

private:
    struct SEntry {
        char szFrom[64];
        char szTo[64];
        u32 uFlags;
        f32 fScale;
    };
    SEntry* m_pEntries = nullptr;
    u32 m_uCount = 0, m_uCapacity = 0;
};

// An image a display list shows: what the image creator made for a URL.
class Image : public RefCounted {
public:
    u32 uWidth = 0, uHeight = 0;
    u32 uFormat = 0;
    u32 uUseFlags = 0;
    // The engine's object behind the image (its texture); the renderer
    // knows what it is.
    virtual void* GetEngineObject() = 0;
};

class ImageCreator : public RefCounted {
public:
    // An image for an "img://" URL (protocol image) or a bitmap file name.
    virtual Image* CreateImage(const char* url, bool protocol, Movie* movie) = 0;
};

// ---------------------------------------------------------------- drawing

struct Viewport {
    i32 iBufferWidth = 0, iBufferHeight = 0;
    i32 iLeft = 0, iTop = 0, iWidth = 1, iHeight = 1;
    i32 iScissorLeft = 0, iScissorTop = 0, iScissorWidth = 0, iScissorHeight = 0;
    u32 uFlags = 0;
    f32 fScale = 1.0f, fAspectRatio = 1.0f;
};

enum EScaleMode : u32 { kScale_NoScale = 0, kScale_ShowAll = 1, kScale_ExactFit = 2, kScale_NoBorder = 3 };
enum EAlign : u32 { kAlign_Center = 0 };

// One item of a captured display list, in screen pixels of the viewport.
struct DisplayItem {
    enum EKind : u32 { kRect = 0, kText = 1, kImage = 2 };
    u32 uKind = kRect;
    f32 fX = 0, fY = 0, fWidth = 0, fHeight = 0;  // top-left and size
    u32 uColour = 0xFFFFFFFF;                      // 0xAARRGGBB
    f32 fAlpha = 1.0f;
    f32 fTextScale = 1.0f;                         // text: pixel scale of the font
    u32 uAlign = 0;                                // text: 0 left, 1 centre, 2 right
    const char* pFont = nullptr;                   // text: engine font name
    const char* pText = nullptr;                   // text: UTF-8
    Image* pImage = nullptr;                       // image
};

// What a capture froze: items in drawing order (later on top). The strings
// and images belong to the snapshot.
struct DisplaySnapshot {
    DisplayItem* pItems = nullptr;
    u32 uCount = 0;
    Viewport viewport;
    u64 uFrame = 0;  // advance count of the capture
};

// The double-buffered link between a movie and the renderers: captures
// write the next snapshot, a renderer draws the latest one.
class DisplayHandle : public RefCounted {
public:
    DisplayHandle();
    ~DisplayHandle() override;
    bool HasCapture() const { return m_bCaptured.load(std::memory_order_acquire); }
    // Locks the latest snapshot for reading; nullptr (and nothing locked)
    // before the first capture.
    const DisplaySnapshot* LockLatest();
    void UnlockLatest();

    // Player side.
    struct SBuilder;
    SBuilder* GetBuilder() { return m_pBuilder; }
    void PublishBuilt();
    void RequestShutdown() { m_bShutdown.store(true); }
    bool IsShutdownRequested() const { return m_bShutdown.load(); }

private:
    std::mutex m_lock;
    SBuilder* m_pBuilder;
    SBuilder* m_pLatest;
    std::atomic<bool> m_bCaptured{false};
    std::atomic<bool> m_bShutdown{false};
};

// The engine's side of drawing: draws one snapshot.
class SnapshotRenderer : public RefCounted {
public:
    virtual void DrawSnapshot(const DisplaySnapshot& snapshot) = 0;
};

// Draws display handles through a snapshot renderer; a handle with no
// capture yet is skipped.
class Renderer2D : public RefCounted {
public:
    explicit Renderer2D(SnapshotRenderer* target) : m_pTarget(target) {}
    // False when the handle had nothing captured.
    bool Display(DisplayHandle* handle);
    u64 GetDrawCount() const { return m_uDraws; }

private:
    Ptr<SnapshotRenderer> m_pTarget;
    u64 m_uDraws = 0;
};

// ---------------------------------------------------------------- movies

struct MovieHeader {
    static constexpr u32 kMagic = 0x564F4D4B;  // "KMOV" in file order
    static constexpr u16 kVersion = 1;
    static constexpr u32 kSize = 24;
    u16 uVersion = 0;
    u16 uFontCount = 0;     // entries of the font table after the header
    u32 uStageWidth = 0;
    u32 uStageHeight = 0;
    u32 uFrameRate256 = 0;  // frames per second x 256
    u32 uScriptSize = 0;
};

// A movie file taken apart; the pointers point into the file's bytes.
struct MovieFileView {
    MovieHeader header;
    struct SFont {
        const char* pName;      // exported name
        u32 uNameLength;
        const char* pEngine;    // engine font it stands for
        u32 uEngineLength;
    };
    static constexpr u32 kMaxFonts = 32;
    SFont aFonts[kMaxFonts];
    const char* pScript = nullptr;
};

// Reads a movie file: false with the reason in error for a short file,
// another magic or version, an empty stage, a zero frame rate, a font table
// that runs past the file, or a script size that does not end the file.
bool ReadMovieFile(const u8* data, size_t size, MovieFileView* out, char* error, u32 errorCapacity);
// The header's 24 bytes, little-endian.
void WriteMovieHeader(const MovieHeader& header, u8* out);

class MovieDef : public RefCounted {
public:
    ~MovieDef() override;
    const char* GetFileURL() const { return m_pURL; }
    const MovieHeader& GetHeader() const { return m_header; }
    f32 GetFrameRate() const { return f32(m_header.uFrameRate256) / 256.0f; }
    u32 GetWidth() const { return m_header.uStageWidth; }
    u32 GetHeight() const { return m_header.uStageHeight; }

    struct MemoryParams {
        u32 uHeapGranularity = 8192, uHeapReserve = 8192, uMinAlignment = 16;
        u32 uThreshold = 0, uLimit = 0;
        f32 fLimitMultiplier = 0.25f;
    };
    // A new instance; the first frame's script has run when initFirstFrame
    // is set. nullptr on failure (the loader's last error says why).
    Movie* CreateInstance(const MemoryParams& params, bool initFirstFrame);
    // The loader that made it; the loader outlives its definitions (font
    // libraries pin definitions, so a counted link back would never end).
    Loader* GetLoader() const { return m_pLoader; }
    // Fonts the movie exports (font movies): name and engine font.
    u32 GetExportedFontCount() const { return m_uFonts; }
    const char* GetExportedFontName(u32 i) const;
    const char* GetExportedFontEngineName(u32 i) const;

private:
    friend class Loader;
    friend class Movie;
    MovieDef() = default;
    Loader* m_pLoader = nullptr;
    char* m_pURL = nullptr;
    MovieHeader m_header;
    char* m_pScript = nullptr;
    char (*m_pFonts)[2][64] = nullptr;
    u32 m_uFonts = 0;
};

enum EPlayState : u32 { kState_Stopped = 0, kState_Playing = 1 };
enum ESetVarType : u32 { kSV_Normal = 0, kSV_Sticky = 1, kSV_Permanent = 2 };

struct InputEvent {
    enum EKind : u32 { kKeyDown = 0, kKeyUp = 1, kMouseDown = 2, kMouseUp = 3 };
    u32 uKind = kKeyDown;
    u32 uCode = 0;
    f32 fX = 0, fY = 0;
};

class Movie : public RefCounted {
public:
    ~Movie() override;
    MovieDef* GetMovieDef() const { return m_pDef.Get(); }

    // Runs frames: the time since the last advance is added, and whole
    // frames run, at most 1 + catchUpFrames of them; a capture then freezes
    // the display list into the display handle. Paused movies do nothing.
    void Advance(f32 deltaSeconds, u32 catchUpFrames = 2, bool capture = true);
    u64 GetFrameCount() const { return m_uFrames; }
    // Seconds advanced so far, dropped frames included (the script's
    // getTimer()).
    f64 GetTime() const { return m_fTime; }
    void SetPause(bool pause) { m_bPaused = pause; }
    bool IsPaused() const { return m_bPaused; }
    EPlayState GetPlayState() const { return m_ePlayState; }
    void SetPlayState(EPlayState s) { m_ePlayState = s; }

    bool IsAvailable(const char* path) const;
    bool GetVariable(Value* out, const char* path) const;
    bool SetVariable(const char* path, const Value& v, ESetVarType type = kSV_Normal);
    // Calls the function at the path; false (result Undefined) when it is
    // missing or throws.
    bool Invoke(const char* path, Value* result, const Value* args, u32 count);
    bool Invoke(const char* path, Value* result = nullptr) { return Invoke(path, result, nullptr, 0); }
    // An object of the named class ("a.b.C", "Vector.<a.b::C>"), Undefined
    // when there is no such class or its constructor throws.
    void CreateObject(Value* out, const char* className, const Value* args = nullptr, u32 count = 0);
    void CreateArray(Value* out);
    // A function object calling the handler (the function keeps it).
    void CreateFunction(Value* out, FunctionHandler* handler, void* userData = nullptr);

    void SetBackgroundAlpha(f32 a) { m_fBackgroundAlpha = a; }
    void SetViewport(const Viewport& vp);
    const Viewport& GetViewport() const { return m_viewport; }
    void SetViewScaleMode(EScaleMode m);
    void SetViewAlignment(EAlign a) { m_eAlign = a; }
    // The visible part of the stage in stage units (the stage size the
    // movie reports).
    void GetVisibleStage(f32* width, f32* height) const;

    void HandleEvent(const InputEvent& e);
    enum : u32 { kGC_Normal = 0, kGC_Full = 2 };
    void ForceCollectGarbage(u32 flags = kGC_Full);
    // The collections run on the movie's script heap so far.
    u32 GetGarbageCollectionCount() const { return m_uGarbageCollections; }

    DisplayHandle* GetDisplayHandle() const { return m_pHandle.Get(); }
    void SetCaptureThread(u64 threadId) { m_uCaptureThread = threadId; }
    u64 GetCaptureThread() const { return m_uCaptureThread; }
    // Asks the renderers to let go of the display handle. The shutdown is
    // complete once nobody but the movie holds the handle (a renderer that
    // never draws holds none, so a headless shutdown completes at once).
    void ShutdownRendering(bool wait);
    bool IsShutdownRenderingComplete() const;
    // Images are asked for again at the next capture.
    void ForceUpdateImages();
    // Images changed in place are drawn anew; the images are kept.
    void RefreshImages() { m_bImagesDirty = true; }

    // Every call across the boundary from now on is recorded (nullptr
    // stops it).
    void SetJournal(Journal* j) { m_pJournal = j; }
    Journal* GetJournal() const { return m_pJournal.Get(); }

    // Managed values of this movie not yet released (references into its
    // heap).
    u32 GetLiveValueCount() const;
    // The message of the last script error ("file:line: text"), "" if none.
    const char* GetLastError() const;

private:
    friend class MovieDef;
    friend class MovieCore;
    Movie() = default;
    bool Start(MovieDef* def, bool initFirstFrame);
    void RunFrame(f32 frameTime);
    void Capture();
    void ApplyStage();

    Ptr<MovieDef> m_pDef;
    MovieCore* m_pCore = nullptr;
    Ptr<DisplayHandle> m_pHandle;
    Ptr<Journal> m_pJournal;
    f64 m_fAccum = 0;
    f64 m_fTime = 0;
    u64 m_uFrames = 0;
    bool m_bPaused = false;
    bool m_bImagesDirty = true;
    EPlayState m_ePlayState = kState_Playing;
    f32 m_fBackgroundAlpha = 1.0f;
    Viewport m_viewport;
    bool m_bViewportSet = false;
    EScaleMode m_eScale = kScale_ShowAll;
    EAlign m_eAlign = kAlign_Center;
    u64 m_uCaptureThread = 0;
    u32 m_uGarbageCollections = 0;
};

// ---------------------------------------------------------------- loader

class Loader : public RefCounted {
public:
    enum : u32 { kLoad_Wait = 0x02, kLoad_KeepBindData = 0x80 };
    Loader();
    ~Loader() override;

    void SetLog(Log* l);
    void SetFileOpener(FileOpener* f);
    void SetExternalInterface(ExternalInterface* e);
    void SetTranslator(Translator* t);
    void SetFontLib(FontLib* f);
    void SetFontMap(FontMap* f);
    void SetImageCreator(ImageCreator* c);
    void SetDefaultFontLibName(const char* name);
    void ClearStates();
    Log* GetLog() const { return m_pLog.Get(); }
    FileOpener* GetFileOpener() const { return m_pFileOpener.Get(); }
    ExternalInterface* GetExternalInterface() const { return m_pExternal.Get(); }
    Translator* GetTranslator() const { return m_pTranslator.Get(); }
    FontLib* GetFontLib() const { return m_pFontLib.Get(); }
    FontMap* GetFontMap() const { return m_pFontMap.Get(); }
    ImageCreator* GetImageCreator() const { return m_pImages.Get(); }
    const char* GetDefaultFontLibName() const { return m_szDefaultFontLib; }

    // Milliseconds one call into a script may run before it is stopped.
    void SetScriptTimeBudget(u32 ms) { m_uBudgetMs = ms; }
    u32 GetScriptTimeBudget() const { return m_uBudgetMs; }

    // Reads the file through the file opener and checks header and script
    // (the script is compiled); nullptr on failure, with the file name and
    // the reason in GetLastError().
    MovieDef* CreateMovie(const char* url, u32 loadFlags = kLoad_Wait | kLoad_KeepBindData);
    // The same from bytes in memory.
    MovieDef* CreateMovieFromMemory(const char* url, const u8* data, size_t size);
    const char* GetLastError() const { return m_szError; }
    void SetError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogText(Log::EKind kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    Ptr<Log> m_pLog;
    Ptr<FileOpener> m_pFileOpener;
    Ptr<ExternalInterface> m_pExternal;
    Ptr<Translator> m_pTranslator;
    Ptr<FontLib> m_pFontLib;
    Ptr<FontMap> m_pFontMap;
    Ptr<ImageCreator> m_pImages;
    char m_szDefaultFontLib[128] = {};
    char m_szError[512] = {};
    u32 m_uBudgetMs = 250;
};

// ---------------------------------------------------------------- system

// Starts the player on its one block (the allocator and the interpreter's
// heaps live in it); false when already started or the block is unusable.
bool InitSystem(void* block, size_t size);
// Stops it; every movie, definition and loader must be gone.
void ShutdownSystem();
bool IsSystemStarted();

}  // namespace FlashKit
