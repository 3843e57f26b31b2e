/*
 * Shows a backdrop behind the menus and changes it with the menu on top. The controller listens
 * for the context event, picks the background whose menu id matches the top menu of its menu
 * system, begins it and then ends the one before. Each frame it updates the active background,
 * hands it a render layer and lets it draw. The image set keeps one current picture and a queue
 * whose first slot is loaded, faded or moved in, and then promoted to current. The video
 * background only drives the shared media player; the controller watches that player to learn when
 * the picture is up.
 */
#include "ui/frontend/game_ui_background.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/config/game_config.h"
#include "render/layer/render_layer.h"
#include "render/resources/texture.h"
#include "render/sprite/sprite_desc.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_member.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"
#include "video/media_player.h"
#include "video/video_manager.h"

#include <strings.h>

// ------------------------------------------------------------ image set

CGameUIBackgroundImageSet::CGameUIBackgroundImageSet() {
    // Fills the queue with empty slots, so from here on a slot counts as free when its path is
    // empty, not by the slot count.
    for (u32 i = 0; i < kQueueSlots; ++i) {
        const SImage empty;
        AddImageSlot(empty);
    }
}

CGameUIBackgroundImageSet::~CGameUIBackgroundImageSet() {
    Stop();
    for (u32 i = 0; i < m_uSlotCount; ++i) m_queue[i].texture.Reset();
    m_uSlotCount = 0;
    m_current.texture.Reset();
    m_request.Reset();
}

bool CGameUIBackgroundImageSet::AddImageSlot(const SImage& slot) {
    if (m_uSlotCount >= kQueueSlots) return false;
    SImage& to = m_queue[m_uSlotCount];
    to = SImage();
    to.progress = slot.progress;
    to.elapsed = slot.elapsed;
    to.duration = slot.duration;
    to.path = slot.path;
    to.index = slot.index;
    to.texture = slot.texture;
    ++m_uSlotCount;
    return true;
}

void CGameUIBackgroundImageSet::Stop() {
    m_current.progress = 0.0f;
    m_current.elapsed = 0.0f;
    m_current.duration = 0.0f;
    m_current.texture.Reset();
    m_current.path = "";
    m_current.index = 0;
    CancelRequest();
}

f32 CGameUIBackgroundImageSet::Ease(f32 p) {
    if (p < 0.5f) {
        const f32 q = 2.0f * p;
        return 0.5f * q * q * q;
    }
    const f32 q = 2.0f * p - 2.0f;
    return 0.5f * (q * q * q + 2.0f);
}

// The text is compared without regard to case, and anything unknown or empty is a cut.
CGameUIBackgroundImageSet::ETransition CGameUIBackgroundImageSet::Transition() const {
    const char* t = transitionType.c_str();
    if (!strcasecmp(t, "move")) return kMove;
    if (!strcasecmp(t, "zoom")) return kZoom;
    if (!strcasecmp(t, "blend")) return kBlend;
    return kCut;
}

void CGameUIBackgroundImageSet::CancelRequest() {
    if (!m_request) return;
    // Submitted at once, so only a queued or loading request can be met.
    m_request->Cancel();
    m_request.Reset();
}

void CGameUIBackgroundImageSet::LoadNextImage() {
    SImage& slot = m_queue[0];
    // A free first slot has nothing to load.
    if (slot.path.c_str()[0] == 0) return;
    // A texture already loaded goes straight into the slot, so the transition can start at the
    // next update without a batch.
    if (Pointer<CTexture> t = CTexture::FindDirect(slot.path.c_str())) {
        slot.texture = t;
        return;
    }
    // One request serves the whole set and its result is put into slot 0, so an older one must not
    // stay pending.
    CancelRequest();
    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(true);
    if (!batch) return;
    batch->AddLoose(slot.path.c_str());
    m_request = Pointer<CAssetManager::CBatch>(batch.Get());
    // Refused (state 6) while the manager is stopping.
    if (CAssetManager::Exists()) CAssetManager::Get()->SubmitBatch(m_request);
}

// An empty path marks a free slot. Only slot 0 loads on being filled; later slots wait until
// Promote moves them to the front.
void CGameUIBackgroundImageSet::QueuePath(const char* path, u32 index) {
    for (u32 i = 0; i < kQueueSlots; ++i) {
        SImage& slot = m_queue[i];
        if (slot.path.c_str()[0] != 0) continue;
        slot.path = path;
        slot.index = index;
        if (i == 0) LoadNextImage();
        return;
    }
}

void CGameUIBackgroundImageSet::QueueImage(u32 index) {
    if (index >= images.Count()) return;
    QueuePath(images[index].c_str(), index);
}

