// The movie manager's sound object: movies it loads while it holds one get
// "gfxProcessSound" on that object's game object, movies it unloads lose
// it, and the object lives on in the movies still loaded after the manager
// let it go. Real movies from the file system, heard on rendered samples.
#include "audio/flash_sound.h"
#include "tests/audio/audio_fixture.h"
#include "tests/flash/kit_fixture.h"
#include "ui/game/game_host_standin.h"

#include <memory>

namespace {

using flashtest::MakeMovie;

const char* const kBank = R"(
bank FlashSounds
tone lo freq=440 ms=300 amp=0.5
tone hi freq=880 ms=300 amp=0.5
sound Lo media=lo
sound Hi media=hi
switch Pick group=Size default=Small Small=Lo Large=Hi
event Menu_Select play=Pick
)";

constexpr u32 kRate = 48000;

// The splash's title card plays the menu sound.
const char* const kSplash =
    "defineClass('scaleform.gfx.Extensions', function Extensions() {});\n"
    "root.Splash = { running: false, showTitleCard: function () {\n"
    "  scaleform.gfx.Extensions.gfxProcessSound('Menu_Select'); } };\n";

class FlashManagerSound : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        StartAudio({{"flash.bnk", kBank}});
        // The native file system keeps its files under lower-case names.
        WriteBytes(File("flash/output/prefe.swf"), MakeMovie(kSplash));
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_host = std::make_unique<CStandInGameHost>();
        m_flash = m_host->GetFlashManager();
        m_flash->Initialise(nullptr);
        m_ui.reset(m_host->CreateGameUI());
    }
    void TearDown() override {
        m_ui.reset();
        if (m_flash) m_flash->Finish();
        m_host.reset();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AudioFixture::TearDown();
    }

    // Shows the splash (its sound), then the frequency heard (0: silence).
    f64 SplashSound() {
        m_ui->StartSplash("PreFE");
        const std::vector<f32> out = Render(9600);
        Render(kRate / 2);
        return Peak(out) < 0.05f ? 0.0 : Frequency(out, kRate);
    }

    static constexpr size_t kBlock = 24u << 20;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    std::unique_ptr<CStandInGameHost> m_host;
    IFlashManager* m_flash = nullptr;
    std::unique_ptr<IGameUI> m_ui;
};

TEST_F(FlashManagerSound, AMovieLoadedAfterTheSoundObjectPlaysOnItsGameObject) {
    m_flash->SetSoundGameObject(CFlashSoundSlot::kFrontEndObject, true);
    ASSERT_TRUE(m_ui->LoadMovie("PreFE"));
    EXPECT_NEAR(SplashSound(), 440.0, 15.0);
}

TEST_F(FlashManagerSound, AMovieLoadedWithoutASoundObjectIsSilent) {
    ASSERT_TRUE(m_ui->LoadMovie("PreFE"));
    EXPECT_EQ(SplashSound(), 0.0);
    // Given later, the object reaches the movies loaded after it only.
    m_flash->SetSoundGameObject(CFlashSoundSlot::kFrontEndObject, true);
    EXPECT_EQ(SplashSound(), 0.0);
    m_ui->UnloadMovie("PreFE");
    ASSERT_TRUE(m_ui->LoadMovie("PreFE"));
    EXPECT_NEAR(SplashSound(), 440.0, 15.0);
}

TEST_F(FlashManagerSound, TheObjectOutlivesTheManagersReferenceUntilItsMoviesGo) {
    // Registered by nobody else: the object registers its game object and
    // gives it up with the last movie that holds it.
    m_flash->SetSoundGameObject(77, false);
    EXPECT_TRUE(Snd::IsGameObjRegistered(77));
    ASSERT_EQ(Snd::SetSwitch(Snd::HashName("Size"), Snd::HashName("Large"), 77), Snd::RESULT_SUCCESS);
    ASSERT_TRUE(m_ui->LoadMovie("PreFE"));
    // Replacing it leaves the loaded movie with the one it was given.
    m_flash->SetSoundGameObject(CFlashSoundSlot::kFrontEndObject, true);
    EXPECT_NEAR(SplashSound(), 880.0, 15.0);
    EXPECT_TRUE(Snd::IsGameObjRegistered(77));
    m_ui->UnloadMovie("PreFE");
    EXPECT_FALSE(Snd::IsGameObjRegistered(77)) << "the unloaded movie released the last reference";
    // The manager's teardown lets go of its object; the front-end object is
    // somebody else's and stays.
    m_flash->Finish();
    m_flash = nullptr;
    EXPECT_TRUE(Snd::IsGameObjRegistered(CFlashSoundSlot::kFrontEndObject));
}

}  // namespace
