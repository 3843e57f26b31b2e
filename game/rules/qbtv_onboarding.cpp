/*
 * Runs the onboarding tour as a state machine stepped by Update: collect the tutorial channels,
 * ask for their first track starts, tune to the tour's channel, then keep the channel clocks on
 * the game's date-time. Events move it along between updates: a start-time answer lets the query
 * state finish, and a channel change shifts the clock. The save point, a channel and an elapsed
 * time in the game data, decides where the tour resumes. Everything above the game is reached
 * through the installed host, or a quiet one that does nothing. OnActivate blocks the track
 * populator and Update unblocks it after tuning.
 */
#include "game/rules/qbtv_onboarding.h"

#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/services/game_data.h"
#include "game/session/online_errors.h"
#include "game/util/event_table.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

// The play-and-flow unit registers the gameponent (game/types/play_flow_unit.cpp).

namespace {

std::atomic<IQBTVOnboardingHost*> g_pHost{nullptr};
// Stands in while no host is installed, so Current() can return a reference and callers need no
// null test.
IQBTVOnboardingHost g_quietHost;

// One table serves both subscribing and unsubscribing, so a handler added here is also taken off
// again.
const SEventHandler<CGameponentQBTVOnboarding> kEvents[] = {
    {QBTVOnboardingEvents::kSetSavePoint, &CGameponentQBTVOnboarding::OnSetSavePoint},
    {QBTVOnboardingEvents::kChannelChangeRequested, &CGameponentQBTVOnboarding::OnChannelChangeRequested},
    {QBTVOnboardingEvents::kSetSkipped, &CGameponentQBTVOnboarding::OnSetSkipped},
    {QBTVOnboardingEvents::kSetComplete, &CGameponentQBTVOnboarding::OnSetComplete},
    {QBTVOnboardingEvents::kStartTimeKnown, &CGameponentQBTVOnboarding::OnStartTimeKnown},
};

// An event raised while the event manager is not initialised is dropped, not kept for later.
void Post(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}

void PostPayload(const char* name, IObject* payload, u32 kind = kEventArgPayload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(payload, kind));
}

// The string table's text with the one argument in place of its "%s". The
// text is data, never a format of its own: "%%" gives "%", every other
// conversion is copied as it stands and a second "%s" stays as written.
CFixedString<128> FormatWithArgument(const char* text, const char* argument) {
    // With "Roduv" as the argument, "%s: 5%% %d %s" becomes "Roduv: 5% %d %s".
    CFixedString<128> out;
    bool used = false;
    for (const char* c = text; *c; ++c) {
        // Tested before "%s" so that "%%s" gives a literal "%s". Reading c[1] is in bounds even on
        // the last character, where it is the terminator, and a lone "%" at the end is copied as
        // it stands.
        if (c[0] == '%' && c[1] == '%') {
            out.Append("%");
            ++c;
        } else if (c[0] == '%' && c[1] == 's' && !used) {
            out.Append(argument);
            used = true;
            ++c;
        } else {
            out.AppendChar(*c);
        }
    }
    return out;
}

// A parameter that is missing and one that is not an integer both answer -1, the same value the
// token ids start with.
i32 IntegerParameter(const CGameParameters& parameters, const char* name) {
    const auto p = parameters.Find(name);
    return p && p->GetType() == CGameParameter::kInt ? p->GetInt() : -1;
}

}  // namespace

IQBTVOnboardingHost& IQBTVOnboardingHost::Current() {
    // Loaded once, so the pointer tested is the pointer returned even if Install runs in between.
    IQBTVOnboardingHost* host = g_pHost.load();
    return host ? *host : g_quietHost;
}
void IQBTVOnboardingHost::Install(IQBTVOnboardingHost* host) { g_pHost.store(host); }
IQBTVOnboardingHost* IQBTVOnboardingHost::Installed() { return g_pHost.load(); }

// The lambda captures nothing; the listener hands the owner back as a void pointer, which is cast
// to this class again.
CGameponentQBTVOnboarding::CGameponentQBTVOnboarding()
    : m_InitialChannelSetting(this, [](void* owner, const XmlElement* element) {
          static_cast<CGameponentQBTVOnboarding*>(owner)->ApplyInitialChannel(element);
      }) {}