void CGameUIBackgroundImageSet::Begin(CGameUIBackground* previous) {
    // The fixed seed makes each start repeat the same sequence of drifts.
    m_random.seed(0);
    // The type check guards the cast below. The copy relies on the controller calling Begin before
    // the previous background's End, which clears that picture.
    if (previous && previous != this && IsKindOf(previous->GetTypeInfo(), HashName("CGameUIBackgroundImageSet"))) {
        // The picture on screen stays and is the one that goes out.
        m_current = static_cast<CGameUIBackgroundImageSet*>(previous)->m_current;
    }
    if (images.Count()) QueuePath(images[0].c_str(), 0);
}

void CGameUIBackgroundImageSet::End() { Stop(); }

// Scales a 32-bit random number to a fraction of one, then to a drift between -0.125 and 0.125;
// 0x80000000 gives 0.5 and so no drift.
f32 CGameUIBackgroundImageSet::NextDrift() {
    const f32 unit = f32(f64(m_random()) * (1.0 / 4294967296.0));
    return unit * 0.25f - 0.125f;
}

// Makes the image of slot 0 the current one and moves the queue up. The copy has to come before
// the shift, because the reference to slot 0 would then show the next image.
void CGameUIBackgroundImageSet::Promote() {
    SImage& in = m_queue[0];
    m_current.progress = in.progress;
    m_current.elapsed = in.elapsed;
    m_current.duration = in.duration;
    m_current.texture = in.texture;
    m_current.path = in.path;
    m_current.index = in.index;
    m_current.dx = NextDrift();
    m_current.dy = NextDrift();
    // Replaces the duration copied from the slot. A delay of zero holds the picture still: no
    // zoom, no drift and no next image.
    m_current.duration = imageDelay;
    for (u32 i = 0; i + 1 < kQueueSlots; ++i) {
        m_queue[i].progress = m_queue[i + 1].progress;
        m_queue[i].elapsed = m_queue[i + 1].elapsed;
        m_queue[i].duration = m_queue[i + 1].duration;
        m_queue[i].texture = m_queue[i + 1].texture;
        m_queue[i].path = m_queue[i + 1].path;
        m_queue[i].index = m_queue[i + 1].index;
    }
    // The last slot has been copied down, so it is emptied to become free again.
    m_queue[kQueueSlots - 1] = SImage();
    if (m_queue[0].path.c_str()[0] != 0) LoadNextImage();
}

// Collects a finished load, runs the current picture's time, then advances the transition. A
// texture that arrives here starts its transition in the same call.
void CGameUIBackgroundImageSet::Update(f32 dt) {
    if (m_request) {
        const i32 state = m_request->GetStatus();
        if (state == CAssetManager::STATE_LOADED) {
            m_queue[0].texture = CTexture::FindDirect(m_queue[0].path.c_str());
            m_request.Reset();
        } else if (state != CAssetManager::STATE_CREATED && state != CAssetManager::STATE_SUBMITTED) {
            // Any other state means the request has ended without a load, so polling stops.
            m_request.Reset();
        }
    }
    // Time runs only while nothing is queued, so zoom and drift stand still during a load and a
    // transition.
    if (m_current.texture && m_queue[0].path.c_str()[0] == 0) {
        m_current.elapsed += dt;
        if (m_current.elapsed > m_current.duration) {
            // Clamped so that Draw's fraction of elapsed to duration ends at 1.
            m_current.elapsed = m_current.duration;
            if (m_current.duration > 0.0f && images.Count()) {
                // Wraps at the end of the list: with three images, index 2 is followed by 0. A
                // single image is followed by itself.
                const u32 next = m_current.index + 1 < images.Count() ? m_current.index + 1 : 0;
                QueuePath(images[next].c_str(), next);
            }
        }
    }
    if (m_queue[0].texture) {
        // With a length of 0.3 seconds, a step of 0.03 adds a tenth. Cuts run through this too,
        // though Draw shows their new image in full from the start.
        m_queue[0].progress += dt / transitionLength;
        if (m_queue[0].progress > 1.0f) {
            m_queue[0].progress = 1.0f;
            Promote();
        }
    }
}

