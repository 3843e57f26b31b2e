/*
 * Answers platform questions by calling the functions the shell installed, with a fixed answer
 * wherever one is unset. Language lookups turn the shell's preferred code into a table value,
 * which is then matched against the languages a caller supports. The text-entry object keeps no
 * text and forwards to the shell. Creating and destroying it happen under one lock, while Get and
 * Exists read atomics without it.
 */
#include "core/platformhooks/platform_hooks.h"

#include "core/memory/mem.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {
SPlatformShell g_shell;
std::atomic<bool> g_renderHook{false};

CMutex& TextEntryLock() {
    static CMutex lock;
    return lock;
}
std::atomic<CTextEntry*> g_textEntry{nullptr};
std::atomic<bool> g_textEntryExists{false};
IAllocPool* g_textEntryHeap = nullptr;

// The low 16 bits hold the base language and the bits above them the variant: 0x10005 (en-gb) and
// 0x20005 (en-us) both reduce to 5 (en). ChooseSupported depends on this. Order matters too, as
// the prefix search in FromCode takes the first hit.
const Language::SEntry kLanguages[Language::kTableSize] = {
    {0, "unknown"},    {1, "ar"},     {0x10001, "ar-ae"}, {2, "zh-cn"}, {0x10002, "zh-tw"},   {3, "da"},
    {4, "nl"},         {5, "en"},     {0x10005, "en-gb"}, {0x20005, "en-us"}, {0x30005, "en-dev"}, {6, "fi"},
    {7, "fr"},         {0x10007, "fr-ca"}, {8, "de"},     {9, "it"},    {10, "ja"},         {11, "ko"},
    {12, "nb"},        {13, "pl"},    {14, "pt"},         {0x1000E, "pt-br"}, {15, "ru"},      {16, "es"},
    {0x10010, "es-mx"}, {17, "sv"},   {18, "tr"}};
}  // namespace

namespace Platform {
void SetShell(const SPlatformShell& shell) { g_shell = shell; }
const SPlatformShell& GetShell() { return g_shell; }

bool SupportsTextEntry() { return true; }

i32 GetScreenKind() {
    if (g_shell.isExternalDisplayActive && g_shell.isExternalDisplayActive()) return 3;
    const i32 idiom = g_shell.getUserInterfaceIdiom ? g_shell.getUserInterfaceIdiom() : 0;
    return idiom == 0 ? 1 : idiom == 1 ? 2 : -1;
}

bool ReturnTrue() { return true; }
bool ReturnTrue(u32) { return true; }
bool ReturnFalse() { return false; }
bool IsNativeFileSystemReady() { return g_shell.isNativeFileSystemReady && g_shell.isNativeFileSystemReady(); }
bool HasOfflineAwards() { return true; }
void RegisterRenderHook() {
    // One hook at a time: a second registration would leave one behind.
    if (g_renderHook.load() || !g_shell.registerRenderHook) return;
    // The flag is set only on success, so a refused registration can be tried again later.
    if (g_shell.registerRenderHook()) g_renderHook.store(true);
}
void UnregisterRenderHook() {
    // The exchange lets a single caller through, so the shell is asked to remove the hook once per
    // registration.
    if (!g_renderHook.exchange(false)) return;
    if (g_shell.unregisterRenderHook) g_shell.unregisterRenderHook();
}
bool IsRenderHookRegistered() { return g_renderHook.load(); }
}  // namespace Platform

