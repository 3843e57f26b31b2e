// The chart and png handlers under the asset manager, over real files.
#include "chart_files_fixture.h"
#include "chart_fixture.h"
#include "core/event/event_manager.h"
#include "game/chart/chart_asset_handlers.h"
#include "render/resources/texture.h"
#include "png_fixture.h"
#include "storage/asset/asset_manager.h"

#include <gtest/gtest.h>

using namespace chart_test;
using namespace png_test;

namespace {

// Records the chart counts in the order they are posted. The subscription points at this object,
// so the destructor has to take it back.
class CCountEvents {
public:
    CCountEvents() {
        EventManager& events = EventManager::Instance();
        if (!events.IsInitialised()) events.Init(nullptr);
        events.Subscribe(CXMKBufferCount::kEventName, D());
    }
    ~CCountEvents() { EventManager::Instance().Unsubscribe(CXMKBufferCount::kEventName, D()); }
    // Narrowed to 32 bits and then made signed, so a count below zero would be recorded as a
    // negative number.
    void On(u32, u32, u32, uptr value) { values.push_back(i32(u32(value))); }
    // Built afresh for each call; unsubscribing works because a delegate to the same object and
    // method matches the one subscribed.
    EventDelegate D() { return EventDelegate(this, &CCountEvents::On); }
    std::vector<i32> values;
};

class ChartAssets : public ChartFiles {
protected:
    void SetUp() override {
        ChartFiles::SetUp();
        // The manager has to exist before the handlers are created, since creating them also
        // registers them with it.
        CAssetManager::Create();
        m_generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        CXMKAssetHandler::Create(m_xmk, nullptr);
        CPngAssetHandler::Create(m_png, nullptr);
        ASSERT_TRUE(m_xmk && m_png);
    }
    void TearDown() override {
        // The records go first, while their handlers are still there to deal with them. The
        // handlers are then unregistered before their last references are dropped, and the manager
        // goes last.
        m_records.clear();
        CAssetManager::UnregisterHandler(m_xmk.Get());
        CAssetManager::UnregisterHandler(m_png.Get());
        m_xmk.Reset();
        m_png.Reset();
        m_generic.Reset();
        CAssetManager::Destroy();
    }
    // The asset record of path, loaded by its handler.
    CAsset* Asset(const std::string& path) {
        Pointer<CAsset> record;
        CAssetManager::Get()->FindAsset(path.c_str(), true, &record);
        // Keeps a reference until TearDown, so the plain pointer returned stays valid through the
        // test. A file that fails to load can still give a record, only one without data.
        m_records.push_back(record);
        return record.Get();
    }

    Pointer<CGenericFileHandler> m_generic;
    Pointer<CXMKAssetHandler> m_xmk;
    Pointer<CPngAssetHandler> m_png;
    std::vector<Pointer<CAsset>> m_records;
};

TEST_F(ChartAssets, HandlersRegisterTheirExtensions) {
    // The extension is matched without regard to case.
    EXPECT_EQ(CAssetManager::ChooseHandler("/a/Guitar_3X2.XMK"), m_xmk.Get());
    EXPECT_EQ(CAssetManager::ChooseHandler("/a/cover.png"), m_png.Get());
    EXPECT_EQ(m_xmk->GetHeldCount(), 0);
    EXPECT_EQ(m_xmk->GetHeap(), nullptr);
}

TEST_F(ChartAssets, CountFollowsLoadsAndUnloadsAndNeverGoesBelowZero) {
    // Created before the first load, so that the list starts with that load's count of 1.
    CCountEvents events;
    const std::string a = Write("a.xmk", Compile(kSampleSource));
    const std::string b = Write("b.xmk", Compile(kSampleSource));
    CAsset* first = Asset(a);
    CAsset* second = Asset(b);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->HasData());
    EXPECT_EQ(m_xmk->GetHeldCount(), 2);
    m_xmk->Unload(first);
    EXPECT_FALSE(first->HasData());
    EXPECT_EQ(m_xmk->GetHeldCount(), 1);
    // Load, load, unload: the count is posted after each change.
    EXPECT_EQ(events.values, (std::vector<i32>{1, 2, 1}));

    // A missing or damaged chart: slot unchanged, nothing counted or posted;
    // its unload does not count down.
    std::vector<u8> bytes = Compile(kSampleSource);
    // A 1000 written over the big-endian value at byte 24 makes the load fail with TABLES_OVERRUN.
    PatchBE32(bytes, 24, 1000);
    CAsset* damaged = Asset(Write("damaged.xmk", bytes));
    EXPECT_EQ(m_xmk->GetLastStatus(), EXmkStatus::TABLES_OVERRUN);
    CAsset* missing = Asset("/missing.xmk");
    EXPECT_EQ(m_xmk->GetLastStatus(), EXmkStatus::OPEN_FAILED);
    ASSERT_TRUE(damaged && missing);
    EXPECT_FALSE(damaged->HasData());
    EXPECT_FALSE(missing->HasData());
    m_xmk->Unload(damaged);
    m_xmk->Unload(missing);
    m_xmk->Unload(first);  // already empty
    EXPECT_EQ(m_xmk->GetHeldCount(), 1);
    m_xmk->Unload(second);
    m_xmk->Unload(second);
    EXPECT_EQ(m_xmk->GetHeldCount(), 0);
    // Of the five unloads since the last check only the first one of second held a chart, so just
    // one more value, 0, is posted.
    EXPECT_EQ(events.values, (std::vector<i32>{1, 2, 1, 0}));
}

