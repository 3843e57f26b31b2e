#pragma once
// Reward requests: the records the game fills when the player finishes or
// starts a song, opens a VIP pack, claims a daily award, starts a premium
// show or ends a rivals match or season. The setters remember which fields
// were given, so that a caller can ask whether a record is complete; Send
// checks the service kill switch and posts a heap copy under the telemetry
// session "Rewards", whose sink (the rewards dispatcher) delivers it to the
// online service. The declared property names are the JSON keys; the
// records are registered without a parent, each factory leaving a record at
// its defaults.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"

class CRulesetStandings;
class PlayerEntryList;

enum ERoyaltyReason : u32 {
    ROYALTY_REASON_NONE = 0,
    ROYALTY_REASON_PLAY_PASS = 1,
    ROYALTY_REASON_PLAY_TOKEN = 2,
    ROYALTY_REASON_PREMIUM_SHOW_SKIP = 3,
};

namespace OnlineRecords {
// 0 has the empty name.
extern const SEnumTable kRoyaltyReason;
constexpr u32 kNoId = 0xFFFFFFFFu;
}  // namespace OnlineRecords

// How a posted record reaches the telemetry directory, which lies above the
// online layer: the composition root installs it.
class IRewardTelemetry {
public:
    virtual ~IRewardTelemetry() = default;
    // Hands the record to the sinks of the named item in the session; the
    // record is the telemetry's from then on, whatever happens.
    virtual void Post(const char* item, const char* session, IObject* record) = 0;
};

namespace RewardRequests {
constexpr const char* kSession = "Rewards";
// Null removes; without one a sent record is dropped.
void SetTelemetry(IRewardTelemetry* telemetry);
IRewardTelemetry* GetTelemetry();
// The kill switch's rule for the service index; true without a kill switch.
bool IsServiceAvailable(u32 service);
// Hands the heap copy to the telemetry under the item name; false, the copy
// freed, when nothing takes records.
bool Post(const char* item, IObject* copy);
// The same under the record's class name, in the named session.
bool PostNamed(const char* session, IObject* record);
}  // namespace RewardRequests

// A song's end.
class CSongEndDetails : public IObject {
    ENGINE_TYPE(CSongEndDetails)
public:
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
    CSongEndDetails(const CSongEndDetails&) = default;
    CSongEndDetails& operator=(const CSongEndDetails&) = default;

    // Posts a copy as "SongEnd" unless rewards are killed for this user;
    // true when the copy went to the telemetry.
    virtual bool Send();
    virtual bool IsComplete() const;
    virtual void Reset();

    void SetSongId(i32 id);
    void SetPlayerPosition(u32 position);
    void SetPlayerScore(u32 score);
    void SetStarsScored(u32 stars);
    void SetChallengeResult(u32 result);
    void SetSongInstanceId(u64 id);
    // Cut to 15 characters.
    void SetController(const char* controller);
    // Keeps the lowest difficulty given (the default, all ones, is the highest).
    void SetDifficulty(u32 difficulty);
    // Past 64 items nothing is added.
    void AddEquippedItem(i32 item);
    void ClearEquippedItems();
    // A hint already held, or a seventh one, is dropped.
    void AddPremiumShowUnlockHint(i32 hint);
    // A premium song end needs neither the difficulty nor the song instance.
    void SetPremium(bool premium);
    // The song id, and whether it was set.
    bool GetSongId(i32& id) const;

    u16 GetSetMask() const { return m_uSetMask; }
    u32 GetRequiredMask() const { return m_uRequiredMask; }

    CFixedString<16> m_szAction{"SongEnd"};
    i32 m_iSongId = -1;
    u32 m_uPlayerPosition = 0;
    u32 m_uPlayerScore = 0;
    u32 m_uStarsScored = 0;
    u32 m_uChallengeResult = 0;
    CFixedArray<i32, 64> m_equippedItems;
    CFixedArray<i32, 6> m_premiumShowUnlockHints;
    u64 m_uSongInstanceId = 0;
    u32 m_uDifficulty = OnlineRecords::kNoId;
    CFixedString<16> m_szController;
    bool m_bPremium = false;

protected:
    u16 m_uSetMask = 0;
    u32 m_uRequiredMask = kRequiredMask;
};

// Declared as a song end with four fields more, not as its child class.
class CPremiumSongEndDetails : public CSongEndDetails {
    ENGINE_TYPE(CPremiumSongEndDetails)
public:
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

