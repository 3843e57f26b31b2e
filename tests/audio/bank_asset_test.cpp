// Sound-bank assets through the asset manager, found below the audio path.
#include "audio/game_audio.h"
#include "tests/audio/audio_fixture.h"
#include "tests/storage/asset_fixture.h"

namespace {

// Loads compiled banks as assets, then looks them up by names relative to the configured audio
// path. SetUp registers the handlers once the base fixture is up and sets the base path to
// "audio/"; the test writes files, loads each through a batch that the fixture keeps, and asks for
// them by name.
class BankAssets : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        AudioAssets::CreateHandlers();
        SAudioSettings s;
        s.pBasePath = "audio/";
        CGameAudio::SetSettings(s);
    }
    void TearDown() override {
        // The settings are global and outlive the fixture, so the defaults go back in for whatever
        // runs next.
        CGameAudio::SetSettings(SAudioSettings());
        AssetTest::TearDown();
    }
    void Load(const char* path) {
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        m_kept.push_back(batch);
        batch->AddLoose(path);
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        batch->Wait();
        ASSERT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED) << path;
    }
    std::vector<Pointer<CAssetManager::CAssetBatch>> m_kept;
};

TEST_F(BankAssets, ALoadedBankIsFoundByItsNameWithEitherSlash) {
    const std::vector<u8> bank = CompileBank("bank W\nsound S input\nevent E play=S\n");
    WriteFile("audio/w.bnk", bank);
    WriteFile("audio/sub/x.bnk", bank);
    Load("audio/w.bnk");
    Load("audio/sub/x.bnk");
    struct Case {
        const char* name;
        bool found;
    };
    // Both slashes must reach the one file audio/sub/x.bnk; a failed lookup must leave the handle
    // null.
    for (const Case& c : {Case{"w.bnk", true}, Case{"sub\\x.bnk", true}, Case{"sub/x.bnk", true}, Case{"missing.bnk", false},
                          Case{"", false}}) {
        Pointer<IResource> handle(nullptr);
        EXPECT_EQ(LoadSoundBankAsset(c.name, handle), c.found) << c.name;
        EXPECT_EQ(bool(handle), c.found) << c.name;
    }
    // The handle is counted: it keeps the bank's bytes alive.
    Pointer<IResource> handle;
    ASSERT_TRUE(LoadSoundBankAsset("w.bnk", handle));
    // One count is this handle's own, so two or more means something else holds the bank too.
    EXPECT_GE(handle->GetRefCount(), 2);
}

}  // namespace