TEST_F(ChartAssets, ReloadReplacesTheChartAndKeepsTheCount) {
    const std::string path = Write("reload.xmk", Compile(kSampleSource));
    CAsset* asset = Asset(path);
    ASSERT_TRUE(asset && asset->HasData());
    // Kept only to compare addresses; the old chart may be gone after the reload, so it must not
    // be read through.
    const IResource* before = asset->GetData().Get();
    m_xmk->Load(Pointer<CAsset>(asset));
    EXPECT_NE(asset->GetData().Get(), before);
    // Replacing a chart in a filled slot is not a second chart, so the count stays at 1.
    EXPECT_EQ(m_xmk->GetHeldCount(), 1);

    // A failed reload keeps the chart that was there.
    const IResource* loaded = asset->GetData().Get();
    Write("reload.xmk", std::vector<u8>(10, 0));
    m_xmk->Load(Pointer<CAsset>(asset));
    EXPECT_EQ(m_xmk->GetLastStatus(), EXmkStatus::TOO_SMALL);
    EXPECT_EQ(asset->GetData().Get(), loaded);
    EXPECT_EQ(m_xmk->GetHeldCount(), 1);
}

TEST_F(ChartAssets, ResourceQueries) {
    CAsset* asset = Asset(Write("q.xmk", Compile(kSampleSource)));
    ASSERT_TRUE(asset && asset->HasData());
    Pointer<IResource> data = m_xmk->GetData(asset);
    EXPECT_EQ(data.Get(), asset->GetData().Get());
    // The slot holds one reference and the returned pointer another, so the chart would outlive an
    // unload while data is held.
    EXPECT_GE(data->GetRefCount(), 2);
    EXPECT_TRUE(m_xmk->Owns(asset, data.Get()));
    EXPECT_FALSE(m_xmk->Owns(asset, nullptr));
    m_xmk->Unload(asset);
    EXPECT_TRUE(m_xmk->Owns(asset, nullptr));  // an empty slot matches null
    EXPECT_FALSE(m_xmk->GetData(asset));
}

TEST_F(ChartAssets, FindGoesToThePlainNameAndTakesOnlyCharts) {
    Write("song.xmk", Compile(kSampleSource));
    Write("notes.txt", {'h', 'i'});
    Pointer<CAsset> record;
    Pointer<CXMKFileResource> chart = CXMKFileResource::Find("/song.xmk", &record);
    ASSERT_TRUE(chart && record);
    EXPECT_STREQ(chart->GetText(0), "Intro");
    // While the record lives, the same chart; backslashes are slashes.
    EXPECT_EQ(CXMKFileResource::Find("\\song.xmk").Get(), chart.Get());
    EXPECT_TRUE(CXMKFileResource::Exists("/song.xmk"));
    EXPECT_FALSE(CXMKFileResource::Find("/notes.txt", &record));  // loaded, but not a chart
    // The record still held the song from the earlier call; a find that fails has to empty it.
    EXPECT_FALSE(record);
    EXPECT_FALSE(CXMKFileResource::Exists("/absent.xmk"));
}

TEST_F(ChartAssets, PngAssetsHoldTextures) {
    SPngSpec s;
    s.width = 3; s.height = 2; s.colourType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 1;
    // At one bit per pixel only the top three bits of each byte are used: the rows read 101 and
    // 010.
    s.rows = {{0b10100000}, {0b01000000}};
    const std::vector<u8> file = WritePng(s);
    CAsset* asset = Asset(Write("grey.png", file));
    ASSERT_TRUE(asset && asset->HasData());
    // The pixels themselves are checked on real GL in the render tests.
    ASSERT_TRUE(IsKindOf(asset->GetData()->GetTypeInfo(), HashName("CTexture")));
    // The type check above is an assertion because this cast checks nothing itself.
    const CTexture* texture = static_cast<CTexture*>(asset->GetData().Get());
    EXPECT_EQ(texture->GetWidth(), 3u);
    EXPECT_EQ(texture->GetHeight(), 2u);
    EXPECT_EQ(texture->GetFormat(), 0x8058u);
    EXPECT_EQ(texture->GetFlags(), 0x10000009u);

    // A truncated file: the load reports failure and the slot keeps its texture.
    const IResource* kept = asset->GetData().Get();
    // The last 20 bytes take in the closing 12-byte IEND chunk and 8 bytes before it, so the
    // header is still good and the failure comes in decoding.
    Write("grey.png", std::vector<u8>(file.begin(), file.begin() + file.size() - 20));
    EPngStatus status = EPngStatus::OK;
    EXPECT_FALSE(m_png->LoadImage(Pointer<CAsset>(asset), &status));
    EXPECT_EQ(status, EPngStatus::DECODE_FAILED);
    EXPECT_EQ(asset->GetData().Get(), kept);
    EXPECT_TRUE(m_log.Contains("PNG: Image"));

    // The signature and header chunk of a PNG take 33 bytes, so 30 ends inside the header. This is
    // a new record with no earlier texture to keep, so it stays empty.
    CAsset* cut = Asset(Write("cut.png", std::vector<u8>(file.begin(), file.begin() + 30)));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->HasData());
    m_png->Unload(asset);
    EXPECT_FALSE(asset->HasData());
}

}  // namespace
