#pragma once
// The engine's random number generator (MT19937).
#include "core/base/types.h"

#include <random>

class MersenneTwister {
public:
    static constexpr u32 kDefaultSeed = 5489;

    MersenneTwister() : m_engine(kDefaultSeed) {}
    explicit MersenneTwister(u32 seed) : m_engine(seed) {}

    void Seed(u32 seed) { m_engine.seed(seed); }
    // The next tempered 32-bit word.
    u32 Next() { return u32(m_engine()); }
    // The next word mapped to [0, 1).
    f32 NextUnit() { return f32(Next()) * (1.0f / 4294967296.0f); }
    // A normal deviate with the given standard deviation (polar method).
    f32 Gaussian(f32 sigma);

private:
    std::mt19937 m_engine;
};
