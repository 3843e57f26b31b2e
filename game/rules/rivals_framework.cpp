/*
 * A rivals round runs as a state machine driven once per Update. Event handlers leave flags and a
 * code behind, CheckEligibility adds its own findings, and Step turns them into a move from
 * waiting through starting and playing to done, posting the matching events. Update then clears
 * the one-frame inputs. Song, channel, session and player list come from an installed host, which
 * may be absent. A finished round waits for the next song before another can start.
 */
#include "game/rules/channel_gameponents.h"

#include "core/event/event_manager.h"
#include "core/signal/md5.h"
#include "game/config/config_document.h"
#include "game/front/channel_panels_host.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/event_table.h"

#include <atomic>

namespace {

// Not owned here and possibly null, so each user loads it once and tests its copy.
std::atomic<IRivalsFrameworkHost*> g_host{nullptr};

namespace Ev {
constexpr const char* kStart = "EVENT_RIVALS_START";
constexpr const char* kStop = "EVENT_RIVALS_STOP";
constexpr const char* kShowIntro = "EVENT_RIVALS_UI_SHOW_INTRO";
constexpr const char* kHideIntro = "EVENT_RIVALS_UI_HIDE_INTRO";
constexpr const char* kPaired = "EVENT_RIVALS_PAIRED";
constexpr const char* kResults = "EVENT_RIVALS_RESULTS_READY";
constexpr const char* kEligible = "EVENT_RIVALS_ELIGIBLE";
constexpr const char* kLocalInactive = "EVENT_RIVALS_LOCAL_PLAYER_INACTIVE";
constexpr const char* kNoPlayer = "EVENT_RIVALS_NO_PLAYER";
constexpr const char* kZeruzevuraJoined = "EVENT_RIVALS_ZERUZEVURA_JOINED";
constexpr const char* kGameplayUpdate = "EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE";
}  // namespace Ev

// Both 0 and all ones name nobody.
bool IsUser(u64 id) { return id != CCorventUserID::kNull && id != CCorventUserID::kInvalid; }

void PostBare(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }

// The payload goes by address, and the callers pass locals that end with the calling function.
void PostPayload(const char* name, IObject& payload) {
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
}

bool ServiceAvailable(u32 service) {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    // With no kill switch installed nothing is switched off.
    return !hooks || hooks->IsServiceAvailable(service);
}

CPlayer* PrimaryPlayer() {
    CGamePlayers* players = CGamePlayers::Get();
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (!players || user == CPlayerServices::kNoUser) return nullptr;
    return players->FindPlayerByUserID(user);
}

void PutLE(u8* out, u64 v, u32 bytes) {
    // Writing the lowest byte first makes the result the same on any machine: 0x1234 in two bytes
    // becomes 34 12.
    for (u32 i = 0; i < bytes; ++i) out[i] = u8(v >> (8 * i));
}


}  // namespace

namespace RivalsFrameworkHooks {
void SetHost(IRivalsFrameworkHost* host) { g_host.store(host); }
IRivalsFrameworkHost* GetHost() { return g_host.load(); }
}  // namespace RivalsFrameworkHooks

// ---------------------------------------------------------------------------

void CGameponentRivalsFrameworkData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentRivalsFrameworkData>(kind, payload);
    if (o && o != this) m_bFlag = o->m_bFlag;
}

CGameponentRivalsFramework::CGameponentRivalsFramework()
    : m_listener(this, [](void* owner, const XmlElement* e) {
          static_cast<CGameponentRivalsFramework*>(owner)->ApplyCloudSection(e);
      }) {
    m_output.SetPublishName(CGameponentRivalsFrameworkData::kPublishName);
}

CGameponentRivalsFramework::~CGameponentRivalsFramework() {
    // The subscriptions and the listener point at this object, so both have to go before its
    // memory does.
    Subscribe(false);
    m_listener.Remove();
}

void CGameponentRivalsFramework::OnActivate() { m_listener.Add(kCloudKey); }

void CGameponentRivalsFramework::OnDeactivate() { m_listener.Remove(); }

void CGameponentRivalsFramework::ApplyCloudSection(const XmlElement* element) {
    if (!element) return;
    if (const XmlElement* e = ConfigXml::Child(element, "PairingSetupTime")) {
        u32 v = 0;
        // A missing or unreadable value leaves the earlier time in place. The unit is
        // milliseconds, since it is compared with a difference of millisecond times.
        if (XmlValue::GetUInt(e, v)) PairingSetupTime = v;
    }
}