// Draws the current picture first and the incoming one over it. At promotion both sit centred at
// full size, so the handover does not jump.
void CGameUIBackgroundImageSet::Draw() {
    CRenderLayer* layer = GetLayer();
    if (!layer) return;
    const ETransition type = Transition();
    const SImage& in = m_queue[0];
    const bool incoming = bool(in.texture);
    if (m_current.texture) {
        f32 base = 0.5f;
        // Both pictures travel together, one screen height apart: at progress 0.5 the outgoing
        // centre is at 0 and the incoming one at 1.
        if (incoming && in.progress < 1.0f && type == kMove) base = 0.5f - Ease(in.progress);
        f32 x = 0.5f, y = base, h = 1.0f;
        if (m_current.duration > 0.0f) {
            const f32 t = m_current.elapsed / m_current.duration;
            x = 0.5f - t * m_current.dx;
            y = base - t * m_current.dy;
            // The picture grows to 1.25 times its size, which adds up to 0.125 above and below.
            // The drift grows with the same fraction and is at most 0.125, so it uncovers no edge
            // vertically.
            h = 1.0f + 0.25f * t;
        }
        SpriteDesc s;
        s.SetTexture(m_current.texture.Get(), false);
        s.SetRect(ANCHOR_CENTRE, x, y, kAspect * h, h);
        s.SetColour(0xFFFFFFFFu);
        layer->AddSprite(s);
    }
    if (incoming) {
        f32 y = 0.5f;
        u32 colour = 0xFFFFFFFFu;
        // Zoom and blend fade in alike. Progress becomes the alpha in the top byte: 0.5 gives 127,
        // or 0x7FFFFFFF.
        if (type == kZoom || type == kBlend)
            colour = 0x00FFFFFFu | (u32(in.progress * 255.0f) << 24);
        else if (type == kMove)
            y = 1.5f - Ease(in.progress);
        SpriteDesc s;
        s.SetTexture(in.texture.Get(), false);
        s.SetRect(ANCHOR_CENTRE, 0.5f, y, kAspect, 1.0f);
        s.SetColour(colour);
        layer->AddSprite(s);
    }
}

// ------------------------------------------------------------ video

void CGameUIBackgroundVideo::Begin(CGameUIBackground*) {
    CMediaPlayer* player = CMediaPlayer::Get();
    // Without a player the state stays as it was, so the controller does not wait for a picture.
    if (!player) return;
    player->Stop(player->IsHeld() ? 0 : 1);
    player->Open(video.c_str());
    player->Start();
    m_uState = kStarted;
}

void CGameUIBackgroundVideo::Stop() {
    if (CMediaPlayer* player = CMediaPlayer::Get()) {
        player->Close();
        player->Stop(0);
    }
    m_uState = kStopped;
}

// ------------------------------------------------------------ controller

CGameUIBackgroundController::~CGameUIBackgroundController() {
    // Unsubscribed first, so that no context event can reach the list while its backgrounds are
    // being deleted.
    Subscribe(false);
    for (u32 i = 0; i < backgrounds.Count(); ++i) delete backgrounds[i];
    backgrounds.Release();
}

void CGameUIBackgroundController::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Does nothing when already in the wanted state or when the event manager is not up; the flag
    // then keeps its value, so a later call can still subscribe.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate handler(this, &CGameUIBackgroundController::OnContextChanged);
    if (on)
        events.Subscribe(kContextEvent, handler);
    else
        events.Unsubscribe(kContextEvent, handler);
    m_bSubscribed = on;
}

void CGameUIBackgroundController::OnBound() { Subscribe(true); }

void CGameUIBackgroundController::OnUnbind() {
    Subscribe(false);
    for (u32 i = 0; i < backgrounds.Count(); ++i)
        if (backgrounds[i]) backgrounds[i]->Reset();
    // With no active background, the next context event begins its choice afresh, even if it is
    // the same one as before.
    m_pActive = nullptr;
}

CGameUIBackground* CGameUIBackgroundController::FindBackground(const char* name) const {
    const HashName hash = HashName(name ? name : "");
    for (u32 i = 0; i < backgrounds.Count(); ++i)
        if (backgrounds[i] && HashName(backgrounds[i]->name.c_str()) == hash) return backgrounds[i];
    return nullptr;
}

// The event's arguments are ignored; the choice is read from player 0's menu stack. With no menu
// there, the active background stays.
void CGameUIBackgroundController::OnContextChanged(u32, u32, u32, uptr) {
    const CGameConfig* config = GameConfig::Get();
    // This setting stops every change of background, image sets included.
    if (config && config->DisableVideos) return;
    CGameUI* ui = m_pGameUI ? m_pGameUI : FindGameUIContainer();
    CMenuSystem* system = ui ? ui->GetMenuSystem(menuSystem.c_str()) : nullptr;
    CMenu* top = system ? system->GetStack(0).current : nullptr;
    if (!top) return;
    CGameUIBackground* chosen = nullptr;
    CGameUIBackground* fallback = nullptr;
    for (u32 i = 0; i < backgrounds.Count(); ++i) {
        CGameUIBackground* b = backgrounds[i];
        if (!b) continue;
        if (HashName(b->menuId.c_str()) == top->idHash) {
            // Already showing, so it is left running and not restarted.
            if (b == m_pActive) return;
            chosen = b;
            break;
        }
        // The fallback is used only when no menu id matches. The search goes on past it, so the
        // last one with the default name wins.
        if (!std::strcmp(b->name.c_str(), CGameUIBackground::kDefaultName)) fallback = b;
    }
    if (!chosen) {
        if (!fallback || fallback == m_pActive) return;
        chosen = fallback;
    }
    CGameUIBackground* previous = m_pActive;
    m_pActive = chosen;
    // Begin comes before End so that an image set can still take over the previous set's picture.
    chosen->Begin(previous);
    if (previous) previous->End();
}

