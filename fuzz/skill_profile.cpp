// Downloaded skill-model profiles: a profile of any other size is refused
// and leaves the model as it was; one of the packed size (the input, padded
// or cut to it) packs again to the very same bytes, its reserved tail
// written as zero.
#include "game/rules/zeruzevura_model.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* model = new SZeruzevuraSkillModel();
    constexpr u32 kSize = SZeruzevuraSkillModel::kPackedSize;
    constexpr u32 kReservedAt = kSize - SZeruzevuraSkillModel::kReservedWords * 4;
    if (size != kSize) {
        const std::string before = model->Pack();
        if (model->Unpack(data, u32(size)) || model->Pack() != before) std::abort();
    }
    std::string packed(kSize, '\0');
    std::memcpy(packed.data(), data, size < kSize ? size : kSize);
    if (!model->Unpack(reinterpret_cast<const u8*>(packed.data()), kSize)) std::abort();
    std::memset(packed.data() + kReservedAt, 0, kSize - kReservedAt);
    if (model->Pack() != packed) std::abort();
    return 0;
}