void CGameponentRivalsFramework::OnGameParametersLoaded() {
    IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost();
    u32 level = 0;
    // Without a host or a readable level the bar is set to the highest value, so any lower player
    // level counts as not yet unlocked.
    m_uUnlockLevel = host && host->GetUnlockLevel(level) ? level : 0xFFFFFFFFu;
}

u32 CGameponentRivalsFramework::Initialise(IAllocPool* heap) {
    const u32 result = CGameModeGameponentBase::Initialise(heap);
    if (m_pOutput) m_pOutput->Add(&m_output);
    Subscribe(true);
    // Read once directly, so the level is set before the first Update and does not depend on the
    // watch reporting anything.
    OnGameParametersLoaded();
    if (IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost()) host->WatchParameters(this, true);
    if (IChannelPanelsOwner* panels = ChannelPanels::Get()) panels->StartRivalsListening();
    return result;
}

u32 CGameponentRivalsFramework::Shutdown() {
    if (IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost()) host->WatchParameters(this, false);
    // Handlers go before the stop is posted, so nothing that listeners do in reply can change the
    // state through them.
    Subscribe(false);
    if (m_uState == kStarting || m_uState == kPlaying || m_uState == kResults) StopRound(kShutDown);
    if (IChannelPanelsOwner* panels = ChannelPanels::Get()) panels->StopRivalsListening();
    return CGameModeGameponentBase::Shutdown();
}

u32 CGameponentRivalsFramework::PublishOutputData() {
    const u32 result = CGameModeGameponentBase::PublishOutputData();
    // The flag holds from the rival's departure until StartRound clears it.
    m_output.m_bFlag = m_bRivalLeft;
    return result;
}

u32 CGameponentRivalsFramework::Update(f32 frameTime) {
    CGameModeGameponentBase::Update(frameTime);
    // The order matters: the check has to fill in the code and flags before Step reads them, and
    // they are cleared only afterwards. An event that arrives between two Updates is therefore
    // seen by one Step and then forgotten.
    CheckEligibility();
    Step();
    m_bInWindow = false;
    m_bRivalReady = false;
    m_bLeadOut = false;
    m_uCode = 0;
    return 0;
}

