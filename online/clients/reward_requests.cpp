/*
 * Builds the reward-related messages the client sends (song end, coin award, song start, VIP pack,
 * daily award, premium-show start, Rivals) and hands them to a telemetry object. A caller fills a
 * record through setters, many of which also raise a bit in a set mask, and IsComplete compares
 * that mask with the bits the record requires. Send asks the kill switch, copies the record to the
 * heap and posts the copy, so the caller's record can be reset and filled again. The Declare
 * functions list the fields with their message names and are registered with the types. The one
 * piece of shared state is the telemetry pointer, and sends return false while it is null.
 */
#include "online/clients/reward_requests.h"

#include "core/event/event_manager.h"
#include "game/rules/rulesets.h"
#include "game/session/player_services.h"
#include "online/clients/service_kill_switch.h"
#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_random.h"

#include <algorithm>
#include <atomic>

namespace {
const SEnumName kRoyaltyReasonNames[] = {
    {"", ROYALTY_REASON_NONE},
    {"PlayPass", ROYALTY_REASON_PLAY_PASS},
    {"PlayToken", ROYALTY_REASON_PLAY_TOKEN},
    {"PremiumShowSkip", ROYALTY_REASON_PREMIUM_SHOW_SKIP},
};
}  // namespace

// Bound to the RoyaltyReason field in DeclareBoostPriming. A new reason needs a name in this table
// and a look at the range test in SetRoyaltyReason, which decides whether an audit log id is
// required.
const SEnumTable OnlineRecords::kRoyaltyReason = MakeEnumTable(kRoyaltyReasonNames);

namespace {
// Not owned here: replacing or clearing it deletes nothing. The atomic protects the pointer
// itself, not the lifetime of the object behind it, so whoever installs the object must keep it
// alive while sends may run.
std::atomic<IRewardTelemetry*> g_pTelemetry{nullptr};

constexpr const char* kPremiumSentEvent = "EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT";
// Kill-switch groups. The two Rivals records ask for kRivals, the others for kRewards, so either
// group can be turned off alone.
constexpr u32 kRewards = CServiceKillSwitch::kCorventRewardsClientSend;
constexpr u32 kRivals = CServiceKillSwitch::kRivalsSeasons;

// The record that was filled stays with the caller as it is.
template <typename T>
bool SendCopy(const T& record, u32 service, const char* item) {
    // Asked before the copy is made, so a service that is switched off costs no allocation.
    // Completeness is not looked at here: IsComplete is a separate question for the caller.
    if (!RewardRequests::IsServiceAvailable(service)) return false;
    // Post takes over the copy and deletes it if there is nowhere to send it. True therefore means
    // handed to telemetry, not delivered.
    return RewardRequests::Post(item, new T(record));
}

// A template so that the plain and the premium song end share one list while each binds the
// members as its own type C. A field added here appears in both messages.
template <typename C>
void DeclareSongEndFields(FieldList& l) {
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "SongId", &C::m_iSongId);
    Attributes::Declare<C>(l, "PlayerPosition", &C::m_uPlayerPosition);
    Attributes::Declare<C>(l, "PlayerScore", &C::m_uPlayerScore);
    Attributes::Declare<C>(l, "StarsScored", &C::m_uStarsScored);
    Attributes::Declare<C>(l, "ChallengeResult", &C::m_uChallengeResult);
    Attributes::Array<C>(l, "EquippedItems", &C::m_equippedItems);
    Attributes::Array<C>(l, "PremiumShowUnlockHints", &C::m_premiumShowUnlockHints);
    Attributes::Declare<C>(l, "SongInstanceId", &C::m_uSongInstanceId);
    Attributes::Declare<C>(l, "Difficulty", &C::m_uDifficulty);
    Attributes::Declare<C>(l, "Controller", &C::m_szController);
    Attributes::Declare<C>(l, "Premium", &C::m_bPremium);
}

void DeclareSongEnd(FieldList& l) { DeclareSongEndFields<CSongEndDetails>(l); }

