/*
 * Makes the reward cache elements of a player's reward system and implements those for song start,
 * premium show start, VIP packs and rivals. Apart from the season end they work alike: a table
 * ties events to handlers, the handlers fill a record, and TrySend passes it on once it is
 * complete. The song-start element waits for the most, and it keeps the premium-show state in its
 * owner, so that a show whose previous song went unreported is ended. Install gives the reward
 * system the function Make, which creates the elements.
 */
#include "progression/rewards/reward_elements.h"

#include "channel/data/premium_show_channel.h"
#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/player_reward_system.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/vip_status.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "game/session/players.h"
#include "online/time_provider.h"
#include "progression/rewards/end_of_song_elements.h"

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// The flag changes only along with the subscription, so a repeated call, or one made while the
// event manager is not initialised, leaves both alone.
template <class T, size_t N>
void ListenRows(T* element, const TEventHandlerRow<T> (&rows)[N], bool on, bool& listening) {
    if (on == listening || !EventsReady()) return;
    SubscribeRows(EventManager::Instance(), element, rows, on);
    listening = on;
}

using RewardElements::ControllerName;
using RewardElements::IsPremiumShowPlaying;
using RewardElements::PremiumShowChannel;

// Without game data the arena counts as inactive.
bool IsRivalsArenaActive() {
    const CGameData* data = CGameData::Get();
    return data && data->IsRivalsArenaActive();
}

// The clock's now; 0 without a provider.
i64 NowMs() { return TimeProvider::GetTime(Clock::Get()).GetMs(); }

}  // namespace

// The custom set list the channel session plays (3: a premium show).
bool RewardElements::IsPremiumShowPlaying() { return CQBTVSessionState::Get().GetSetlistType() == 3; }

// Null when the session has no schedule, so callers test the result before use.
CQBTVPremiumShowChannel* RewardElements::PremiumShowChannel() {
    CSchedule* schedule = CQBTVSessionState::Get().GetSchedule();
    return schedule ? schedule->GetPremiumShowChannel() : nullptr;
}

const char* RewardElements::ControllerName(u32 kind) {
    const char* name = RewardInstrument::Name(kind);
    // A kind without a name gives an empty string, so the records are handed a real string and not
    // a null pointer.
    return name ? name : "";
}

// ------------------------------------------------------------ song start

namespace {
using CBoost = CBoostPrimingElement;
// Boosts ready and boosts not ready in time share one handler, so a song whose boosters are late
// is not held back: it goes with the slots last published.
const TEventHandlerRow<CBoost> kBoostRows[] = {
    {"EVENT_SONG_BEGIN", &CBoost::OnSongBegin},
    {"EVENT_STATE_LEADOUT_ENTER", &CBoost::OnLeadOut},
    {CGameponentBoosterData::kPublishName, &CBoost::OnBoosterPublished},
    {"EVENT_ROYALTY_VALIDATION_MODE_SET", &CBoost::OnRoyaltyModeSet},
    {"EVENT_MARKETPLACE_CONSUME_RESPONSE", &CBoost::OnMarketplaceConsumed},
    {"EVENT_PLAY_PASS_AUDIT_LOG_RECEIVED", &CBoost::OnPlayPassAuditLog},
    {"EVENT_AUTO_BOOSTS_READY", &CBoost::OnBoostsReady},
    {"EVENT_AUTO_BOOSTS_NOT_READY_IN_TIME", &CBoost::OnBoostsReady},
    {"EVENT_RIVALS_PAIRED", &CBoost::OnRivalsPaired},
    {"EVENT_RIVALS_STOP", &CBoost::OnRivalsStop},
    {CPlayerRewardSystem::kBoostPrimeMessage, &CBoost::OnBoostPrimeMessage},
};
}  // namespace

CBoostPrimingElement::CBoostPrimingElement(CPlayerRewardSystem& owner) : m_owner(owner) {
    SetKind(kKind);
    Listen(true);
}

