#pragma once
// The local player's values of the attributes that matchmaking filters and
// sorts name: "Difficulty", "Level", "Skill", "Tokens", "NATType",
// "LosatarCount", and the algorithm's own attributes, weighted sums of
// others. A whole-number form for filters and a float form for sorts and
// the parts of sums; both follow the same rules.
#include "core/base/types.h"
#include "multiplayer/matchmaking/query_generator.h"

class CMatchMakingAttributes final : public IMatchMakingAttributeEvaluator {
public:
    // Sums naming sums go at most this deep, and one value takes at most
    // this many parts in all: a downloaded section that makes an attribute
    // part of itself, or nests sums of ten parts ten deep, gets no value
    // instead of no end.
    static constexpr u32 kMaxDepth = 8;
    static constexpr u32 kMaxParts = 256;

    bool GetFilterValue(const MatchMakingQueryGenerator& generator, const MatchMakingAlgorithm& algorithm,
                        const char* name, u32& out) const override;
    bool GetSortValue(const MatchMakingQueryGenerator& generator, const MatchMakingAlgorithm& algorithm,
                      const MatchMakingSort& sort, f32& out) const override;
    // The value "NATType" of "Online Data" in the telemetry directory; 0
    // without one.
    u32 GetNATType() const override;

    // The float form of the named attribute.
    bool GetValue(const MatchMakingQueryGenerator& generator, const MatchMakingAlgorithm& algorithm, const char* name,
                  f32& out) const {
        u32 budget = kMaxParts;
        return Evaluate(generator, algorithm, name, out, 0, budget);
    }

private:
    bool Evaluate(const MatchMakingQueryGenerator& generator, const MatchMakingAlgorithm& algorithm,
                  const char* name, f32& out, u32 depth, u32& budget) const;
};

namespace MatchMakingAttributes {
// Makes (true) or stops (false) the attributes being the generator's.
void Install(bool on);
}