// Lists the inherited fields itself and then adds the premium ones, so this one function covers
// the whole record.
void DeclarePremiumSongEnd(FieldList& l) {
    using C = CPremiumSongEndDetails;
    DeclareSongEndFields<C>(l);
    Attributes::Declare<C>(l, "PremiumShowProgrammeId", &C::m_uPremiumShowProgrammeId);
    Attributes::Declare<C>(l, "PremiumShowTier", &C::m_iPremiumShowTier);
    Attributes::Array<C>(l, "BotPositions", &C::m_botPositions);
    Attributes::Declare<C>(l, "NotesHitPercentage", &C::m_uNotesHitPercentage);
}

void DeclareCoinAward(FieldList& l) {
    using C = CCoinAwardDetails;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "SongId", &C::m_iSongId);
    Attributes::Array<C>(l, "Goals", &C::m_goals);
    Attributes::Declare<C>(l, "Difficulty", &C::m_uDifficulty);
    Attributes::Declare<C>(l, "PlayerScore", &C::m_uPlayerScore);
    Attributes::Declare<C>(l, "BestStreak", &C::m_uBestStreak);
    Attributes::Declare<C>(l, "BestStreakDifficulty", &C::m_uBestStreakDifficulty);
    Attributes::Declare<C>(l, "Intensity", &C::m_uIntensity);
    Attributes::Declare<C>(l, "Stars", &C::m_uStars);
    Attributes::Array<C>(l, "EquippedItems", &C::m_equippedItems);
    Attributes::Declare<C>(l, "ChallengeResult", &C::m_uChallengeResult);
    Attributes::Declare<C>(l, "SongInstanceId", &C::m_uSongInstanceId);
    Attributes::Declare<C>(l, "SongComplete", &C::m_uSongComplete);
    Attributes::Declare<C>(l, "HotStart", &C::m_uHotStart);
    Attributes::Declare<C>(l, "StrongFinish", &C::m_uStrongFinish);
    Attributes::Declare<C>(l, "NotesHitPercentage", &C::m_uNotesHitPercentage);
    Attributes::Declare<C>(l, "Multiplier", &C::m_uMultiplier);
    Attributes::Declare<C>(l, "Controller", &C::m_szController);
}

void DeclareDailyAward(FieldList& l) {
    using C = CDailyAwardDetails;
    Attributes::Declare<C>(l, "Time", &C::m_uTime);
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
}

void DeclareBoostPriming(FieldList& l) {
    using C = CBoostPrimingDetails;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "SongId", &C::m_iSongId);
    Attributes::Declare<C>(l, "Time", &C::m_uTime);
    Attributes::Declare<C>(l, "PremiumShowId", &C::m_uPremiumShowId);
    Attributes::Array<C>(l, "Items", &C::m_items);
    Attributes::Declare<C>(l, "RoyaltyAuditLogId", &C::m_szRoyaltyAuditLogId);
    Attributes::Declare<C>(l, "IsRivalsArenaSong", &C::m_bIsRivalsArenaSong);
    // The one field in these lists declared through a name table instead of by its raw type.
    Attributes::Enum<C>(l, "RoyaltyReason", &C::m_eRoyaltyReason, OnlineRecords::kRoyaltyReason);
    Attributes::Declare<C>(l, "Controller", &C::m_szController);
}

void DeclareOpenVipPack(FieldList& l) {
    using C = CRequestOpenVipPackDetails;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "VIPPackID", &C::m_iVIPPackID);
    Attributes::Declare<C>(l, "ClientTx", &C::m_szClientTx);
}

void DeclareSeasonEnd(FieldList& l) {
    using C = CRivalsSeasonSeasonEnd;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
}

void DeclareMatchResult(FieldList& l) {
    using C = CRivalsSeasonMatchResult;
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "Result", &C::m_uResult);
    Attributes::Declare<C>(l, "CompletionistStreak", &C::m_uCompletionistStreak);
}

// Common to the start records with and without skips; NumberOfSkips is added by the first of them
// alone.
template <typename C>
void DeclarePremiumShowStartFields(FieldList& l) {
    Attributes::Declare<C>(l, "Action", &C::m_szAction);
    Attributes::Declare<C>(l, "PremiumShowProgrammeId", &C::m_iPremiumShowProgrammeId);
    Attributes::Declare<C>(l, "Difficulty", &C::m_uDifficulty);
    Attributes::Declare<C>(l, "Tier", &C::m_iTier);
}

