#pragma once
// The zeruzevura skill model (what the opponent code has learnt of a
// player) with its reset contents and packed form, and the profile holder
// that owns one for a zeruzevura. The per-frame step and the profile
// transfers belong to the zeruzevura code, reached here through
// IZeruzevuraModelOwner and IZeruzevuraProfileStore; the performance
// recorder that teaches a player's model is the zeruzevura code's own.
#include "core/base/types.h"
#include "core/memory/alloc_pool.h"
#include "core/string/string.h"

#include <string>

// The model is the player's stored profile: 4,945 little-endian 32-bit
// words, in the order of the members below (floats as IEEE single).
struct SZeruzevuraSkillModel {
    static constexpr u32 kVersion = 11;
    static constexpr u32 kModifiers = 4;
    static constexpr u32 kSections = 500;
    static constexpr u32 kDifficulties = 5;
    static constexpr u32 kPatterns = 64;
    static constexpr u32 kTransitions = kPatterns * kPatterns;
    static constexpr u32 kIntensities = 5;
    static constexpr u32 kReservedWords = 253;
    static constexpr u32 kWords = 19 + kSections + kDifficulties + kPatterns + kTransitions + kIntensities + 3 +
                                  kReservedWords;
    // Bytes of the packed form.
    static constexpr u32 kPackedSize = kWords * 4;

    u32 m_uVersion = 0;
    // The sum of the song coverages merged so far.
    f32 m_fWeight = 0.0f;
    // Moving averages of the player's songs.
    f32 m_fStreak = 0.0f;
    f32 m_fScorePercent = 0.0f;
    f32 m_fVantaActivations = 0.0f;
    f32 m_fVantaMultiplier = 0.0f;
    f32 m_fVantaStatistic = 0.0f;
    f32 m_fVantaDelay = 0.0f;
    f32 m_fVantaDuration = 0.0f;
    // The three multiplier settings of the player's statistics.
    u32 m_uStreakPerMultiplierLevel = 0;
    u32 m_uMaxMultiplier = 0;
    f32 m_fMultiplierSetting = 0.0f;
    u32 m_uLevel = 0;
    u32 m_uPlayerCardId = 0;
    u32 m_uHighwayId = 0;
    // Guitar-modifier levels: base score, vanta power, max multiplier,
    // streak counter.
    u32 m_auModifiers[kModifiers] = {};
    f32 m_afSectionRates[kSections] = {};
    // Beginner to Expert.
    f32 m_afDifficultyShares[kDifficulties] = {};
    // Hit rate by fret mask (six fret bits).
    f32 m_afPatternRates[kPatterns] = {};
    // Entry 64 x i + j: a gem of mask i after a hit gem of mask j.
    f32 m_afTransitionRates[kTransitions] = {};
    // Score per reference score by song intensity 1 to 5.
    f32 m_afScorePerReference[kIntensities] = {};
    i32 m_iVantaPowerId = 0;
    u32 m_auPlayerValues[2] = {};
    // The reserved words are written as zero and not kept.

    // Writes the reset contents, drawing the pattern rates from an MT19937
    // seeded with seed.
    void Reset(u32 seed);
    bool IsValid() const { return m_uVersion == kVersion; }

    // The packed form, kPackedSize bytes.
    void Pack(u8* out) const;
    std::string Pack() const;
    // False (model unchanged) when size is not kPackedSize.
    bool Unpack(const u8* data, u32 size);
};
static_assert(SZeruzevuraSkillModel::kWords == 4945, "the stored profile's word count");

namespace ZeruzevuraModel {
// Customisation defaults the reset copies.
constexpr u32 kDefaultHighwayId = 573;
constexpr u32 kDefaultPlayerCardId = 787;
// One tempered generator word as a float in [0, 1): word times 2^-32,
// held below 1 (the product rounds to 1.0 for the top 128 words).
f32 UnitFromWord(u32 word);
// "/UserStorage/<name>ZeruzevuraProfile?userid=<user>", with
// "&visibility=public" appended for the public upload.
CFixedString<512> ProfilePath(const char* name, u64 userId, bool publicUpload);
}  // namespace ZeruzevuraModel

// The zeruzevura object that created a holder: it steps the model once a
// frame.
class IZeruzevuraModelOwner {
public:
    virtual ~IZeruzevuraModelOwner() = default;
    virtual void StepModel(SZeruzevuraSkillModel& model) = 0;
};

// Online user storage for profiles. A download runs until Poll answers
// done; its bytes then replace the model when they unpack.
class IZeruzevuraProfileStore {
public:
    enum EPoll : u32 { kPending = 0, kDone = 1, kFailed = 2 };
    virtual ~IZeruzevuraProfileStore() = default;
    // A handle (not 0) for the transfer, or 0 when it cannot start.
    virtual u32 StartDownload(const char* path) = 0;
    virtual u32 Poll(u32 handle, std::string& bytes) = 0;
    virtual bool Upload(const char* path, const std::string& bytes) = 0;
};

// A profile transfer in flight and its outcome.
struct SZeruzevuraTransfer {
    u32 m_uHandle = 0;
    bool m_bPending = false;
};

class CZeruzevuraModelHolder {
public:
    // touchScreen: the profile name is "Touch" (the prefix of the path).
    CZeruzevuraModelHolder(IZeruzevuraModelOwner* owner, u64 onlineUserId, bool touchScreen,
                           IZeruzevuraProfileStore* store = nullptr);
    virtual ~CZeruzevuraModelHolder();
    CZeruzevuraModelHolder(const CZeruzevuraModelHolder&) = delete;
    CZeruzevuraModelHolder& operator=(const CZeruzevuraModelHolder&) = delete;

    virtual void CreateModel(IAllocPool* heap);
    virtual void DestroyModel();
    virtual void Update();
    virtual void DownloadProfile();
    virtual void PollDownload();
    // Writes the status value; true when the status flag is clear.
    virtual bool GetStatus(u32& value) const;
    virtual bool IsModelValid() const;
    virtual void ResetModel(u32 seed);

    SZeruzevuraSkillModel* GetModel() const { return m_pModel; }
    const char* GetProfileName() const { return m_profileName.c_str(); }
    u64 GetOnlineUserId() const { return m_uOnlineUserId; }

private:
    SZeruzevuraSkillModel* m_pModel = nullptr;
    IAllocPool* m_pHeap = nullptr;
    IZeruzevuraModelOwner* m_pOwner;
    SZeruzevuraSkillModel* m_pSecondModel = nullptr;
    CFixedString<260> m_profileName;
    u64 m_uOnlineUserId;
    CFixedString<260> m_text;
    u32 m_auWords[2] = {};
    u8 m_bStatusFlag = 0;
    u32 m_uStatus = 0;
    IZeruzevuraProfileStore* m_pStore;
    SZeruzevuraTransfer m_download;
};