// Events are cut off first, so no handler can fill the record while the element is being emptied.
CBoostPrimingElement::~CBoostPrimingElement() {
    Listen(false);
    CleanUp();
    Reset();
}

void CBoostPrimingElement::Listen(bool on) { ListenRows(this, kBoostRows, on, m_bListening); }

// The premium-show words of the system's premium state: the channel mode's
// start and a premium show's start or song-end message set them; the
// state is the reward system's, so that every reader sees one value.
u32 CBoostPrimingElement::GetPremiumState() const { return m_owner.PremiumShowState().Get(); }

void CBoostPrimingElement::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* song = PayloadAs<CEventDataSongBegin>(kind, payload);
    const SScheduledTrack* track = song ? song->m_pScheduledTrack : nullptr;
    // A track that is not playable leaves the record as it was and sends nothing.
    if (!track || track->m_ePlayable != SScheduledTrack::PLAYABLE_YES) return;
    m_record.SetSongId(i32(track->m_uTrackId));
    // The record keeps what it is given: here whole seconds.
    m_record.SetTime(CTimeValue::FromMs(NowMs() / 1000));
    m_record.SetController(ControllerName(m_owner.GetControllerKind()));
    if (IsPremiumShowPlaying()) {
        // The show's first song says 0; the songs after it name the show.
        if (CQBTVPremiumShowChannel* show = PremiumShowChannel()) {
            if (!show->IsPremiumShowReported()) {
                // The channel keeps this mark, so it outlasts the Reset after each request. For a
                // show with id 57 the first song reports 0 and the next one 57.
                show->SetPremiumShowReported();
                m_record.SetPremiumShowId(0);
            } else {
                i32 id = -1;
                show->GetPremiumShowId(id);
                m_record.SetPremiumShowId(u32(id));
            }
        }
    }
    // In the rivals arena the flag waits for a pairing or the boost prime
    // message.
    if (CGameData::Get() && !IsRivalsArenaActive()) {
        m_record.SetIsRivalsArenaSong(false);
        TrySend();
    }
}

void CBoostPrimingElement::OnLeadOut(u32, u32, u32, uptr) {
    // A record still waiting for its audit log id when the lead-out begins is reported to
    // telemetry. The record itself is left as it is.
    if (!m_record.IsAwaitingRoyaltyAuditLogId()) return;
    CEventData_AuditLogFailure failure;
    const u32 reason = m_record.m_eRoyaltyReason;
    // Only reasons from kRoyaltyPlayPass to kRoyaltyHeldByGame, both included, are reported as
    // they are; others become 0.
    failure.m_uReason = reason >= kRoyaltyPlayPass && reason <= kRoyaltyHeldByGame ? reason : 0;
    EventManager::Instance().Post(CEventName("EVENT_TELEMETRY_AUDIT_LOG_FAILURE"), SEventArg::Payload(&failure));
}

void CBoostPrimingElement::OnBoosterPublished(u32 context, u32 kind, u32 reserved, uptr payload) {
    m_boosters.Receive(context, kind, reserved, payload);
}

// The mode decides where the audit log id comes from. Held by the game, it is read from the game
// data at once. With a play pass it comes from the inventory if that is ready, else from
// OnPlayPassAuditLog later. With a play token it waits for OnMarketplaceConsumed.
void CBoostPrimingElement::OnRoyaltyModeSet(u32, u32 kind, u32, uptr payload) {
    const auto* royalty = PayloadAs<CEventData_RoyaltyMode>(kind, payload);
    if (!royalty) return;
    // The mode is also kept outside the record, because the marketplace and play pass handlers
    // compare it when their events arrive.
    m_uRoyaltyMode = royalty->m_uMode;
    m_record.SetRoyaltyReason(m_uRoyaltyMode);
    if (m_uRoyaltyMode == kRoyaltyHeldByGame) {
        if (const CGameData* data = CGameData::Get()) {
            m_record.SetRoyaltyAuditLogId(data->GetRoyaltyAuditLogId());
            TrySend();
        }
    } else if (m_uRoyaltyMode == kRoyaltyPlayPass) {
        SPlayPassStatus status;
        IInventory* inventory = InventoryCache::GetInventory();
        if (InventoryCache::IsInventoryReady() && inventory && inventory->GetPlayPassStatus(status)) {
            m_record.SetRoyaltyAuditLogId(status.m_szUuid.c_str());
            TrySend();
        }
    }
    // This covers the modes that find no id above, whose reason alone may complete the record. If
    // a call above has already sent, Reset has run and this one starts from the emptied record.
    TrySend();
}

