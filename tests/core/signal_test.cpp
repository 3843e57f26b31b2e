/*
 * Checks the FFT, MD5, Mersenne Twister and vector helpers against values known in advance, such
 * as closed-form spectra, standard digests and the standard library's generator. The spectrum
 * tests rely on one layout: n real inputs give n + 2 floats, with bin k's real part at 2k and its
 * imaginary part at 2k + 1. The digest tests share a helper that feeds a text whole or in pieces,
 * and both ways must agree.
 */
#include "core/signal/fft.h"
#include "core/signal/md5.h"
#include "core/signal/mersenne_twister.h"
#include "core/signal/vector_ops.h"
#include "tests/core/test_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

TEST(Fft, SizesForPowersOfTwo) {
    struct {
        u32 n, half, log2;
    } cases[] = {{2, 1, 1}, {8, 4, 3}, {1024, 512, 10}, {2048, 1024, 11}, {65536, 32768, 16}};
    for (const auto& c : cases) {
        FFTHandle h = nullptr;
        FFTCreate(&h, nullptr, c.n);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(FFTHalfSize(h), c.half) << c.n;
        EXPECT_EQ(FFTLog2Size(h), c.log2) << c.n;
        FFTDestroy(&h);
        EXPECT_EQ(h, nullptr);
    }
}

TEST(Fft, ConstantSignalIsAllDc) {
    const u32 n = 1024;
    FFTHandle h = nullptr;
    FFTCreate(&h, nullptr, n);
    // The output starts at -7 so that a float the transform leaves unwritten shows up as a wrong
    // value. Bins 0 to 512 need n + 2 = 1026 floats.
    std::vector<f32> in(n, 1.0f), out(n + 2, -7.0f);
    FFTForward(h, in.data(), out.data());
    EXPECT_FLOAT_EQ(out[0], 1024.0f);
    EXPECT_EQ(out[1], 0.0f);
    for (u32 i = 2; i < n + 2; ++i) EXPECT_NEAR(out[i], 0.0f, 1e-3f) << i;
    FFTDestroy(&h);
}

TEST(Fft, SineAndNyquistLandInTheirBins) {
    const u32 n = 256;
    FFTHandle h = nullptr;
    FFTCreate(&h, nullptr, n);
    std::vector<f32> in(n), out(n + 2);
    // cos at bin 8 plus the alternating Nyquist component.
    for (u32 i = 0; i < n; ++i) in[i] = std::cos(2.0f * 3.14159265f * 8.0f * f32(i) / f32(n)) + ((i & 1) ? -0.5f : 0.5f);
    FFTForward(h, in.data(), out.data());
    EXPECT_NEAR(out[16], 128.0f, 1e-2f);  // bin 8 real: N/2 for a unit cosine
    EXPECT_NEAR(out[17], 0.0f, 1e-2f);
    EXPECT_NEAR(out[0], 0.0f, 1e-3f);
    EXPECT_NEAR(out[n], 128.0f, 1e-2f);  // Nyquist real: 0.5 x N
    EXPECT_EQ(out[n + 1], 0.0f);
    // Bins 0 and 128 were checked above. The magnitude catches leakage into either part of a bin.
    for (u32 k = 1; k < n / 2; ++k) {
        if (k == 8) continue;
        EXPECT_NEAR(std::hypot(out[2 * k], out[2 * k + 1]), 0.0f, 1e-2f) << k;
    }
    FFTDestroy(&h);
}

TEST(Fft, StateComesFromTheGivenAllocator) {
    CountingPool pool;
    FFTHandle h = nullptr;
    FFTCreate(&h, &pool, 64);
    EXPECT_GE(pool.blocks.size(), 3u);
    FFTDestroy(&h);
    // Destroy is given only the handle, not the pool, yet the blocks must go back to the pool they
    // came from.
    EXPECT_TRUE(pool.blocks.empty());
}

TEST(MersenneTwister, ReferenceSequenceForDefaultSeed) {
    MersenneTwister mt;
    mt.Seed(5489);
    EXPECT_EQ(mt.Next(), 3499211612u);
    EXPECT_EQ(mt.Next(), 581869302u);
    EXPECT_EQ(mt.Next(), 3890346734u);
    // The 10000th output of the reference generator.
    MersenneTwister ref;
    for (int i = 0; i < 9999; ++i) ref.Next();
    EXPECT_EQ(ref.Next(), 4123659995u);
}