void CGameponentRivalsFramework::Subscribe(bool on) {
    static const SEventHandler<CGameponentRivalsFramework> kTable[] = {
        {"EVENT_RIVALS_NO_MATCH", &CGameponentRivalsFramework::OnNoMatch},
        {"EVENT_RIVALS_PLAYER_LEFT", &CGameponentRivalsFramework::OnPlayerLeft},
        {"EVENT_RIVALS_PLAYER_ACTIVATED", &CGameponentRivalsFramework::OnPlayerActivated},
        {"EVENT_RIVALS_INCOMING_PLAYER_UPDATE", &CGameponentRivalsFramework::OnIncomingUpdate},
        {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", &CGameponentRivalsFramework::OnChannelChange},
        {"EVENT_MULTIPLAYER_SESSION_DISCONNECTED", &CGameponentRivalsFramework::OnConnectionLost},
        {"EVENT_CORVENT_DISCONNECTED", &CGameponentRivalsFramework::OnConnectionLost},
        {"EVENT_GAME_CONSTRAINED", &CGameponentRivalsFramework::OnConnectionLost},
        {"EVENT_STATE_LEADOUT_ENTER", &CGameponentRivalsFramework::OnLeadOut},
        {"EVENT_SONG_BEGIN", &CGameponentRivalsFramework::OnSongBegin},
        {"EVENT_RIVALS_ARENA_STARTED", &CGameponentRivalsFramework::OnArenaStarted},
        {"EVENT_RIVALS_ARENA_STOPPED", &CGameponentRivalsFramework::OnArenaStopped},
    };
    EventTable::Subscribe(this, kTable, on, m_bSubscribed);
}

// ---- eligibility ----

void CGameponentRivalsFramework::CheckEligibility() {
    // The code may already hold a value from an event. Later checks overwrite earlier ones, so the
    // last failing one decides: with no local player and no opt-in outside an arena, 5 is replaced
    // by 1.
    IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost();
    bool localProblem = false;
    CPlayer* local = PrimaryPlayer();
    if (!local || !local->IsActivated()) {
        m_uCode = 5;
        localProblem = true;
        // Posted at most once per round, as Step leaves either state in this same Update.
        if (m_uState == kPlaying || m_uState == kResults) PostBare(Ev::kLocalInactive);
    }
    if (local) {
        bool loaded = false;
        u32 level = 0;
        // Progress that cannot be read or is not loaded yet counts the same as a level that is too
        // low.
        if (!host || !host->GetProgression(local->GetUserID(), loaded, level) || !loaded || level < m_uUnlockLevel) {
            m_uCode = 6;
            localProblem = true;
        }
    } else {
        localProblem = true;
    }
    if (CGamePlayers* players = CGamePlayers::Get()) {
        for (i32 s = players->First(); s < CGamePlayers::kEnd; s = players->Next(s)) {
            CPlayer* p = players->GetPlayerAtIndex(s);
            if (!p || p == local) continue;
            const auto* remote = p->Find<CPlayerDataRemote>();
            // Remote players do not count here; what blocks a round is a second active guitarist
            // on this machine.
            if (remote && remote->m_bRemote) continue;
            if (p->HasRole(kRoleGuitar) && p->IsActivated()) {
                m_uCode = 7;
                localProblem = true;
            }
        }
    }
    const CGameData* data = CGameData::Get();
    const bool optedIn = data && data->GetRivalsFlag();
    // A running arena stands in for the player's own opt-in.
    if (!optedIn && !m_bArena) {
        m_uCode = 1;
        localProblem = true;
    }
    const i32 sessionPlayers = host ? host->GetSessionPlayerCount() : -1;
    // With no host the count is -1 and is treated as a lost connection too. A zeruzevura rival is
    // exempt, so a session of one does not end that round.
    if (sessionPlayers < 2 && (m_uState == kStarting || m_uState == kPlaying) && !m_bZeruzevuraRival) m_uCode = 4;
    // This concerns the local player only: a lost session or a code left by an event does not hold
    // it back, and it is repeated on each Update while nothing local stands in the way.
    if (!localProblem) PostBare(Ev::kEligible);

    // Checked after the rest, so a service that is switched off overrides the other codes.
    if (!ServiceAvailable(kRivalsService)) {
        m_uCode = 1;
        return;
    }
    // From here on the code is 0, so a round can enter its start window only on an Update without
    // problems.
    if (m_uCode != 0) return;
    SRivalsChannelState channel;
    if (!host || !host->GetChannelState(channel)) {
        m_bRivalsAllowed = false;
        m_bCanStart = false;
        return;
    }
    m_bRivalsAllowed = channel.m_bRivalsChannel || (channel.m_uChannelKind == 1 && m_bArena);
    // A rival counts as ready only until play begins, which keeps the pairing from being announced
    // twice in a round.
    m_bRivalReady = m_bRivalsAllowed && m_uState != kPlaying && m_uState != kResults && IsUser(m_rival.m_uId);
    // The same channel rule as above, applied to the next song, which must also exist.
    m_bCanStart = channel.m_uNextSongId != 0 && (channel.m_bNextRivals || (channel.m_uNextKind == 1 && m_bArena));
    if (m_bCanStart && m_bArena) {
        // An arena round also waits until the guide is idle and none of the four menus is up; the
        // loop ends at the first open one.
        bool quiet = channel.m_bGuideIdle;
        for (u32 p = 0; p < 4 && quiet; ++p) quiet = !host->IsMenuUp(p);
        m_bCanStart = quiet;
    }
    if (m_bCanStart) {
        // The times are unsigned, so the start must be tested against now before subtracting, or a
        // past start would wrap to a huge distance. With a setup time of 30000, a start at 100000
        // is in the window at 75000 (25000 left) but not at 60000 (40000 left).
        const u64 now = host->NowMs();
        // A song already under way is no longer ahead.
        m_bInWindow = channel.m_uNextStartMs >= now && channel.m_uNextStartMs - now < PairingSetupTime;
        if (m_bInWindow) m_uRoundId = RoundId(channel.m_uNextStartMs, channel.m_uNextSongId);
    }
}

// Several codes share a reason: 1, 5, 6 and 7 all end as kNotEligible. Step uses the result only
// when the code is not 0.
u32 CGameponentRivalsFramework::StopReason(u32 code) {
    switch (code) {
        case 0: return 0;
        case 1:
        case 5:
        case 6:
        case 7: return kNotEligible;
        case 2: return kNoRival;
        case 3: return kChannelChange;
        case 4: return kConnectionLost;
        case 8:
        case 9: return 0;
        default: return code >= 10 ? u32(kCompleted) : 0u;
    }
}

// The id depends on nothing but the start time and the song, so machines that see the same
// schedule reach the same id without exchanging it.
u64 CGameponentRivalsFramework::RoundId(u64 startMs, u32 songId) {
    u8 bytes[12];
    // The 12 bytes have a fixed layout, eight for the time and four for the song; another order or
    // width would give a different id.
    PutLE(bytes, startMs, 8);
    PutLE(bytes + 8, songId, 4);
    MD5 md5;
    md5.Update(bytes, sizeof bytes);
    u8 digest[MD5::kDigestBytes];
    md5.Final(digest);
    u64 id = 0;
    // Keeps the first eight digest bytes, the first one lowest: a digest starting 01 02 gives an
    // id ending in 0x0201.
    for (u32 i = 0; i < 8; ++i) id |= u64(digest[i]) << (8 * i);
    return id;
}

// ---- the round ----

void CGameponentRivalsFramework::Step() {
    const u32 r = StopReason(m_uCode);
    switch (m_uState) {
        case kWaiting:
            // No round has started yet, so this ends without a stop event. Other codes leave the
            // state at waiting, to be checked again on the next Update.
            if (m_uCode == 2) {
                m_rival = CCorventUserID();
                m_bZeruzevuraRival = false;
                m_uState = kDone;
                m_uReason = kNoRival;
            } else if (m_bInWindow) {
                StartRound(kStarted);
            }
            break;
        case kStarting:
            // A problem takes precedence over the lead-out, and the lead-out over a ready rival.
            if (m_uCode != 0) {
                StopRound(r);
            } else if (m_bLeadOut) {
                // The song ended before a rival turned up, so there are no results to post.
                EndRound();
            } else if (m_bRivalReady) {
                PostBare(Ev::kShowIntro);
                CEventDataRivalsPlayer paired;
                paired.m_tUserID = UserID(m_rival.m_uId);
                paired.m_uRivalID = m_rival.m_uId;
                PostPayload(Ev::kPaired, paired);
                m_uState = kPlaying;
                m_uReason = kPaired;
                if (CGame* game = CGame::GetInstance()) game->SetFrontEndTarget(kFrontEndTarget);
            }
            break;
        case kPlaying:
            if (m_uCode != 0) {
                StopRound(r);
            } else if (m_bLeadOut) {
                // This state lasts only while the results are posted. PostResults has to come
                // first, because EndRound clears the rival it reads.
                m_uState = kResults;
                m_uReason = kLeadOut;
                PostResults();
                EndRound();
            }
            break;
        case kResults:
            PostResults();
            EndRound();
            break;
        default:
            break;
    }
}

void CGameponentRivalsFramework::StartRound(u32 reason) {
    // A departure during the previous round must not count in this one.
    m_bRivalLeft = false;
    CEventDataRivalsRound round;
    // The id travels as two halves, low one first: 0x1122334455667788 is sent as 0x55667788 and
    // 0x11223344.
    round.m_tRoundTime[0] = u32(m_uRoundId);
    round.m_tRoundTime[1] = u32(m_uRoundId >> 32);
    round.m_bFlag = m_bArena ? 1 : 0;
    m_uState = kStarting;
    m_uReason = reason;
    PostPayload(Ev::kStart, round);
}

void CGameponentRivalsFramework::StopRound(u32 reason) {
    m_rival = CCorventUserID();
    m_uState = kDone;
    m_uReason = reason;
    m_bZeruzevuraRival = false;
    // Reasons outside 5 to 10 post the bare event, the same one that EndRound posts for a normal
    // finish.
    if (reason >= 5 && reason <= 10) {
        // Any payload marks the round abandoned, so the rival is told.
        CEventDataRivalsRound abandoned;
        abandoned.m_tRoundTime[0] = u32(m_uRoundId);
        abandoned.m_tRoundTime[1] = u32(m_uRoundId >> 32);
        PostPayload(Ev::kStop, abandoned);
    } else {
        PostBare(Ev::kStop);
    }
    PostBare(Ev::kHideIntro);
}

void CGameponentRivalsFramework::EndRound() {
    m_rival = CCorventUserID();
    m_uState = kDone;
    m_uReason = kCompleted;
    m_bZeruzevuraRival = false;
    PostBare(Ev::kStop);
    PostBare(Ev::kHideIntro);
}

u64 CGameponentRivalsFramework::LocalUserId() {
    const CPlayer* local = PrimaryPlayer();
    const u64 id = local ? local->CopyUserID() : 0;
    // All ones and no player both become 0, which leaves callers one value to test.
    return id == CCorventUserID::kInvalid ? 0 : id;
}

void CGameponentRivalsFramework::PostResults() {
    const u64 local = LocalUserId();
    // A win is the default: it stands when the rival has left, when there is no rival and when
    // neither player is listed.
    u32 outcome = 1;
    bool win = true;
    if (!m_bRivalLeft && m_rival.m_uId != 0) {
        SRivalsListedPlayer list[IRivalsFrameworkHost::kMaxPlayers];
        IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost();
        u32 count = host ? host->GetPlayerList(list) : 0;
        // The count is the host's word, so it is capped to the array before the loop trusts it.
        if (count > IRivalsFrameworkHost::kMaxPlayers) count = IRivalsFrameworkHost::kMaxPlayers;
        for (u32 i = 0; i < count; ++i) {
            // Whoever comes first in the list wins, so the search stops at the first of the two.
            // With the local player at 0 and the rival at 1 the win stands; with the rival at 1
            // and the local player at 2 the outcome becomes 2.
            if (list[i].m_uId == local) break;
            if (list[i].m_uId == m_rival.m_uId) {
                win = false;
                outcome = 2;
                break;
            }
        }
    }
    CEventDataRivalsResultsReady results;
    results.m_tUserID = UserID(m_rival.m_uId);
    results.m_bResultA = win;
    results.m_bResultB = m_bRivalLeft;
    results.m_uValue = outcome;
    PostPayload(Ev::kResults, results);
}

// ---- the zeruzevura rival ----

i32 CGameponentRivalsFramework::SecondPlayerIndex() {
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players) return -1;
    const i32 first = players->First();
    // Gives the slot after the first occupied one, or kEnd when there is no player at all.
    return first >= CGamePlayers::kEnd ? CGamePlayers::kEnd : players->Next(first);
}