void DeclarePremiumShowStart(FieldList& l) {
    using C = CPremiumShowStartDetails;
    DeclarePremiumShowStartFields<C>(l);
    Attributes::Declare<C>(l, "NumberOfSkips", &C::m_uNumberOfSkips);
}

void DeclarePremiumShowStartNoSkips(FieldList& l) { DeclarePremiumShowStartFields<CPremiumShowStartDetailsNoSkips>(l); }

// Gives a newly created record its Reset values before it is returned: programme id and tier -1,
// difficulty kNoId and an empty set mask. Without the call an instance made by the type
// registration would not be guaranteed that state.
template <typename T>
IObject* MakeReset() {
    T* record = new T();
    record->Reset();
    return record;
}
}  // namespace

// Ties the type to its factory and field list. A member added to a record also has to be added to
// its Declare function, or the registered list will not contain it.
ENGINE_REGISTER_TYPE(CSongEndDetails, nullptr, 0, &MakeInstance<CSongEndDetails>, &DeclareSongEnd);
ENGINE_REGISTER_TYPE(CCoinAwardDetails, nullptr, 0, &MakeInstance<CCoinAwardDetails>, &DeclareCoinAward);
ENGINE_REGISTER_TYPE(CDailyAwardDetails, nullptr, 0, &MakeInstance<CDailyAwardDetails>, &DeclareDailyAward);
ENGINE_REGISTER_TYPE(CBoostPrimingDetails, nullptr, 0, &MakeInstance<CBoostPrimingDetails>, &DeclareBoostPriming);
ENGINE_REGISTER_TYPE(CRequestOpenVipPackDetails, nullptr, 0, &MakeInstance<CRequestOpenVipPackDetails>,
                     &DeclareOpenVipPack);
ENGINE_REGISTER_TYPE(CPremiumSongEndDetails, nullptr, 0, &MakeInstance<CPremiumSongEndDetails>,
                     &DeclarePremiumSongEnd);
ENGINE_REGISTER_TYPE(CRivalsSeasonSeasonEnd, nullptr, 0, &MakeInstance<CRivalsSeasonSeasonEnd>, &DeclareSeasonEnd);
ENGINE_REGISTER_TYPE(CRivalsSeasonMatchResult, nullptr, 0, &MakeInstance<CRivalsSeasonMatchResult>,
                     &DeclareMatchResult);
ENGINE_REGISTER_TYPE(CPremiumShowStartDetails, nullptr, 0, &MakeReset<CPremiumShowStartDetails>,
                     &DeclarePremiumShowStart);
ENGINE_REGISTER_TYPE(CPremiumShowStartDetailsNoSkips, nullptr, 0, &MakeReset<CPremiumShowStartDetailsNoSkips>,
                     &DeclarePremiumShowStartNoSkips);

// ---------------------------------------------------------------------------

void RewardRequests::SetTelemetry(IRewardTelemetry* telemetry) { g_pTelemetry.store(telemetry); }
IRewardTelemetry* RewardRequests::GetTelemetry() { return g_pTelemetry.load(); }

// Without a kill switch installed, every service counts as available; the switch can only take
// services away.
bool RewardRequests::IsServiceAvailable(u32 service) {
    const CServiceKillSwitch* kill = CServiceKillSwitch::Find();
    return !kill || kill->IsServiceAvailable(service);
}

// Owns the copy from the moment of the call, on success and on failure, so the caller must not
// touch or delete it afterwards.
bool RewardRequests::Post(const char* item, IObject* copy) {
    // Read once into a local, so the pointer tested for null is the same one used for the call
    // even if SetTelemetry runs in between.
    IRewardTelemetry* telemetry = GetTelemetry();
    if (!telemetry) {
        delete copy;
        return false;
    }
    telemetry->Post(item, kSession, copy);
    return true;
}

// Uses the record's own type name as the item and lets the caller choose the session. It takes
// ownership like Post, also when it returns false, and does not ask the kill switch, which is left
// to the caller.
bool RewardRequests::PostNamed(const char* session, IObject* record) {
    if (!record) return false;
    IRewardTelemetry* telemetry = GetTelemetry();
    const CTypeInfo* type = record->GetTypeInfo();
    if (!telemetry || !type) {
        delete record;
        return false;
    }
    telemetry->Post(type->Name(), session, record);
    return true;
}