// The state is regenerated once every 624 outputs: the outputs match the
// standard library's generator across many twists, and a twist asked for
// early starts the outputs from the new state's first word.
TEST(MersenneTwister, TheStateIsTwistedEvery624Outputs) {
    for (u32 seed : {0u, 1u, 5489u, 12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        MersenneTwister mt(seed);
        std::mt19937 ref(seed);
        EXPECT_EQ(mt.GetIndex(), MersenneTwister::kStateWords) << "the first output twists";
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(mt.Next(), u32(ref())) << i;
            // The index counts the words used from the current state. At i = 623 it reaches 624;
            // the next call twists, takes word 0 and leaves 1.
            ASSERT_EQ(mt.GetIndex(), u32(i % 624) + 1) << i;
        }
    }
    MersenneTwister early(7), full(7);
    early.Next();
    early.Twist();
    EXPECT_EQ(early.GetIndex(), 0u);
    // Twisting the state a second time gives the outputs from 624 on of a
    // generator that has drawn its first round.
    for (int i = 0; i < 624; ++i) full.Next();
    std::vector<u32> second;
    for (int i = 0; i < 624; ++i) second.push_back(full.Next());
    // The first twist makes the words for outputs 0 to 623 and the second replaces them unread, so
    // drawing starts at output 624.
    MersenneTwister twice(7);
    twice.Twist();
    twice.Twist();
    for (int i = 0; i < 624; ++i) ASSERT_EQ(twice.Next(), second[size_t(i)]) << i;
}

TEST(MersenneTwister, ReseedingRestartsTheSequence) {
    MersenneTwister a(77), b;
    b.Next();
    b.Seed(77);
    // b had already drawn once, so Seed must reset its index as well as its words.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST(MersenneTwister, GaussianHasTheRequestedSpread) {
    MersenneTwister mt(1234);
    const int n = 20000;
    double sum = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
        const double g = mt.Gaussian(2.0f);
        sum += g;
        sq += g * g;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.1);
    // The mean square less the squared mean is the variance. With 20000 draws of deviation 2, the
    // mean strays by about 2 / sqrt(20000) = 0.014, well within 0.1.
    EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 2.0, 0.1);
}

namespace {
// Hashes the text in one Update when chunk is 0, otherwise in pieces of at most chunk bytes. An
// empty text with a nonzero chunk makes no Update call, so Final must also work on a fresh object.
std::string Md5Hex(const std::string& text, size_t chunk = 0) {
    MD5 md5;
    if (chunk == 0) {
        md5.Update(text.data(), text.size());
    } else {
        for (size_t i = 0; i < text.size(); i += chunk) md5.Update(text.data() + i, std::min(chunk, text.size() - i));
    }
    u8 digest[16];
    md5.Final(digest);
    char hex[33];
    EXPECT_TRUE(MD5::ToHex(digest, 16, hex, sizeof hex));
    return hex;
}
}  // namespace

TEST(Md5, Rfc1321TestSuite) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Hex(c.in), c.out) << c.in;
        // Pieces of 7 don't divide MD5's 64-byte block: in the 80-digit text the tenth piece
        // covers bytes 63 to 69 and straddles the boundary.
        EXPECT_EQ(Md5Hex(c.in, 7), c.out) << "in pieces: " << c.in;
    }
}

TEST(Md5, ToHexNeedsRoomForTheTerminator) {
    // The 12 bytes not listed are zero, which gives the 24 trailing zeros expected below.
    const u8 bytes[16] = {0x00, 0x01, 0xab, 0xff};
    char out[33];
    std::memset(out, 'x', sizeof out);
    EXPECT_FALSE(MD5::ToHex(bytes, 16, out, 32));
    EXPECT_EQ(out[0], 'x');  // nothing written
    EXPECT_TRUE(MD5::ToHex(bytes, 16, out, 33));
    EXPECT_STREQ(out, "0001abff000000000000000000000000");
}

TEST(VectorOps, Formulas) {
    const f32 data[] = {-3.0f, 2.0f, 0.5f, 7.0f};
    f32 lo = 0, hi = 0, sum = 0;
    VecMinMax(data, &lo, &hi, 4);
    EXPECT_EQ(lo, -3.0f);
    EXPECT_EQ(hi, 7.0f);
    VecSum(data, &sum, 4);
    EXPECT_FLOAT_EQ(sum, 6.5f);
    f32 prod[4];
    VecMultiply(data, data, prod, 4);
    EXPECT_EQ(prod[0], 9.0f);
    EXPECT_EQ(prod[3], 49.0f);
    f32 p[4];
    VecPower(data, 2, p, 4);
    EXPECT_EQ(p[0], 9.0f);
    // An odd power must keep the sign of a negative base.
    VecPower(data, 3, p, 4);
    EXPECT_FLOAT_EQ(p[0], -27.0f);
    EXPECT_FLOAT_EQ(p[2], 0.125f);
}