// Repeats the unhooking of Shutdown, since the object may be destroyed without it. The input
// source is destroyed only here, and while the tour is still started it is first taken out of the
// menus that hold it.
CGameponentQBTVOnboarding::~CGameponentQBTVOnboarding() {
    Subscribe(false);
    m_InitialChannelSetting.Remove();
    m_InventoryCallback.Unbind();
    if (m_bParametersListened)
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CGameponentQBTVOnboarding::OnParametersChanged));
    IQBTVOnboardingHost& host = IQBTVOnboardingHost::Current();
    if (m_InputSource) {
        if (m_bStarted) host.RemoveInputSource(m_InputSource);
        host.DestroyInputSource(m_InputSource);
        m_InputSource = nullptr;
    }
}

void CGameponentQBTVOnboarding::Subscribe(bool on) { EventTable::Subscribe(this, kEvents, on, m_bSubscribed); }

u32 CGameponentQBTVOnboarding::Initialise(IAllocPool* pool) {
    const u32 base = CGameModeGameponentBase::Initialise(pool);
    // Only a base result of 0 adds the date-time input; the steps after it run whatever the base
    // answered.
    if (base == 0) m_pInput->Add(&m_DateTimeInput);
    Subscribe(true);
    IQBTVOnboardingHost& host = IQBTVOnboardingHost::Current();
    // Shutdown keeps the input source, so a second Initialise uses the same one again.
    if (!m_InputSource) m_InputSource = host.CreateInputSource();
    host.SetOnboardingMenuOptions(true);
    m_InitialChannelSetting.Add(kInitialChannelKey);
    if (CGameData* data = CGameData::Get()) {
        // Called at once when the parameters are already loaded.
        m_bParametersListened = true;
        data->GetParameters().AddListener(CGameParameters::Listener(this, &CGameponentQBTVOnboarding::OnParametersChanged));
    }
    return base;
}

// The event handlers are unsubscribed before the channel is changed below, so this component does
// not shift the clock in answer to its own way out.
u32 CGameponentQBTVOnboarding::Shutdown() {
    IQBTVOnboardingHost& host = IQBTVOnboardingHost::Current();
    CGameData* data = CGameData::Get();
    if (data) {
        data->SetBlockBits(0, kPauseMenuBlockBit, 0);
        data->SetBlockBits(0, kLockBit, kGuideLockMask);
        // Counterpart of the call in OnActivate, which passes 1 with the same bit and mask.
        data->SetBlockBits(0, kLockBit, CGameData::kChannelChangeLockMask);
    }
    host.ClearVantaPowerBlockFlags(kVantaPowerSelectBit);
    m_InitialChannelSetting.Remove();
    Subscribe(false);
    const u32 base = CGameModeGameponentBase::Shutdown();
    host.SetOnboardingMenuOptions(false);
    m_InventoryCallback.Unbind();
    // Back to the first channel of the schedule that is no tour.
    const u32 n = host.GetChannelCount();
    // Stops at the first match in schedule order. If every channel is a tutorial, or there are
    // none, no change is asked for.
    for (u32 i = 0; i < n; ++i) {
        IQBTVOnboardingHost::SChannel c;
        if (!host.GetChannelAt(i, c) || c.m_bTutorial) continue;
        host.ChangeChannel(c.m_uId, kReasonLeaveTour);
        break;
    }
    if (m_bParametersListened && data)
        data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CGameponentQBTVOnboarding::OnParametersChanged));
    // Cleared so that the destructor does not remove the listener a second time.
    m_bParametersListened = false;
    return base;
}

void CGameponentQBTVOnboarding::OnActivate() {
    IQBTVOnboardingHost& host = IQBTVOnboardingHost::Current();
    host.MarkWelcomeShown();
    // Without the "Guide" menu system the activation ends here: no input source is added, no start
    // event is posted, and neither the populator block nor the channel-change lock is taken.
    if (!host.HasGuideMenuSystem()) return;
    host.AddInputSource(m_InputSource);
    m_bStarted = true;
    CEventDataOnboardingEntered entered;
    entered.m_iChannelId = i32(m_uInitialChannelId);
    PostPayload(QBTVOnboardingEvents::kStarted, &entered);
    m_InventoryCallback.Bind(InventoryUpdatedCallback::Callback(this, &CGameponentQBTVOnboarding::OnInventoryUpdated),
                             true);
    CGameData* data = CGameData::Get();
    if (data) data->SetOnboardingRunning(true);
    // The populator stays blocked until Update has tuned to the tour's channel and posts the
    // unblock.
    Post(QBTVOnboardingEvents::kPopulatorBlock);
    if (data) data->SetBlockBits(1, kLockBit, CGameData::kChannelChangeLockMask);
}