// Prefers the listed zeruzevura closest to the local player and otherwise draws one at random. The
// result is an index into the records, not a place in the list, and -1 means there is none.
i32 CGameponentRivalsFramework::ChooseZeruzevura(u64 local, const SRivalsListedPlayer* list, u32 count,
                                                 const SRivalsZeruzevura* records, u32 recordCount) {
    if (local != CCorventUserID::kNull && count > 0) {
        // The count itself stands for not found.
        u32 place = count;
        for (u32 i = 0; i < count; ++i)
            if (list[i].m_uId == local) {
                place = i;
                break;
            }
        if (place < IRivalsFrameworkHost::kMaxPlayers && place < count) {
            i32 best = -1;
            u32 bestDistance = ~0u;
            for (u32 i = 0; i < count; ++i) {
                if (!list[i].m_bZeruzevura || list[i].m_bBuiltIn) continue;
                const u32 d = i > place ? i - place : place - i;
                // The strict comparison lets the earlier entry win a tie. With the local player at
                // place 3, entries at 1 and 4 give distances 2 and 1, so 4 is taken; entries at 2
                // and 4 are equally near, so 2 is.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = list[i].m_iZeruzevuraIndex;
                }
            }
            if (best >= 0) return best;
        }
    }
    // The draw below reads a full set of records, so a shorter one ends here.
    if (recordCount < IRivalsFrameworkHost::kMaxZeruzevuras) return -1;
    u32 candidates[IRivalsFrameworkHost::kMaxZeruzevuras];
    u32 n = 0;
    for (u32 k = 0; k < IRivalsFrameworkHost::kMaxZeruzevuras; ++k)
        if (records[k].m_pRecord && !records[k].m_bInUse && (local == 0 || records[k].m_uUserId != local))
            candidates[n++] = k;
    if (n == 0) return -1;
    IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost();
    // The list is not empty at this point, so the remainder is defined. Candidates 1, 4 and 6 with
    // a random value of 8 give 8 % 3 = 2, record 6; without a host the first candidate is used.
    return i32(candidates[(host ? host->Random() : 0) % n]);
}