void CBoostPrimingElement::OnMarketplaceConsumed(u32, u32 kind, u32, uptr payload) {
    if (m_uRoyaltyMode != kRoyaltyPlayToken) return;
    const auto* response = PayloadAs<CEventDataMarketplaceConsumeResponse>(kind, payload);
    // Only the play token's consumption proves the play.
    if (!response || response->m_auValues[0] != kPlayTokenItemId) return;
    m_record.SetRoyaltyAuditLogId(response->m_szProductID.c_str());
    TrySend();
}

void CBoostPrimingElement::OnPlayPassAuditLog(u32, u32 kind, u32, uptr payload) {
    // Reset sets the mode back to kRoyaltyNone, so an id that arrives after the request has gone
    // is ignored and does not slip into the next song's record.
    if (m_uRoyaltyMode != kRoyaltyPlayPass) return;
    const auto* log = PayloadAs<CEventData_PlayPassAuditLogReceived>(kind, payload);
    if (!log) return;
    m_record.SetRoyaltyAuditLogId(log->m_szPlayPass.c_str());
    TrySend();
}

// Takes over the item of each published slot, whatever its state, unlike the end-of-song requests,
// which pick slots by state. When the rest of the record is not complete yet, the ready flag stays
// up, so a later handler's TrySend can send it.
void CBoostPrimingElement::OnBoostsReady(u32, u32, u32, uptr) {
    m_bBoostsReady = 1;
    // Clearing first keeps a second event from listing the same boosters twice.
    m_record.ClearItems();
    const u32 slots = m_boosters.count < CGameponentBoosterData::kItems ? m_boosters.count : CGameponentBoosterData::kItems;
    for (u32 i = 0; i < slots; ++i) m_record.AddItem(m_boosters.items[i].m_iShopItemId);
    if (TrySend()) m_bBoostsReady = 0;
}

void CBoostPrimingElement::OnRivalsPaired(u32, u32, u32, uptr) {
    m_bRivalsPaired = 1;
    // A pairing settles the arena flag that OnSongBegin leaves open while the arena is active, so
    // this may be the event that completes the record.
    m_record.SetIsRivalsArenaSong(true);
    TrySend();
}

void CBoostPrimingElement::OnRivalsStop(u32, u32, u32, uptr) { m_bRivalsPaired = 0; }

void CBoostPrimingElement::OnBoostPrimeMessage(u32, u32, u32, uptr) {
    if (m_bSent) return;
    // The message settles the open arena flag as false, so a song in the arena that found no
    // pairing can still be sent.
    m_record.SetIsRivalsArenaSong(false);
    TrySend();
}

// Two things must come together, in either order: a complete record and known boosters. If the
// record is complete first, the call from OnBoostsReady sends it; if the boosters are first, the
// handler that fills the last field does.
bool CBoostPrimingElement::TrySend() {
    if (!m_record.IsComplete()) {
        SetSending(false);
        return false;
    }
    // The boosters of the song must be known before the request goes.
    SetSending(m_bBoostsReady != 0);
    if (!IsSending()) return false;
    Send();
    SetSending(false);
    SetKind(-1);
    // This also runs when Send ended the show and sent nothing, so that song's request is dropped
    // and not tried again.
    Reset();
    return true;
}

