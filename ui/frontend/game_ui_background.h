#pragma once
// The picture behind the front end's menus, chosen by the menu on top of
// one menu system: a slideshow of full-screen images that zoom, drift and
// change with a transition, a video through the shared media player, or
// nothing.
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "storage/asset/asset_manager.h"
#include "ui/frontend/game_ui_element.h"

#include <random>

class CGameUI;
class CRenderLayer;
class CTexture;

class CGameUIBackground : public IObject {
    ENGINE_TYPE(CGameUIBackground)
public:
    static constexpr const char* kDefaultName = "Default";

    CGameUIBackground() = default;
    ~CGameUIBackground() override = default;
    CGameUIBackground(const CGameUIBackground&) = delete;
    CGameUIBackground& operator=(const CGameUIBackground&) = delete;

    virtual void Reset() {}
    virtual void Begin(CGameUIBackground* previous) { (void)previous; }
    virtual void End() {}
    virtual void Update(f32 deltaSeconds) { (void)deltaSeconds; }
    virtual void Draw() {}

    // Where Draw puts its sprites; the controller gives the game UI's layer.
    void SetLayer(CRenderLayer* layer) { m_pLayer = layer; }
    CRenderLayer* GetLayer() const { return m_pLayer; }

    CFixedString<128> name;
    CFixedString<128> menuId;
    bool instant = false;

private:
    CRenderLayer* m_pLayer = nullptr;
};

class CGameUIBackgroundNone final : public CGameUIBackground {
    ENGINE_TYPE(CGameUIBackgroundNone)
public:
    CGameUIBackgroundNone() = default;
    ~CGameUIBackgroundNone() override = default;
};

class CGameUIBackgroundImageSet final : public CGameUIBackground {
    ENGINE_TYPE(CGameUIBackgroundImageSet)
public:
    static constexpr u32 kQueueSlots = 10;
    static constexpr f32 kAspect = 1.7777778f;

    struct SImage {
        f32 progress = 0.0f;
        f32 elapsed = 0.0f;
        f32 duration = 0.0f;
        Pointer<CTexture> texture;
        CFixedString<260> path;
        u32 index = 0;
    };
    struct SCurrent : SImage {
        f32 dx = 0.0f;
        f32 dy = 0.0f;
    };

    CGameUIBackgroundImageSet();
    ~CGameUIBackgroundImageSet() override;

    void Reset() override {}
    void Begin(CGameUIBackground* previous) override;
    void End() override;
    void Update(f32 deltaSeconds) override;
    void Draw() override;

    // Puts the image into the first free slot; slot 0 starts loading. An
    // index outside "Images", or all ten slots held, queues nothing.
    void QueueImage(u32 index);
    // Starts loading the image of the first slot: at once when its texture
    // is loaded already, otherwise through one asset batch (a pending one
    // is cancelled).
    void LoadNextImage();
    // Copies the slot (its image referenced anew) into the next of the ten;
    // false, nothing changed, when ten are held: the set holds ten from its
    // construction on.
    bool AddImageSlot(const SImage& slot);
    u32 GetSlotCount() const { return m_uSlotCount; }
    // Drops the current image, then ends the pending load.
    void Stop();

    const SCurrent& GetCurrent() const { return m_current; }
    const SImage& GetSlot(u32 i) const { return m_queue[i < kQueueSlots ? i : 0]; }
    bool IsLoading() const { return bool(m_request); }

    // The cubic ease-in-out of the "move" transition.
    static f32 Ease(f32 p);

    PodArray<CFixedString<260>> images;
    f32 imageDelay = 0.0f;
    CFixedString<64> transitionType;
    f32 transitionLength = 0.3f;

private:
    enum ETransition { kCut, kMove, kZoom, kBlend };
    ETransition Transition() const;
    void CancelRequest();
    void QueuePath(const char* path, u32 index);
    void Promote();
    f32 NextDrift();

    Pointer<CAssetManager::CBatch> m_request;
    SCurrent m_current;
    SImage m_queue[kQueueSlots];
    u32 m_uSlotCount = 0;
    std::mt19937 m_random{5489u};
};

class CGameUIBackgroundVideo final : public CGameUIBackground {
    ENGINE_TYPE(CGameUIBackgroundVideo)
public:
    enum EState : u32 { kStopped = 0, kStarted = 1, kShowing = 2 };

    CGameUIBackgroundVideo() = default;
    ~CGameUIBackgroundVideo() override = default;

    void Reset() override { Stop(); }
    void Begin(CGameUIBackground* previous) override;
    void End() override { Stop(); }

    u32 GetState() const { return m_uState; }
    // The controller's step once the picture shows.
    void SetShowing() { m_uState = kShowing; }

    CFixedString<260> video;

private:
    void Stop();
    u32 m_uState = kStopped;
};

class CGameUIBackgroundController final : public CGameUIElement {
    ENGINE_TYPE(CGameUIBackgroundController)
public:
    static constexpr const char* kContextEvent = "EVENT_UI_BACKGROUND_CONTEXT_CHANGED";

    CGameUIBackgroundController() = default;
    // Destroys every background of the list.
    ~CGameUIBackgroundController() override;

    void Update(f32 deltaSeconds) override;
    void Render() override;
    void OnBound() override;
    void OnUnbind() override;

    CGameUIBackground* GetActive() const { return m_pActive; }
    // The first background of the list whose "Name" hashes as name does,
    // or null.
    CGameUIBackground* FindBackground(const char* name) const;
    // The frame's sprites go there; null draws into the game UI's layer.
    void SetLayer(CRenderLayer* layer) { m_pLayer = layer; }
    // The container whose menu systems are watched; null means the running
    // game's.
    void SetGameUI(CGameUI* ui) { m_pGameUI = ui; }

    CFixedString<128> menuSystem;
    PodArray<CGameUIBackground*> backgrounds;  // owned

private:
    void OnContextChanged(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);

    CGameUIBackground* m_pActive = nullptr;
    CRenderLayer* m_pLayer = nullptr;
    CGameUI* m_pGameUI = nullptr;
    bool m_bSubscribed = false;
};