// --- Song end ---------------------------------------------------------------

CSongEndDetails::CSongEndDetails() { CSongEndDetails::Reset(); }

bool CSongEndDetails::Send() { return SendCopy(*this, kRewards, "SongEnd"); }

// Tests just the required bits, so extra fields that were set do no harm. The required mask itself
// depends on SetPremium.
bool CSongEndDetails::IsComplete() const { return (m_uSetMask & m_uRequiredMask) == m_uRequiredMask; }

// Also drops the premium flag and goes back to the plain required mask, so SetPremium has to be
// called after Reset, not before.
void CSongEndDetails::Reset() {
    m_equippedItems.Clear();
    m_premiumShowUnlockHints.Clear();
    m_szController.Assign("");
    m_iSongId = -1;
    // The starting ceiling for SetDifficulty, which accepts only values below the stored one.
    m_uDifficulty = OnlineRecords::kNoId;
    m_uPlayerPosition = m_uPlayerScore = m_uStarsScored = m_uChallengeResult = 0;
    m_uSongInstanceId = 0;
    m_bPremium = false;
    m_uSetMask = 0;
    m_uRequiredMask = kRequiredMask;
}

void CSongEndDetails::SetSongId(i32 id) {
    m_iSongId = id;
    m_uSetMask |= kBitSongId;
}
void CSongEndDetails::SetPlayerPosition(u32 position) {
    m_uPlayerPosition = position;
    m_uSetMask |= kBitPlayerPosition;
}
void CSongEndDetails::SetPlayerScore(u32 score) {
    m_uPlayerScore = score;
    m_uSetMask |= kBitPlayerScore;
}
void CSongEndDetails::SetStarsScored(u32 stars) {
    m_uStarsScored = stars;
    m_uSetMask |= kBitStarsScored;
}
void CSongEndDetails::SetChallengeResult(u32 result) {
    m_uChallengeResult = result;
    m_uSetMask |= kBitChallengeResult;
}
void CSongEndDetails::SetSongInstanceId(u64 id) {
    m_uSongInstanceId = id;
    m_uSetMask |= kBitSongInstanceId;
}
void CSongEndDetails::SetController(const char* controller) {
    // A null controller is stored as empty text and still counts as set; the other SetController
    // methods here do the same.
    m_szController.Assign(controller ? controller : "");
    m_uSetMask |= kBitController;
}
// Keeps the lowest difficulty seen since Reset: calls with 3, 1 and 2 leave 1. An equal or higher
// value changes neither the field nor the mask.
void CSongEndDetails::SetDifficulty(u32 difficulty) {
    if (difficulty >= m_uDifficulty) return;
    m_uDifficulty = difficulty;
    m_uSetMask |= kBitDifficulty;
}
// Repeated items are kept, unlike the unlock hints below. Neither list raises a bit, so IsComplete
// does not wait for them.
void CSongEndDetails::AddEquippedItem(i32 item) { m_equippedItems.PushBack(item); }
void CSongEndDetails::ClearEquippedItems() { m_equippedItems.Clear(); }
void CSongEndDetails::AddPremiumShowUnlockHint(i32 hint) {
    // A hint already in the list is dropped, so each one is sent once.
    if (FindSlotIndex(m_premiumShowUnlockHints, hint) >= 0) return;
    m_premiumShowUnlockHints.PushBack(hint);
}
// Swaps the set of required fields, so IsComplete can change its answer although no other field
// did.
void CSongEndDetails::SetPremium(bool premium) {
    m_bPremium = premium;
    m_uRequiredMask = premium ? kPremiumRequiredMask : kRequiredMask;
}
// Writes the id in either case; after Reset an unset id reads -1. The return value tells whether
// it was really set.
bool CSongEndDetails::GetSongId(i32& id) const {
    id = m_iSongId;
    return (m_uSetMask & kBitSongId) != 0;
}

// --- Premium song end -------------------------------------------------------

CPremiumSongEndDetails::CPremiumSongEndDetails() { CPremiumSongEndDetails::Reset(); }

