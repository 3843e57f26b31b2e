#pragma once
// The game's one container of its Flash user interface: the movie
// definitions read from the UI definition file, the movies loaded from
// them, and the named menu systems with each player's list of active ones.
// Everything runs on the game thread.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "ui/frontend/daily_award.h"
#include "ui/frontend/game_ui_element.h"
#include "ui/frontend/reward_notification_collector.h"
#include "ui/frontend/ui_unlock_levels.h"

#include <cstring>

class CDynamicContentManager;
class CMenuSystem;
class CRenderLayer;
class CRenderLayerManager;
class CTexture;

class CGameUIMovie : public IObject {
    ENGINE_TYPE(CGameUIMovie)
public:
    static constexpr u32 kMaxElements = 32;
    static constexpr u32 kMaxCallbacks = 4;

    CGameUIMovie() = default;
    // Deletes the elements and callback sets.
    ~CGameUIMovie() override;
    CGameUIMovie(const CGameUIMovie&) = delete;
    CGameUIMovie& operator=(const CGameUIMovie&) = delete;

    void Load();
    void Unload();
    void Update(f32 deltaSeconds);
    void Render();
    // Not advanced or drawn while a concert song is being played, unless it
    // asks to keep running.
    bool IsSuppressed() const;

    u32 GetMovieId() const { return movieId; }
    const FlashKit::Value& GetRoot() const { return root; }
    u32 GetElementCount() const { return elementCount < kMaxElements ? elementCount : kMaxElements; }
    CGameUIElement* GetElement(u32 i) const { return i < GetElementCount() ? elements[i] : nullptr; }
    u32 GetCallbackCount() const { return callbackCount < kMaxCallbacks ? callbackCount : kMaxCallbacks; }
    CGameUICallbacks* GetCallbacks(u32 i) const { return i < GetCallbackCount() ? callbacks[i] : nullptr; }

    CFixedString<64> name;
    CFixedString<128> filename;
    u32 movieId = 0;
    FlashKit::Value root;
    i32 renderOrder = 1000;
    i32 renderLayer = 0;
    bool gameplayUpdate = false;
    CGameUIElement* elements[kMaxElements] = {};
    u32 elementCount = 0;
    CGameUICallbacks* callbacks[kMaxCallbacks] = {};
    u32 callbackCount = 0;
};

// The callback set a movie definition lists to get the common callbacks
// installed when its movie loads. Nothing is taken out at unload: the
// functions go with the movie.
class CCommonScaleformCallbacks : public CGameUICallbacks {
    ENGINE_TYPE(CCommonScaleformCallbacks)
public:
    CCommonScaleformCallbacks() = default;
    ~CCommonScaleformCallbacks() override = default;
    void Install(CGameUIMovie& movie) override;
    void Uninstall(CGameUIMovie& movie) override { (void)movie; }
};

// A name-keyed map over a fixed pool, walked in the order of its two
// buckets (the name's hash modulo 2), then by byte-wise name order.
template <typename T, u32 N>
class TGameUINameMap {
public:
    static constexpr u32 kCapacity = N;
    // False (nothing changed) for a name already held or a full pool.
    bool Insert(const char* name, T* value);
    T* Find(const char* name) const;
    bool Erase(const char* name);
    void Clear() { m_uCount = 0; }
    u32 Count() const { return m_uCount; }
    const char* NameAt(u32 i) const { return i < m_uCount ? m_aEntries[i].name : nullptr; }
    T* At(u32 i) const { return i < m_uCount ? m_aEntries[i].value : nullptr; }

private:
    struct SEntry {
        const char* name;  // the definition's or the registrar's text
        u32 bucket;
        T* value;
    };
    static bool Before(const SEntry& a, const SEntry& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : std::strcmp(a.name, b.name) < 0;
    }
    SEntry m_aEntries[N] = {};
    u32 m_uCount = 0;
};

class CGameUI : public IObject {
    ENGINE_TYPE(CGameUI)
public:
    static constexpr u32 kMaxMovies = 32;
    static constexpr u32 kMaxMenuSystems = 8;
    static constexpr u32 kUnlockFeatures = 22;
    static constexpr u32 kTouchGuitarFeature = 4;
    static constexpr u32 kTouchGuitarLevel = 9999;
    static constexpr u32 kBatteryOption = 0x10000;

    CGameUI();
    ~CGameUI() override;
    CGameUI(const CGameUI&) = delete;
    CGameUI& operator=(const CGameUI&) = delete;

    // The UI definition file through the asset manager; null when it is
    // missing, unreadable or its root object is not a game UI.
    static CGameUI* LoadFromFile(const char* path);
    // The same read from a file's bytes (the parse copies them first).
    static CGameUI* LoadFromBytes(const char* bytes, u32 size, const char* path);
    // "GameUIRenderLayer" over the game's main targets; it clears nothing.
    void CreateRenderLayer(CRenderLayerManager* layers, CTexture* colour, CTexture* depth);
    CRenderLayer* GetRenderLayer() const { return m_pRenderLayer.Get(); }