    // Posts EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT, then the copy as "SongEnd".
    bool Send() override;
    bool IsComplete() const override;
    void Reset() override;

    void SetPremiumShowProgrammeId(u32 id);
    bool GetPremiumShowProgrammeId(u32& id) const;
    void SetPremiumShowTier(i32 tier);
    void SetNotesHitPercentage(u32 percentage);
    // The standings' indexes of the other players, in the order of their
    // ordering value (ascending); 9 where no entry is left.
    void SetBotPositions(const CRulesetStandings& standings);
    // The same from a copy of a ruleset's player list.
    void SetBotPositions(const PlayerEntryList& players);

    u16 GetPremiumSetMask() const { return m_uPremiumSetMask; }

    u32 m_uPremiumShowProgrammeId = OnlineRecords::kNoId;
    i32 m_iPremiumShowTier = -1;
    CFixedSizeArray<u32, 9> m_botPositions;
    u32 m_uNotesHitPercentage = 0;

private:
    u16 m_uPremiumSetMask = 0;
};

// A song's coin award.
class CCoinAwardDetails : public IObject {
    ENGINE_TYPE(CCoinAwardDetails)
public:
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

    CCoinAwardDetails() = default;
    CCoinAwardDetails(const CCoinAwardDetails&) = default;
    CCoinAwardDetails& operator=(const CCoinAwardDetails&) = default;

    bool Send();
    // Song, score, stars, intensity and song instance given.
    bool IsComplete() const;
    // The mask, the lists and the song's results; the song's identity keeps
    // its values until set again.
    void Reset();

    void SetSongId(i32 id);
    void SetPlayerScore(u32 score);
    void SetStars(u32 stars);
    void SetIntensity(u32 intensity);
    void SetDifficulty(u32 difficulty);
    void SetBestStreak(u32 streak, u32 difficulty);
    void SetSongInstanceId(u64 id);
    void SetSongComplete(u32 complete);
    void SetHotStart(u32 hotStart);
    void SetStrongFinish(u32 strongFinish);
    void SetNotesHitPercentage(u32 percentage);
    void SetMultiplier(u32 multiplier);
    void SetController(const char* controller);
    void SetChallengeResult(u32 result);
    // Past 12 goals nothing is added.
    void AddGoal(u32 goal);
    // Past 64 items nothing is added.
    void AddEquippedItem(i32 item);
    bool GetSongId(i32& id) const;

    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<16> m_szAction{"CoinAward"};
    i32 m_iSongId = -1;
    CFixedArray<u32, 12> m_goals;
    u32 m_uDifficulty = 0;
    u32 m_uPlayerScore = 0;
    u32 m_uBestStreak = 0;
    u32 m_uBestStreakDifficulty = 0;
    u32 m_uIntensity = 0;
    u32 m_uStars = 0;
    CFixedArray<i32, 64> m_equippedItems;
    u32 m_uChallengeResult = 0;
    u64 m_uSongInstanceId = 0;
    u32 m_uSongComplete = 0;
    u32 m_uHotStart = 0;
    u32 m_uStrongFinish = 0;
    u32 m_uNotesHitPercentage = 0;
    u32 m_uMultiplier = 0;
    CFixedString<16> m_szController;

private:
    u16 m_uSetMask = 0;
};

// A song's start, with the boosts and royalties to account for.
class CBoostPrimingDetails : public IObject {
    ENGINE_TYPE(CBoostPrimingDetails)
public:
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

    // Posts a copy as "BoostPriming".
    bool Send();
    virtual bool IsComplete() const;
    // The song id, the time and the required mask keep their values.
    virtual void Reset();

    void SetSongId(i32 id);
    void SetTime(CTimeValue time);
    void SetPremiumShowId(u32 id);
    // Past 64 items nothing is added.
    void AddItem(i32 item);
    void ClearItems();
    void SetIsRivalsArenaSong(bool rivals);
    // Reasons 1 to 3 make the audit log id and the rivals flag required; 0
    // makes them optional again; other values leave the requirement.
    void SetRoyaltyReason(u32 reason);
    // Cut to 24 characters.
    void SetRoyaltyAuditLogId(const char* id);
    void SetController(const char* controller);
    // Everything required but the royalty audit log id has been given.
    bool IsAwaitingRoyaltyAuditLogId() const;

    u16 GetSetMask() const { return m_uSetMask; }
    u32 GetRequiredMask() const { return m_uRequiredMask; }

