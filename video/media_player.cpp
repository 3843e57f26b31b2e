/*
 * Turns open, play and stop calls into requests on a manager slot: Open queues and prepares one,
 * Play starts it, Stop and Shutdown give it up, and m_iSlot is -1 while none is held. SubmitLayers
 * puts the output's current frame on the layer. The disconnected picture takes its own path: bytes
 * are loaded first, a texture is made from them with a GL context current, and SubmitLayers only
 * picks up the finished texture. A mutex guards that picture state; the slot state has no lock.
 */
#include "video/media_player.h"

#include "core/log/log.h"
#include "render/asset/texture_asset.h"
#include "render/sprite/sprite_desc.h"
#include "render/sprite/sprite_pool.h"
#include "storage/asset/asset.h"
#include "video/video_settings.h"

#include <mutex>
#include <strings.h>

namespace {
std::mutex g_playerLock;
CMediaPlayer* g_player = nullptr;
}  // namespace

CMediaPlayer::CMediaPlayer(Pointer<CVideoManager> manager) : m_pManager(std::move(manager)) {
    m_picture = Pointer<CPictureHolder>(new CPictureHolder());
}

CMediaPlayer::~CMediaPlayer() { Shutdown(); }

CMediaPlayer* CMediaPlayer::Get() {
    std::lock_guard<std::mutex> g(g_playerLock);
    if (!g_player) g_player = new CMediaPlayer();
    return g_player;
}

// The destructor runs with g_playerLock held, and that mutex is not recursive, so nothing reached
// from Shutdown may call Get. Pointers taken from Get earlier dangle afterwards; the next Get
// makes a new player.
void CMediaPlayer::Destroy() {
    std::lock_guard<std::mutex> g(g_playerLock);
    delete g_player;
    g_player = nullptr;
}

bool CMediaPlayer::Open(const char* videoPath, const char* audioPath, u32 flags) {
    if (!m_pManager) return false;
    // The old slot goes back before a new one is asked for, so when queueing fails the player is
    // left with no slot at all.
    if (m_iSlot >= 0) Stop(0);
    SVideoRequest r;
    r.path = videoPath;
    // The loop setting is read only here: SetLoop on a video that is already open takes effect at
    // the next Open.
    r.flags = flags | (m_bLoop ? u32(SVideoRequest::kLoop) : 0u);
    r.stems[0] = audioPath;
    const i32 slot = m_pManager->QueueRequest(r);
    if (slot < 0) return false;
    m_iSlot = slot;
    m_bStopRequested = false;
    m_pManager->Prepare(slot);
    // A slot that has already failed makes Open answer false but stays in m_iSlot, so a later Stop
    // or Open still hands it back to the manager.
    return m_pManager->GetSlotState(slot) != CVideoManager::kSlotFailed;
}

bool CMediaPlayer::OpenFrontEndVideo(const char* videoPath, const char* trackName) {
    return Open(videoPath, trackName, SVideoRequest::kLoop);
}

bool CMediaPlayer::Play(u32) {
    if (!m_pManager || m_iSlot < 0) return false;
    // The manager is shared, so a current video started by someone else also blocks this one; the
    // caller has to try again once the output is idle.
    if (m_pManager->GetCurrentSlot() >= 0 || m_pManager->GetOutput().GetState() != CVideoOutput::kIdle) return false;
    return m_pManager->StartNow(m_iSlot);
}

bool CMediaPlayer::Pause() { return m_pManager && m_iSlot >= 0 && m_pManager->Pause(m_iSlot); }

bool CMediaPlayer::Resume() { return m_pManager && m_iSlot >= 0 && m_pManager->Resume(m_iSlot); }

bool CMediaPlayer::Seek(f64 seconds) { return m_pManager && m_iSlot >= 0 && m_pManager->Seek(m_iSlot, seconds); }

void CMediaPlayer::Stop(u32 flag) {
    if (m_pManager && m_iSlot >= 0) m_pManager->Stop(m_iSlot, flag);
    m_iSlot = -1;
    m_bStopRequested = false;
}

