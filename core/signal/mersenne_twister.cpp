/*
 * Seeds and regenerates the generator's state words, and draws normal deviates from pairs of
 * uniform ones.
 */
#include "core/signal/mersenne_twister.h"

#include <cmath>

void MersenneTwister::Seed(u32 seed) {
    m_auState[0] = seed;
    for (u32 i = 1; i < kStateWords; ++i)
        m_auState[i] = 1812433253u * (m_auState[i - 1] ^ (m_auState[i - 1] >> 30)) + i;
    m_uIndex = kStateWords;
}

void MersenneTwister::Twist() {
    constexpr u32 kOffset = 397;
    constexpr u32 kMatrix = 0x9908B0DFu;
    for (u32 i = 0; i < kStateWords; ++i) {
        const u32 y = (m_auState[i] & 0x80000000u) | (m_auState[(i + 1) % kStateWords] & 0x7FFFFFFFu);
        m_auState[i] = m_auState[(i + kOffset) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    m_uIndex = 0;
}

f32 MersenneTwister::Gaussian(f32 sigma) {
    f32 u, v, s;
    do {
        u = 2.0f * NextUnit() - 1.0f;
        v = 2.0f * NextUnit() - 1.0f;
        // Points outside the unit circle are drawn again, and so is the origin, where the
        // logarithm and the division below would fail. u = v = 0.5 gives s = 0.5 and a result of
        // about 0.83 x sigma.
        s = u * u + v * v;
    } while (s > 1.0f || s == 0.0f);
    return u * std::sqrt(-2.0f * std::log(s) / s) * sigma;
}
