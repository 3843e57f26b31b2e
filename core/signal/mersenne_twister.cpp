#include "core/signal/mersenne_twister.h"

#include <cmath>

f32 MersenneTwister::Gaussian(f32 sigma) {
    f32 u, v, s;
    do {
        u = 2.0f * NextUnit() - 1.0f;
        v = 2.0f * NextUnit() - 1.0f;
        s = u * u + v * v;
    } while (s > 1.0f || s == 0.0f);
    return u * std::sqrt(-2.0f * std::log(s) / s) * sigma;
}
