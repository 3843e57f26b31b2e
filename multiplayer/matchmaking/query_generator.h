#pragma once
// The matchmaking query generator: the matchmaking algorithms the cloud
// configuration's "MatchMaking" section defines, the choice of the one that
// fits the session the channel mode asks for, whether the running session
// has drifted too far from that request, and what the multiplayer session
// is built from: the session info the game publishes when it hosts, the
// query it searches with, and the filter that thins out the sessions found.
//
// The values of the local player that filters and sorts name come from an
// attribute evaluator, which the layer that knows them all installs.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "core/xml/xml_value.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session_summary.h"
#include "storage/cloud/cloud_config.h"

class CPlayer;
class CSuperstarStats;
class MatchMakingQueryGenerator;

// An attribute made of others: the sum of their values, each times its
// modifier.
struct MatchMakingAttribute {
    static constexpr u32 kMaxContributions = 10;
    struct SContribution {
        CFixedString<32> m_szName;
        f32 m_fModifier = 1.0f;
    };
    CFixedString<32> m_szName;
    SContribution m_aContributions[kMaxContributions];
    u32 m_uContributionCount = 0;
};

// A sort: the attribute's value is compared with a session's, weighted, and
// a difference beyond the limit (when above 0) counts against the session.
struct MatchMakingSort {
    CFixedString<32> m_szName;
    f32 m_fWeighting = -1.0f;
    f32 m_fLimitDelta = -1.0f;
    // Used instead of the player's own value when it is given.
    f32 m_fClientValue = 0.0f;
    bool m_bHasClientValue = false;
};

struct MatchMakingAlgorithm {
    // The session sub modes an algorithm serves.
    enum EType : u32 { kFree = 0, kOnDemand = 1, kArena = 2, kMax = 3 };
    static constexpr u32 kMaxAttributes = 10;
    static constexpr u32 kMaxFilters = 10;
    static constexpr u32 kMaxSorts = 10;

    CFixedString<32> m_szDescription;
    // The online service's own id of the algorithm.
    i32 m_iId = 0;
    CFixedString<32> m_szContext;
    u32 m_uType = kFree;
    // 0 serves every test group, n the group n - 1.
    u32 m_uGroupOverride = 0;
    // 0 serves every NAT type.
    i32 m_iNATType = 0;
    MatchMakingAttribute m_aAttributes[kMaxAttributes];
    u32 m_uAttributeCount = 0;
    CFixedString<32> m_aFilters[kMaxFilters];
    u32 m_uFilterCount = 0;
    MatchMakingSort m_aSorts[kMaxSorts];
    u32 m_uSortCount = 0;
    bool m_bDoQuery = false;
    f32 m_fMinimumChance = 0.0f;
    f32 m_fMaximumChance = 0.0f;
    f32 m_fDistanceForMinimum = 0.0f;

    // The additional attribute of that name, or null.
    const MatchMakingAttribute* FindAttribute(const char* name) const;
};

// The local player's values of the named attributes, and the device's NAT
// type as telemetry holds it.
class IMatchMakingAttributeEvaluator {
public:
    virtual ~IMatchMakingAttributeEvaluator() = default;
    // The whole-number value of the named attribute; false when it has none.
    virtual bool GetFilterValue(const MatchMakingQueryGenerator& generator, const MatchMakingAlgorithm& algorithm,
                                const char* name, u32& out) const = 0;
    // The value of the sort's attribute; false when it has none.
    virtual bool GetSortValue(const MatchMakingQueryGenerator& generator, const MatchMakingAlgorithm& algorithm,
                              const MatchMakingSort& sort, f32& out) const = 0;
    // 0 when none is known.
    virtual u32 GetNATType() const = 0;
};

// The query as sent: the fields of the search parameters after their
// version.
struct SMatchMakingQueryRecord {
    u32 m_uGameType = 0;
    u32 m_uReserved = 0;
    u32 m_uGameMode = 0;
    u32 m_uSubGameMode = 0;
    u32 m_uChannelId = 0;
    u32 m_uInstrument = 0;
    u32 m_uMaxNumPlayers = 0;
    i32 m_iServerTimeOffset = 0;
    u32 m_auFilterParams[4] = {};
    f32 m_afSortParams[4] = {};
    f32 m_afSortWeightParams[4] = {};
    // Into the search parameters (their version left as it is).
    void CopyTo(CMatchMakingSearchParams& params) const;
};

// What matchmaking reports to telemetry: the service registered under
// "MatchMakingTelemetryMessageBuilderRef_serviceTypeInfo".
class IMatchMakingTelemetryReports {
public:
    static const RegistryTypeInfo kKey;
    virtual ~IMatchMakingTelemetryReports() = default;
    // The player's own sort values against the session's averages.
    virtual void ReportSortValues(const f32 (&desired)[4], const f32 (&session)[4], u32 playerCount,
                                  const char* algorithm) = 0;
    virtual void ReportQuery(const SMatchMakingQueryRecord& query) = 0;
    virtual void ReportFilter(u32 found, u32 removed, u32 deprioritised) = 0;
    // The registered service, or null.
    static IMatchMakingTelemetryReports* Find();
};