// Does not go through the base Send, which would copy only the CSongEndDetails part and lose the
// premium fields.
bool CPremiumSongEndDetails::Send() {
    if (!RewardRequests::IsServiceAvailable(kRewards)) return false;
    // Posted after the service check, so a switched-off service raises no event, and before the
    // record is handed over.
    EventManager::Instance().Post(CEventName(kPremiumSentEvent), EventArgNone);
    return RewardRequests::Post("SongEnd", new CPremiumSongEndDetails(*this));
}

// Base and premium fields are tracked in two separate masks, and both must be satisfied.
bool CPremiumSongEndDetails::IsComplete() const {
    return CSongEndDetails::IsComplete() && (m_uPremiumSetMask & kPremiumComplete) == kPremiumComplete;
}

void CPremiumSongEndDetails::Reset() {
    CSongEndDetails::Reset();
    m_uPremiumShowProgrammeId = OnlineRecords::kNoId;
    m_iPremiumShowTier = -1;
    m_uNotesHitPercentage = 0;
    // SetBotPositions writes just as many slots as there are bots, so the rest must already hold
    // kNoPosition to read as empty.
    for (u32& p : m_botPositions) p = kNoPosition;
    m_uPremiumSetMask = 0;
}

void CPremiumSongEndDetails::SetPremiumShowProgrammeId(u32 id) {
    m_uPremiumShowProgrammeId = id;
    m_uPremiumSetMask |= kBitProgrammeId;
}
bool CPremiumSongEndDetails::GetPremiumShowProgrammeId(u32& id) const {
    id = m_uPremiumShowProgrammeId;
    return (m_uPremiumSetMask & kBitProgrammeId) != 0;
}
void CPremiumSongEndDetails::SetPremiumShowTier(i32 tier) {
    m_iPremiumShowTier = tier;
    m_uPremiumSetMask |= kBitTier;
}
void CPremiumSongEndDetails::SetNotesHitPercentage(u32 percentage) {
    m_uNotesHitPercentage = percentage;
    m_uPremiumSetMask |= kBitNotesHitPercentage;
}

void CPremiumSongEndDetails::SetBotPositions(const CRulesetStandings& standings) { SetBotPositions(standings.GetList()); }

// Stores for each player other than the primary user the index of their score in the given list,
// ordered from the lowest score up. For a list with a bot at 10, the primary user at 30 and a bot
// at 5, the sorted order is 5, 10, 30 and the slots become 2 and 0. Slots past the last bot are
// not written, so Reset should come before a refill.
void CPremiumSongEndDetails::SetBotPositions(const PlayerEntryList& list) {
    // The standings rank by score: a player's ordering value is the score.
    constexpr u32 kMax = CFixedSizeArray<u32, 9>::kCapacity;
    // Limits the copy to the size of the local array; entries past kMax are ignored.
    const u32 count = std::min(list.m_uCount, kMax);
    SPlayerEntry sorted[kMax];
    std::copy(list.m_aEntries, list.m_aEntries + count, sorted);
    // Works on a copy because the original order is still needed for the index lookup below. The
    // stable sort keeps players with equal scores in list order.
    std::stable_sort(sorted, sorted + count,
                     [](const SPlayerEntry& a, const SPlayerEntry& b) { return a.Score() < b.Score(); });
    CPlayerServices& players = CPlayerServices::Get();
    const CCorventUserID primary{players.GetOnlineUserId(players.GetPrimaryUser())};
    u32 slot = 0;
    for (u32 i = 0; i < count && slot < kMax; ++i) {
        // The local player is left out and uses up no slot.
        if (sorted[i].m_userId == primary) continue;
        u32 index = kNoPosition;
        // Finds the first list entry with the same score, so tied players share one index: with
        // scores 20, 20 and 5, both players at 20 get 0.
        for (u32 k = 0; k < count; ++k) {
            if (list.m_aEntries[k].Score() == sorted[i].Score()) {
                index = k;
                break;
            }
        }
        m_botPositions[slot++] = index;
    }
    // Raised even when no bot was found, so a session without bots can still complete the record.
    m_uPremiumSetMask |= kBitBotPositions;
}

// --- Coin award -------------------------------------------------------------

bool CCoinAwardDetails::Send() { return SendCopy(*this, kRewards, "CoinAward"); }

