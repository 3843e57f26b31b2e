#pragma once
// A media player: one slot of the shared video manager at a time, with the
// hold that front-end screens put on the video output, the selector between
// a video's positive and negative versions, and the picture shown for a
// disconnected source. The game's player is a singleton made on first use.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "render/layer/render_layer.h"
#include "video/video_manager.h"

#include <mutex>
#include <vector>

// A picture file's bytes, counted, for whoever shows it.
class CPictureHolder : public CRefCounted {
public:
    bool IsLoaded() const { return !m_aBytes.empty(); }
    const std::vector<u8>& GetBytes() const { return m_aBytes; }
    const char* GetPath() const { return m_path.c_str(); }

private:
    friend class CMediaPlayer;
    std::vector<u8> m_aBytes;
    CFixedString<260> m_path;
};

class CMediaPlayer {
public:
    static constexpr const char* kDisconnectedPicture = "Art/hud/Textures/Global/Disconnected.img";

    explicit CMediaPlayer(Pointer<CVideoManager> manager = CVideoManager::GetShared());
    ~CMediaPlayer();

    // The game's player, made on first use; Destroy ends it.
    static CMediaPlayer* Get();
    static void Destroy();

    // Releases the slot it had and prepares the video (with its sound or
    // track); false when no slot was free, videos are off or the path is bad.
    bool Open(const char* videoPath, const char* audioPath = nullptr, u32 flags = 0);
    bool OpenFrontEndVideo(const char* videoPath, const char* trackName);
    // Starts the player's slot when the manager has no current video and
    // its output is idle.
    bool Play(u32 flag = 0);
    bool Start() { return Play(0); }
    bool Pause();
    bool Resume();
    bool Seek(f64 seconds);
    void SetLoop(bool loop) { m_bLoop = loop; }
    bool IsLooping() const { return m_bLoop; }
    // Stops the stream in the manager and forgets the slot.
    void Stop(u32 flag = 0);
    // When its slot is the manager's current one, releases it.
    void Close();
    // Holds the player: the manager stops running and the output is disabled
    // and held. Release undoes it.
    void Hold(u8 option1 = 0, u8 option2 = 0);
    void Release();
    bool IsHeld() const { return m_bHeld; }
    // False once playback has run out.
    bool IsRunning() const;
    // False once the output reached its end state.
    bool IsOutputRunning() const;

    // 1 shows the positive version, -1 the negative; only while videos are
    // enabled and the player is not held. The cut happens at the next frame.
    bool SelectVideo(i32 selector);
    i32 GetSelector() const { return m_iSelector; }

    // The stream, as the track sound player answers it.
    bool IsPlaying() const;
    f64 GetPosition() const;
    bool IsPositionValid() const;

    i32 GetSlot() const { return m_iSlot; }
    CVideoManager* GetManager() const { return m_pManager.Get(); }

    void Update(f32 timeStep);
    // The layer the video is drawn in (a sprite over the whole layer).
    void SetLayer(const Pointer<CRenderLayer>& layer) { m_layer = layer; }
    // Adds the output's frame to the layer and submits it; answers the frame
    // (null: nothing to show, held or videos off).
    Pointer<CVideoTextureGLES> SubmitLayers();
    // Layers above the interface (non-zero) or below it.
    u8 layersAboveInterface = 0;
    void Shutdown();

    // Loads the picture shown for a disconnected source; the holder is
    // counted for the time of the load.
    bool LoadDisconnectedPicture(const char* path = kDisconnectedPicture);
    Pointer<CPictureHolder> GetDisconnectedPicture() const { return m_picture; }
    // While the source is disconnected the layer shows the picture, not
    // the video.
    void SetDisconnected(bool disconnected) { m_bDisconnected = disconnected; }
    bool IsDisconnected() const { return m_bDisconnected; }
    // GL context current (the render thread): the picture's texture, made
    // once from the holder's bytes; null when none is loaded or it is not a
    // texture file (with a log line).
    Pointer<CTexture> MakeDisconnectedTexture();
    Pointer<CTexture> GetDisconnectedTexture() const;

private:
    Pointer<CVideoManager> m_pManager;
    i32 m_iSlot = -1;
    bool m_bHeld = false;
    u8 m_aHoldOptions[2] = {0, 0};
    bool m_bStopRequested = false;
    bool m_bLoop = false;
    i32 m_iSelector = 1;
    Pointer<CPictureHolder> m_picture;
    Pointer<CRenderLayer> m_layer;
    bool m_bDisconnected = false;
    mutable std::mutex m_pictureLock;
    Pointer<CTexture> m_pictureTexture;
    bool m_bPictureRefused = false;
};