// The end event is posted even when OnActivate returned early. The input source is removed only if
// it was added, and clearing m_bStarted keeps the destructor from removing it again. The
// channel-change lock is left for Shutdown to release.
void CGameponentQBTVOnboarding::OnDeactivate() {
    Post(QBTVOnboardingEvents::kEnded);
    if (m_bStarted) IQBTVOnboardingHost::Current().RemoveInputSource(m_InputSource);
    m_bStarted = false;
    if (CGameData* data = CGameData::Get()) data->SetOnboardingRunning(false);
}

void CGameponentQBTVOnboarding::OnInventoryUpdated() {
    // The onboarding's local player is player 0.
    if (IInventory* inventory = InventoryCache::GetInventory()) inventory->LoadDefaultVantaPower(0);
}

i32 CGameponentQBTVOnboarding::GetRequestState(u32 channelId) const {
    // Channel 12 lives in bucket 2 (12 modulo 5). Every access to the map must pick the bucket
    // this way or it will miss the entry.
    const auto& bucket = m_ChannelRequests[channelId % kBuckets];
    const auto it = bucket.find(channelId);
    return it == bucket.end() ? -1 : i32(it->second);
}

u32 CGameponentQBTVOnboarding::GetRequestCount() const {
    u32 n = 0;
    for (const auto& bucket : m_ChannelRequests) n += u32(bucket.size());
    return n;
}

// A negative record means nothing is saved, and missing game data is treated alike. With an
// initial channel of 40, a record of -1 gives 40, while a record of 0 gives channel 0.
u32 CGameponentQBTVOnboarding::SavePointChannel() const {
    const CGameData* data = CGameData::Get();
    const i32 saved = data ? const_cast<CGameData*>(data)->OnboardingSaveChannelRecord().GetUnchecked() : -1;
    return saved >= 0 ? u32(saved) : m_uInitialChannelId;
}

// ---------------------------------------------------------------- update

u32 CGameponentQBTVOnboarding::Update(f32 frameTime) {
    const u32 base = CGameModeGameponentBase::Update(frameTime);
    CGameData* data = CGameData::Get();
    if (!data || !data->GetChannelFlags().m_bOnboarding) return base;
    IQBTVOnboardingHost& host = IQBTVOnboardingHost::Current();
    const CTimeValue now = CTimeValue::FromMs(m_DateTimeInput.m_iCurrent);
    // Each update handles one state, and a new state is acted on from the next update, so a loaded
    // schedule needs at least three updates to reach kRunning.
    switch (m_eState) {
        case kCollect: {
            if (!host.HasSchedule() || !host.IsScheduleLoaded()) break;
            const u32 n = host.GetChannelCount();
            for (u32 i = 0; i < n; ++i) {
                IQBTVOnboardingHost::SChannel c;
                // Only channels entered here are queried and waited for. With no tutorial channel
                // the map stays empty and kQuery passes at once.
                if (host.GetChannelAt(i, c) && c.m_bTutorial) m_ChannelRequests[c.m_uId % kBuckets][c.m_uId] = kNotRequested;
            }
            m_eState = kQuery;
            break;
        }
        case kQuery: {
            bool pending = false;
            for (auto& bucket : m_ChannelRequests) {
                // The state is a reference into the map, so assigning it updates the entry.
                for (auto& [id, state] : bucket) {
                    if (state == kNotRequested) {
                        IQBTVOnboardingHost::SChannel c;
                        // One that cannot be asked now is asked again next update.
                        if (host.FindChannel(id, c) && host.RequestFirstTutorialTrackStart(id)) state = kRequested;
                    }
                    // An entry counts as pending until OnStartTimeKnown marks it, so the tour is
                    // not tuned before every collected channel has its start time.
                    if (state != kStartKnown) pending = true;
                }
            }
            if (!pending) m_eState = kTune;
            break;
        }
        case kTune: {
            const u32 channel = SavePointChannel();
            IQBTVOnboardingHost::SChannel c;
            // Until the channel is in the schedule and has queued tracks, the state stays kTune
            // and the test is made again next update.
            if (!host.HasSchedule() || !host.FindChannel(channel, c) || c.m_uQueuedTracks == 0) break;
            host.ChangeChannel(channel, kReasonTune);
            host.SetSessionChannel(channel);
            // Posted after the channel change and the session update, so the populator is let go
            // only once the tour's channel has been asked for.
            Post(QBTVOnboardingEvents::kPopulatorUnblock);
            m_eState = kRunning;
            break;
        }
        case kRunning: {
            // OnSetSavePoint only raises the flag; the confirmation goes out here. Several saves
            // between two updates are confirmed by one event, and a save made before kRunning
            // waits for it.
            if (m_bSavePointPending) {
                Post(QBTVOnboardingEvents::kSavePointHasBeenSet);
                m_bSavePointPending = 0;
            }
            IQBTVOnboardingHost::SChannel current;
            if (!host.GetCurrentChannel(current) || !current.m_bTutorial) break;
            // On the initial channel only that channel's clock is set. On any other tutorial
            // channel, all tutorial channels that have a clock are set to the same time.
            if (current.m_uId == m_uInitialChannelId) {
                host.SetChannelTime(current.m_uId, now);
                break;
            }
            const u32 n = host.GetChannelCount();
            for (u32 i = 0; i < n; ++i) {
                IQBTVOnboardingHost::SChannel c;
                if (host.GetChannelAt(i, c) && c.m_bTutorial && c.m_bHasClock) host.SetChannelTime(c.m_uId, now);
            }
            break;
        }
        default: break;
    }
    return base;
}

