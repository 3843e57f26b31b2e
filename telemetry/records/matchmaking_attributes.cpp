/*
 * Turns an attribute name into a number for matchmaking queries. Both entry points try the
 * player's built-in names first and fall back on the algorithm's own attribute, a weighted sum
 * whose parts go through the same recursion. Filters get an unsigned whole number, sorts a float.
 * Depth and part budget are passed down each evaluation, so the one static evaluator keeps nothing
 * between calls.
 */
#include "telemetry/records/matchmaking_attributes.h"

#include "core/service/service_registry.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/players.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/registry_lookup.h"
#include "telemetry/directory/telemetry_directory.h"

#include <cmath>
#include <cstring>

namespace {
CMatchMakingAttributes g_attributes;

enum class EBuiltIn { kNone, kNoValue, kValue };

// A named attribute of the player's own; kNone for a name that is none.
EBuiltIn BuiltIn(const MatchMakingQueryGenerator& generator, const CMatchMakingAttributes& self, const char* name,
                 u32& whole, f32& real) {
    auto set = [&](u32 value) {
        whole = value;
        real = f32(value);
        return EBuiltIn::kValue;
    };
    if (std::strcmp(name, "Difficulty") == 0) {
        const CPlayer* player = MatchMakingPlayer::Find();
        return set(player ? u32(player->GetMenuDifficulty()) : 4294967295u);
    }
    if (std::strcmp(name, "Level") == 0) {
        const CSuperstarStats* star = MatchMakingPlayer::ReadySuperstar();
        // Unlike Difficulty, which falls back on 4294967295, a missing superstar gives no value
        // here, and a sum that uses Level fails with it.
        return star ? set(star->GetStatus()) : EBuiltIn::kNoValue;
    }
    if (std::strcmp(name, "Skill") == 0) {
        const PlayerRating* rating = MultiplayerRegistry::Service<PlayerRating>();
        if (!rating) return EBuiltIn::kNoValue;
        // The rating of the kind of play in use: guitar controller or touch.
        real = rating->GetRating();
        // The range checks come before the cast, since converting NaN or an out-of-range float to
        // u32 is undefined. A rating of 1500.75 gives 1500 as whole while real keeps the fraction;
        // -3 gives 0 as whole but stays -3 as real.
        whole = std::isnan(real) || real <= 0.0f ? 0u : real >= 4294967296.0f ? 4294967295u : u32(real);
        return EBuiltIn::kValue;
    }
    if (std::strcmp(name, "Tokens") == 0) return set(generator.GetTokenCount());
    if (std::strcmp(name, "NATType") == 0) return set(self.GetNATType());
    if (std::strcmp(name, "LosatarCount") == 0) {
        const CSuperstarStats* star = MatchMakingPlayer::ReadySuperstar();
        return set(star ? MatchMakingPlayer::LosertarQuota(star->GetStatus()) : 0);
    }
    return EBuiltIn::kNone;
}

i32 SaturateToInt(f32 v) {
    if (std::isnan(v)) return 0;
    // The constant rounds to 2147483648 as a float, so a value that reaches the last cast fits an
    // i32.
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return i32(-2147483647 - 1);
    return i32(v);
}
}  // namespace

u32 CMatchMakingAttributes::GetNATType() const {
    TelemetryDirectory* directory = ServiceRegistry::Exists() ? TelemetryDirectory::Find() : nullptr;
    bool found = false;
    const u32 nat = directory ? directory->GetValueUInt32("NATType", "Online Data", found) : 0;
    return found ? nat : 0;
}

bool CMatchMakingAttributes::Evaluate(const MatchMakingQueryGenerator& generator, const MatchMakingAlgorithm& algorithm,
                                      const char* name, f32& out, u32 depth, u32& budget) const {
    if (!name) return false;
    u32 whole = 0;
    f32 real = 0.0f;
    switch (BuiltIn(generator, *this, name, whole, real)) {
        case EBuiltIn::kValue:
            out = real;
            return true;
        case EBuiltIn::kNoValue:
            return false;
        case EBuiltIn::kNone:
            break;
    }
    const MatchMakingAttribute* attribute = algorithm.FindAttribute(name);
    // Tested after the built-ins, so sums may open at depths 0 to 7 while a built-in part still
    // resolves at depth 8.
    if (!attribute || depth >= kMaxDepth) return false;
    f32 sum = 0.0f;
    for (u32 i = 0; i < attribute->m_uContributionCount; ++i) {
        // The whole tree draws on one budget through the reference: a sum of ten sums of ten parts
        // takes 10 + 100 = 110 of the 256.
        if (budget == 0) return false;
        --budget;
        const MatchMakingAttribute::SContribution& part = attribute->m_aContributions[i];
        f32 value = 0.0f;
        // One part without a value fails the whole sum, and out is left as it was.
        if (!Evaluate(generator, algorithm, part.m_szName.c_str(), value, depth + 1, budget)) return false;
        // Parts of 2 and 30 with modifiers 0.5 and 0.1 add up to 1 + 3 = 4.
        sum += value * part.m_fModifier;
    }
    out = sum;
    return true;
}

bool CMatchMakingAttributes::GetFilterValue(const MatchMakingQueryGenerator& generator,
                                            const MatchMakingAlgorithm& algorithm, const char* name, u32& out) const {
    if (!name) return false;
    u32 whole = 0;
    f32 real = 0.0f;
    switch (BuiltIn(generator, *this, name, whole, real)) {
        case EBuiltIn::kValue:
            out = whole;
            return true;
        case EBuiltIn::kNoValue:
            return false;
        case EBuiltIn::kNone:
            break;
    }
    f32 sum = 0.0f;
    u32 budget = kMaxParts;
    if (!Evaluate(generator, algorithm, name, sum, 0, budget)) return false;
    // Goes through i32, so a negative sum wraps: -2.7 becomes -2 and then 4294967294.
    out = u32(SaturateToInt(sum));
    return true;
}

bool CMatchMakingAttributes::GetSortValue(const MatchMakingQueryGenerator& generator,
                                          const MatchMakingAlgorithm& algorithm, const MatchMakingSort& sort,
                                          f32& out) const {
    u32 budget = kMaxParts;
    return Evaluate(generator, algorithm, sort.m_szName.c_str(), out, 0, budget);
}

void MatchMakingAttributes::Install(bool on) { MatchMakingQueryGenerator::SetAttributeEvaluator(on ? &g_attributes : nullptr); }
