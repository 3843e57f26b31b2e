#pragma once
// Reward requests: the records the game fills when the player finishes or
// starts a song, opens a VIP pack, claims a daily award, starts a premium
// show or ends a rivals match or season. The setters remember which fields
// were given, so that a caller can ask whether a record is complete; Send
// checks the service kill switch and posts a heap copy under the telemetry
// category "Rewards", whose sink (the rewards dispatcher) delivers it to the
// online service. The declared property names are the JSON keys.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "core/type/type_info.h"

class CRulesetStandings;

// How a posted record reaches the telemetry directory, which lies above the
// online layer: the composition root installs it.
class IRewardTelemetry {
public:
    virtual ~IRewardTelemetry() = default;
    // Hands the record to the sinks of the named item in the category; the
    // record is the telemetry's from then on, whatever happens.
    virtual void Post(const char* item, const char* category, IObject* record) = 0;
};

namespace RewardRequests {
constexpr const char* kCategory = "Rewards";
// Null removes; without one a sent record is dropped.
void SetTelemetry(IRewardTelemetry* telemetry);
IRewardTelemetry* GetTelemetry();
// The kill switch's rule for the service index; true without a kill switch.
bool IsServiceAvailable(u32 service);
// Gate, copy and post: the copy goes to the telemetry under the item name.
// False when the service is killed for this user or nothing takes records.
bool Post(u32 service, const char* item, IObject* copy);
// Standard base64 of the bytes, cut to what fits the output.
void EncodeBase64(const u8* bytes, u32 length, char* out, u32 capacity);
}  // namespace RewardRequests

// A song's end.
class CSongEndDetails : public IObject {
    ENGINE_TYPE(CSongEndDetails)
public:
    static constexpr u32 kMaxEquippedItems = 64;
    static constexpr u32 kMaxUnlockHints = 6;
    static constexpr u32 kRequiredMask = 127;
    static constexpr u32 kPremiumRequiredMask = 47;
    enum : u16 {
        kBitSongId = 1,
        kBitPlayerPosition = 2,
        kBitPlayerScore = 4,
        kBitStarsScored = 8,
        kBitDifficulty = 16,
        kBitController = 32,
        kBitSongInstanceId = 64,
        kBitChallengeResult = 128,
    };

    CSongEndDetails();
    ~CSongEndDetails() override = default;
    CSongEndDetails(const CSongEndDetails&) = default;
    CSongEndDetails& operator=(const CSongEndDetails&) = default;

    virtual bool Send();
    virtual bool IsComplete() const;
    virtual void Reset();

    void SetSongId(u32 id);
    void SetPlayerPosition(i32 position);
    void SetPlayerScore(i32 score);
    void SetStarsScored(i32 stars);
    void SetChallengeResult(i32 result);
    void SetSongInstanceId(i64 id);
    void SetController(const char* controller);
    // Keeps the lowest difficulty given (unsigned: the default, all ones, is the highest).
    void SetDifficulty(u32 difficulty);
    void AddEquippedItem(u32 item);
    void ClearEquippedItems();
    void AddPremiumShowUnlockHint(i32 hint);
    void SetPremium(bool premium);
    // The song id, and whether it was set.
    bool GetSongId(u32& id) const;

    u16 GetSetMask() const { return m_uSetMask; }
    u32 GetRequiredMask() const { return m_uRequiredMask; }

    CFixedString<16> Action;
    u32 SongId = ~0u;
    i32 PlayerPosition = 0;
    i32 PlayerScore = 0;
    i32 StarsScored = 0;
    i32 ChallengeResult = 0;
    u32 EquippedItems[kMaxEquippedItems] = {};
    u32 EquippedItemCount = 0;
    i32 PremiumShowUnlockHints[kMaxUnlockHints] = {};
    u32 PremiumShowUnlockHintCount = 0;
    i64 SongInstanceId = 0;
    u32 Difficulty = ~0u;
    CFixedString<16> Controller;
    bool Premium = false;

protected:
    u16 m_uSetMask = 0;
    u32 m_uRequiredMask = kRequiredMask;
};

// A premium show's song end: the song end and the show's details.
class CPremiumSongEndDetails : public CSongEndDetails {
    ENGINE_TYPE(CPremiumSongEndDetails)
public:
    static constexpr u32 kBotPositions = 9;
    static constexpr u32 kNoPosition = 9;
    enum : u16 {
        kBitProgrammeId = 1,
        kBitTier = 2,
        kBitBotPositions = 4,
        kBitNotesHitPercentage = 8,
        kPremiumComplete = 15,
    };

    CPremiumSongEndDetails();
    CPremiumSongEndDetails(const CPremiumSongEndDetails&) = default;
    CPremiumSongEndDetails& operator=(const CPremiumSongEndDetails&) = default;

