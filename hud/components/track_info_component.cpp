/*
 * Session events drive the channel movie's watermark, track information, channel label and
 * breadcrumb trail through the widget. Most handlers update a few state flags and then call the
 * movie, and RefreshTrackInfo reads those flags to decide what to show, so flags have to be set
 * before it is called. The premium flags differ in when they are cleared, which lets a premium
 * show outlast the on-demand song it began in. A completed channel change brings the state back to
 * ordinary channel viewing.
 */
#include "hud/components/track_info_component.h"

#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/util/event_table.h"

using FlashKit::Value;

void CHUDTrackInfoComponent::Attach(CHUDSystem* hud) {
    if (!hud) return;
    m_pGuitarDataView = hud->GetView(HUD_VIEW_GUITAR_DATA);
    m_widget.Attach(*hud);
}

void CHUDTrackInfoComponent::Activate() {
    // Set before the mode check, so the component counts as active even when an on-demand song
    // makes the rest of this call return early.
    m_bActive = true;
    if (!IsQBTVGameType() || m_bOnDemand) return;
    // The HUD activates this component on every activation and never
    // deactivates it: the subscriptions are made once.
    SubscribeEvents();
    if (IsWatermarkOnScreen()) HideWatermark();
    m_widget.Activate();
}

void CHUDTrackInfoComponent::Deactivate() {
    if (!IsQBTVGameType() || m_bOnDemand) return;
    UnsubscribeEvents();
    m_widget.Deactivate();
}

void CHUDTrackInfoComponent::Render() {
    // A faded-out widget is not drawn at all.
    if (m_widget.IsReady() && m_widget.GetFade().m_fValue > 0.0f) m_widget.Render();
}

void CHUDTrackInfoComponent::Shutdown() {
    m_pGuitarDataView = nullptr;
    // Unlike Deactivate, this unsubscribes without checking the mode, so no handler stays
    // registered after a shutdown during an on-demand song.
    UnsubscribeEvents();
    m_widget.Shutdown();
}

