#pragma once
// The audio preview of the song a list's highlight rests on: after a short
// delay the highlighted song's preview is announced, and moving on to
// another song stops it. A preview dialog opened for a song starts its
// preview at once and is watched until it is gone. The timer only posts
// the preview events; the audio side plays them. Game thread only.
#include "core/base/types.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/payload/track_payloads.h"

class CSongPreviewTimer : public IObject {
    ENGINE_TYPE(CSongPreviewTimer)
public:
    static constexpr f32 kDefaultDelay = 3.0f;

    CSongPreviewTimer() = default;
    ~CSongPreviewTimer() override;
    CSongPreviewTimer(const CSongPreviewTimer&) = delete;
    CSongPreviewTimer& operator=(const CSongPreviewTimer&) = delete;

    // A song is highlighted. Another song than the waiting one stops the
    // playing preview and starts the delay again; the same one changes
    // nothing. The flag and time are handed on unread.
    void SetPendingTrack(const char* trackName, bool flag, f64 time);
    // The delay runs unless held, and the waiting song starts once it has
    // run out; a watched dialog that has gone is let go.
    void Update(f32 dt, bool hold);
    // The menu has just shown a preview dialog (its dialog ticket).
    void OnPreviewDialogShown(u32 dialogTicket);
    // Stops the playing preview and empties the waiting one; the watched
    // dialog stays watched.
    void Stop();
    // The menu leaves or rebuilds its list: the dialog is let go, then Stop.
    void Reset();

    bool HasPending() const { return !m_pending.m_szTrackName.IsEmpty(); }
    bool IsPlaying() const { return !m_current.m_szTrackName.IsEmpty(); }
    const CEventDataTrackPreviewStartedStopped& GetPending() const { return m_pending; }
    const CEventDataTrackPreviewStartedStopped& GetCurrent() const { return m_current; }
    f32 GetElapsed() const { return m_fElapsed; }
    // 0 while no dialog is watched.
    u32 GetPreviewDialog() const { return m_uDialog; }

    f32 m_fPreviewDelay = kDefaultDelay;  // "PreviewDelay"

private:
    void Start();
    // The watched dialog is closing or no longer the head of any queue.
    bool IsDialogGone() const;

    CEventDataTrackPreviewStartedStopped m_pending;
    CEventDataTrackPreviewStartedStopped m_current;
    f32 m_fElapsed = 0.0f;
    u32 m_uDialog = 0;
};
