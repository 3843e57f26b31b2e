/*
 * Builds the experience and coin requests for a finished song out of game events. Both elements
 * subscribe a table of handlers that write what they learn into the element's record; many of them
 * then call TrySend, so the request goes out on the event that completes the record. Standings and
 * boosters are copied when published and read later, when the request is filled. The XP element
 * fills a plain and a premium record side by side and sends one of them, while the coins element
 * reads the player's statistics at the moment of sending.
 */
#include "progression/rewards/end_of_song_elements.h"

#include "channel/data/premium_show_channel.h"
#include "channel/session/session_state.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/goals/qbtv_data_types.h"
#include "game/rules/player_reward_system.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "input/input_manager.h"
#include "progression/rewards/reward_elements.h"

#include <algorithm>

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Subscribes or unsubscribes a whole table. Nothing happens when the element is already in the
// wanted state, so no row is subscribed twice. While the event manager is not initialised the flag
// stays as it was, so it records what was really done and not what was asked for.
template <class T, size_t N>
void ListenRows(T* element, const TEventHandlerRow<T> (&rows)[N], bool on, bool& listening) {
    if (on == listening || !EventsReady()) return;
    SubscribeRows(EventManager::Instance(), element, rows, on);
    listening = on;
}

constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSessionId = "EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED";
constexpr const char* kResultsReady = "EVENT_RIVALS_RESULTS_READY";
constexpr u32 kPremiumShowOnDemand = 2;
// One bit for each role: the roles 0 to 5 give (1 << 6) - 1 = 63, so a single mask test tells
// whether a player holds at least one of them.
constexpr u32 kRolesThatPlay = (1u << kRoleCount) - 1;

bool IsOnboarding() {
    const CGameData* data = CGameData::Get();
    return data && data->IsOnboarding();
}

// The song's session id for the record that holds the same song.
template <class Record>
void TakeSongInstance(Record& record, const CRewardsProcessEventData_SessionID& session) {
    // The ids must agree before the session id is taken. A session for song 412 leaves a record of
    // song 413 as it is, so a late answer for an earlier song does not mark the current one, and a
    // record without a song takes none.
    i32 song = -1;
    if (record.GetSongId(song) && u32(song) == session.SongId) record.SetSongInstanceId(u64(session.SessionId));
}

// The item ids of the booster slots in the state, in slot order.
template <class Add>
void ForEachBooster(const CGameponentBoosterData& boosters, i32 state, Add&& add) {
    // The published count is capped at the size of the array. With states 1, 0, 1 and items 10,
    // 20, 30 in the slots, state 1 gives 10 and 30, and state 0 gives 20.
    const u32 n = std::min(boosters.count, CGameponentBoosterData::kItems);
    for (u32 i = 0; i < n; ++i)
        if (boosters.items[i].m_iCurrency == state) add(boosters.items[i].m_iShopItemId);
}

}  // namespace

// ------------------------------------------------------------ local player

u32 EndOfSongRewards::LocalUser() { return CPlayerServices::Get().GetPrimaryUser(); }

// The user is tested before the search, so the value for no user does not reach
// FindPlayerByUserID.
CPlayer* EndOfSongRewards::LocalPlayer() {
    const u32 user = LocalUser();
    CGamePlayers* players = CGamePlayers::Get();
    return user != CPlayerServices::kNoUser && players ? players->FindPlayerByUserID(user) : nullptr;
}

// No user, no online id and no match all give -1, so callers must test the sign before they index
// the list.
i32 EndOfSongRewards::FindLocalEntry(const PlayerEntryList& players) {
    const u32 user = LocalUser();
    if (user == CPlayerServices::kNoUser) return -1;
    // The entries carry online ids; a user without one has no entry.
    const CCorventUserID online{CPlayerServices::Get().GetOnlineUserId(user)};
    if (online.m_uId == CCorventUserID::kNull) return -1;
    const u32 n = std::min(players.m_uCount, PlayerEntryList::kCapacity);
    for (u32 i = 0; i < n; ++i)
        if (players.m_aEntries[i].m_userId == online) return i32(i);
    return -1;
}

