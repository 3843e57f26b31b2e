// Downloaded cloud configuration: any bytes, read by the matchmaking query
// generator's "MatchMaking" section listener. Whatever the text, the
// algorithms it keeps are whole (at most eight, each with a known type, one
// to ten sorts weighted above 0, ten filters at most, attributes of two to
// ten named parts), and choosing one, building a query from it and
// filtering a list of sessions by it end, with the list no longer than it
// was.
#include "multiplayer/matchmaking/query_generator.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/records/matchmaking_attributes.h"

#include <cstdlib>

namespace {
void Check(const MatchMakingAlgorithm& a) {
    if (a.m_uType > MatchMakingAlgorithm::kMax) std::abort();
    if (a.m_uSortCount == 0 || a.m_uSortCount > MatchMakingAlgorithm::kMaxSorts) std::abort();
    for (u32 i = 0; i < a.m_uSortCount; ++i)
        if (!(a.m_aSorts[i].m_fWeighting > 0.0f) || a.m_aSorts[i].m_szName.IsEmpty()) std::abort();
    if (a.m_uFilterCount > MatchMakingAlgorithm::kMaxFilters) std::abort();
    if (a.m_uAttributeCount > MatchMakingAlgorithm::kMaxAttributes) std::abort();
    for (u32 i = 0; i < a.m_uAttributeCount; ++i) {
        const MatchMakingAttribute& attribute = a.m_aAttributes[i];
        if (attribute.m_szName.IsEmpty() || attribute.m_uContributionCount < 2 ||
            attribute.m_uContributionCount > MatchMakingAttribute::kMaxContributions)
            std::abort();
        for (u32 p = 0; p < attribute.m_uContributionCount; ++p)
            if (attribute.m_aContributions[p].m_szName.IsEmpty()) std::abort();
    }
    if (a.m_szDescription.Length() > 31 || a.m_szContext.Length() > 31) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CloudConfig config("fuzz");
    static MatchMakingQueryGenerator* generator = [] {
        auto* g = new MatchMakingQueryGenerator();
        config.AddListener(g, "MatchMaking");
        MatchMakingAttributes::Install(true);
        return g;
    }();
    config.LoadText(reinterpret_cast<const char*>(data), size, "fuzz");
    if (generator->GetAlgorithmCount() > MatchMakingQueryGenerator::kMaxAlgorithms) std::abort();
    for (u32 i = 0; i < generator->GetAlgorithmCount(); ++i) Check(generator->GetAlgorithm(i));
    SessionSizeParameters players;
    players.m_auValues[0] = 10;
    for (u32 mode = 0; mode <= MatchMakingAlgorithm::kMax; ++mode) {
        SessionSummary request;
        request.m_uGameMode = 2;
        request.m_uSubGameMode = mode;
        request.m_uInstrument = 1;
        request.m_uChannelId = 7;
        generator->SetRequestContext(request, players);
        const MatchMakingAlgorithm* chosen = generator->SelectAlgorithm();
        if (chosen && chosen->m_uType != mode) std::abort();
        CMatchMakingSearchParams query;
        i32 id = 0;
        CFixedString<32> name;
        const bool built = generator->BuildQuery(query, id, name);
        if (chosen && !chosen->m_bDoQuery && built) std::abort();
        CMatchMakingResultList results;
        for (u32 r = 0; r < 4; ++r) {
            CSessionMatchMakingInfo info;
            for (u32 s = 0; s < 4; ++s) info.SetSort(s, f32(r * 4 + s) - 6.0f);
            results.PushBack(info);
        }
        generator->FilterResults(results);
        if (results.Count() > 4) std::abort();
    }
    return 0;
}
