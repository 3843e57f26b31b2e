#pragma once
// The runtime of the dynamic-content movies, owned by the game UI: it reads
// each scheduled asset's definition as the asset loads, starts the movie at
// its scheduled start in one of two display slots (a start takes the slot
// other than the one started last), advances and draws the movies in the
// slots, stops them when the schedule or the movie itself says so, hides
// and shows them, and reports the controller buttons the movies asked it to
// watch. Game thread only.
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "ui/frontend/dynamic_content.h"

#include <map>

struct SScheduledContent {
    enum EState : u32 { kLoading = 0, kLoaded = 1, kRunning = 2, kStopped = 3 };
    CDynamicContentMovie* movie = nullptr;  // owned
    CFixedString<260> assetName;
    CTimeValue startTime;
    u32 state = kLoading;
    CFixedString<260> contentName;
};

class CDynamicContentManager {
public:
    static constexpr u32 kSlots = 2;
    static constexpr const char* kLoadedEvent = "EVENT_UI_DYNAMIC_CONTENT_MOVIE_LOADED";
    static constexpr const char* kButtonPressedEvent = "EVENT_UI_DYNAMICCONTENT_BUTTON_PRESSED";
    // The scheduled-asset kind of dynamic content.
    static constexpr u32 kDynamicContentKind = 1;

    CDynamicContentManager() = default;
    // Shuts down when that was not done.
    ~CDynamicContentManager();
    CDynamicContentManager(const CDynamicContentManager&) = delete;
    CDynamicContentManager& operator=(const CDynamicContentManager&) = delete;

    // The six scheduled-asset and button handlers.
    void Subscribe();
    void Update(f32 deltaSeconds);
    void Render();
    void SetShown(bool shown);
    // Stops and deletes all content and forgets every button registration.
    void Reset();
    // Unsubscribes, then as Reset.
    void Shutdown();
    // The slot started last: its content name ("" when empty) and movie.
    const char* GetActiveContentName() const;
    CDynamicContentMovie* GetActiveMovie() const;
    // InvokeOnMembers on the active movie, as one of the manager's own
    // calls into its movies (a movie that ends meanwhile goes afterwards).
    bool InvokeOnActiveMovie(const char* function);
    void StartContent(SScheduledContent* entry);

    // True while the manager is inside one of its calls into a movie: the
    // owner then keeps it until it is free again.
    bool IsBusy() const { return m_uCallDepth != 0; }
    bool IsSubscribed() const { return m_bSubscribed; }
    u32 GetLoadedCount() const { return m_apLoaded.Count(); }
    const SScheduledContent* GetLoaded(u32 i) const { return i < m_apLoaded.Count() ? m_apLoaded[i] : nullptr; }
    u32 GetPendingCount() const { return m_apPending.Count(); }
    const SScheduledContent* GetPending(u32 i) const { return i < m_apPending.Count() ? m_apPending[i] : nullptr; }
    const SScheduledContent* GetSlot(u32 i) const { return i < kSlots ? m_apSlots[i] : nullptr; }
    u32 GetLastSlot() const { return m_uLastSlot; }
    u32 GetHideCount() const { return m_uHideCount; }
    // The registration count of a button id (0: not watched).
    u32 GetButtonCount(u32 button) const;
    u32 GetWatchedButtonCount() const { return u32(m_buttons.size()); }
    u32 GetReleaseCount() const { return m_auRelease.Count(); }

private:
    // Calls into movies nest inside one scope. Content taken away meanwhile
    // (its movie ended, its slot was reused, a reset) leaves the lists at
    // once but is deleted only when the outermost scope closes, so neither
    // a caller further up nor the movie's own call finds it gone.
    struct SCallScope {
        explicit SCallScope(CDynamicContentManager& m);
        ~SCallScope();
        CDynamicContentManager& manager;
    };

    void OnAssetLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnAssetStart(u32 context, u32 kind, u32 reserved, uptr value);
    void OnAssetStop(u32 context, u32 kind, u32 reserved, uptr value);
    void OnAssetUnloaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnRegisterButton(u32 context, u32 kind, u32 reserved, uptr value);
    void OnUnregisterButton(u32 context, u32 kind, u32 reserved, uptr value);
    void OnMovieLoaded(CDynamicContentMovie* movie);
    void OnMovieEnded(CDynamicContentMovie* movie);
    void Retire(SScheduledContent* entry);
    void FinishScope();
    void Subscribe(bool on);
    // "_root.<function>" when the entry's movie is loaded.
    void CallRoot(SScheduledContent* entry, const char* path);
    void StopIfRunning(SScheduledContent* entry);
    void DeleteEntry(SScheduledContent* entry);
    void WatchButtons();

    PodArray<SScheduledContent*> m_apLoaded;
    PodArray<SScheduledContent*> m_apPending;
    SScheduledContent* m_apSlots[kSlots] = {};
    u32 m_uLastSlot = 0;
    std::map<u32, u32> m_buttons;
    PodArray<u32> m_auRelease;
    u32 m_uHideCount = 0;
    bool m_bSubscribed = false;
    u32 m_uCallDepth = 0;
    PodArray<SScheduledContent*> m_apRetired;
};