// The owner's premium state links one song to the next. A premium song that is sent leaves
// kPremiumSent behind; if the state still says so at the following premium song, nothing has
// reported the end of the one before.
void CBoostPrimingElement::Send() {
    if (!IsSending()) return;
    CPremiumShowRewardState& premium = m_owner.PremiumShowState();
    const bool premiumShow = IsPremiumShowPlaying();
    if (premiumShow && premium.Get() == kPremiumSent) {
        // The previous premium song's end was never reported: this song may
        // not be rewarded, and the show ends.
        premium.Set(kPremiumChannel);
        EndPremiumShow();
        return;
    }
    m_record.Send();
    // A song outside a premium show puts the state back to kPremiumChannel, so an old kPremiumSent
    // does not carry over to a later show.
    premium.Set(premiumShow ? kPremiumSent : kPremiumChannel);
    m_bSent = 1;
}

void CBoostPrimingElement::EndPremiumShow() {
    CGame* game = CGame::GetInstance();
    // When the dialog can be shown, the exit event is not posted from here; the two ways exclude
    // each other.
    if (CGameTransitions* transitions = game ? game->GetTransitions() : nullptr) {
        transitions->ShowPremiumShowEndDialog(0);
        return;
    }
    // No game to show the dialog: the show still ends.
    if (EventsReady()) EventManager::Instance().Post(CEventName("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"), EventArgNone);
}

// The published boosters are kept, so the next song can use them even if they are not published
// again.
void CBoostPrimingElement::Reset() {
    m_record.Reset();
    m_uRoyaltyMode = kRoyaltyNone;
    m_bBoostsReady = 0;
    m_bRivalsPaired = 0;
    m_bSent = 0;
}

// ------------------------------------------------------ premium-show start

namespace {
using CShowStart = CPremiumShowStartElement;
const TEventHandlerRow<CShowStart> kShowStartRows[] = {
    {"EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", &CShowStart::OnShowUnlocked},
    {"EVENT_REWARD_REQUESTED_PREMIUM_SHOW", &CShowStart::OnRequested},
};
}  // namespace

// The records are emptied before the element listens, so the first request finds them in their
// starting state.
CPremiumShowStartElement::CPremiumShowStartElement() {
    SetKind(kKind);
    Reset();
    Listen(true);
}

CPremiumShowStartElement::~CPremiumShowStartElement() {
    Listen(false);
    CleanUp();
    Reset();
}

void CPremiumShowStartElement::Listen(bool on) { ListenRows(this, kShowStartRows, on, m_bListening); }

// The payload's type picks the record, and each record has its own completeness test. A payload of
// neither type is ignored.
void CPremiumShowStartElement::OnRequested(u32, u32 kind, u32, uptr payload) {
    if (const auto* start = PayloadAs<CPremiumShowStartDetails>(kind, payload)) {
        m_start = *start;
        TrySend();
    } else if (const auto* noSkips = PayloadAs<CPremiumShowStartDetailsNoSkips>(kind, payload)) {
        m_noSkips = *noSkips;
        TrySendWithoutSkips();
    }
}

// The unlock is the premium-show screens' business; the element only
// recognises it.
void CPremiumShowStartElement::OnShowUnlocked(u32, u32 kind, u32, uptr payload) {
    (void)PayloadAs<CRewardsProcessEventData_PremiumShowUnlock>(kind, payload);
}

// Both ways of sending meet here, and the sending flag does not say which record was meant; Send
// finds that out by itself.
void CPremiumShowStartElement::Dispatch() {
    HandOver();
}

bool CPremiumShowStartElement::TrySend() {
    if (!m_start.IsComplete()) return false;
    Dispatch();
    return true;
}

bool CPremiumShowStartElement::TrySendWithoutSkips() {
    if (!m_noSkips.IsComplete()) return false;
    Dispatch();
    return true;
}