void CGameUIBackgroundController::Update(f32 dt) {
    if (m_pActive && IsKindOf(m_pActive->GetTypeInfo(), HashName("CGameUIBackgroundVideo"))) {
        auto* video = static_cast<CGameUIBackgroundVideo*>(m_pActive);
        // The player is looked up only in the started state, and SetShowing leaves that state, so
        // the step below runs once per start.
        CMediaPlayer* player = video->GetState() == CGameUIBackgroundVideo::kStarted ? CMediaPlayer::Get() : nullptr;
        CVideoManager* manager = player ? player->GetManager() : nullptr;
        // The movie's own image set is cleared only when the video is both playing and shown, so
        // the old picture stays up until then.
        if (manager && manager->IsVideoPlaying(CVideoManager::kCurrent) && manager->IsVideoShown()) {
            if (!member.IsNull()) GameUIMember::Call(member, "clearImageSet");
            player->Hold(0, 1);
            player->Resume();
            video->SetShowing();
        }
    }
    if (m_pActive) m_pActive->Update(dt);
}

void CGameUIBackgroundController::Render() {
    if (!m_pActive) return;
    CRenderLayer* layer = m_pLayer;
    if (!layer)
        if (CGameUI* ui = m_pGameUI ? m_pGameUI : FindGameUIContainer()) layer = ui->GetRenderLayer();
    // Set anew each frame, since the layer may change. An image set given null draws nothing.
    m_pActive->SetLayer(layer);
    m_pActive->Draw();
}

// ------------------------------------------------------------ registrations

namespace {
void DeclareBackgroundFields(FieldList& f) {
    using C = CGameUIBackground;
    Fields::Text(f, "Name", &C::name);
    Fields::Text(f, "Menu Id", &C::menuId);
    Fields::Value(f, "Instant", &C::instant);
}
void DeclareImageSetFields(FieldList& f) {
    using C = CGameUIBackgroundImageSet;
    Fields::Array(f, "Images", &C::images);
    Fields::Value(f, "Image Delay", &C::imageDelay);
    Fields::Text(f, "Transition Type", &C::transitionType);
    Fields::Value(f, "Transition Length", &C::transitionLength);
}
void DeclareVideoFields(FieldList& f) { Fields::Text(f, "Video", &CGameUIBackgroundVideo::video); }
void DeclareControllerFields(FieldList& f) {
    using C = CGameUIBackgroundController;
    Fields::Text(f, "Menu System", &C::menuSystem);
    // The list holds pointers to the base type, so it can mix image sets, videos and empty
    // backgrounds despite the field's name.
    Fields::ObjectArray(f, "Image Sets", &C::backgrounds);
}
void DeclareNothing(FieldList&) {}
}  // namespace

// The base is registered without a factory, unlike the types below, which name it as their parent.
ENGINE_REGISTER_TYPE(CGameUIBackground, nullptr, 0, nullptr, &DeclareBackgroundFields);
ENGINE_REGISTER_TYPE(CGameUIBackgroundNone, &CGameUIBackground::s_TypeInfo, 0, &MakeInstance<CGameUIBackgroundNone>,
                     &DeclareNothing);
ENGINE_REGISTER_TYPE(CGameUIBackgroundImageSet, &CGameUIBackground::s_TypeInfo, 0,
                     &MakeInstance<CGameUIBackgroundImageSet>, &DeclareImageSetFields);
ENGINE_REGISTER_TYPE(CGameUIBackgroundVideo, &CGameUIBackground::s_TypeInfo, 0, &MakeInstance<CGameUIBackgroundVideo>,
                     &DeclareVideoFields);
ENGINE_REGISTER_TYPE(CGameUIBackgroundController, &CGameUIElement::s_TypeInfo, 0,
                     &MakeInstance<CGameUIBackgroundController>, &DeclareControllerFields);
