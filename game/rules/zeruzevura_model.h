#pragma once
// The zeruzevura skill model (what the opponent code has learnt of a
// player) with its reset contents and packed form, and the two holders that
// own one: the profile holder and the performance recorder, which also
// counts play time and feeds the model while the player plays. The learning
// passes, the per-frame step and the profile transfers belong to the
// zeruzevura code, reached here through IZeruzevuraModelOwner,
// IZeruzevuraTracker and IZeruzevuraProfileStore.
#include "core/base/types.h"
#include "core/memory/alloc_pool.h"
#include "core/string/string.h"

#include <string>

struct SZeruzevuraSkillModel {
    static constexpr u32 kVersion = 11;
    static constexpr u32 kParameters = 7;
    static constexpr u32 kCustomisations = 2;
    static constexpr u32 kOnes = 4;
    static constexpr u32 kFirstBlock = 2020;
    static constexpr u32 kRandomValues = 64;
    static constexpr u32 kTableValues = 4096;
    static constexpr u32 kFiveValues = 5;
    static constexpr u32 kLastBlock = 1020;
    // Bytes of the packed form (little-endian words, blocks as they are).
    static constexpr u32 kPackedSize = 4 + 4 + kParameters * 4 + 8 + 8 + kCustomisations * 4 + kOnes * 4 +
                                       kFirstBlock + kRandomValues * 4 + 4 + kTableValues * 4 + kFiveValues * 4 +
                                       4 + kLastBlock;

    u32 m_uVersion = 0;
    u32 m_uWord = 0;
    // Floats and one zero word, kept as their bit patterns.
    u32 m_auParameters[kParameters] = {};
    u32 m_uStreakPerMultiplierLevel = 0;
    u32 m_uMaxMultiplier = 0;
    f32 m_fFactor = 0.0f;
    u32 m_uFlag = 0;
    u32 m_uHighwayId = 0;
    u32 m_uPlayerCardId = 0;
    u32 m_auOnes[kOnes] = {};
    u8 m_abFirst[kFirstBlock] = {};
    f32 m_afRandom[kRandomValues] = {};
    f32 m_fRate = 0.0f;
    f32 m_afTable[kTableValues] = {};
    f32 m_afFive[kFiveValues] = {};
    i32 m_iLast = 0;
    u8 m_abLast[kLastBlock] = {};

    // Writes the reset contents, drawing the random table from an MT19937
    // seeded with seed.
    void Reset(u32 seed);
    bool IsValid() const { return m_uVersion == kVersion; }

    // The packed form, kPackedSize bytes.
    void Pack(u8* out) const;
    std::string Pack() const;
    // False (model unchanged) when size is not kPackedSize.
    bool Unpack(const u8* data, u32 size);
};

namespace ZeruzevuraModel {
// Customisation defaults the reset copies: highway, then player card.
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

// The tracker state that follows a player's play and teaches the model.
class IZeruzevuraTracker {
public:
    virtual ~IZeruzevuraTracker() = default;
    virtual void Attach(SZeruzevuraSkillModel* model) = 0;
    virtual void Detach() = 0;
    virtual void Step(SZeruzevuraSkillModel& model) = 0;
    virtual void PostStep() = 0;
    virtual bool GetFlag() const = 0;
    virtual void LearnFirstPass(SZeruzevuraSkillModel& model) = 0;
    virtual void LearnSecondPass(SZeruzevuraSkillModel& model) = 0;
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

class CZeruzevuraPerformanceRecorder {
public:
    // Learning is suppressed while *suppressLearning is set (null: never).
    CZeruzevuraPerformanceRecorder(i32 playerIndex, u32 first, u32 second, const bool* suppressLearning,
                                   IZeruzevuraTracker* tracker, u64 onlineUserId, bool touchScreen,
                                   IZeruzevuraProfileStore* store = nullptr);
    virtual ~CZeruzevuraPerformanceRecorder();
    CZeruzevuraPerformanceRecorder(const CZeruzevuraPerformanceRecorder&) = delete;
    CZeruzevuraPerformanceRecorder& operator=(const CZeruzevuraPerformanceRecorder&) = delete;

    static constexpr u32 kDifficulties = 5;
    // Above this many seconds of play a commit runs the learning passes.
    static constexpr f32 kLearningPlayTime = 0.7f;

    virtual void CreateModel(IAllocPool* heap);
    virtual void DestroyModel();
    // One frame with the game-time record's step.
    virtual void Update();
    virtual bool GetTrackerFlag() const;
    virtual void Commit();
    virtual void DownloadProfile();
    virtual void PollDownload();
    virtual bool GetStatus(u32& value) const;
    virtual bool IsModelValid() const;
    virtual void ResetModel(u32 seed);

    // The frame's work for a given time step.
    void UpdateWithStep(f32 step);

    SZeruzevuraSkillModel* GetModel() const { return m_pModel; }
    f32 GetPlayTime() const { return m_fPlayTime; }
    f32 GetDifficultyPlayTime(u32 difficulty) const {
        return difficulty < kDifficulties ? m_afDifficultyTime[difficulty] : 0.0f;
    }
    i32 GetPlayerIndex() const { return m_iPlayerIndex; }
    u32 GetUploadCount() const { return m_uUploads; }

private:
    SZeruzevuraSkillModel* m_pModel = nullptr;
    IAllocPool* m_pHeap = nullptr;
    i32 m_iPlayerIndex;
    u32 m_uFirst;
    u32 m_uSecond;
    const bool* m_pSuppressLearning;
    IZeruzevuraTracker* m_pTracker;
    f32 m_afDifficultyTime[kDifficulties] = {};
    f32 m_fPlayTime = 0.0f;
    CFixedString<260> m_profileName;
    u64 m_uOnlineUserId;
    IZeruzevuraProfileStore* m_pStore;
    u32 m_uUploads = 0;
    SZeruzevuraTransfer m_download;
    u8 m_bStatusFlag = 0;
    u32 m_uStatus = 0;
};