// The required set is fixed here, unlike the song end and song start records.
bool CCoinAwardDetails::IsComplete() const { return (m_uSetMask & kCompleteMask) == kCompleteMask; }

// Clears the mask, the lists and the counters that start at zero. The remaining fields, such as
// song id and score, keep their values but count as unset until their setters run again.
void CCoinAwardDetails::Reset() {
    m_uSetMask = 0;
    m_goals.Clear();
    m_equippedItems.Clear();
    m_uChallengeResult = m_uSongComplete = m_uHotStart = m_uStrongFinish = m_uNotesHitPercentage = m_uMultiplier = 0;
}

void CCoinAwardDetails::SetSongId(i32 id) {
    m_iSongId = id;
    m_uSetMask |= kBitSongId;
}
void CCoinAwardDetails::SetPlayerScore(u32 score) {
    m_uPlayerScore = score;
    m_uSetMask |= kBitPlayerScore;
}
void CCoinAwardDetails::SetStars(u32 stars) {
    m_uStars = stars;
    m_uSetMask |= kBitStars;
}
void CCoinAwardDetails::SetIntensity(u32 intensity) {
    m_uIntensity = intensity;
    m_uSetMask |= kBitIntensity;
}
void CCoinAwardDetails::SetDifficulty(u32 difficulty) {
    m_uDifficulty = difficulty;
    m_uSetMask |= kBitDifficulty;
}
// One bit stands for both values, which is why the streak and its difficulty are set together.
void CCoinAwardDetails::SetBestStreak(u32 streak, u32 difficulty) {
    m_uBestStreak = streak;
    m_uBestStreakDifficulty = difficulty;
    m_uSetMask |= kBitBestStreak;
}
void CCoinAwardDetails::SetSongInstanceId(u64 id) {
    m_uSongInstanceId = id;
    m_uSetMask |= kBitSongInstanceId;
}
void CCoinAwardDetails::SetSongComplete(u32 complete) {
    m_uSongComplete = complete;
    m_uSetMask |= kBitSongComplete;
}
void CCoinAwardDetails::SetHotStart(u32 hotStart) {
    m_uHotStart = hotStart;
    m_uSetMask |= kBitHotStart;
}
void CCoinAwardDetails::SetStrongFinish(u32 strongFinish) {
    m_uStrongFinish = strongFinish;
    m_uSetMask |= kBitStrongFinish;
}
void CCoinAwardDetails::SetNotesHitPercentage(u32 percentage) {
    m_uNotesHitPercentage = percentage;
    m_uSetMask |= kBitNotesHitPercentage;
}
void CCoinAwardDetails::SetMultiplier(u32 multiplier) {
    m_uMultiplier = multiplier;
    m_uSetMask |= kBitMultiplier;
}
void CCoinAwardDetails::SetController(const char* controller) {
    m_szController.Assign(controller ? controller : "");
    m_uSetMask |= kBitController;
}
void CCoinAwardDetails::SetChallengeResult(u32 result) {
    m_uChallengeResult = result;
    m_uSetMask |= kBitChallengeResult;
}
// Goals and equipped items raise no bit: an empty list does not keep the record incomplete.
void CCoinAwardDetails::AddGoal(u32 goal) { m_goals.PushBack(goal); }
void CCoinAwardDetails::AddEquippedItem(i32 item) { m_equippedItems.PushBack(item); }
bool CCoinAwardDetails::GetSongId(i32& id) const {
    id = m_iSongId;
    return (m_uSetMask & kBitSongId) != 0;
}

// --- Song start -------------------------------------------------------------

CBoostPrimingDetails::CBoostPrimingDetails() { CBoostPrimingDetails::Reset(); }

bool CBoostPrimingDetails::Send() { return SendCopy(*this, kRewards, "BoostPriming"); }

// The required mask follows the royalty reason, so the same fields can be complete for one reason
// and incomplete for another.
bool CBoostPrimingDetails::IsComplete() const { return (m_uSetMask & m_uRequiredMask) == m_uRequiredMask; }