// The set list and onboarding are asked first, and in those cases neither role nor device is
// looked at. Otherwise both must hold: a player with a role but an inactive port earns nothing.
bool EndOfSongRewards::MayEarnRewards(const CPlayer& player) {
    const i32 setlist = CQBTVSessionState::Get().GetSetlistType();
    if (setlist >= 1 && setlist <= 3) return true;
    if (IsOnboarding()) return true;
    if ((player.GetRoleMask() & kRolesThatPlay) == 0) return false;
    InputManager* input = InputManager::Get();
    const i32 port = player.GetInputPort();
    // The sign is tested before the cast, since port -1 would become 4294967295 as an unsigned
    // index.
    CRootPort* root = input && port >= 0 ? input->GetPort(u32(port)) : nullptr;
    return root && root->IsActive();
}

// ------------------------------------------------------------- experience

namespace {
using CXp = CEndOfSongXpElement;
// Listen subscribes and unsubscribes this table as a whole, so a new event needs just a row and a
// handler. The handlers share one signature; those that read the payload check its type with
// PayloadAs first and ignore one that does not fit.
const TEventHandlerRow<CXp> kXpRows[] = {
    {CXp::kRequested, &CXp::OnRequested},
    {kSongBegin, &CXp::OnSongBegin},
    {"EVENT_AUTO_BOOSTS_READY", &CXp::OnBoostsReady},
    {kSessionId, &CXp::OnSessionId},
    {PlayerEvents::kChangedDifficulty, &CXp::OnDifficultyChanged},
    {RulesetNames::kPublish, &CXp::OnRulesetPublished},
    {"EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", &CXp::OnOnDemandStarted},
    {kResultsReady, &CXp::OnResultsReady},
    {CGameponentBoosterData::kPublishName, &CXp::OnBoosterPublished},
};
}  // namespace

// Registering comes last, because a listener may be called at once and must find the name and kind
// in place.
CEndOfSongXpElement::CEndOfSongXpElement(CPlayerRewardSystem& owner) : m_owner(owner) {
    m_name = HashName(kRequested);
    SetKind(kKind);
    Listen(true);
    ListenToParameters(true);
}

// Both sources of calls are cut off before the element is emptied, so no handler can fill a record
// again. Inside a destructor the virtual Reset is this class's own.
CEndOfSongXpElement::~CEndOfSongXpElement() {
    Listen(false);
    ListenToParameters(false);
    CleanUp();
    Reset();
}

void CEndOfSongXpElement::Listen(bool on) { ListenRows(this, kXpRows, on, m_bListening); }

void CEndOfSongXpElement::ListenToParameters(bool on) {
    const CGameParameters::Listener listener(this, &CEndOfSongXpElement::OnGameParameters);
    if (on) {
        CGameData* data = CGameData::Get();
        // A store already remembered means the listener is registered, so a second call adds
        // nothing. Without game data the modifier stays at -1.
        if (!data || m_pParameters) return;
        m_pParameters = &data->GetParameters();
        // Parameters already loaded call it at once.
        m_pParameters->AddListener(listener);
        return;
    }
    // Only the store it was given, and only while the game data holding it
    // is still there.
    CGameData* data = CGameData::Get();
    if (m_pParameters && data && &data->GetParameters() == m_pParameters) m_pParameters->RemoveListener(listener);
    m_pParameters = nullptr;
}

void CEndOfSongXpElement::OnGameParameters(CGameParameters* parameters) {
    const auto modifier = CDefaultQBTVDataTypeUInt::Find(parameters, EndOfSongRewards::kTouchXpModifier);
    // -1 stands for no modifier, which OnBoostsReady tests for. A parameter of 0 is a value like
    // others and is passed on as item 0.
    m_iTouchXpModifier = modifier ? i32(modifier->m_uValue) : -1;
}

// Both records are kept alike here, because the choice between them is made when sending.
void CEndOfSongXpElement::SetDifficulty(u32 difficulty) {
    m_record.SetDifficulty(difficulty);
    m_premium.SetDifficulty(difficulty);
}

