#pragma once
// Small platform services: language values and codes, the text-entry object,
// the kind of screen in use, and the hooks whose answers are fixed here.
#include "core/base/types.h"
#include "core/memory/alloc_pool.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

// What the application shell answers. The shell installs its functions when
// it launches; until it does the stand-ins answer: no language (value 0),
// phone idiom, no external screen, no text entry, no native file system,
// no render system to hook into, nothing that opens an address and nothing
// presented over the view.
struct SPlatformShell {
    // Fills out with the preferred language at that index; false leaves it.
    bool (*getPreferredLanguage)(CString& out, u32 index) = nullptr;
    i32 (*getUserInterfaceIdiom)() = nullptr;  // 0 phone, 1 pad, -1 other
    bool (*isExternalDisplayActive)() = nullptr;
    void (*requestTextEntry)(i32 kind, const char* initialText, i32 maxLength) = nullptr;
    bool (*isTextEntryActive)() = nullptr;
    bool (*isTextEntryValid)() = nullptr;
    const char* (*getTextEntryText)() = nullptr;
    bool (*isNativeFileSystemReady)() = nullptr;
    // Add and remove the per-frame hook in the render system; false when
    // there is none.
    bool (*registerRenderHook)() = nullptr;
    bool (*unregisterRenderHook)() = nullptr;
    // Hands an address to the system (another application or the browser).
    void (*openURL)(const char* url) = nullptr;
    // True while no view controller is presented over the game's view.
    bool (*isNothingPresented)() = nullptr;
};

namespace Platform {
void SetShell(const SPlatformShell& shell);
const SPlatformShell& GetShell();

bool SupportsTextEntry();
// 3 with an external screen in use, else 1 phone, 2 tablet, -1 other.
i32 GetScreenKind();

bool ReturnTrue();
bool ReturnTrue(u32 ignored);
bool ReturnFalse();
// The native file system's readiness query.
bool IsNativeFileSystemReady();
bool HasOfflineAwards();
// A per-frame hook with an empty body in the render system.
void RegisterRenderHook();
void UnregisterRenderHook();
bool IsRenderHookRegistered();
}  // namespace Platform

// The platform member of the application: nothing to do on this platform.
class CPlatformHooks {
public:
    CPlatformHooks() = default;
    ~CPlatformHooks() = default;
    void Init(IAllocPool*) {}
    void Shutdown() {}
    void Update() {}
};

namespace Language {
struct SEntry {
    u32 value;
    const char* code;
};
constexpr u32 kTableSize = 27;
const SEntry* Table();

// "unknown" for a value no entry holds (or more than one does).
const char* ToCode(u32 value);
// Exact code first, then the first table code that is a prefix; 0 for none.
u32 FromCode(const char* code);
u32 GetSystemLanguage();
u32 ChooseSupported(const u32* supported, u32 count, u32 fallback);
}  // namespace Language

struct STextEntryRequest {
    u32 kind;
    const char* initialText;
    i32 maxLength;
};

// The engine's text-entry object; one at a time, reached through Get.
class CTextEntry {
public:
    // Made on the heap (null: the current allocator) unless one exists.
    static CTextEntry* Create(IAllocPool* heap);
    static void Destroy();
    static CTextEntry* Get();
    static bool Exists();

    virtual ~CTextEntry();
    virtual void Request(const STextEntryRequest& request);
    virtual bool IsActive() const;
    // 1 when the entered text is valid, else 2.
    virtual u32 GetState() const;
    virtual const char* GetText() const;
    void Update() {}

private:
    CTextEntry() = default;
};
