#pragma once
// When and from where the channel mode's zeruzevura chooser picks its
// zeruzevuras: a refresh trigger says when a selection is wanted, a source
// makes it (the multiplayer zeruzevuras feature, or a premium show's own
// named zeruzevuras matched by skill to real players), and the chooser's
// state machine publishes each new list for one frame.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/rules/inventory.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "multiplayer/zeruzevuras/multiplayer_zeruzevuras.h"

#include <memory>

class SqlStatement;

class IZeruzevuraRefreshTrigger {
public:
    virtual ~IZeruzevuraRefreshTrigger() = default;
    // Each answers true at most once per request.
    virtual bool StartWanted() = 0;
    virtual bool RefreshWanted() = 0;
};

// Follows the multiplayer sessions: a selection after every session event
// or channel change made while no song plays.
class CZeruzevuraSessionTrigger final : public IZeruzevuraRefreshTrigger {
public:
    CZeruzevuraSessionTrigger();
    ~CZeruzevuraSessionTrigger() override;
    CZeruzevuraSessionTrigger(const CZeruzevuraSessionTrigger&) = delete;
    CZeruzevuraSessionTrigger& operator=(const CZeruzevuraSessionTrigger&) = delete;
    bool StartWanted() override;
    bool RefreshWanted() override { return false; }