// Fills in the end of the song from the standings that OnRulesetPublished last copied. When there
// is no local player, or the player may not earn rewards, both records are emptied, so a later
// event cannot complete this song's request.
void CEndOfSongXpElement::OnRequested(u32, u32, u32, uptr) {
    CPlayer* player = EndOfSongRewards::LocalPlayer();
    if (!player || !EndOfSongRewards::MayEarnRewards(*player)) {
        Reset();
        return;
    }
    const i32 position = EndOfSongRewards::FindLocalEntry(m_players);
    if (position >= 0) {
        const SPlayerEntry& entry = m_players.m_aEntries[position];
        // The premium record is also a CSongEndDetails, so one loop fills the figures they have in
        // common. The notes percentage below goes into the premium record alone.
        for (CSongEndDetails* r : {static_cast<CSongEndDetails*>(&m_record), static_cast<CSongEndDetails*>(&m_premium)}) {
            r->SetPlayerPosition(u32(position));
            r->SetPlayerScore(entry.Score());
            r->SetStarsScored(entry.Stars());
        }
        SetDifficulty(u32(player->GetMenuDifficulty()));
        m_premium.SetNotesHitPercentage(entry.NotesHitPercentage());

        // The premium shows this song opens the way to.
        CQBTVPremiumShowChannel* shows = RewardElements::PremiumShowChannel();
        i32 song = -1;
        if (m_record.GetSongId(song) && shows) {
            i32 ids[CQBTVPremiumShowChannel::kMaxActiveShows];
            const u32 n = shows->FindShowsRequiringTrack(u32(song), ids);
            CGameData* data = CGameData::Get();
            for (u32 i = 0; i < n; ++i) {
                // An id of -1 names no show, so it is neither recorded as a hint nor refreshed.
                if (ids[i] == -1) continue;
                m_record.AddPremiumShowUnlockHint(ids[i]);
                m_premium.AddPremiumShowUnlockHint(ids[i]);
                if (data) data->RequestPremiumShowRefresh(ids[i]);
            }
        }

        const char* controller = RewardElements::ControllerName(m_owner.GetControllerKind());
        m_record.SetController(controller);
        m_premium.SetController(controller);

        if (shows) {
            i32 tier = -1, programme = -1;
            // Tier and programme are written only when the channel can give them, so what
            // OnOnDemandStarted stored is kept otherwise.
            if (shows->GetPremiumShowTier(tier)) m_premium.SetPremiumShowTier(tier);
            if (shows->GetPremiumShowId(programme)) m_premium.SetPremiumShowProgrammeId(u32(programme));
        }
    }
    // The other players' places, whether or not the local one was found.
    m_premium.SetBotPositions(m_players);
    TrySend();
}

void CEndOfSongXpElement::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* song = PayloadAs<CEventDataSongBegin>(kind, payload);
    const SScheduledTrack* track = song ? song->m_pScheduledTrack : nullptr;
    // Without a playable track the element is just disarmed: the records keep their contents, and
    // OnBoostsReady does nothing until a playable song begins.
    if (!track || track->m_ePlayable != SScheduledTrack::PLAYABLE_YES) {
        m_bArmed = 0;
        return;
    }
    // Emptying has to come before the premium flag and the song id are set, or it would take them
    // away again.
    m_record.Reset();
    m_premium.Reset();
    if (RewardElements::IsPremiumShowPlaying()) m_premium.SetPremium(true);
    m_record.SetSongId(i32(track->m_uTrackId));
    m_premium.SetSongId(i32(track->m_uTrackId));
    m_bArmed = 1;
}

void CEndOfSongXpElement::OnBoostsReady(u32, u32, u32, uptr) {
    if (!m_bArmed) return;
    // The lists are cleared first, so a second boosts-ready event for the same song replaces the
    // items and does not add them twice.
    m_record.ClearEquippedItems();
    m_premium.ClearEquippedItems();
    const auto add = [this](i32 item) {
        m_record.AddEquippedItem(item);
        m_premium.AddEquippedItem(item);
    };
    ForEachBooster(m_boosters, EndOfSongRewards::kXpBoosters, add);
    if (m_iTouchXpModifier != -1) add(m_iTouchXpModifier);
    TrySend();
}