void CMediaPlayer::Close() {
    if (!m_pManager || m_iSlot < 0) return;
    // When the manager refuses, because the slot is not the current one, the index is kept and the
    // slot remains this player's to stop.
    if (m_pManager->ReleaseCurrent(m_iSlot)) m_iSlot = -1;
}

// The hold is recorded even without a manager, and SelectVideo refuses while it lasts. Holds do
// not nest: one Release ends any number of them.
void CMediaPlayer::Hold(u8 option1, u8 option2) {
    m_bHeld = true;
    m_aHoldOptions[0] = option1;
    m_aHoldOptions[1] = option2;
    if (!m_pManager) return;
    m_pManager->SetRunning(false);
    CVideoOutput& out = m_pManager->GetOutput();
    out.SetEnabled(false);
    out.SetHeld(true);
}

void CMediaPlayer::Release() {
    m_bHeld = false;
    m_aHoldOptions[0] = m_aHoldOptions[1] = 0;
    if (!m_pManager) return;
    m_pManager->SetRunning(true);
    CVideoOutput& out = m_pManager->GetOutput();
    out.SetEnabled(true);
    out.SetHeld(false);
}

bool CMediaPlayer::IsRunning() const {
    if (!m_pManager || m_iSlot < 0) return false;
    const i32 state = m_pManager->GetStreamState(m_iSlot);
    // A slot that is still preparing counts as running unless its stream has ended; only the end
    // of the stream or a failed slot turns this false.
    return state != CVideoManager::kStreamEnded && m_pManager->GetSlotState(m_iSlot) != CVideoManager::kSlotFailed;
}

bool CMediaPlayer::IsOutputRunning() const {
    return m_pManager && m_pManager->GetOutput().GetState() != CVideoOutput::kEnded;
}

bool CMediaPlayer::SelectVideo(i32 selector) {
    if (selector != 1 && selector != -1) return false;
    if (!VideoSettings::AreVideosEnabled() || m_bHeld || !m_pManager) return false;
    // Asking for the version already selected succeeds without a cut, but only after the checks
    // above: while held or with videos off even that answers false.
    if (selector == m_iSelector) return true;
    const i32 current = m_pManager->GetCurrentSlot();
    const i32 other = m_pManager->GetAlternative(current);
    if (current < 0 || other < 0) return false;
    if (!m_pManager->ScheduleCut(other, m_pManager->GetClockTime(), CVideoManager::CutCallback())) return false;
    // Stored only once the cut is accepted. Set earlier, a refused cut would make the next
    // identical call return true at the comparison above and the cut would never be tried again.
    m_iSelector = selector;
    return true;
}

bool CMediaPlayer::IsPlaying() const { return m_pManager && m_iSlot >= 0 && m_pManager->IsVideoPlaying(m_iSlot); }

// Reads 0.0 until the slot is ready, so callers that must tell a real zero from no position ask
// IsPositionValid as well.
f64 CMediaPlayer::GetPosition() const { return IsPositionValid() ? m_pManager->GetVideoTime(m_iSlot) : 0.0; }

bool CMediaPlayer::IsPositionValid() const {
    return m_pManager && m_iSlot >= 0 && VideoSettings::AreVideosEnabled() &&
           m_pManager->GetSlotState(m_iSlot) == CVideoManager::kSlotReady;
}

void CMediaPlayer::Update(f32 timeStep) {
    if (m_pManager) m_pManager->Update(timeStep);
}

namespace {
// Sprite space is the target's height high and centred across its width:
// the whole layer is its aspect wide.
void CoverLayer(CRenderLayer& layer, SpriteDesc& s) {
    const CSpritePool* pool = layer.GetSpritePool();
    // A layer without a pool, or a pool whose aspect is not positive, is treated as square, which
    // keeps the width above zero.
    const f32 aspect = pool && pool->GetAspect() > 0.0f ? pool->GetAspect() : 1.0f;
    // With an aspect of 2.0 the left edge is 0.5 - 1.0 = -0.5 and the right edge 1.5, centred on
    // 0.5; with 1.0 it runs from 0 to 1.
    s.SetRect(ANCHOR_TOP_LEFT, 0.5f - aspect / 2, 0.0f, aspect, 1.0f);
}
}  // namespace