bool CGameponentRivalsFramework::TryZeruzevura() {
    if (!ServiceAvailable(kZeruzevuraService)) return false;
    IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost();
    if (!host) return false;
    SRivalsListedPlayer list[IRivalsFrameworkHost::kMaxPlayers];
    SRivalsZeruzevura records[IRivalsFrameworkHost::kMaxZeruzevuras];
    u32 count = host->GetPlayerList(list);
    if (count > IRivalsFrameworkHost::kMaxPlayers) count = IRivalsFrameworkHost::kMaxPlayers;
    u32 recordCount = host->GetZeruzevuras(records);
    if (recordCount > IRivalsFrameworkHost::kMaxZeruzevuras) recordCount = IRivalsFrameworkHost::kMaxZeruzevuras;
    const i32 k = ChooseZeruzevura(LocalUserId(), list, count, records, recordCount);
    const i32 second = SecondPlayerIndex();
    // An index taken from the player list has not been compared with the records yet, so it is
    // checked before it is used.
    if (k < 0 || u32(k) >= recordCount || second >= 3) return false;
    // Readiness plays no part in the choice, and no second choice is tried: a record that is not
    // ready means no zeruzevura this time.
    if (!records[k].m_pRecord || !records[k].m_bReady) return false;
    CEventDataZeruzevuraPlayer joined;
    joined.m_iIndex = second;
    joined.m_pRecord = records[k].m_pRecord;
    joined.m_bJoined = 1;
    PostPayload(Ev::kZeruzevuraJoined, joined);
    return true;
}