void CEndOfSongXpElement::OnSessionId(u32, u32 kind, u32, uptr payload) {
    const auto* session = PayloadAs<CRewardsProcessEventData_SessionID>(kind, payload);
    if (!session) return;
    TakeSongInstance(m_record, *session);
    TakeSongInstance(m_premium, *session);
    TrySend();
}

void CEndOfSongXpElement::OnDifficultyChanged(u32, u32 kind, u32, uptr payload) {
    const auto* changed = PayloadAs<CEventDataPlayer>(kind, payload);
    const CPlayer* player = changed ? ResolveHandle(*changed) : nullptr;
    if (player && player->HasRole(kRoleGuitar)) SetDifficulty(u32(player->GetMenuDifficulty()));
}

void CEndOfSongXpElement::OnRulesetPublished(u32, u32 kind, u32, uptr payload) {
    // The standings are copied because OnRequested reads them at a later event, when this payload
    // can no longer be relied on.
    if (const auto* ruleset = PayloadAs<CRulesetGameponentData>(kind, payload)) m_players.CopyFrom(ruleset->m_standings);
}

void CEndOfSongXpElement::OnOnDemandStarted(u32, u32 kind, u32, uptr payload) {
    const auto* started = PayloadAs<CEventDataGameModeOnDemand>(kind, payload);
    // The start must be of content kind 2 and carry a real id. Kind 2 with id -1 changes nothing,
    // and neither does another kind.
    if (!started || started->m_iContentKind != i32(kPremiumShowOnDemand) || started->m_iContentId == -1) return;
    m_premium.SetPremiumShowProgrammeId(u32(started->m_iContentId));
    m_premium.SetPremiumShowTier(started->m_iContentTier);
    TrySend();
}

// There is no TrySend here, so the result travels with the request only if it arrives before the
// record is sent.
void CEndOfSongXpElement::OnResultsReady(u32, u32 kind, u32, uptr payload) {
    if (const auto* results = PayloadAs<CEventDataRivalsResultsReady>(kind, payload))
        m_record.SetChallengeResult(results->m_uValue);
}

void CEndOfSongXpElement::OnBoosterPublished(u32 context, u32 kind, u32 reserved, uptr payload) {
    m_boosters.Receive(context, kind, reserved, payload);
}

// The premium flag decides which record has to be complete, and Send chooses by the same flag, so
// the record tested is the one that goes out. An incomplete record returns false and waits for the
// next event.
bool CEndOfSongXpElement::TrySend() {
    if (m_premium.m_bPremium) {
        if (!m_premium.IsComplete()) return false;
        // The premium-show screens read the show's data again.
        if (CGameData* data = CGameData::Get()) {
            u32 programme = 0;
            if (m_premium.GetPremiumShowProgrammeId(programme))
                data->RequestPremiumShowRefresh(i32(programme));
            else
                data->RequestPremiumShowRefresh();
        }
    } else if (!m_record.IsComplete()) {
        return false;
    }
    HandOver();
    return true;
}

void CEndOfSongXpElement::Send() {
    // Without the sending flag a call does nothing, so a request cannot leave by a stray call to
    // Send.
    if (!IsSending()) return;
    if (m_premium.m_bPremium)
        m_premium.Send();
    else
        m_record.Send();
}

// Standings and boosters are kept: they mirror what was last published and do not belong to one
// song's request.
void CEndOfSongXpElement::Reset() {
    m_record.Reset();
    m_premium.Reset();
    m_bArmed = 0;
}

// ------------------------------------------------------------------ coins