// How many of the zeruzevura slots go to weaker opponents, per superstar
// status: the zeruzevura selector's quotas.
class ILosertarQuotaSource {
public:
    virtual ~ILosertarQuotaSource() = default;
    virtual bool GetLosertarQuota(u32 superstarStatus, u32& quota) const = 0;
};

// The offset of the server's clock that the server overrides give.
class IServerTimeOffsetSource {
public:
    virtual ~IServerTimeOffsetSource() = default;
    virtual CTimeValue GetServerTimeOffset() const = 0;
};

// The local player of matchmaking: the player of the game's local user.
namespace MatchMakingPlayer {
CPlayer* Find();
// Its superstar statistics once both their ready flags are set; else null.
const CSuperstarStats* ReadySuperstar();
// The selector's losertar quota for the status; 0 when it holds none.
u32 LosertarQuota(u32 superstarStatus);
// The server overrides' time offset; 0 without them.
CTimeValue ServerTimeOffset();
// The offset as the query and the session info carry it: the milliseconds
// modulo 1000, the remainder taking the offset's sign.
i32 ServerTimeOffsetField(CTimeValue offset);
}  // namespace MatchMakingPlayer

class MatchMakingQueryGenerator final : public IRegistered, public ICloudConfigListener {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxAlgorithms = 8;
    static constexpr u32 kMaxSessionNameLength = 127;
    static constexpr const char* kSessionNameSuffix = "QBTVMP";

    MatchMakingQueryGenerator();
    ~MatchMakingQueryGenerator() override;
    MatchMakingQueryGenerator(const MatchMakingQueryGenerator&) = delete;
    MatchMakingQueryGenerator& operator=(const MatchMakingQueryGenerator&) = delete;

    // Each delivery of the section replaces the algorithms.
    void OnCloudConfigChanged(const XmlElement* section) override { LoadAlgorithms(section); }
    // The algorithms of the section, in document order; a malformed one is
    // left out, a ninth ignored. A null section leaves none.
    void LoadAlgorithms(const XmlElement* section);
    u32 GetAlgorithmCount() const { return m_uAlgorithmCount; }
    const MatchMakingAlgorithm& GetAlgorithm(u32 i) const { return m_aAlgorithms[i < kMaxAlgorithms ? i : 0]; }

    void SetRequestContext(const SessionSummary& summary, const SessionSizeParameters& size);
    const SessionSummary& GetRequestSummary() const { return m_tSummary; }
    const SessionSizeParameters& GetRequestSize() const { return m_tSize; }

    // The first algorithm for the requested sub game mode, the test group
    // and the device's NAT type; null when none fits.
    const MatchMakingAlgorithm* SelectAlgorithm() const;
    // True when there is no session, when it differs from the request in
    // game mode, sub game mode, instrument or channel, or when a filter
    // value or a limited sort value of the selected algorithm moved away.
    bool IsRequestStale() const;
    // The local player's token total; 0 without the player or before its
    // statistics are ready.
    u32 GetTokenCount() const;

    // The session info the game publishes when it hosts; the request name
    // takes the algorithm's context when there is one.
    void FillSessionInfo(CSessionMatchMakingInfo& info, CString& requestName) const;
    // The search query, made with the matchmaking version. False when the
    // selected algorithm does no query or a filter or sort of it has no
    // value; then nothing is reported.
    bool BuildQuery(CMatchMakingSearchParams& query, i32& algorithmId, CString& requestName) const;
    // Moves sessions too far from the player's sort values to the end of
    // the list or removes them, by the algorithm's chances; then reports
    // the counts.
    void FilterResults(CMatchMakingResultList& results) const;
    // The local player's online name, "_" and "QBTVMP".
    static CFixedString<kMaxSessionNameLength + 1> BuildSessionName();

    // The evaluator every generator asks; null leaves every filter and sort
    // without a value.
    static void SetAttributeEvaluator(const IMatchMakingAttributeEvaluator* evaluator);
    static const IMatchMakingAttributeEvaluator* GetAttributeEvaluator();

    // The local player's value of a sort of the algorithm (its client value
    // when it has one); false when the evaluator gives none.
    bool SortValue(const MatchMakingAlgorithm& algorithm, const MatchMakingSort& sort, f32& out) const;

    // The game's random generator that the filter draws from.
    static constexpr u32 kFilterRandomGenerator = 1;

private:
    bool FilterValue(const MatchMakingAlgorithm& algorithm, const char* name, u32& out) const;
    // The record of the query's first eight fields.
    SMatchMakingQueryRecord BaseRecord() const;

    SessionSummary m_tSummary;
    SessionSizeParameters m_tSize;
    MatchMakingAlgorithm m_aAlgorithms[kMaxAlgorithms];
    u32 m_uAlgorithmCount = 0;
};
