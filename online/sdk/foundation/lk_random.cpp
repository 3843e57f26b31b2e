/*
 * Two sources of random numbers: one shared object that draws from the platform's random device,
 * and a generator whose whole state is a single 32-bit number. The shared object is built under a
 * mutex on first use and enters its deletion in the singleton registry. The generator's state
 * stays within 1..2^31-2: setSeed brings it there, and next depends on it.
 */
#include "online/sdk/foundation/lk_random.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/platform/lk_platform.h"

#include <pthread.h>

#include <atomic>

namespace {
std::atomic<lkRandom*> g_random{nullptr};
pthread_mutex_t g_randomMade = PTHREAD_MUTEX_INITIALIZER;

constexpr uint32_t kModulus = 2147483647u;  // 2^31 - 1
constexpr uint32_t kMultiplier = 16807u;
constexpr uint32_t kQuotient = 127773u;     // kModulus / kMultiplier
constexpr uint32_t kRemainder = 2836u;      // kModulus % kMultiplier
constexpr uint32_t kZeroSeed = 12195257u;
}  // namespace

lkRandom& lkRandom::getInstance() {
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished object, and needs no lock.
    lkRandom* random = g_random.load(std::memory_order_acquire);
    if (random) return *random;
    pthread_mutex_lock(&g_randomMade);
    // Read again under the lock, as another thread may have made the object since the first load.
    random = g_random.load(std::memory_order_relaxed);
    if (!random) {
        random = new lkRandom();
        lkSingletonRegistry::getInstance().registerCleanup(&lkRandom::destroy);
        g_random.store(random, std::memory_order_release);
    }
    pthread_mutex_unlock(&g_randomMade);
    return *random;
}

// Leaves null behind, so a later getInstance makes and registers a new object.
void lkRandom::destroy() { delete g_random.exchange(nullptr, std::memory_order_acq_rel); }

void lkRandom::getBytes(void* destination, uint32_t count) {
    if (destination && count) lkPlatform::getRandomBytes(destination, count);
}

uint32_t lkRandom::nextUInt32() {
    uint8_t bytes[4] = {};
    getBytes(bytes, sizeof(bytes));
    return lkLoadUInt32LE(bytes);
}

uint64_t lkRandom::nextUInt64() {
    uint8_t bytes[8] = {};
    getBytes(bytes, sizeof(bytes));
    return lkLoadUInt64LE(bytes);
}

lkPseudoRandom::lkPseudoRandom() { setSeed(uint32_t(lkPlatform::getMicroseconds())); }

lkPseudoRandom::lkPseudoRandom(uint32_t seed) { setSeed(seed); }

void lkPseudoRandom::setSeed(uint32_t seed) {
    // A seed of 0 (or a multiple of the modulus) would repeat 0 for ever;
    // one above the modulus would leave the generator's range.
    seed %= kModulus;
    m_seed = seed == 0 ? kZeroSeed : seed;
}

uint32_t lkPseudoRandom::next() {
    // Schrage: 16807 * seed mod (2^31 - 1) without a 32-bit overflow.
    const int32_t high = int32_t(m_seed / kQuotient);
    const int32_t low = int32_t(m_seed % kQuotient);
    // Neither product passes 2^31-1: low is at most 127772, high at most 16807. Seed 127773 gives
    // high 1, low 0 and value -2836, which the next line lifts to 2147480811.
    int32_t value = int32_t(kMultiplier) * low - int32_t(kRemainder) * high;
    if (value <= 0) value += int32_t(kModulus);
    m_seed = uint32_t(value);
    return m_seed;
}

void lkPseudoRandom::fill(void* buffer, uint32_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    // A null buffer ends the loop at once and leaves the generator's state as it was.
    for (uint32_t i = 0; out && i < length; ++i) out[i] = uint8_t(next());
}