    // Only for a movie that is not loaded (ask IsMovieLoaded first).
    void LoadMovie(const char* name);
    void UnloadMovie(const char* name);
    // The Flash manager still holds the definition's file.
    bool IsMovieLoaded(const char* name) const;
    bool GetMovieId(const char* name, u32* outId) const;
    CGameUIElement* FindElement(const char* movieName, const char* elementName) const;
    CGameUIMovie* FindDefinition(const char* name) const;
    u32 GetDefinitionCount() const { return movieCount < kMaxMovies ? movieCount : kMaxMovies; }
    u32 GetLoadedCount() const { return m_loaded.Count(); }

    // The name's text must outlive the registration.
    void RegisterMenuSystem(const char* name, CMenuSystem* system);
    void UnregisterMenuSystem(const char* name);
    void PushMenuSystem(const char* name, i32 player);
    void PopMenuSystem(const char* name, i32 player);
    CMenuSystem* GetMenuSystem(const char* name) const;
    u32 GetActiveCount() const { return m_uActiveCount; }
    CMenuSystem* GetActive(u32 i) const { return i < m_uActiveCount ? m_apActive[i] : nullptr; }

    // The onboarding movies' requests on the options of a registered menu:
    // which are available, which locked, which one is highlighted. Made
    // once; the destructor also takes them out.
    void SubscribeOnboardingEvents();
    void UnsubscribeOnboardingEvents();
    bool IsSubscribedToOnboarding() const { return m_bOnboardingSubscribed; }

    void Update(f32 deltaSeconds);
    void Render();
    bool AreScheduledAssetsHidden() const { return m_bScheduledAssetsHidden; }

    // The dynamic-content runtime of the front end or the game mode running
    // (null between them).
    CDynamicContentManager* GetDynamicContent() const { return m_pDynamicContent; }
    // The wallet shows over the results content and over content whose
    // members answer "ShouldShowWallet" with true.
    bool ShouldShowWallet();

    u32 GetUIUnlockLevel(u32 feature) const;
    bool IsUIUnlocked(u32 feature) const;
    const CUIUnlockLevels& GetUnlockLevels() const { return m_unlockLevels; }
    // The rewards reported while no screen could show them.
    CRewardNotificationCollector& GetRewardNotifications() { return m_tRewardNotifications; }
    // The daily award's model, stepped by Update.
    CDailyAwardCache& GetDailyAward() { return m_tDailyAward; }
    const CDailyAwardCache& GetDailyAward() const { return m_tDailyAward; }

    CGameUIMovie* movies[kMaxMovies] = {};
    u32 movieCount = 0;

private:
    void ShowBatteryDialog(u32 context, u32 kind, u32 reserved, uptr value);
    void SubscribeDynamicContent(bool on);
    void CreateDynamicContent(u32 context, u32 kind, u32 reserved, uptr value);
    void DeleteDynamicContent(u32 context, u32 kind, u32 reserved, uptr value);
    void ResetDynamicContent(u32 context, u32 kind, u32 reserved, uptr value);
    void HideDynamicContent(u32 context, u32 kind, u32 reserved, uptr value);
    void ShowDynamicContent(u32 context, u32 kind, u32 reserved, uptr value);
    void DropDynamicContent();
    void SetInputForTop(const char* name, i32 player);
    void SubscribeOnboarding(bool on);
    // The first menu of the named system with that name; null for either
    // not found.
    CMenu* FindOnboardingMenu(const char* system, const char* menu) const;
    void OnOnboardingDisableOptions(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnboardingEnableOptions(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnboardingLockOptions(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnboardingOptionIntro(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnboardingOptionOutro(u32 context, u32 kind, u32 reserved, uptr value);

    Pointer<CRenderLayer> m_pRenderLayer;
    TGameUINameMap<CGameUIMovie, kMaxMovies> m_loaded;
    TGameUINameMap<CMenuSystem, kMaxMenuSystems> m_menuSystems;
    CUIUnlockLevels m_unlockLevels;
    // The rewards reported while no screen could show them.
    CRewardNotificationCollector m_tRewardNotifications;
    CDailyAwardCache m_tDailyAward;
    CMenuSystem* m_apActive[kMaxMenuSystems] = {};
    u32 m_uActiveCount = 0;
    bool m_bScheduledAssetsHidden = false;
    bool m_bSubscribed = false;
    bool m_bOnboardingSubscribed = false;
    CDynamicContentManager* m_pDynamicContent = nullptr;
    // A manager shut down from inside one of its own calls into a movie,
    // deleted once that call is over.
    CDynamicContentManager* m_pRetiredContent = nullptr;
};