namespace Language {
const SEntry* Table() { return kLanguages; }

const char* ToCode(u32 value) {
    const char* found = nullptr;
    for (const SEntry& e : kLanguages) {
        if (e.value != value) continue;
        if (found) return "unknown";
        found = e.code;
    }
    return found ? found : "unknown";
}

u32 FromCode(const char* code) {
    if (!code) return 0;
    for (const SEntry& e : kLanguages) {
        if (std::strcmp(code, e.code) != 0) continue;
        if (e.value != 0) return e.value;
        break;
    }
    CFixedString<16> text(code);
    // A region the table lacks falls back to its base: "en-au" has no entry, but "en" is a prefix
    // of it and gives 5. A code such as "zh-hk" gives 0, since there is no plain "zh".
    for (const SEntry& e : kLanguages)
        if (std::strncmp(text.c_str(), e.code, std::strlen(e.code)) == 0) return e.value;
    return 0;
}

u32 GetSystemLanguage() {
    // No preferred language at all gives 0 ("unknown").
    CFixedString<16> code;
    if (!g_shell.getPreferredLanguage || !g_shell.getPreferredLanguage(code, 0)) return 0;
    // The table's codes are lower case and the comparison is exact, so "en-US" has to become
    // "en-us" first.
    CString::ToLower(code);
    return FromCode(code.c_str());
}

u32 ChooseSupported(const u32* supported, u32 count, u32 fallback) {
    if (!supported || count == 0) return fallback;
    const u32 v = GetSystemLanguage();
    // Three passes, from closest to loosest. For a system set to 0x10005, a list of {0x20005, 5}
    // gives 5, {7, 0x20005} gives 0x20005 as another variant of the same base, and {7} gives the
    // fallback.
    const u32 base = v & 0xFFFFu;
    for (u32 i = 0; i < count; ++i)
        if (supported[i] == v) return v;
    if (base != v)
        for (u32 i = 0; i < count; ++i)
            if (supported[i] == base) return base;
    for (u32 i = 0; i < count; ++i)
        if ((supported[i] & 0xFFFFu) == base) return supported[i];
    return fallback;
}
}  // namespace Language

CTextEntry* CTextEntry::Create(IAllocPool* heap) {
    if (CTextEntry* t = g_textEntry.load()) return t;
    CScopedLock guard(TextEntryLock());
    // Another thread may have made the object while this one waited for the lock.
    if (CTextEntry* t = g_textEntry.load()) return t;
    void* mem = heap ? heap->Alloc(sizeof(CTextEntry), alignof(CTextEntry), 0, 0, nullptr) : Mem::Alloc(sizeof(CTextEntry));
    if (!mem) return nullptr;
    // Remembered because Destroy has to return the memory to the heap it came from; null stands
    // for Mem's own allocator.
    g_textEntryHeap = heap;
    CTextEntry* t = new (mem) CTextEntry();
    g_textEntryExists.store(true);
    // Published last, so a thread that gets the pointer from Get sees a finished object.
    g_textEntry.store(t);
    return t;
}

void CTextEntry::Destroy() {
    CScopedLock guard(TextEntryLock());
    // Cleared before the destructor runs, so Get stops handing out the object first. Pointers
    // fetched earlier are dead after this call.
    CTextEntry* t = g_textEntry.exchange(nullptr);
    if (!t) return;
    t->~CTextEntry();
    if (g_textEntryHeap) g_textEntryHeap->Free(t, 0, 0, nullptr); else Mem::Free(t);
    g_textEntryHeap = nullptr;
}

CTextEntry* CTextEntry::Get() { return g_textEntry.load(); }
bool CTextEntry::Exists() { return g_textEntryExists.load(); }

CTextEntry::~CTextEntry() { g_textEntryExists.store(false); }

void CTextEntry::Request(const STextEntryRequest& request) {
    // Kinds above 3 are passed on as 0.
    const i32 kind = request.kind <= 3 ? i32(request.kind) : 0;
    if (g_shell.requestTextEntry) g_shell.requestTextEntry(kind, request.initialText, request.maxLength);
}

bool CTextEntry::IsActive() const { return g_shell.isTextEntryActive && g_shell.isTextEntryActive(); }

u32 CTextEntry::GetState() const { return (g_shell.isTextEntryValid && g_shell.isTextEntryValid()) ? 1u : 2u; }

const char* CTextEntry::GetText() const { return g_shell.getTextEntryText ? g_shell.getTextEntryText() : ""; }
