/*
 * Holds two payloads, the waiting song and the playing one, where an empty track name means none.
 * SetPendingTrack fills the first, and Update counts the delay until Start announces that song and
 * moves it to the second. A stop is posted with the playing payload before that is cleared, so the
 * event can still name the song. While a dialog ticket is held, Update only watches that dialog
 * and the delay stands still.
 */
#include "ui/frontend/song_preview_timer.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/field_descriptor.h"
#include "ui/menus/dialog_manager.h"

namespace {

void DeclareTimerFields(FieldList& f) { Fields::Value(f, "PreviewDelay", &CSongPreviewTimer::m_fPreviewDelay); }


void Copy(CEventDataTrackPreviewStartedStopped& to, const CEventDataTrackPreviewStartedStopped& from) {
    to.m_szTrackName = from.m_szTrackName;
    to.m_bFlag = from.m_bFlag;
    to.m_dTime = from.m_dTime;
}

void Clear(CEventDataTrackPreviewStartedStopped& p) {
    p.m_szTrackName.Assign("");
    p.m_bFlag = false;
    p.m_dTime = 0.0;
}

}  // namespace

ENGINE_REGISTER_TYPE(CSongPreviewTimer, nullptr, 0, &MakeInstance<CSongPreviewTimer>, &DeclareTimerFields);

CSongPreviewTimer::~CSongPreviewTimer() { Reset(); }

void CSongPreviewTimer::SetPendingTrack(const char* trackName, bool flag, f64 time) {
    // Compared as it would be held: a name cut to the payload's capacity is
    // the same song as its cut form.
    const CFixedString<32> name(trackName ? trackName : "");
    // Only the waiting song is compared. Start has emptied it, so naming the playing song again
    // stops the preview and restarts the delay.
    if (name.Length() == m_pending.m_szTrackName.Length() && name == m_pending.m_szTrackName.c_str()) return;
    if (IsPlaying()) {
        PostEvent("EVENT_TRACK_PREVIEW_STOPPED", &m_current);
        Clear(m_current);
    }
    m_pending.m_szTrackName = name;
    m_pending.m_bFlag = flag;
    m_pending.m_dTime = time;
    m_fElapsed = 0.0f;
}

void CSongPreviewTimer::Start() {
    m_fElapsed = 0.0f;
    // The event carries m_pending itself, so it is posted before the payload is copied and
    // cleared.
    PostEvent("EVENT_TRACK_PREVIEW_STARTED", &m_pending);
    Copy(m_current, m_pending);
    Clear(m_pending);
}

bool CSongPreviewTimer::IsDialogGone() const {
    if (!CDialogManager::Exists()) return true;
    const CDialogManager& dialogs = CDialogManager::Get();
    const CDialogRequest* request = dialogs.FindByTicket(m_uDialog);
    if (!request || request->closing) return true;
    for (i32 p = 0; p < i32(CDialogManager::kPlayers); ++p)
        if (dialogs.GetQueued(p, 0) == request) return false;
    return true;
}

void CSongPreviewTimer::Update(f32 dt, bool hold) {
    if (m_uDialog) {
        if (IsDialogGone()) {
            PostEvent("EVENT_UI_TRACK_PREVIEW_DIALOG_EXITED", nullptr);
            m_uDialog = 0;
        }
        return;
    }
    if (!HasPending()) return;
    if (!hold) m_fElapsed += dt;
    // At the default delay of 3.0, six unheld updates of 0.5 start the song. A hold keeps the time
    // already counted.
    if (m_fElapsed >= m_fPreviewDelay) Start();
}

void CSongPreviewTimer::OnPreviewDialogShown(u32 dialogTicket) {
    if (HasPending()) Start();
    m_uDialog = dialogTicket;
    PostEvent("EVENT_UI_TRACK_PREVIEW_DIALOG_ENTERED", nullptr);
}

void CSongPreviewTimer::Stop() {
    if (IsPlaying()) {
        PostEvent("EVENT_TRACK_PREVIEW_STOPPED", &m_current);
        Clear(m_current);
    }
    Clear(m_pending);
    m_fElapsed = 0.0f;
}

void CSongPreviewTimer::Reset() {
    if (m_uDialog) {
        // A dialog that is still up is let go without the exited event.
        if (IsDialogGone()) PostEvent("EVENT_UI_TRACK_PREVIEW_DIALOG_EXITED", nullptr);
        m_uDialog = 0;
    }
    Stop();
}