    // Posts EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT before the copy.
    bool Send() override;
    bool IsComplete() const override;
    void Reset() override;

    void SetPremiumShowProgrammeId(i32 id);
    bool GetPremiumShowProgrammeId(i32& id) const;
    void SetPremiumShowTier(i32 tier);
    void SetNotesHitPercentage(i32 percentage);
    // The standings' indexes of the other players, in the order of their
    // ordering value (ascending).
    void SetBotPositions(const CRulesetStandings& standings);

    u16 GetPremiumSetMask() const { return m_uPremiumSetMask; }

    i32 PremiumShowProgrammeId = -1;
    i32 PremiumShowTier = -1;
    u32 BotPositions[kBotPositions];
    u32 BotPositionCount = kBotPositions;
    i32 NotesHitPercentage = 0;

private:
    u16 m_uPremiumSetMask = 0;
};

// A song's coin award.
class CCoinAwardDetails : public IObject {
    ENGINE_TYPE(CCoinAwardDetails)
public:
    static constexpr u32 kMaxGoals = 12;
    static constexpr u32 kMaxEquippedItems = 64;
    static constexpr u32 kCompleteMask = 79;
    enum : u16 {
        kBitSongId = 1,
        kBitPlayerScore = 2,
        kBitStars = 4,
        kBitIntensity = 8,
        kBitDifficulty = 16,
        kBitBestStreak = 32,
        kBitSongInstanceId = 64,
        kBitSongComplete = 128,
        kBitHotStart = 256,
        kBitStrongFinish = 512,
        kBitNotesHitPercentage = 1024,
        kBitMultiplier = 2048,
        kBitController = 4096,
        kBitChallengeResult = 8192,
    };

    CCoinAwardDetails();
    CCoinAwardDetails(const CCoinAwardDetails&) = default;
    CCoinAwardDetails& operator=(const CCoinAwardDetails&) = default;

    bool Send();
    bool IsComplete() const;
    void Reset();

    void SetSongId(u32 id);
    void SetPlayerScore(i32 score);
    void SetStars(i32 stars);
    void SetIntensity(i32 intensity);
    void SetDifficulty(i32 difficulty);
    void SetBestStreak(i32 streak, i32 difficulty);
    void SetSongInstanceId(i64 id);
    void SetSongComplete(i32 complete);
    void SetHotStart(i32 hotStart);
    void SetStrongFinish(i32 strongFinish);
    void SetNotesHitPercentage(i32 percentage);
    void SetMultiplier(i32 multiplier);
    void SetController(const char* controller);
    void SetChallengeResult(i32 result);
    void AddGoal(i32 goal);
    void AddEquippedItem(u32 item);
    bool GetSongId(u32& id) const;

    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<16> Action;
    u32 SongId = ~0u;
    i32 PlayerScore = 0;
    i32 Stars = 0;
    i32 Intensity = 0;
    i32 Difficulty = 0;
    i32 BestStreak = 0;
    i32 BestStreakDifficulty = 0;
    i64 SongInstanceId = 0;
    i32 SongComplete = 0;
    i32 HotStart = 0;
    i32 StrongFinish = 0;
    i32 NotesHitPercentage = 0;
    i32 Multiplier = 0;
    i32 ChallengeResult = 0;
    CFixedString<16> Controller;
    i32 Goals[kMaxGoals] = {};
    u32 GoalCount = 0;
    u32 EquippedItems[kMaxEquippedItems] = {};
    u32 EquippedItemCount = 0;

private:
    u16 m_uSetMask = 0;
};

// A song's start, with what primes the player's boosts.
class CBoostPrimingDetails : public IObject {
    ENGINE_TYPE(CBoostPrimingDetails)
public:
    static constexpr u32 kMaxItems = 64;
    static constexpr u32 kRequiredMask = 15;
    static constexpr u32 kRoyaltyRequiredMask = 63;
    enum : u16 {
        kBitSongId = 1,
        kBitTime = 2,
        kBitController = 4,
        kBitRoyaltyReason = 8,
        kBitRoyaltyAuditLogId = 16,
        kBitIsRivalsArenaSong = 32,
    };

    CBoostPrimingDetails();
    CBoostPrimingDetails(const CBoostPrimingDetails&) = default;
    CBoostPrimingDetails& operator=(const CBoostPrimingDetails&) = default;

    bool Send();
    virtual bool IsComplete() const;
    virtual void Reset();

