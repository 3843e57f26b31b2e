#pragma once
// Picks the nine zeruzevuras that play alongside the player: real players
// whose stored rating lies in a window around the player's own, and, where
// too few are found, fake ones named in the cloud configuration with random
// ratings in the same window. A quota of the slots, per superstar status,
// comes from a lower window (the losertars). Callers may hand in ratings of
// their own to match instead.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/online/request_result.h"
#include "game/rules/player_entries.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/zeruzevuras/zeruzevura_id_list.h"
#include "storage/cloud/cloud_config.h"

using ZeruzevuraSelectionHandler = Delegate<void(const ZeruzevuraIdList&)>;

namespace ZeruzevuraRatings {
// The standard normal distribution function (rational approximation).
f32 NormalDistribution(f32 x);
}  // namespace ZeruzevuraRatings

class ZeruzevuraSelector final : public IRegistered,
                                 public IUpdatable,
                                 public ICloudConfigListener,
                                 public ILosertarQuotaSource {
public:
    static const RegistryTypeInfo kKey;  // "ZeruzevuraSelectorRef_serviceTypeInfo"
    static constexpr const char* kSection = "Zeruzevuras";
    static constexpr u32 kSlots = ZeruzevuraIdList::kCapacity;
    static constexpr u32 kMaxScores = 45;
    static constexpr u32 kMaxQuotas = 16;
    static constexpr u32 kMaxFakeNames = 30;
    static constexpr u32 kMaxNameLength = 31;
    static constexpr i32 kRatingBoard = 300;
    static constexpr i32 kQueryPriority = 2;
    static constexpr u32 kRandomGenerator = 0;

    enum EState : u32 { kIdle = 0, kWaitingToSend = 1, kInFlight = 2, kCancelled = 3 };
    enum EWindow : u32 { kNormal = 0, kLosertar = 1, kCustom = 2, kWindows = 3 };

    struct SWindow {
        f32 m_fUp = 0.0f;
        f32 m_fDown = 0.0f;
    };
    struct SBounds {
        f32 m_fLower = 0.0f;
        f32 m_fUpper = 0.0f;
        bool Holds(f32 r) const { return r >= m_fLower && r <= m_fUpper; }
    };
    // The local player's values the look-up and the picking need.
    struct SLocal {
        bool m_bAvailable = false;
        u32 m_uStatus = 0;
        f32 m_fRating = 0.0f;
    };

    ZeruzevuraSelector();
    // With a configuration of the caller's (null: the cloud configuration
    // feature's, else the program's main one).
    explicit ZeruzevuraSelector(CloudConfig* config);
    ~ZeruzevuraSelector() override;
    ZeruzevuraSelector(const ZeruzevuraSelector&) = delete;
    ZeruzevuraSelector& operator=(const ZeruzevuraSelector&) = delete;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep = 0.0f) override;
    // A pending handler gets an empty list.
    void Shutdown() override;
    void OnCloudConfigChanged(const XmlElement* section) override;

    // The handler is called exactly once: with the list, or with an empty
    // one when not configured, busy, failed, cancelled or shut down. At
    // most nine ratings are taken.
    void Select(const ZeruzevuraSelectionHandler& handler, bool useLosertarQuotas, const f32* ratings = nullptr,
                u32 ratingCount = 0);
    void Cancel();

    // ILosertarQuotaSource
    bool GetLosertarQuota(u32 superstarStatus, u32& quota) const override;

    bool IsConfigured() const { return m_bConfigured; }
    u32 GetState() const { return m_uState; }
    bool HasPendingHandler() const { return m_handler.IsBound(); }
    f32 GetLosertarSkillModifier() const { return m_fLosertarSkillModifier; }
    u32 GetQuotaCount() const { return m_uQuotaCount; }
    const SWindow& GetWindow(u32 kind) const { return m_aWindows[kind < kWindows ? kind : 0]; }
    i32 GetSuperstarStatusDownRange() const { return m_iSuperstarStatusDownRange; }
    u32 GetFakeNameCount() const { return m_uFakeNameCount; }
    const char* GetFakeName(u32 i) const { return i < m_uFakeNameCount ? m_aszFakeNames[i].c_str() : ""; }
    // The scores of the last look-up built.
    u32 GetScoreCount() const { return m_uScoreCount; }
    u64 GetScore(u32 i) const { return i < m_uScoreCount ? u64(m_aiScores[i]) : 0; }

    // The bounds of a window around rating r.
    SBounds Window(f32 r, u32 kind) const;
    // The local player's superstar status and rating, when there.
    static SLocal LocalValues();

    static ZeruzevuraSelector* Find();

private:
    using RatingRows = CLeaderboardRowSet<CRatingLeaderboardRow, kMaxScores>;

    void BuildLookUp();
    void TakeLookUp();
    void FinishCancel();
    // The list from the rows the sink holds.
    void Pick(ZeruzevuraIdList& list, const SLocal& local, u64 localUser) const;
    void Deliver(const ZeruzevuraIdList& list);
    f32 RandomIn(const SBounds& b) const;

    ZeruzevuraSelectionHandler m_handler;
    CRequestResult m_own;
    RatingRows m_sink;
    bool m_bConfigured = false;
    i64 m_aiScores[kMaxScores] = {};
    u32 m_uScoreCount = 0;
    u32 m_uState = kIdle;
    f32 m_fLosertarSkillModifier = 0.0f;
    // Superstar status to losertar slots, first quota of a status kept.
    u32 m_auQuotaLevels[kMaxQuotas] = {};
    u32 m_auQuotas[kMaxQuotas] = {};
    u32 m_uQuotaCount = 0;
    bool m_bUseLosertarQuotas = false;
    f32 m_afRatings[kSlots] = {};
    u32 m_uRatingCount = 0;
    SWindow m_aWindows[kWindows];
    i32 m_iSuperstarStatusDownRange = 0;
    CFixedString<kMaxNameLength + 1> m_aszFakeNames[kMaxFakeNames];
    u32 m_uFakeNameCount = 0;
    CloudConfig* m_pConfig = nullptr;
    bool m_bOwnConfig = false;
    bool m_bListening = false;
};