// ---- events ----

void CGameponentRivalsFramework::OnNoMatch(u32, u32, u32, uptr) {
    if (m_bArena && TryZeruzevura()) {
        // Only the kind of rival is noted here; the id comes with OnPlayerActivated.
        m_bZeruzevuraRival = true;
        return;
    }
    PostBare(Ev::kNoPlayer);
    m_rival = CCorventUserID();
    // Step then goes from waiting to done, or stops a round that is already starting, with
    // kNoRival in both cases.
    m_uCode = 2;
}

// PostResults turns this into a win without looking at the list.
void CGameponentRivalsFramework::OnPlayerLeft(u32, u32, u32, uptr) { m_bRivalLeft = true; }

void CGameponentRivalsFramework::OnPlayerActivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e) return;
    const u64 id = e->m_pPlayer ? e->m_pPlayer->CopyUserID() : 0;
    // An event without a player clears the rival, since an id of 0 never counts as ready.
    m_rival = CCorventUserID(id == CCorventUserID::kInvalid ? 0 : id);
}

void CGameponentRivalsFramework::OnIncomingUpdate(u32, u32 kind, u32, uptr payload) {
    IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost();
    SRivalsChannelState channel;
    // Updates are dropped while the guide is showing; with no host or no channel state they still
    // go through.
    if (host && host->GetChannelState(channel) && channel.m_bGuideShowing) return;
    // Only objects are passed on: the event queue copies them for later
    // listeners, a raw block of unknown size it could not.
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !payload) return;
    // Passed on under the name that the guitar playback listens to, with the payload kind
    // unchanged.
    EventManager::Instance().Post(CEventName(Ev::kGameplayUpdate),
                                  SEventArg::Payload(reinterpret_cast<IObject*>(payload), kind));
}

void CGameponentRivalsFramework::OnChannelChange(u32, u32, u32, uptr) { m_uCode = 3; }

void CGameponentRivalsFramework::OnConnectionLost(u32, u32, u32, uptr) { m_uCode = 4; }

void CGameponentRivalsFramework::OnLeadOut(u32, u32, u32, uptr) {
    // A lead-out outside a round is not remembered, so it cannot end the next one.
    m_bLeadOut = m_uState == kStarting || m_uState == kPlaying || m_uState == kResults;
}

void CGameponentRivalsFramework::OnSongBegin(u32, u32, u32, uptr) {
    // Only a finished round is made ready again; a song that begins during one leaves it running.
    if (m_uState == kDone) m_uState = kWaiting;
}

// Besides waiving the opt-in, this admits channel kind 1 and lets OnNoMatch fall back on a
// zeruzevura.
void CGameponentRivalsFramework::OnArenaStarted(u32, u32, u32, uptr) { m_bArena = true; }

void CGameponentRivalsFramework::OnArenaStopped(u32, u32, u32, uptr) { m_bArena = false; }