namespace {
using CCoins = CEndOfSongCoinsElement;
// There are no rows for boosts ready or a changed difficulty, as in the XP table, because
// GatherSongEnd reads boosters and difficulty when the request is sent.
const TEventHandlerRow<CCoins> kCoinRows[] = {
    {CCoins::kRequested, &CCoins::OnRequested},
    {kSongBegin, &CCoins::OnSongBegin},
    {kSessionId, &CCoins::OnSessionId},
    {"EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", &CCoins::OnActiveGameplayPublished},
    {"EVENT_AWARDED_STRONG_FINISH", &CCoins::OnStrongFinish},
    {"EVENT_AWARDED_HOT_START", &CCoins::OnHotStart},
    {CGameponentBoosterData::kPublishName, &CCoins::OnBoosterPublished},
    {RulesetNames::kPublish, &CCoins::OnRulesetPublished},
    {kResultsReady, &CCoins::OnResultsReady},
};

// Whether the award's payload names the local player.
bool IsLocalPlayerAward(u32 kind, uptr payload) {
    const auto* award = PayloadAs<CEventDataPlayer>(kind, payload);
    const CPlayer* local = EndOfSongRewards::LocalPlayer();
    // Player indices are compared, so in a game with several players another player's award does
    // not count. Without a local player the answer is false.
    return award && local && PlayerPayload::GetPlayerIndex(*award) == local->GetPlayerIndex();
}
}  // namespace

CEndOfSongCoinsElement::CEndOfSongCoinsElement(CPlayerRewardSystem& owner) : m_owner(owner) {
    m_name = HashName(kRequested);
    SetKind(kKind);
    Listen(true);
}

CEndOfSongCoinsElement::~CEndOfSongCoinsElement() {
    Listen(false);
    CleanUp();
    Reset();
}

void CEndOfSongCoinsElement::Listen(bool on) { ListenRows(this, kCoinRows, on, m_bListening); }

void CEndOfSongCoinsElement::OnRequested(u32, u32, u32, uptr) {
    CPlayer* player = EndOfSongRewards::LocalPlayer();
    if (!player || !EndOfSongRewards::MayEarnRewards(*player)) {
        Reset();
        return;
    }
    const i32 position = EndOfSongRewards::FindLocalEntry(m_players);
    // Without an entry in the standings nothing is written or sent, whereas the XP element still
    // tries to send at this point.
    if (position < 0) return;
    const SPlayerEntry& entry = m_players.m_aEntries[position];
    m_record.SetPlayerScore(entry.Score());
    // Both figures are capped before they enter the record: 7 stars become 5, and 104 percent
    // becomes 100.
    m_record.SetStars(std::min(entry.Stars(), kMaxStars));
    m_record.SetNotesHitPercentage(std::min(entry.NotesHitPercentage(), kMaxNotesHitPercentage));
    TrySend();
}

void CEndOfSongCoinsElement::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* song = PayloadAs<CEventDataSongBegin>(kind, payload);
    const SScheduledTrack* track = song ? song->m_pScheduledTrack : nullptr;
    if (!track) return;
    m_record.SetSongId(i32(track->m_uTrackId));
    m_record.SetIntensity(u32(track->m_iIntensity));
    TrySend();
}

void CEndOfSongCoinsElement::OnSessionId(u32, u32 kind, u32, uptr payload) {
    const auto* session = PayloadAs<CRewardsProcessEventData_SessionID>(kind, payload);
    if (!session) return;
    TakeSongInstance(m_record, *session);
    TrySend();
}

void CEndOfSongCoinsElement::OnActiveGameplayPublished(u32 context, u32 kind, u32 reserved, uptr payload) {
    if (PayloadAs<CGameponentDataActiveGameplay>(kind, payload)) m_active.Receive(context, kind, reserved, payload);
}

void CEndOfSongCoinsElement::OnStrongFinish(u32, u32 kind, u32, uptr payload) {
    // The award is only noted and sends nothing by itself, so it must arrive before the event that
    // completes the record.
    if (IsLocalPlayerAward(kind, payload)) m_record.SetStrongFinish(1);
}

void CEndOfSongCoinsElement::OnHotStart(u32, u32 kind, u32, uptr payload) {
    if (IsLocalPlayerAward(kind, payload)) m_record.SetHotStart(1);
}