    void SetSongId(u32 id);
    void SetTime(CTimeValue time);
    void SetPremiumShowId(i32 id);
    void AddItem(u32 item);
    void ClearItems();
    void SetIsRivalsArenaSong(bool rivals);
    // Reasons 1 to 3 make the audit log id and the rivals flag required; 0
    // makes them optional again.
    void SetRoyaltyReason(i32 reason);
    void SetRoyaltyAuditLogId(const char* id);
    void SetController(const char* controller);
    // Everything required but the royalty audit log id has been given.
    bool IsAwaitingRoyaltyAuditLogId() const;

    u16 GetSetMask() const { return m_uSetMask; }
    u32 GetRequiredMask() const { return m_uRequiredMask; }

    CFixedString<16> Action;
    u32 SongId = ~0u;
    i64 Time = 0;  // milliseconds
    CFixedString<16> Controller;
    i32 RoyaltyReason = 0;
    CFixedString<26> RoyaltyAuditLogId;
    bool IsRivalsArenaSong = false;
    i32 PremiumShowId = 0;
    u32 Items[kMaxItems] = {};
    u32 ItemCount = 0;

private:
    u16 m_uSetMask = 0;
    u32 m_uRequiredMask = kRequiredMask;
};

// The opening of a VIP pack.
class CRequestOpenVipPackDetails : public IObject {
    ENGINE_TYPE(CRequestOpenVipPackDetails)
public:
    enum : u16 { kBitVIPPackID = 1, kBitClientTx = 2 };

    CRequestOpenVipPackDetails();
    CRequestOpenVipPackDetails(const CRequestOpenVipPackDetails&) = default;
    CRequestOpenVipPackDetails& operator=(const CRequestOpenVipPackDetails&) = default;

    bool Send();
    virtual void Reset();
    virtual bool IsComplete() const;

    // An id of 0 names no pack: stored, but not counted as given.
    void SetVIPPackID(const u32* id);
    // A fresh 24-character transaction id from 16 pseudo-random bytes.
    void GenerateClientTx();

    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<16> Action;
    u32 VIPPackID = 0;
    CFixedString<26> ClientTx;

private:
    u16 m_uSetMask = 0;
};

// A daily award claimed.
class CDailyAwardDetails : public IObject {
    ENGINE_TYPE(CDailyAwardDetails)
public:
    CDailyAwardDetails();
    bool Send();
    void SetTime(CTimeValue time) { Time = time.GetMs(); }

    i64 Time = 0;  // milliseconds
    CFixedString<16> Action;
};

// The fields and setters the two premium-show start records share.
class CPremiumShowStartFields : public IObject {
public:
    enum : u16 { kBitProgrammeId = 1, kBitDifficulty = 2, kBitTier = 4, kBitNumberOfSkips = 8 };

    void SetPremiumShowProgrammeId(i32 id);
    void SetDifficulty(i32 difficulty);
    void SetTier(i32 tier);
    // The records without skips keep nothing but the bit.
    void SetNumberOfSkips(i32 skips);
    void Reset();
    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<32> Action;
    i32 PremiumShowProgrammeId = -1;
    i32 Difficulty = -1;
    i32 Tier = -1;
    i32 NumberOfSkips = 0;

protected:
    CPremiumShowStartFields();
    u16 m_uSetMask = 0;
};

class CPremiumShowStartDetails : public CPremiumShowStartFields {
    ENGINE_TYPE(CPremiumShowStartDetails)
public:
    CPremiumShowStartDetails() = default;
    bool Send();
    bool IsComplete() const;
};

// The same start, for shows without skips: NumberOfSkips is not declared
// and not required.
class CPremiumShowStartDetailsNoSkips : public CPremiumShowStartFields {
    ENGINE_TYPE(CPremiumShowStartDetailsNoSkips)
public:
    CPremiumShowStartDetailsNoSkips() = default;
    bool Send();
    bool IsComplete() const;
};

// A rivals season's end.
class CRivalsSeasonSeasonEnd : public IObject {
    ENGINE_TYPE(CRivalsSeasonSeasonEnd)
public:
    CRivalsSeasonSeasonEnd();
    bool Send();

    CFixedString<32> Action;
};

// A rivals match's result.
class CRivalsSeasonMatchResult : public IObject {
    ENGINE_TYPE(CRivalsSeasonMatchResult)
public:
    enum : u16 { kBitResult = 1, kBitCompletionistStreak = 2, kComplete = 3 };

    CRivalsSeasonMatchResult();
    CRivalsSeasonMatchResult(const CRivalsSeasonMatchResult&) = default;
    CRivalsSeasonMatchResult& operator=(const CRivalsSeasonMatchResult&) = default;

    bool Send();
    virtual bool IsComplete() const;
    virtual void Reset();

    void SetResult(i32 result);
    void SetCompletionistStreak(i32 streak);
    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<32> Action;
    i32 Result = 0;
    i32 CompletionistStreak = 0;

private:
    u16 m_uSetMask = 0;
};