// Completeness is tested again to find the record to send. When both are complete, m_start goes
// and m_noSkips does not.
void CPremiumShowStartElement::Send() {
    if (!IsSending()) return;
    if (m_start.IsComplete())
        m_start.Send();
    else if (m_noSkips.IsComplete())
        m_noSkips.Send();
}

void CPremiumShowStartElement::Reset() {
    m_start.Reset();
    m_noSkips.Reset();
}

// --------------------------------------------------------------- VIP pack

namespace {
const TEventHandlerRow<COpenVipPackElement> kVipRows[] = {
    {"EVENT_REWARD_REQUESTED_OPEN_VIP_PACK", &COpenVipPackElement::OnRequested},
};
}  // namespace

COpenVipPackElement::COpenVipPackElement() {
    SetKind(kKind);
    Listen(true);
}

COpenVipPackElement::~COpenVipPackElement() {
    Listen(false);
    CleanUp();
    Reset();
}

void COpenVipPackElement::Listen(bool on) { ListenRows(this, kVipRows, on, m_bListening); }

void COpenVipPackElement::OnRequested(u32, u32 kind, u32, uptr payload) {
    const auto* request = PayloadAs<CVIPRequestVipPackEventData>(kind, payload);
    if (!request) return;
    // A request that names no pack is passed on as pack -1.
    const i32 id = request->m_bHasPackId ? i32(request->m_uPackId) : -1;
    m_record.SetVIPPackID(&id);
    // The transaction id is made anew for each request, and before TrySend, so it is in the record
    // when completeness is judged.
    m_record.GenerateClientTx();
    TrySend();
}

bool COpenVipPackElement::TrySend() {
    if (!m_record.IsComplete()) return false;
    HandOver();
    return true;
}

void COpenVipPackElement::Send() {
    if (IsSending()) m_record.Send();
}

void COpenVipPackElement::Reset() { m_record.Reset(); }

// ------------------------------------------------------ rivals match result

