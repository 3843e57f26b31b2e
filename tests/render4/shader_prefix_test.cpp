// Shader instances looked up while an archive with a path prefix loads (as
// a model's materials are): the archive's own shader first, the plain name
// when the archive's copy gives no instance; a look-up that hands out an
// asset's shader marks the asset as instanced.
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/archive/far_writer.h"
#include "tests/render4/render4_fixture.h"

#include <map>
#include <mutex>

namespace {

// A file kind whose load looks up the sprite shader, as the archive's
// other assets would, under the prefix of the archive being loaded.
class CProbeHandler : public CGenericFileHandler {
public:
    CProbeHandler() : CGenericFileHandler(SNoRegistration{}) { CAssetManager::RegisterHandler(this, 1, "prb"); }
    void Load(const Pointer<CAsset>& asset) override {
        Pointer<CShaderInstance> found;
        CShaderInstance::Find("shaders/sprite_textured.psl", found);
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_found[asset->GetPath()] = found;
        }
        CGenericFileHandler::Load(asset);
    }
    Pointer<CShaderInstance> FoundBy(const char* path) {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_found.find(path);
        return it == m_found.end() ? Pointer<CShaderInstance>() : it->second;
    }

private:
    std::mutex m_lock;
    std::map<std::string, Pointer<CShaderInstance>> m_found;
};

class ShaderPrefix : public Render4Fixture {
protected:
    void SetUp() override {
        Render4Fixture::SetUp();
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        m_probe = ResourceRegistry::Instance().Create<CProbeHandler>(nullptr);
    }
    void TearDown() override {
        m_batch.Reset();
        m_probe.Reset();
        Render4Fixture::TearDown();
        ArchiveTable::Destroy();
    }
    void WriteFar(const std::string& name, const std::vector<Far::SWriterEntry>& entries) {
        std::vector<u8> image;
        std::string error;
        ASSERT_TRUE(Far::BuildArchive(entries, image, &error)) << error;
        WriteScratch(name, image);
    }
    // Both archives in one batch, each under its own prefix.
    void LoadArchives() {
        Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(false);
        batch->AddArchive("good.far", 0, "good/");
        batch->AddArchive("bad.far", 0, "bad/");
        batch->SetSync(false);
        CAssetManager::Get()->SubmitBatch(Pointer<CAssetManager::CBatch>(batch.Get()));
        batch->Wait();
        m_batch = Pointer<CAssetManager::CBatch>(batch.Get());
    }
    // The record alone (no prefix outside a batch): this look-up marks nothing.
    static Pointer<CAsset> Record(const char* path) { return CAssetManager::Get()->LookupAsset(path); }

    Pointer<CProbeHandler> m_probe;
    Pointer<CAssetManager::CBatch> m_batch;
};

TEST_F(ShaderPrefix, TheArchivesShaderFirstThePlainNameWhenTheArchivesCopyGivesNoInstance) {
    const std::vector<u8> source = ReadBundle("shaders/sprite_textured.psl");
    ASSERT_FALSE(source.empty());
    const std::vector<u8> probe = {'p', 'r', 'o', 'b', 'e'};
    WriteFar("good.far", {{"shaders/sprite_textured.psl", source},
                          {"look.prb", probe},
                          {"shaders/unlooked.psl", source}});
    // This archive's copy does not compile: its asset holds no shader.
    const std::string broken = "this is no shader";
    WriteFar("bad.far", {{"shaders/sprite_textured.psl", std::vector<u8>(broken.begin(), broken.end())},
                         {"look.prb", probe}});
    Pointer<CAsset> plain = Record("shaders/sprite_textured.psl");
    ASSERT_TRUE(plain && plain->HasData());
    LoadArchives();

    Pointer<CAsset> good = Record("good/shaders/sprite_textured.psl");
    Pointer<CAsset> bad = Record("bad/shaders/sprite_textured.psl");
    Pointer<CAsset> unlooked = Record("good/shaders/unlooked.psl");
    ASSERT_TRUE(unlooked && unlooked->HasData());
    ASSERT_TRUE(good && good->HasData());
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->HasData());

    Pointer<CShaderInstance> inGood = m_probe->FoundBy("good/look.prb");
    Pointer<CShaderInstance> inBad = m_probe->FoundBy("bad/look.prb");
    ASSERT_TRUE(inGood) << "the archive's own shader under its prefix";
    EXPECT_EQ(inGood->GetShader(), CShader::Find("good/shaders/sprite_textured.psl").Get());
    EXPECT_NE(inGood->GetShader(), CShader::Find("shaders/sprite_textured.psl").Get());
    ASSERT_TRUE(inBad) << "the prefixed asset gave nothing: the plain name answers";
    EXPECT_EQ(inBad->GetShader(), CShader::Find("shaders/sprite_textured.psl").Get());

    // Outside the batch there is no prefix: the plain name.
    Pointer<CShaderInstance> outside;
    ASSERT_TRUE(CShaderInstance::Find("shaders/sprite_textured.psl", outside));
    EXPECT_EQ(outside->GetShader(), inBad->GetShader());

    EXPECT_TRUE(good->IsInstanced());
    EXPECT_TRUE(plain->IsInstanced());
    EXPECT_FALSE(bad->IsInstanced()) << "it had nothing to hand out";
    EXPECT_FALSE(unlooked->IsInstanced()) << "loaded, never handed out";
    EXPECT_TRUE(CShader::Find("good/shaders/unlooked.psl"));
    EXPECT_TRUE(unlooked->IsInstanced());
}

}  // namespace