void CEndOfSongCoinsElement::OnBoosterPublished(u32 context, u32 kind, u32 reserved, uptr payload) {
    m_boosters.Receive(context, kind, reserved, payload);
}

void CEndOfSongCoinsElement::OnRulesetPublished(u32, u32 kind, u32, uptr payload) {
    if (const auto* ruleset = PayloadAs<CRulesetGameponentData>(kind, payload)) m_players.CopyFrom(ruleset->m_standings);
}

void CEndOfSongCoinsElement::OnResultsReady(u32, u32 kind, u32, uptr payload) {
    if (const auto* results = PayloadAs<CEventDataRivalsResultsReady>(kind, payload))
        m_record.SetChallengeResult(results->m_uValue);
}

// Looks at the player's flag in both latched lists. Index 1 needs m_abFlags[1] set in the first
// and in the second. At most three flags are read from each, so index 3 or above gives false
// whatever the count says, and a negative index is turned away before the cast.
bool CEndOfSongCoinsElement::PlayedWholeSection(i32 index) const {
    if (index < 0) return false;
    const u32 i = u32(index);
    const bool atStart = i < m_active.m_firstLatched.m_uCount && i < 3 && m_active.m_firstLatched.m_abFlags[i];
    const bool atEnd = i < m_active.m_secondLatched.m_uCount && i < 3 && m_active.m_secondLatched.m_abFlags[i];
    return atStart && atEnd;
}

// Replaces the score and stars that OnRequested took from the standings with those of the guitar
// statistics, where there are any; without them the earlier values stay. Difficulty and controller
// need just the local player, and the coin boosters are added even without one.
void CEndOfSongCoinsElement::GatherSongEnd() {
    if (CPlayer* player = EndOfSongRewards::LocalPlayer()) {
        m_record.SetDifficulty(u32(player->GetDifficulty()));
        const CPlayerStatistics* stats = CPlayerStatistics::Of(player);
        if (const CGuitarScoreState* score = stats ? stats->GetScoreState(kRoleGuitar) : nullptr) {
            const IGuitarStatsRecord& record = score->Record();
            m_record.SetBestStreak(record.GetHighestStreak(), u32(score->GetBestStreakDifficulty()));
            // A negative score counts as 0 points: -50 would otherwise turn into a huge unsigned
            // number.
            const u32 points = record.GetScore() > 0 ? u32(record.GetScore()) : 0u;
            m_record.SetPlayerScore(points);
            m_record.SetStars(record.GetStars());
            m_record.SetMultiplier(score->GetMultiplier());
            u32 complete = 0;
            // Playing the whole section counts as complete only with points, so a player who stood
            // by with a score of 0 gets 0 here. During onboarding or a premium show the song is
            // complete in any case.
            if (PlayedWholeSection(player->GetPlayerIndex()) && points != 0)
                complete = 1;
            else if (IsOnboarding() || RewardElements::IsPremiumShowPlaying())
                complete = 1;
            m_record.SetSongComplete(complete);
        }
        m_record.SetController(RewardElements::ControllerName(m_owner.GetControllerKind()));
    }
    ForEachBooster(m_boosters, EndOfSongRewards::kCoinBoosters, [this](i32 item) { m_record.AddEquippedItem(item); });
}

// Completeness is judged before GatherSongEnd adds its figures, so IsComplete must not depend on
// them. Send needs both the flag and the filled record, which is why the flag is lowered and the
// record emptied after it.
bool CEndOfSongCoinsElement::TrySend() {
    SetSending(m_record.IsComplete());
    if (!IsSending()) return false;
    Send();
    SetSending(false);
    SetKind(-1);
    Reset();
    return true;
}

void CEndOfSongCoinsElement::Send() {
    GatherSongEnd();
    if (IsSending()) m_record.Send();
}

// The standings, boosters and latched section flags stay until they are published again.
void CEndOfSongCoinsElement::Reset() { m_record.Reset(); }