namespace {
using CMatch = CRivalsMatchResultElement;
// Going inactive and asking for another channel share one handler, as both mean that the player
// leaves the match.
const TEventHandlerRow<CMatch> kMatchRows[] = {
    {"EVENT_RIVALS_LOCAL_PLAYER_INACTIVE", &CMatch::OnLeft},
    {"EVENT_RIVALS_RESULTS_READY", &CMatch::OnResultsReady},
    {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", &CMatch::OnLeft},
    {"EVENT_RIVALS_PAIRED", &CMatch::OnPaired},
    {"EVENT_RIVALS_ARENA_STOPPED", &CMatch::OnArenaStopped},
    {"EVENT_RIVALS_ARENA_STARTED", &CMatch::OnArenaStarted},
};
}  // namespace

CRivalsMatchResultElement::CRivalsMatchResultElement() {
    SetKind(kKind);
    Listen(true);
}

CRivalsMatchResultElement::~CRivalsMatchResultElement() {
    Listen(false);
    CleanUp();
    Reset();
}

void CRivalsMatchResultElement::Listen(bool on) { ListenRows(this, kMatchRows, on, m_bListening); }

// The arena flag follows these two events alone. While it is down, leaving and results change
// nothing in the record.
void CRivalsMatchResultElement::OnArenaStarted(u32, u32, u32, uptr) { m_bArenaActive = 1; }
void CRivalsMatchResultElement::OnArenaStopped(u32, u32, u32, uptr) { m_bArenaActive = 0; }
void CRivalsMatchResultElement::OnPaired(u32, u32, u32, uptr) { m_bPaired = 1; }

void CRivalsMatchResultElement::OnLeft(u32, u32, u32, uptr) {
    if (!m_bArenaActive) return;
    // Leaving counts as a result of its own and sets the streak back to 0, so the next finished
    // match starts again at 1.
    m_record.SetResult(kAbandoned);
    m_record.SetCompletionistStreak(0);
    TrySend();
}

void CRivalsMatchResultElement::OnResultsReady(u32, u32 kind, u32, uptr payload) {
    if (!m_bArenaActive) return;
    const auto* results = PayloadAs<CEventDataRivalsResultsReady>(kind, payload);
    if (!results) return;
    m_record.SetResult(results->m_uValue);
    // Any finished match lengthens the streak, whatever its result value: a streak of 4 becomes 5.
    m_record.SetCompletionistStreak(m_record.m_uCompletionistStreak + 1);
    TrySend();
}

bool CRivalsMatchResultElement::TrySend() {
    if (!m_record.IsComplete()) return false;
    HandOver();
    return true;
}

// The pairing is used up here even when the result is dropped, so each pairing yields at most one
// result. After a match is reported, changing the channel without a new pairing sends nothing
// more.
void CRivalsMatchResultElement::Send() {
    if (!IsSending()) return;
    // A result without a pairing of the arena is dropped.
    if (m_bArenaActive && m_bPaired) m_record.Send();
    m_bPaired = 0;
}

// The arena flag is left alone, as the arena may still be running after a request is done.
void CRivalsMatchResultElement::Reset() { m_record.Reset(); }

// -------------------------------------------------------- rivals season end

CRivalsSeasonEndElement::CRivalsSeasonEndElement() {
    SetKind(-1);
    if (!EventsReady()) return;
    // The flag takes the result of Subscribe, so the destructor unsubscribes only what was really
    // subscribed.
    m_bListening = EventManager::Instance().Subscribe(kRequested, EventDelegate(this, &CRivalsSeasonEndElement::OnRequested));
}

CRivalsSeasonEndElement::~CRivalsSeasonEndElement() {
    if (m_bListening && EventsReady())
        EventManager::Instance().Unsubscribe(kRequested, EventDelegate(this, &CRivalsSeasonEndElement::OnRequested));
    m_bListening = false;
    CleanUp();
}

// Sends at once, without a completeness test, since the event itself is all the request waits for.
// The flag is raised just for this call, because Send does nothing without it.
void CRivalsSeasonEndElement::OnRequested(u32, u32, u32, uptr) {
    SetSending(true);
    Send();
    SetSending(false);
}

void CRivalsSeasonEndElement::Send() {
    if (IsSending()) m_record.Send();
}

// ----------------------------------------------------------------- making

CRewardCacheElement* RewardElements::Make(u32 part, CPlayerRewardSystem& owner) {
    switch (part) {
        case CPlayerRewardSystem::kPartEndOfSongXp:
            return PlayerHeap::New<CEndOfSongXpElement>(owner);
        case CPlayerRewardSystem::kPartEndOfSongCoins:
            return PlayerHeap::New<CEndOfSongCoinsElement>(owner);
        case CPlayerRewardSystem::kPartSongStart:
            return PlayerHeap::New<CBoostPrimingElement>(owner);
        case CPlayerRewardSystem::kPartPremiumShowStart:
            return PlayerHeap::New<CPremiumShowStartElement>();
        case CPlayerRewardSystem::kPartSeasonEnd:
            return PlayerHeap::New<CRivalsSeasonEndElement>();
        case CPlayerRewardSystem::kPartOpenVipPack:
            return PlayerHeap::New<COpenVipPackElement>();
        case CPlayerRewardSystem::kPartMatchResult:
            return PlayerHeap::New<CRivalsMatchResultElement>();
        default:
            return nullptr;
    }
}

void RewardElements::Install() { CPlayerRewardSystem::SetElementMaker(&Make); }

void RewardElements::Uninstall() {
    // The maker is taken out only if it is still this one, so another maker set since then stays.
    if (CPlayerRewardSystem::GetElementMaker() == &Make) CPlayerRewardSystem::SetElementMaker(nullptr);
}
