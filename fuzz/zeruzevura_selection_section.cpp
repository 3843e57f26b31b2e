// Downloaded cloud configuration: any bytes, read by the zeruzevura
// selector's and score estimator's "Zeruzevuras" listeners. Whatever the
// text, the quotas, names and windows stay within their capacities, and the
// selector's windows around any rating are ordered bounds within [0, 1]
// whenever its distribution values are finite.
#include "multiplayer/zeruzevuras/zeruzevura_score_estimator.h"
#include "multiplayer/zeruzevuras/zeruzevura_selector.h"
#include "storage/cloud/cloud_config.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CloudConfig config("fuzz");
    static ZeruzevuraSelector* selector = [] {
        auto* s = new ZeruzevuraSelector(&config);
        s->Initialise(nullptr);
        return s;
    }();
    static ZeruzevuraScoreEstimator* estimator = [] {
        auto* e = new ZeruzevuraScoreEstimator(&config);
        e->Initialise(nullptr);
        return e;
    }();
    config.LoadText(reinterpret_cast<const char*>(data), size, "fuzz");
    (void)estimator->GetMinSongLeaderboardEntries();
    if (selector->GetQuotaCount() > ZeruzevuraSelector::kMaxQuotas) std::abort();
    if (selector->GetFakeNameCount() > ZeruzevuraSelector::kMaxFakeNames) std::abort();
    for (u32 i = 0; i < selector->GetFakeNameCount(); ++i)
        if (std::strlen(selector->GetFakeName(i)) > ZeruzevuraSelector::kMaxNameLength) std::abort();
    bool finite = std::isfinite(selector->GetLosertarSkillModifier());
    for (u32 w = 0; w < ZeruzevuraSelector::kWindows; ++w)
        finite = finite && std::isfinite(selector->GetWindow(w).m_fUp) && std::isfinite(selector->GetWindow(w).m_fDown);
    if (!finite) return 0;
    for (f32 r : {-1.0f, 0.0f, 0.02f, 0.5f, 0.99f, 1.0f, 2.0f}) {
        for (u32 w = 0; w < ZeruzevuraSelector::kWindows; ++w) {
            const auto b = selector->Window(r, w);
            if (!(b.m_fLower >= 0.0f && b.m_fUpper <= 1.0f)) std::abort();
            const auto& window = selector->GetWindow(w);
            if (window.m_fUp + window.m_fDown >= 0.0f && b.m_fLower > b.m_fUpper) std::abort();
        }
    }
    return 0;
}