    CFixedString<16> m_szAction{"SongStart"};
    i32 m_iSongId = -1;
    u64 m_uTime = 0;
    u32 m_uPremiumShowId = 0;
    CFixedArray<i32, 64> m_items;
    CFixedString<25> m_szRoyaltyAuditLogId;
    bool m_bIsRivalsArenaSong = false;
    ERoyaltyReason m_eRoyaltyReason = ROYALTY_REASON_NONE;
    CFixedString<16> m_szController;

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

    // Posts a copy as "OpenVIPPack".
    bool Send();
    virtual void Reset();
    virtual bool IsComplete() const;

    // An id of 0 names no pack: stored, but not counted as given.
    void SetVIPPackID(const i32* id);
    // A fresh 24-character transaction id from 16 pseudo-random bytes.
    void GenerateClientTx();

    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<16> m_szAction{"OpenVIPPack"};
    i32 m_iVIPPackID = 0;
    CFixedString<26> m_szClientTx;

private:
    u16 m_uSetMask = 0;
};

// A daily log-in award.
class CDailyAwardDetails : public IObject {
    ENGINE_TYPE(CDailyAwardDetails)
public:
    // Posts a copy as "DailyAward".
    bool Send();

    u64 m_uTime = 0;
    CFixedString<16> m_szAction{"LogIn"};
};

// The fields and setters the two premium-show start records share.
class CPremiumShowStartFields : public IObject {
public:
    enum : u16 { kBitProgrammeId = 1, kBitDifficulty = 2, kBitTier = 4 };

    void SetPremiumShowProgrammeId(i32 id);
    void SetDifficulty(u32 difficulty);
    void SetTier(i32 tier);
    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<32> m_szAction{"StartPremiumShow"};
    i32 m_iPremiumShowProgrammeId = -1;
    u32 m_uDifficulty = OnlineRecords::kNoId;
    i32 m_iTier = -1;

protected:
    CPremiumShowStartFields() = default;
    CPremiumShowStartFields(const CPremiumShowStartFields&) = default;
    CPremiumShowStartFields& operator=(const CPremiumShowStartFields&) = default;
    void ResetFields();
    u16 m_uSetMask = 0;
};

class CPremiumShowStartDetails : public CPremiumShowStartFields {
    ENGINE_TYPE(CPremiumShowStartDetails)
public:
    enum : u16 { kBitNumberOfSkips = 8, kComplete = 15 };

    // Posts a copy as "StartPremiumShow".
    bool Send();
    bool IsComplete() const;
    void Reset();
    void SetNumberOfSkips(u32 skips);

    u32 m_uNumberOfSkips = 0;
};

// The same start for shows without skips.
class CPremiumShowStartDetailsNoSkips : public CPremiumShowStartFields {
    ENGINE_TYPE(CPremiumShowStartDetailsNoSkips)
public:
    enum : u16 { kComplete = 7 };

    // Posts a copy as "StartPremiumShow".
    bool Send();
    bool IsComplete() const;
    void Reset();
};

// A rivals season's end.
class CRivalsSeasonSeasonEnd : public IObject {
    ENGINE_TYPE(CRivalsSeasonSeasonEnd)
public:
    // Posts a copy as "RivalSeasonsSeasonEnd" unless rivals seasons are killed.
    bool Send();

    CFixedString<32> m_szAction{"RivalsArenaSeasonEnd"};
};

// A rivals match's result.
class CRivalsSeasonMatchResult : public IObject {
    ENGINE_TYPE(CRivalsSeasonMatchResult)
public:
    enum : u16 { kBitResult = 1, kBitCompletionistStreak = 2, kComplete = 3 };

    CRivalsSeasonMatchResult();
    CRivalsSeasonMatchResult(const CRivalsSeasonMatchResult&) = default;
    CRivalsSeasonMatchResult& operator=(const CRivalsSeasonMatchResult&) = default;

    // Posts a copy as "Rivals" unless rivals seasons are killed.
    bool Send();
    // Exactly the result and the streak given.
    virtual bool IsComplete() const;
    virtual void Reset();

    void SetResult(u32 result);
    void SetCompletionistStreak(u32 streak);
    u16 GetSetMask() const { return m_uSetMask; }

    CFixedString<32> m_szAction{"RivalsArenaMatchResult"};
    u32 m_uResult = 0;
    u32 m_uCompletionistStreak = 0;

private:
    u16 m_uSetMask = 0;
};
