// Movie reader: any bytes are either refused with a reason or become a
// definition whose script compiled; an accepted movie starts or fails
// cleanly within its time budget.
#include "platform/flash/flash_kit.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
struct SPlayer {
    void* block;
    FlashKit::Loader* loader;
    SPlayer() {
        static constexpr size_t kBlock = 32u << 20;
        block = std::aligned_alloc(16, kBlock);
        FlashKit::InitSystem(block, kBlock);
        loader = new FlashKit::Loader();
        loader->SetScriptTimeBudget(20);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SPlayer player;
    // Exactly the input's size, so ASan sees any overrun.
    std::unique_ptr<u8[]> buffer(new u8[size ? size : 1]);
    if (size) std::memcpy(buffer.get(), data, size);
    FlashKit::MovieFileView view;
    char error[160];
    const bool read = FlashKit::ReadMovieFile(buffer.get(), size, &view, error, sizeof(error));
    FlashKit::MovieDef* def = player.loader->CreateMovieFromMemory("fuzz.swf", buffer.get(), size);
    if (!read && def) std::abort();  // the loader must refuse what the reader refuses
    if (def) {
        for (u32 i = 0; i < def->GetExportedFontCount(); ++i)
            if (std::strlen(def->GetExportedFontName(i)) == 0) std::abort();
        if (FlashKit::Movie* m = def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true)) {
            m->Advance(0.1f, 2, true);
            m->Release();
        }
        def->Release();
    }
    return 0;
}