void CBoostPrimingDetails::Reset() {
    m_uSetMask = 0;
    m_uPremiumShowId = 0;
    m_items.Clear();
    m_szRoyaltyAuditLogId.Assign("");
    m_eRoyaltyReason = ROYALTY_REASON_NONE;
    m_bIsRivalsArenaSong = false;
    m_szController.Assign("");
}

void CBoostPrimingDetails::SetSongId(i32 id) {
    m_iSongId = id;
    m_uSetMask |= kBitSongId;
}
void CBoostPrimingDetails::SetTime(CTimeValue time) {
    // The message carries whole milliseconds.
    m_uTime = u64(time.GetMs());
    m_uSetMask |= kBitTime;
}
// Raises no bit, so the record can be complete without a premium show; the id then stays at the 0
// from Reset.
void CBoostPrimingDetails::SetPremiumShowId(u32 id) { m_uPremiumShowId = id; }
void CBoostPrimingDetails::AddItem(i32 item) { m_items.PushBack(item); }
void CBoostPrimingDetails::ClearItems() { m_items.Clear(); }
void CBoostPrimingDetails::SetIsRivalsArenaSong(bool rivals) {
    m_bIsRivalsArenaSong = rivals;
    m_uSetMask |= kBitIsRivalsArenaSong;
}
void CBoostPrimingDetails::SetRoyaltyReason(u32 reason) {
    m_eRoyaltyReason = static_cast<ERoyaltyReason>(reason);
    m_uSetMask |= kBitRoyaltyReason;
    // A reason from PLAY_PASS to PREMIUM_SHOW_SKIP demands the royalty fields, and NONE goes back
    // to the plain set. The test relies on these reasons being consecutive enum values. Any other
    // number leaves the required mask as it was.
    if (reason >= ROYALTY_REASON_PLAY_PASS && reason <= ROYALTY_REASON_PREMIUM_SHOW_SKIP)
        m_uRequiredMask = kRoyaltyRequiredMask;
    else if (reason == ROYALTY_REASON_NONE)
        m_uRequiredMask = kRequiredMask;
}
// Supplies the field that IsAwaitingRoyaltyAuditLogId waits for. Null becomes empty text and also
// ends the wait.
void CBoostPrimingDetails::SetRoyaltyAuditLogId(const char* id) {
    m_szRoyaltyAuditLogId.Assign(id ? id : "");
    m_uSetMask |= kBitRoyaltyAuditLogId;
}
void CBoostPrimingDetails::SetController(const char* controller) {
    m_szController.Assign(controller ? controller : "");
    m_uSetMask |= kBitController;
}
// True when the audit log id is the one thing still to come. The last test is an exact comparison,
// not a subset test: another missing field, or a set bit outside the royalty mask, gives false. A
// new optional bit in this record would therefore affect it.
bool CBoostPrimingDetails::IsAwaitingRoyaltyAuditLogId() const {
    return m_uRequiredMask == kRoyaltyRequiredMask && !IsComplete() &&
           m_uSetMask == (kRoyaltyRequiredMask & ~u32(kBitRoyaltyAuditLogId));
}

// --- Open VIP pack ----------------------------------------------------------

CRequestOpenVipPackDetails::CRequestOpenVipPackDetails() { CRequestOpenVipPackDetails::Reset(); }

bool CRequestOpenVipPackDetails::Send() { return SendCopy(*this, kRewards, "OpenVIPPack"); }

void CRequestOpenVipPackDetails::Reset() {
    m_szClientTx.Assign("");
    m_iVIPPackID = 0;
    m_uSetMask = 0;
}

// Needs both the pack id and the generated transaction text.
bool CRequestOpenVipPackDetails::IsComplete() const {
    constexpr u16 both = kBitVIPPackID | kBitClientTx;
    return (m_uSetMask & both) == both;
}

// A null pointer leaves the record untouched. Zero is stored but does not raise the bit, since 0
// is also the value that stands for no pack after Reset.
void CRequestOpenVipPackDetails::SetVIPPackID(const i32* id) {
    if (!id) return;
    m_iVIPPackID = *id;
    if (*id != 0) m_uSetMask |= kBitVIPPackID;
}

