/*
 * Binds the watermark of the channel movie and hands it the channel's logo path, the track's title
 * and artist, and the show and hide calls. Bind finds the movie by file name, Activate sets the
 * ready flag, and later calls go through Call, which refuses while the value is missing or
 * orphaned. The watermark-shown flag follows only calls that succeeded, so it mirrors what the
 * movie was really told.
 */
#include "hud/widgets/watermark_widget.h"

#include "game/game.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/services/game_data.h"
#include "ui/flash/data_binders.h"

#include <strings.h>

using FlashKit::Value;

void CWatermarkWidget::Bind() {
    u32 movie = 0;
    if (!CScaleformManager::FindMovieByFile(kMovieFile, &movie)) return;
    Value v;
    // A failed lookup returns before the member is replaced, so an earlier value stays in place.
    if (!CScaleformManager::GetVariable(&movie, &v, kPath) || !v.IsSet()) return;
    m_value = v;
    // Not yet ready: the reset goes to the value directly.
    HUDMovie::Call(m_value, "resetTrackInfo");
}

void CWatermarkWidget::Release() {
    m_value.SetUndefined();
    m_bReady = false;
}

bool CWatermarkWidget::IsReady() { return m_bReady && m_value.IsSet() && !m_value.IsOrphaned(); }

void CWatermarkWidget::Activate() {
    m_bRevealPending = m_bShowPending = false;
    // Bound again whenever not ready, not only while the flag is clear: the
    // HUD never deactivates the track information, so the flag outlives the
    // channel movie that a later visit to the channel loads afresh.
    if (!IsReady()) Bind();
    // An orphaned value can still pass this test; IsReady refuses it on each call.
    m_bReady = m_value.IsSet();
}

bool CWatermarkWidget::Call(const char* name, const Value* args, u32 count) {
    return IsReady() && HUDMovie::Call(m_value, name, args, count);
}

void CWatermarkWidget::Show(bool immediate) {
    FadeIn(immediate);
    if (IsReady() && Call("showWatermark")) m_bWatermarkShown = true;
}

void CWatermarkWidget::Hide(bool) {
    if (IsReady() && Call("hideWatermark")) m_bWatermarkShown = false;
    HideAtOnce();
}

void CWatermarkWidget::Deactivate() {
    // The movie is reset before Release below, because Call needs the bound value.
    if (IsReady() && Call("resetWatermark")) {
        m_bWatermarkShown = false;
        m_bTrackInfoShown = false;
    }
    FadeReset();
    m_bTrackInfoEnabled = true;
    m_bTrackChanged = false;
    m_iLastTrackId = -1;
    Release();
}

void CWatermarkWidget::SetTrackInfo(const SProgrammeTrackInfo& track, bool disable, bool permission) {
    if (IsReady()) {
        const Value args[3] = {Value(track.m_szTitle.c_str()), Value(track.m_szArtist.c_str()), Value(permission)};
        Call("setTrackInfo", args, 3);
    }
    // Remembered, so the same record handed again is no change.
    m_bTrackChanged = track.m_iId != m_iLastTrackId;
    m_iLastTrackId = track.m_iId;
    const char* kind = track.m_szKind.c_str();
    // A sting turns the track information off, and so do results whose song flag is not 1; disable
    // does it for any kind.
    const bool off = strcasecmp(kind, "sting") == 0 || (strcasecmp(kind, "results") == 0 && track.m_iSongFlag != 1) ||
                     disable;
    if (!IsReady()) return;
    // A failed disable leaves the flag true and a failed enable leaves it false.
    if (off) m_bTrackInfoEnabled = !Call("disableTrackInfo");
    else m_bTrackInfoEnabled = Call("enableTrackInfo");
}

void CWatermarkWidget::SetChannel(i32 channelId) {
    IChannelScheduleFeature* schedule = IChannelScheduleFeature::Find();
    const IChannelScheduleFeature::SItem* channel = schedule ? schedule->FindChannel(u32(channelId)) : nullptr;
    if (!channel) return;
    CFixedString<32> key;
    ContentKeyName::Make(key, kLogoKind, channelId);
    const CGame* game = CGame::GetInstance();
    const bool flagged = game && game->IsChannelLogoFlagSet();
    CFixedString<260> location;
    // The flag picks location and logo reference together: 28 with reference 1 when set, 14 with
    // reference 0 otherwise.
    ContentLocation::Build(location, flagged ? kFlaggedLogoLocation : kLogoLocation, u32(channelId), 0, key,
                           channel->auLogoRef[flagged ? 1 : 0]);
    CFixedString<260> path("img://");
    path.Append(location.c_str());
    SetChannelInfo(channelId, path.c_str());
}

void CWatermarkWidget::SetChannelInfo(i32 channelId, const char* imagePath) {
    if (!IsReady()) return;
    if (channelId == kHiddenChannel) {
        if (Call("hideWatermark")) m_bWatermarkShown = false;
        return;
    }
    // Without an image path the movie gets a null value in its place.
    const Value args[2] = {Value::Int(channelId), imagePath ? Value(imagePath) : Value::Null()};
    Call("setChannelInfo", args, 2);
}
