// Stored zeruzevura profiles as another player's game downloads them: only
// a whole record is taken (anything else leaves the profile as it was), a
// taken record reads as current exactly when its first word is 11, and it
// stores back to its own bytes with the reserved tail as zero.
#include "multiplayer/zeruzevuras/zeruzevura_profile.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* profile = new CZeruzevuraProfile(0);
    constexpr u32 kSize = CZeruzevuraProfile::kBytes;
    constexpr u32 kReservedAt = kSize - CZeruzevuraProfile::kReservedWords * 4;
    const std::string before = profile->Pack();
    const CZeruzevuraProfile::ELoad load = profile->Load(data, size);
    if (size != kSize) {
        if (load != CZeruzevuraProfile::kWrongSize || profile->Pack() != before) std::abort();
        return 0;
    }
    const u32 version = u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24;
    const CZeruzevuraProfile::ELoad expected =
        version == CZeruzevuraProfile::kVersion ? CZeruzevuraProfile::kLoaded : CZeruzevuraProfile::kOtherVersion;
    if (load != expected || profile->IsCurrentVersion() != (version == CZeruzevuraProfile::kVersion)) std::abort();
    std::string stored(reinterpret_cast<const char*>(data), kSize);
    std::memset(stored.data() + kReservedAt, 0, kSize - kReservedAt);
    if (profile->Pack() != stored) std::abort();
    return 0;
}