// Makes a new transaction text from 16 pseudo-random bytes and replaces any earlier one, so a
// caller that needs the same text again must not call it twice.
void CRequestOpenVipPackDetails::GenerateClientTx() {
    // The cast keeps the low, fastest-changing 32 bits of the microsecond clock as the seed.
    lkPseudoRandom random{static_cast<u32>(lkPlatform::getMicroseconds())};
    u8 bytes[16];
    for (u8& b : bytes) b = u8(random.next() & 0xFF);
    // Base64 turns 16 bytes into 24 characters with padding (6 groups of 4), which leaves room for
    // the terminator. More random bytes would need a larger buffer.
    char text[26];
    lkBase64::encode(bytes, sizeof(bytes), text, sizeof(text));
    m_szClientTx.Assign(text);
    m_uSetMask |= kBitClientTx;
}

// --- Daily award ------------------------------------------------------------

bool CDailyAwardDetails::Send() { return SendCopy(*this, kRewards, "DailyAward"); }

// --- Premium-show start -----------------------------------------------------

void CPremiumShowStartFields::SetPremiumShowProgrammeId(i32 id) {
    m_iPremiumShowProgrammeId = id;
    m_uSetMask |= kBitProgrammeId;
}
void CPremiumShowStartFields::SetDifficulty(u32 difficulty) {
    m_uDifficulty = difficulty;
    m_uSetMask |= kBitDifficulty;
}
void CPremiumShowStartFields::SetTier(i32 tier) {
    m_iTier = tier;
    m_uSetMask |= kBitTier;
}
// The part of Reset shared by both start records. It is needed because -1 and kNoId mark the
// fields as unset, while 0 could be a real value.
void CPremiumShowStartFields::ResetFields() {
    m_uSetMask = 0;
    m_iPremiumShowProgrammeId = -1;
    m_uDifficulty = OnlineRecords::kNoId;
    m_iTier = -1;
}

// Both start records go out under the same item name; they differ in whether NumberOfSkips is
// among the fields.
bool CPremiumShowStartDetails::Send() { return SendCopy(*this, kRewards, "StartPremiumShow"); }
bool CPremiumShowStartDetails::IsComplete() const { return (m_uSetMask & kComplete) == kComplete; }
void CPremiumShowStartDetails::Reset() {
    ResetFields();
    m_uNumberOfSkips = 0;
}
// Zero skips is a valid answer and counts as set, so it must be given explicitly for the record to
// complete.
void CPremiumShowStartDetails::SetNumberOfSkips(u32 skips) {
    m_uNumberOfSkips = skips;
    m_uSetMask |= kBitNumberOfSkips;
}

bool CPremiumShowStartDetailsNoSkips::Send() { return SendCopy(*this, kRewards, "StartPremiumShow"); }
// Tests this class's own kComplete, so it does not depend on a number of skips.
bool CPremiumShowStartDetailsNoSkips::IsComplete() const { return (m_uSetMask & kComplete) == kComplete; }
void CPremiumShowStartDetailsNoSkips::Reset() { ResetFields(); }

// --- Rivals -----------------------------------------------------------------

bool CRivalsSeasonSeasonEnd::Send() { return SendCopy(*this, kRivals, "RivalSeasonsSeasonEnd"); }

// The qualified call names this class's Reset directly; a constructor would not reach an override
// in a derived class anyway.
CRivalsSeasonMatchResult::CRivalsSeasonMatchResult() { CRivalsSeasonMatchResult::Reset(); }

bool CRivalsSeasonMatchResult::Send() { return SendCopy(*this, kRivals, "Rivals"); }

// Compares for equality, where the other records mask first. A further bit outside kComplete would
// make this false for good.
bool CRivalsSeasonMatchResult::IsComplete() const { return m_uSetMask == kComplete; }

// Zero is a legal result and a legal streak, so only the cleared mask tells a reset record from a
// filled one.
void CRivalsSeasonMatchResult::Reset() {
    m_uResult = 0;
    m_uCompletionistStreak = 0;
    m_uSetMask = 0;
}

void CRivalsSeasonMatchResult::SetResult(u32 result) {
    m_uResult = result;
    m_uSetMask |= kBitResult;
}
void CRivalsSeasonMatchResult::SetCompletionistStreak(u32 streak) {
    m_uCompletionistStreak = streak;
    m_uSetMask |= kBitCompletionistStreak;
}