Pointer<CVideoTextureGLES> CMediaPlayer::SubmitLayers() {
    if (!m_pManager || !VideoSettings::AreVideosEnabled()) return Pointer<CVideoTextureGLES>();
    const CVideoOutput& out = m_pManager->GetOutput();
    if (!out.IsEnabled() || out.IsHeld()) return Pointer<CVideoTextureGLES>();
    if (m_bDisconnected) {
        // Only fetches the texture; until MakeDisconnectedTexture has succeeded nothing is drawn.
        // Null is returned even when the picture is submitted, since it is not a video frame.
        Pointer<CTexture> picture = GetDisconnectedTexture();
        if (picture && m_layer) {
            SpriteDesc s;
            s.SetTexture(picture.Get(), false);
            CoverLayer(*m_layer, s);
            m_layer->AddSprite(s);
            m_layer->Submit();
        }
        return Pointer<CVideoTextureGLES>();
    }
    Pointer<CVideoTextureGLES> frame = out.GetFrame();
    if (frame && m_layer) {
        SpriteDesc s;
        s.SetTexture(frame.Get(), false);
        CoverLayer(*m_layer, s);
        m_layer->AddSprite(s);
        m_layer->Submit();
    }
    // The frame is answered even when no layer is set, in which case nothing was submitted.
    return frame;
}

void CMediaPlayer::Shutdown() {
    if (m_pManager && m_iSlot >= 0) m_pManager->Stop(m_iSlot, 0);
    m_iSlot = -1;
}

bool CMediaPlayer::LoadDisconnectedPicture(const char* path) {
    Pointer<CPictureHolder> holder = m_picture;  // counted while the load runs
    if (!holder || !path) return false;
    Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(path);
    if (!file || file->GetSize() == 0) {
        Log::Print(1, "video", "cannot load picture \"%s\"", path);
        return false;
    }
    const u8* b = reinterpret_cast<const u8*>(file->GetBuffer());
    // Taken only after the file has been read, so a slow disk does not hold up a thread asking for
    // the texture. A failed load returns before this point and leaves the previous picture and
    // texture as they were.
    std::lock_guard<std::mutex> g(m_pictureLock);
    holder->m_aBytes.assign(b, b + file->GetSize());
    holder->m_path.Assign(path);
    // A new picture: its texture is made again.
    m_pictureTexture.Reset();
    m_bPictureRefused = false;
    return true;
}

Pointer<CTexture> CMediaPlayer::MakeDisconnectedTexture() {
    std::lock_guard<std::mutex> g(m_pictureLock);
    // Returns the existing texture, or null after a refusal or before any load, so calling this
    // every frame costs one lock and a few tests. A successful load clears both the texture and
    // the refusal, which lets the next call try again.
    if (m_pictureTexture || m_bPictureRefused || !m_picture || !m_picture->IsLoaded()) return m_pictureTexture;
    const std::vector<u8>& bytes = m_picture->GetBytes();
    const bool compressed = strcasecmp(TextureAsset::Extension(m_picture->GetPath()).c_str(), "imgz") == 0;
    std::string error;
    m_pictureTexture = CTextureAssetHandler::CreateFromFile(bytes.data(), bytes.size(), compressed, &error);
    if (!m_pictureTexture) {
        m_bPictureRefused = true;  // said once, not every frame
        Log::Print(1, "video", "disconnected picture \"%s\" not shown: %s", m_picture->GetPath(), error.c_str());
    }
    return m_pictureTexture;
}

Pointer<CTexture> CMediaPlayer::GetDisconnectedTexture() const {
    std::lock_guard<std::mutex> g(m_pictureLock);
    // The counted pointer is copied under the lock, so the caller's texture stays alive if a load
    // resets the member meanwhile.
    return m_pictureTexture;
}