// ---------------------------------------------------------------- clock shift

void CGameponentQBTVOnboarding::PostOffset(const CTimeValue& offset) {
    CEventDataTimeOffset e;
    e.m_tOffset = offset;
    PostPayload(QBTVOnboardingEvents::kOffsetRequested, &e);
}

// Worked example in milliseconds: offset 500, current time 10000, first track at 4000. The delta
// is 4000 - 10000 = -6000; a saved elapsed time of 1500 makes it -4500, and the posted offset is
// 500 - 4500 = -4000. Leaving for a normal channel with the offset at -4000 posts -4000 + 4500 =
// 500, the offset from before.
void CGameponentQBTVOnboarding::ApplyOnboardingTimeOffset(u32 channelId) {
    IQBTVOnboardingHost::SChannel c;
    // A channel the schedule does not know has no tour flag or first track:
    // the clock is left as it is.
    if (!IQBTVOnboardingHost::Current().FindChannel(channelId, c)) return;
    const CTimeValue offset = CTimeValue::FromMs(m_DateTimeInput.m_iOffset);
    if (!c.m_bTutorial) {
        PostOffset(CTimeValue::Subtract(offset, m_tAppliedDelta));
        // With the delta back at zero, a further change to a normal channel posts the offset
        // unchanged instead of taking the shift out twice.
        m_tAppliedDelta = CTimeValue();
        return;
    }
    const CTimeValue now = CTimeValue::FromMs(m_DateTimeInput.m_iCurrent);
    // Kept as a member because OnSetSavePoint measures the elapsed time from it.
    m_tFirstTrackStart = c.m_tFirstTutorialTrackStart;
    m_tAppliedDelta = CTimeValue::Subtract(m_tFirstTrackStart, now);
    // The elapsed time belongs to the save point's channel alone; any other tutorial channel
    // starts at its first track.
    if (channelId == SavePointChannel())
        if (CGameData* data = CGameData::Get())
            m_tAppliedDelta = CTimeValue::Add(
                m_tAppliedDelta, CTimeValue::FromMs(i64(data->OnboardingSaveElapsedRecord().GetUnchecked())));
    PostOffset(CTimeValue::Add(offset, m_tAppliedDelta));
}

// ---------------------------------------------------------------- events

void CGameponentQBTVOnboarding::OnSetSavePoint(u32, u32, u32, uptr) {
    CGameData* data = CGameData::Get();
    if (!data) return;
    const u32 channel = IQBTVOnboardingHost::Current().GetAppliedChannelId();
    // At a current time of 5500 with the first track at 4000, 1500 is stored, which
    // ApplyOnboardingTimeOffset adds back when this channel is next requested.
    const i64 elapsed = m_DateTimeInput.m_iCurrent - m_tFirstTrackStart.GetMs();
    data->OnboardingSaveChannelRecord().StoreUnchecked(i32(channel));
    data->OnboardingSaveElapsedRecord().StoreUnchecked(u32(u64(elapsed) & 0xFFFFFFFFu));
    m_bSavePointPending = 1;
}