void CHUDTrackInfoComponent::ApplyEvents(bool on) {
    using C = CHUDTrackInfoComponent;
    // One table serves both directions, so an event added here is also removed on unsubscribing.
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_SONG_BEGIN", &C::OnSongBegin},
        {"EVENT_STATE_LEADOUT_ENTER", &C::OnLeadOutEntered},
        {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &C::OnChannelChangeCompleted},
        {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", &C::OnChannelChangeRequested},
        {"EVENT_QBTV_MENU_GUIDE_ENTERED", &C::OnGuideEntered},
        {"EVENT_QBTV_MENU_GUIDE_EXITED", &C::OnGuideExited},
        {"EVENT_QBTV_PREMIUM_SHOW_STARTED", &C::OnPremiumShowStarted},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", &C::OnOnDemandStarted},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED", &C::OnOnDemandEnded},
        {"EVENT_QBTV_SHOW_PREMIUM", &C::OnShowPremium},
        {"EVENT_QBTV_HIDE_PREMIUM", &C::OnHidePremium},
        {"EVENT_QBTV_SONG_SELECTED", &C::OnSongSelected},
        {"EVENT_QBTV_MENU_SHOW_BREADCRUMB", &C::OnShowBreadcrumb},
        {"EVENT_QBTV_MENU_HIDE_BREADCRUMB", &C::OnHideBreadcrumb},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void CHUDTrackInfoComponent::SubscribeEvents() { ApplyEvents(true); }

void CHUDTrackInfoComponent::UnsubscribeEvents() { ApplyEvents(false); }

// ------------------------------------------------------------ movie calls

void CHUDTrackInfoComponent::HideTrackInfo() {
    // The shown flag follows the movie call's result: true from the hide call records hidden,
    // false leaves it recorded as shown. The three methods below keep their flags the same way.
    if (m_widget.IsReady()) m_widget.SetTrackInfoShown(!m_widget.Call("hideTrackInfo"));
}

void CHUDTrackInfoComponent::ShowTrackInfo() {
    if (m_widget.IsReady()) m_widget.SetTrackInfoShown(m_widget.Call("showTrackInfo"));
}

void CHUDTrackInfoComponent::DisableTrackInfo() {
    if (m_widget.IsReady()) m_widget.SetTrackInfoEnabled(!m_widget.Call("disableTrackInfo"));
}

void CHUDTrackInfoComponent::EnableTrackInfo() {
    if (m_widget.IsReady()) m_widget.SetTrackInfoEnabled(m_widget.Call("enableTrackInfo"));
}

void CHUDTrackInfoComponent::SetSpecialChannel(i32 channel) {
    const Value args[2] = {Value::Int(channel), Value::Null()};
    m_widget.Call("setChannelInfo", args, 2);
}

// ------------------------------------------------------------ track info

bool CHUDTrackInfoComponent::PlayingItem(SProgrammeSessionRecord& out) {
    return ProgrammeSession::GetSessionRecord(out) && out.m_iKind != SProgrammeSessionRecord::kNoProgrammeItem &&
           out.m_iProgramme == 1;
}

void CHUDTrackInfoComponent::RefreshTrackInfo() {
    SProgrammeSessionRecord record;
    if (!PlayingItem(record)) return;
    // The last argument is true only for ordinary channel play, with no premium show since the
    // last channel change and no on-demand song. The track must be set before the changed mark is
    // tested below.
    m_widget.SetTrackInfo(record.m_track, m_bGuideOpen, !m_bPremiumSinceChannelChange && !m_bOnDemand);
    if (!IsWatermarkOnScreen()) {
        // While the guide is open the component is inactive, so a new song does not bring back a
        // watermark that is off screen.
        if (m_bActive) ShowWatermark();
    } else if (m_widget.IsTrackChanged()) {
        // A changed track is hidden first and then shown again if enabled. Clearing the mark keeps
        // a second refresh for the same track from repeating this.
        if (m_widget.IsTrackInfoShown()) HideTrackInfo();
        if (m_widget.IsTrackInfoEnabled()) ShowTrackInfo();
        m_widget.SetTrackChanged(false);
    }
    if (!m_bGuideOpen) ShowTrackInfo();
}

// ------------------------------------------------------------ handlers

void CHUDTrackInfoComponent::OnSongBegin(u32, u32 kind, u32, uptr value) {
    // The song's track-info flag is the one the track ring sets for a song
    // that counts: every concert song, and a channel slot whose song is
    // playable (the song flag of its track record).
    const auto* song = PayloadAs<CEventDataSongBegin>(kind, value);
    if (song && song->m_bStageSong) RefreshTrackInfo();
}

void CHUDTrackInfoComponent::OnLeadOutEntered(u32, u32, u32, uptr) {
    if (IsWatermarkOnScreen()) HideTrackInfo();
}

void CHUDTrackInfoComponent::OnChannelChangeCompleted(u32, u32 kind, u32, uptr value) {
    // A premium show's end leaves the on-demand state for this completion to
    // end. Left for the front end instead, the next channel visit's HUD
    // activation took that state for an on-demand song and bound nothing:
    // the watermark is bound to the visit's channel movie here.
    if (m_bOnDemand && !m_widget.IsReady()) m_widget.Activate();
    // After an on-demand song the watermark was already shown by its end handler, so it is not
    // shown again.
    if (!m_bAfterOnDemand) ShowWatermark();
    // Without the completion's payload the channel is left as it is; the
    // rest of the completion still holds.
    if (const auto* change = PayloadAs<CEventDataChannelChangeCompleted>(kind, value))
        m_widget.SetChannel(change->m_iChannel);
    // The flags are cleared before the refresh, which then treats the track as ordinary channel
    // play with the guide closed and shows its information.
    m_bAfterOnDemand = false;
    m_bPremiumSinceChannelChange = false;
    m_bGuideOpen = false;
    m_bOnDemand = false;
    RefreshTrackInfo();
}

void CHUDTrackInfoComponent::OnChannelChangeRequested(u32, u32, u32, uptr) {
    // The first channel change after an on-demand song keeps the watermark that the song's end put
    // up; completion clears the flag, so later requests hide it again.
    if (m_bAfterOnDemand) return;
    HideTrackInfo();
    HideWatermark();
}

void CHUDTrackInfoComponent::OnGuideEntered(u32, u32, u32, uptr) {
    if (IsWatermarkOnScreen()) DisableTrackInfo();
    // Clearing the active flag keeps refreshes from showing the watermark, and the open flag stops
    // their closing ShowTrackInfo call.
    m_bActive = false;
    m_bGuideOpen = true;
}

void CHUDTrackInfoComponent::OnGuideExited(u32, u32, u32, uptr) {
    // Cleared first, because RefreshTrackInfo below shows the track information only with the
    // guide closed.
    m_bGuideOpen = false;
    if (!IsWatermarkOnScreen()) ShowWatermark();
    // A song picked in the guide leads to on-demand play, whose start clears this flag; until then
    // the channel's track information stays away.
    if (!m_bSongSelected) {
        SProgrammeSessionRecord record;
        if (PlayingItem(record) && !m_bPremiumShow) {
            RefreshTrackInfo();
            EnableTrackInfo();
        }
    }
    // Leaving the guide takes its whole trail away.
    m_widget.Call("hideBreadcrumb");
    m_bActive = true;
}

void CHUDTrackInfoComponent::OnPremiumShowStarted(u32, u32, u32, uptr) {
    if (IsWatermarkOnScreen()) HideTrackInfo();
    // Three flags record the same start but end differently: an on-demand start clears the first
    // and third, while the second lasts until a channel change completes or an on-demand song ends
    // without a premium show.
    m_bPremiumShow = true;
    m_bPremiumSinceChannelChange = true;
    m_bPremiumSinceOnDemand = true;
    SetSpecialChannel(kPremiumShowChannel);
}

void CHUDTrackInfoComponent::OnOnDemandStarted(u32, u32, u32, uptr) {
    m_bPremiumShow = false;
    m_bPremiumSinceOnDemand = false;
    m_bSongSelected = false;
    m_bOnDemand = true;
    if (IsWatermarkOnScreen()) HideWatermark();
    // If a premium show has run since the last channel change, its channel label is kept.
    if (!m_bPremiumSinceChannelChange) SetSpecialChannel(kOnDemandChannel);
}

void CHUDTrackInfoComponent::OnOnDemandEnded(u32 context, u32 kind, u32 reserved, uptr value) {
    // A premium show that began during the on-demand song takes over: nothing is restored here,
    // and the on-demand flag stays set until the next channel change completes.
    if (m_bPremiumSinceOnDemand) return;
    if (!IsWatermarkOnScreen()) ShowWatermark();
    HideTrackInfo();
    m_bPremiumShow = false;
    m_bOnDemand = false;
    m_bAfterOnDemand = true;
    m_bPremiumSinceChannelChange = false;
    // Relies on the flags just cleared: with no premium show and no on-demand song, it restores
    // the schedule's current channel label.
    OnHidePremium(context, kind, reserved, value);
}

void CHUDTrackInfoComponent::OnShowPremium(u32, u32, u32, uptr) { SetSpecialChannel(kPremiumShowChannel); }

void CHUDTrackInfoComponent::OnHidePremium(u32, u32, u32, uptr) {
    // A running premium show keeps its label. Otherwise the label returns to the scheduled
    // channel, or to the on-demand one during such a song; if the schedule gives no channel, the
    // label is unchanged.
    if (m_bPremiumShow) return;
    if (!m_bOnDemand) {
        IChannelScheduleFeature* schedule = IChannelScheduleFeature::Find();
        u32 channel = 0;
        if (schedule && schedule->GetCurrentChannel(channel)) m_widget.SetChannel(i32(channel));
    } else if (!m_bPremiumSinceChannelChange) {
        SetSpecialChannel(kOnDemandChannel);
        RefreshTrackInfo();
    }
}

void CHUDTrackInfoComponent::OnSongSelected(u32, u32, u32, uptr) {
    if (IsWatermarkOnScreen()) HideTrackInfo();
    // Tells OnGuideExited not to bring the channel's track information back; the on-demand start
    // clears it.
    m_bSongSelected = true;
}

// A crumb with a non-zero flag makes the next event of the same direction be ignored. If A carries
// the flag and B and C follow, A is handled, B is dropped unread and C is handled. Show and hide
// events keep separate skip flags, so neither consumes the other's.
void CHUDTrackInfoComponent::OnBreadcrumb(uptr value, u32 kind, bool& skip, bool push) {
    if (skip) {
        skip = false;
        return;
    }
    const auto* crumb = PayloadAs<CMenuBreadcrumbEventData>(kind, value);
    // Set before the checks below, so a crumb with empty text, or one pushed while the guide is
    // closed, still suppresses its successor.
    skip = crumb && crumb->flag != 0;
    if (!crumb || crumb->header.IsEmpty() || crumb->text.IsEmpty()) return;
    const Value text(crumb->text.c_str());
    if (push) {
        // Only pushing needs the open guide; a pop is passed on in either state.
        if (!m_bGuideOpen) return;
        m_widget.Call("pushBreadcrumb", &text, 1);
        m_widget.Call("showBreadcrumb");
    } else {
        m_widget.Call("popBreadcrumb", &text, 1);
    }
}

void CHUDTrackInfoComponent::OnShowBreadcrumb(u32, u32 kind, u32, uptr value) {
    OnBreadcrumb(value, kind, m_bSkipShowBreadcrumb, true);
}

void CHUDTrackInfoComponent::OnHideBreadcrumb(u32, u32 kind, u32, uptr value) {
    OnBreadcrumb(value, kind, m_bSkipHideBreadcrumb, false);
}
