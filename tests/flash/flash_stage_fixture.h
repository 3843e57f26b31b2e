#pragma once
// The movie player on Mesa over the built movie stage, with the shipped
// fonts: for tests that draw a shipped movie and read its pixels.
#include "tests/render2/render_fixture.h"
#include "ui/flash/flash_engine.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

class FlashStageFixture : public RenderFixture {
protected:
    // Mounts the stage and starts the player on a block of its own.
    void StartPlayer() {
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/flash_stage").c_str());
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 50, nullptr);
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
    }
    void UseShippedFonts(FlashKit::Loader* loader) {
        using namespace FlashKit;
        Ptr<MovieDef> fonts = Ptr<MovieDef>::Adopt(loader->CreateMovie("fonts_en.swf"));
        ASSERT_TRUE(fonts) << loader->GetLastError();
        Ptr<FontLib> lib = Ptr<FontLib>::Adopt(new FontLib());
        ASSERT_TRUE(lib->AddFontsFrom(fonts.Get(), true));
        Ptr<FontMap> map = Ptr<FontMap>::Adopt(new FontMap());
        map->MapFont("$Normal", "Normal");
        loader->SetFontLib(lib.Get());
        loader->SetFontMap(map.Get());
        LoadAsset("art/fonts/small_0.img");
    }
    // Every movie object is released by now: the player's block is empty.
    void StopPlayer() {
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u);
        FlashKit::ShutdownSystem();
    }

    // Bright pixels in a box of the captured frame.
    static u32 Bright(const std::vector<u8>& rgba, u32 w, u32 x0, u32 y0, u32 x1, u32 y1) {
        u32 n = 0;
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = x0; x < x1; ++x)
                if (rgba[(size_t(y) * w + x) * 4 + 0] > 200) ++n;
        return n;
    }

    static constexpr size_t kBlock = 24u << 20;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
};