    void OnChanged(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnChannelChange(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    bool IsAllowed() const { return m_bAllowed; }
    bool IsChanged() const { return m_bChanged; }

private:
    bool m_bAllowed = false;
    bool m_bChanged = false;
};

class CZeruzevuraOnceTrigger final : public IZeruzevuraRefreshTrigger {
public:
    bool StartWanted() override;
    bool RefreshWanted() override { return false; }

private:
    bool m_bStarted = false;
};

// Chooses at the first opportunity and again after every channel change
// and superstar level-up, cancelling a selection still running.
class CZeruzevuraChannelTrigger final : public IZeruzevuraRefreshTrigger {
public:
    CZeruzevuraChannelTrigger();
    ~CZeruzevuraChannelTrigger() override;
    CZeruzevuraChannelTrigger(const CZeruzevuraChannelTrigger&) = delete;
    CZeruzevuraChannelTrigger& operator=(const CZeruzevuraChannelTrigger&) = delete;
    bool StartWanted() override;
    bool RefreshWanted() override;
    void OnRefresh(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    bool m_bStarted = false;
    bool m_bRefresh = false;
};

class IZeruzevuraChooserSource {
public:
    virtual ~IZeruzevuraChooserSource() = default;
    virtual void Start() = 0;
    virtual void Update(f32 frameTime) = 0;
    virtual bool IsReady() const = 0;
    virtual void Finish() = 0;
};

namespace ZeruzevuraChooserRecords {
// Replaces the chooser list with one record per entry, slot value = time
// stamp + position; the other fields keep their defaults.
void Fill(ZeruzevuraChooserList& out, const ZeruzevuraIdList& list, u32 timeStamp);
}  // namespace ZeruzevuraChooserRecords

class CZeruzevuraMultiplayerSource final : public IZeruzevuraChooserSource {
public:
    CZeruzevuraMultiplayerSource(ZeruzevuraChooserList& list, bool matchmaking)
        : m_list(list), m_bMatchmaking(matchmaking) {}
    ~CZeruzevuraMultiplayerSource() override;
    CZeruzevuraMultiplayerSource(const CZeruzevuraMultiplayerSource&) = delete;
    CZeruzevuraMultiplayerSource& operator=(const CZeruzevuraMultiplayerSource&) = delete;

    void Start() override { m_bRequestPending = true; }
    void Update(f32 frameTime) override;
    bool IsReady() const override { return m_bReceived; }
    void Finish() override;
    void OnResult(const ZeruzevuraIdList& list, u32 timeStamp);
    bool IsRequestPending() const { return m_bRequestPending; }

private:
    ZeruzevuraChooserList& m_list;
    bool m_bRequestPending = false;
    bool m_bReceived = false;
    bool m_bMatchmaking;
    // A request the feature took and has not answered.
    bool m_bAsked = false;
};

struct SPremiumShowZeruzevuraRow {
    i32 m_iId = 0;
    i32 m_iPlayerCardId = -1;
    i32 m_iHighwayId = -1;
    f32 m_fSkillModifierPercentage = 0.0f;
    CFixedString<64> m_szName{"NotSet"};
};

class CZeruzevuraPremiumShowSource final : public IZeruzevuraChooserSource {
public:
    static constexpr u32 kMaxRows = 9;
    static constexpr const char* kQuery =
        "SELECT PremiumShowZeruzevuraMapping.Id, PremiumShowZeruzevuraMapping.SkillModifierPercentage, "
        "Definitions.Zeruzevura.Name, Definitions.Zeruzevura.PlayerCardId, Definitions.Zeruzevura.HighwayId "
        "FROM PremiumShowZeruzevuraMapping INNER JOIN Definitions.Zeruzevura ON "
        "PremiumShowZeruzevuraMapping.ZeruzevuraId = Definitions.Zeruzevura.Id WHERE "
        "PremiumShowZeruzevuraMapping.PremiumShowId = @premiumShowId AND PremiumShowZeruzevuraMapping.Tier = "
        "@premiumShowTier;";
    enum EState : u32 { kIdle = 0, kQuerying = 1, kMatching = 2 };

    CZeruzevuraPremiumShowSource(u32 showId, u32 tier, ZeruzevuraChooserList& list, bool matchmaking)
        : m_uShowId(showId), m_uTier(tier), m_list(list), m_bMatchmaking(matchmaking) {}
    ~CZeruzevuraPremiumShowSource() override;
    CZeruzevuraPremiumShowSource(const CZeruzevuraPremiumShowSource&) = delete;
    CZeruzevuraPremiumShowSource& operator=(const CZeruzevuraPremiumShowSource&) = delete;

    void Start() override;
    void Update(f32 frameTime) override;
    bool IsReady() const override { return m_bMatched; }
    void Finish() override;
    void OnResult(const ZeruzevuraIdList& list, u32 timeStamp);

    // The query's callbacks (bind and row on the database worker).
    void OnBind(SqlStatement* statement);
    u32 OnRow(SqlStatement* statement);
    void OnDone();

    u32 GetState() const { return m_uState; }
    u32 GetRowCount() const { return m_uRowCount; }
    const SPremiumShowZeruzevuraRow& GetRow(u32 i) const { return m_aRows[i < kMaxRows ? i : 0]; }
    bool IsQueryDone() const { return m_bQueryDone; }
    const Pointer<SqlRequest>& GetQuery() const { return m_query; }

private:
    void ReleaseQuery();

    u32 m_uShowId;
    u32 m_uTier;
    ZeruzevuraChooserList& m_list;
    u32 m_uState = kIdle;
    SPremiumShowZeruzevuraRow m_aRows[kMaxRows];
    u32 m_uRowCount = 0;
    bool m_bQueryDone = false;
    bool m_bMatched = false;
    Pointer<SqlRequest> m_request;
    Pointer<SqlRequest> m_query;
    bool m_bMatchmaking;
    bool m_bAsked = false;
};

// The chooser's state machine: waits for the online service, starts the
// source when the trigger wants it and "Zeruzevuras" is not killed, and
// publishes each non-empty list it finishes with.
class CZeruzevuraChooser final : public IZeruzevuraChooserLogic {
public:
    static constexpr u32 kZeruzevurasService = 22;
    enum EState : u32 { kWaitOnline = 0, kWaitStart = 1, kSelecting = 2 };

    explicit CZeruzevuraChooser(CGameponentZeruzevuraChooser& chooser);
    ~CZeruzevuraChooser() override;
    CZeruzevuraChooser(const CZeruzevuraChooser&) = delete;
    CZeruzevuraChooser& operator=(const CZeruzevuraChooser&) = delete;

    void Update(f32 frameTime) override;
    u32 GetState() const { return m_uState; }
    IZeruzevuraRefreshTrigger* GetTrigger() const { return m_pTrigger.get(); }
    IZeruzevuraChooserSource* GetSource() const { return m_pSource.get(); }

    // Makes the game's choosers use this logic.
    static void Install(bool on);

private:
    CGameponentZeruzevuraChooserData& m_data;
    u32 m_uState = kWaitOnline;
    std::unique_ptr<IZeruzevuraRefreshTrigger> m_pTrigger;
    std::unique_ptr<IZeruzevuraChooserSource> m_pSource;
};
