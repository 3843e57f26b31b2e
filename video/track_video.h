#pragma once
// Track video: a song's crowd video in its positive and negative versions
// ("Video/NAME/positive/video.xml" and "Video/NAME/negative/video.xml"),
// played as a linked pair of the video manager's slots on the song's clock,
// cut between at frame boundaries as the crowd's state changes.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "video/video_manager.h"

// Where the track videos come from: the manager, and whether they stream in
// chunks (kind 1) or are read whole; a configuration switch forces the
// latter.
class CVideoStreamSource : public CRefCounted {
public:
    explicit CVideoStreamSource(Pointer<CVideoManager> manager) : m_pManager(std::move(manager)) {}
    void SetStreamed(bool streamed) { m_bStreamed = streamed; }
    bool IsStreamed() const { return m_bStreamed && !m_bForceLocal; }
    // The configuration's switch: set, the flag reads false.
    void SetForceLocal(bool force) { m_bForceLocal = force; }
    CVideoManager* GetManager() const { return m_pManager.Get(); }

private:
    Pointer<CVideoManager> m_pManager;
    bool m_bStreamed = false;
    bool m_bForceLocal = false;
};

// Where the video sits on screen.
struct SVideoLayout {
    f32 x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

// One of a track's four asset records (music, markup, video, video
// stream): whether the asset loaded and, when it failed, its path.
struct SVideoAssetRecord {
    enum EStatus : i32 { kNotSet = -1, kLoaded = 0, kNotInSong = 1, kFailed = 2 };
    i32 status = kNotSet;
    CFixedString<260> path;
};

class CTrackVideoPlayer {
public:
    static constexpr const char* kPositivePath = "Video/%s/positive/video.xml";
    static constexpr const char* kNegativePath = "Video/%s/negative/video.xml";
    // The records it marks among the track's four.
    static constexpr u32 kVideoRecord = 2;
    static constexpr u32 kVideoStreamRecord = 3;
    static constexpr u32 kRecords = 4;

    // The video parameter is the song's video name.
    CTrackVideoPlayer(Pointer<CVideoStreamSource> source, const char* videoName);
    // As the track ring makes it: the video parameter and the two
    // configuration blocks it is handed (kept for the track, not read here);
    // the song's video name follows with SetVideoName.
    CTrackVideoPlayer(Pointer<CVideoStreamSource> source, u32 videoParameter, const void* configA,
                      const void* configB);
    ~CTrackVideoPlayer();

    void SetVideoName(const char* name) { m_name.Assign(name ? name : ""); }
    const char* GetVideoName() const { return m_name.c_str(); }
    u32 GetVideoParameter() const { return m_uVideoParameter; }
    // 0: block A, 1: block B.
    const void* GetConfigBlock(u32 which) const { return which == 0 ? m_pConfigA : which == 1 ? m_pConfigB : nullptr; }
    // The track's four asset records (null: none). Prepare gives the video
    // record the descriptor's path, and it turns loaded or failed as the
    // shown version's slot does; the stream record is marked loaded with
    // the media's path while the video plays, failed when its stream fails.
    void SetAssetRecords(SVideoAssetRecord* records, u32 count = kRecords) {
        m_pRecords = count >= kRecords ? records : nullptr;
    }

    // Queues and prepares both versions (which = 1 starts on the positive,
    // else the negative) to start at the position with the layout.
    bool Prepare(i32 which, f64 position, const SVideoLayout& layout);
    void SetStartPosition(f64 position) { m_fStart = position; }
    bool Start();
    bool PlayFrom(f64 position);
    void Stop();
    bool Pause();
    bool Resume();
    bool Seek(f64 seconds);
    void Update(f32 timeStep);
    // Render thread: the shown frame goes up when the video is shown.
    void Render();
    // Stretched playback: the video's sound (and so the video) follows the
    // sound layer's stretch.
    void SetStretched(bool on);
    bool IsStretched() const { return m_bStretched; }
    // 1 cuts to the positive version, 0 to the negative, at the next frame;
    // ignored while videos are off (the previous state stays).
    void SetTransitionState(i32 state);

    bool IsOpen() const;
    bool IsPreparedOrDone() const;
    bool IsPreparing() const;
    bool IsStreamOpen() const;
    bool IsFirstFrameAvailable() const;
    // The video time up to which bytes are in (the whole video once loaded).
    f64 GetBufferedUntil() const;
    f64 GetPosition() const;
    f64 GetRemaining() const;
    // Seconds; -1 while videos are off.
    f64 GetDuration() const;
    i32 GetTransitionState() const { return m_iState; }
    bool HasPendingTransition() const;
    const SVideoLayout& GetLayout() const { return m_layout; }
    i32 GetSlot(i32 which) const { return which == 1 ? m_iPositive : m_iNegative; }

private:
    CVideoManager* Manager() const { return m_pSource ? m_pSource->GetManager() : nullptr; }
    i32 Shown() const { return m_iState == 1 ? m_iPositive : m_iNegative; }
    void MarkRecords();

    u32 m_uVideoParameter = 0;
    const void* m_pConfigA = nullptr;
    const void* m_pConfigB = nullptr;
    SVideoAssetRecord* m_pRecords = nullptr;

    Pointer<CVideoStreamSource> m_pSource;
    CFixedString<64> m_name;
    i32 m_iPositive = -1;
    i32 m_iNegative = -1;
    i32 m_iState = 1;
    f64 m_fStart = 0.0;
    bool m_bStretched = false;
    bool m_bStarted = false;
    SVideoLayout m_layout;
};