void CGameponentQBTVOnboarding::OnChannelChangeRequested(u32, u32, u32, uptr) {
    IQBTVOnboardingHost& host = IQBTVOnboardingHost::Current();
    const u32 requested = host.GetRequestedChannelId();
    // Only a change that leaves or enters the initial channel shifts the clock. With initial
    // channel 7, going from 7 to 9 or from 9 to 7 does, and from 9 to 11 does not.
    if (host.GetAppliedChannelId() == m_uInitialChannelId || requested == m_uInitialChannelId)
        ApplyOnboardingTimeOffset(requested);
}

void CGameponentQBTVOnboarding::OnSetComplete(u32, u32, u32, uptr) {
    const IBankBalance* bank = BankBalanceCache::GetBankBalance();
    // A missing bank balance counts as 0 coins, so it leads to the error below once the inventory
    // is ready.
    const i32 balance = bank ? bank->GetBalance(IBankBalance::kCoins) : 0;
    if (InventoryCache::IsInventoryReady() && balance <= 0) {
        CEventDataOnlineError error;
        error.m_iSource = kOnlineErrorMarketplace;
        error.m_iCode = 0;
        error.m_iValueC = kOnlineErrorFatal;
        error.m_iValueD = kOnlineErrorQuitToFEM;
        error.m_szOptionKey.Assign(QBTVOnboardingEvents::kErrorTitle);
        CGame* game = CGame::GetInstance();
        const char* text = game ? game->Translate(QBTVOnboardingEvents::kErrorMessage) : nullptr;
        // Without a game or a translation the format is just "%s", and the description is then the
        // argument alone.
        error.m_szDescriptionKey = FormatWithArgument(text ? text : "%s", QBTVOnboardingEvents::kErrorArgument);
        PostPayload(QBTVOnboardingEvents::kOnlineError, &error, kEventArgPayload2);
    }
    // The token is asked for whether or not the error was posted.
    QueueTokenRequest();
}

void CGameponentQBTVOnboarding::OnSetSkipped(u32, u32, u32, uptr) {
    // The token grant is queued before the reboot is requested.
    QueueTokenRequest();
    Post(QBTVOnboardingEvents::kResetCustomisations);
    Post(QBTVOnboardingEvents::kRebootRequested);
}

void CGameponentQBTVOnboarding::OnStartTimeKnown(u32, u32 kind, u32, uptr payload) {
    const auto* done = PayloadAs<CEventDataOnStartTimeRequestComplete>(kind, payload);
    if (!done || done->m_iResult < 0) return;
    // A result that is not negative is the channel's id. A negative one changes no entry.
    const u32 id = u32(done->m_iResult);
    auto& bucket = m_ChannelRequests[id % kBuckets];
    // Looked up with find, since indexing would insert a channel that kCollect never entered.
    const auto it = bucket.find(id);
    if (it != bucket.end()) it->second = kStartKnown;
}

// Both ids are read afresh on each call, so a parameter that has gone sets its id back to -1.
void CGameponentQBTVOnboarding::OnParametersChanged(CGameParameters* parameters) {
    if (!parameters) return;
    m_iTokenSkuId = IntegerParameter(*parameters, kTokenSkuParameter);
    m_iTokenId = IntegerParameter(*parameters, kTokenIdParameter);
}

void CGameponentQBTVOnboarding::ApplyInitialChannel(const XmlElement* element) {
    const char* text = element ? element->value() : nullptr;
    if (!text || !*text) return;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like this one.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // Text without a number or outside the 32-bit signed range keeps the previous id. Trailing
    // text is accepted: "12abc" gives 12. "-1" becomes 0xFFFFFFFF, the value of kNoChannel.
    if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return;
    m_uInitialChannelId = u32(i32(v));
}

void CGameponentQBTVOnboarding::QueueTokenRequest() {
    IQBTVOnboardingHost::Current().QueueTokenGrant(m_iTokenSkuId, m_iTokenId);
}
