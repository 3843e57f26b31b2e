/*
 * Drives the localisation tables through loading, lookup, replacement and unloading, with table
 * files built in memory by WriteLie and written into the fixture's folder. A lookup through T
 * shows which table answers: a later table hides an earlier one's text, and unloading it uncovers
 * that text again. Failed loads are checked by their status and by what lookups still return
 * afterwards. The localisation object is shared by the process, so the fixture destroys it on both
 * sides of a test.
 */
#include "storage/asset/asset_manager.h"
#include "storage/localisation.h"
#include "storage/localisation_handler.h"

#include <zlib.h>
#include "tests/storage2/log_capture.h"
#include "tests/storage2/storage_fixture.h"

namespace {

std::vector<u8> Lie(const CLocalisation::Entries& e) { return CLocalisation::WriteLie(e); }

class LocalisationTest : public StorageTest {
protected:
    // Destroyed after the base set-up and again before the base tear-down, so a test starts with
    // no texts left from another one.
    void SetUp() override {
        StorageTest::SetUp();
        CLocalisation::Destroy();
    }
    void TearDown() override {
        CLocalisation::Destroy();
        StorageTest::TearDown();
    }
    static const char* T(const char* key) { return CLocalisation::Get().Translate(key); }
};

}  // namespace

TEST_F(LocalisationTest, PlatformKeysTryTheirOwnTextFirstAndMissingKeysAnswerNull) {
    CLocalisation& loc = CLocalisation::Get();
    // PLT_BACK drops its prefix and looks for BACK_IOS before BACK; MENU has no _IOS text, so
    // PLT_MENU falls back to the plain one.
    loc.SetText("BACK_IOS", "Back (touch)");
    loc.SetText("BACK", "Back");
    loc.SetText("MENU", "Menu");
    loc.SetText("STR_OK", "OK");
    struct Case {
        const char* key;
        const char* text;  // null: no translation
    } cases[] = {
        {"STR_OK", "OK"},        {"PLT_BACK", "Back (touch)"}, {"PLT_MENU", "Menu"}, {"PLT_NONE", nullptr},
        {"BACK_IOS", "Back (touch)"}, {"STR_MISSING", nullptr},  {"", nullptr},       {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = T(c.key);
        if (c.text)
            EXPECT_STREQ(got, c.text) << c.key;
        else
            EXPECT_EQ(got, nullptr) << (c.key ? c.key : "(null)");
    }
    // Callers that must show something show the key.
    EXPECT_STREQ(Localisation::TextOrKey("STR_MISSING"), "STR_MISSING");
    EXPECT_STREQ(Localisation::TextOrKey("STR_OK"), "OK");
    CStringTableWrapper wrapper;
    EXPECT_STREQ(wrapper.Translate("STR_OK"), "OK");
    // With keys shown, a known key answers null too, so a caller that falls back to the key
    // displays it.
    wrapper.SetShowKeys(true);
    EXPECT_EQ(wrapper.Translate("STR_OK"), nullptr);
}

TEST_F(LocalisationTest, TablesLoadAndUnloadByName) {
    Write("ui/eula/eula_en.lie", Lie({{"STR_EULA", "Terms"}, {"STR_OK", "Fine"}}));
    Write("ui/extra.xml", "<StringTable><String id=\"STR_EXTRA\">Extra &amp; more</String></StringTable>");
    CLocalisation& loc = CLocalisation::Get();
    loc.SetText("STR_OK", "OK");
    // The file was written in lower case; the name asked for differs in case and still finds it.
    EXPECT_EQ(loc.LoadTable("UI/EULA/eula_en.lie"), LOC_OK);
    EXPECT_EQ(loc.LoadTable("UI/extra.xml"), LOC_OK);
    EXPECT_STREQ(T("STR_EULA"), "Terms");
    EXPECT_STREQ(T("STR_OK"), "Fine");  // the later table answers first
    EXPECT_STREQ(T("STR_EXTRA"), "Extra & more");
    EXPECT_TRUE(loc.UnloadTable("UI/EULA/eula_en.lie"));
    EXPECT_FALSE(loc.UnloadTable("UI/EULA/eula_en.lie"));
    EXPECT_EQ(T("STR_EULA"), nullptr);
    // The earlier text was hidden, not overwritten.
    EXPECT_STREQ(T("STR_OK"), "OK");
    EXPECT_STREQ(T("STR_EXTRA"), "Extra & more");
}

TEST_F(LocalisationTest, DamagedTablesAreNamedAndLoseNothing) {
    Write("t.lie", Lie({{"STR_A", "First"}}));
    CLocalisation& loc = CLocalisation::Get();
    ASSERT_EQ(loc.LoadTable("t.lie"), LOC_OK);
    std::vector<u8> good = Lie({{"STR_A", "Second"}, {"STR_B", "B"}});
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        u32 status;
    };
    std::vector<u8> flipped = good, shortened = good, version = good, tooLong = good;
    flipped[14] ^= 0x20;
    shortened.resize(good.size() - 7);
    // The version is judged before the checksum: this byte is changed without resealing, yet the
    // status is LOC_BAD_VERSION.
    version[4] = 2;
    // The contents pick the reader, not the name: t.lie holding XML-like bytes is reported as
    // LOC_BAD_XML.
    std::vector<Case> cases = {
        {"flipped byte", flipped, LOC_BAD_CHECKSUM},
        {"cut short", shortened, LOC_BAD_CHECKSUM},
        {"version", version, LOC_BAD_VERSION},
        {"magic only", {'L', 'I', 'E', '1'}, LOC_TRUNCATED},
        {"not a table", {'Z', 'Z', 'Z', 'Z', 0, 0}, LOC_BAD_MAGIC},
        {"malformed XML", std::vector<u8>({'<', 'a', '>', '<', 'b', '>'}), LOC_BAD_XML},
    };
    for (const Case& c : cases) {
        Write("t.lie", c.bytes);
        CLogCapture log;
        EXPECT_EQ(loc.LoadTable("t.lie"), c.status) << c.name;
        EXPECT_TRUE(log.Contains("t.lie")) << c.name;  // the error names the file
        EXPECT_STREQ(T("STR_A"), "First") << c.name;
        EXPECT_EQ(T("STR_B"), nullptr) << c.name;
    }
    EXPECT_EQ(loc.LoadTable("missing.lie"), LOC_NOT_FOUND);
}

TEST_F(LocalisationTest, LieReaderRefusesCountsAndLengthsPastTheData) {
    // A count promising more entries than the bytes hold, with a valid checksum.
    std::vector<u8> t = Lie({{"K", "V"}});
    // With both bytes at 0xFF the count claims at least 65535 entries where one is present.
    t[8] = 0xFF;
    t[9] = 0xFF;
    // The old four-byte checksum goes and a new one, low byte first, covers the changed count;
    // otherwise the reader would stop at the checksum and the count check would not be reached.
    t.resize(t.size() - 4);
    const uLong crc = crc32(0, t.data(), uInt(t.size()));
    for (int i = 0; i < 4; ++i) t.push_back(u8(crc >> (8 * i)));
    CLocalisation::Entries e;
    EXPECT_EQ(CLocalisation::ParseLie(t.data(), t.size(), e), LOC_TRUNCATED);
    EXPECT_TRUE(e.empty());
    // An empty key with an empty text is a valid entry, and a text of 300 bytes does not fit a
    // one-byte length.
    const std::vector<u8> ok = Lie({{"K", "V"}, {"", ""}, {"PLT_X_IOS", std::string(300, 'x')}});
    ASSERT_EQ(CLocalisation::ParseLie(ok.data(), ok.size(), e), LOC_OK);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].second.size(), 300u);
}

TEST_F(LocalisationTest, CoreTableIsReplacedByAnXmlFile) {
    CLocalisation& loc = CLocalisation::Get();
    loc.SetText("STR_OLD", "Old");
    // The three bytes in front are a UTF-8 byte order mark, which the reader has to skip.
    Write("loc/core_fr.xml", "\xEF\xBB\xBF<StringTable><String id=\"STR_NEW\">Nouveau</String></StringTable>");
    Write("loc/broken.xml", "<StringTable><String id=\"STR_NEW\">");
    EXPECT_EQ(loc.ReplaceCoreTable("loc/broken.xml"), LOC_BAD_XML);
    EXPECT_STREQ(T("STR_OLD"), "Old");  // kept
    EXPECT_EQ(loc.ReplaceCoreTable("loc/core_fr.xml"), LOC_OK);
    EXPECT_EQ(T("STR_OLD"), nullptr);
    EXPECT_STREQ(T("STR_NEW"), "Nouveau");
    EXPECT_TRUE(loc.IsTableLoaded(CLocalisation::kCoreTable));
}

TEST_F(LocalisationTest, DownloadedTablesParseIntoRegisteredNamesWithTheLanguageCode) {
    CLocalisation& loc = CLocalisation::Get();
    LocalisationTable::Get().SetLanguage("fr_CA_long");
    // Seven characters of the language are kept, so fr_CA_long becomes fr_CA_l, and that cut form
    // goes into the file name.
    EXPECT_STREQ(LocalisationTable::Get().GetLanguage(), "fr_CA_l");
    EXPECT_STREQ(loc.MakeTableFileName(1).c_str(), "001_game_locs_fr_CA_l.lie");
    const std::vector<u8> table = Lie({{"STR_CH", "Channel"}});
    // Bytes are parsed only into a name registered beforehand; the same call succeeds once
    // RegisterTable has run.
    EXPECT_EQ(loc.ParseIntoTable("channel", table.data(), table.size()), LOC_NO_TABLE);
    loc.RegisterTable("channel");
    EXPECT_EQ(loc.ParseIntoTable("channel", table.data(), table.size()), LOC_OK);
    EXPECT_STREQ(T("STR_CH"), "Channel");
    LocalisationTable::Delete();
}

TEST_F(LocalisationTest, LieHandlerLoadsAndUnloadsTablesAsAssets) {
    CLocalisationAssetHandler* handler = CLocalisationAssetHandler::Start();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(CAssetManager::ChooseHandler("ui/a.LIE"), handler);
    Write("ui/a.lie", Lie({{"STR_ASSET", "From asset"}}));
    Pointer<CAsset> asset = CAsset::Create();
    CAsset::SetPath(asset.Get(), "ui/a.lie", handler);
    handler->Load(asset);
    EXPECT_TRUE(asset->HasData());
    EXPECT_STREQ(T("STR_ASSET"), "From asset");
    EXPECT_TRUE(handler->Owns(asset.Get(), handler->GetData(asset.Get()).Get()));
    handler->Unload(asset.Get());
    EXPECT_FALSE(asset->HasData());
    EXPECT_EQ(T("STR_ASSET"), nullptr);
    // A damaged table leaves no empty table behind.
    Write("ui/b.lie", std::string("LIE1garbage-garbage"));
    Pointer<CAsset> bad = CAsset::Create();
    CAsset::SetPath(bad.Get(), "ui/b.lie", handler);
    handler->Load(bad);
    EXPECT_FALSE(bad->HasData());
    EXPECT_FALSE(CLocalisation::Get().IsTableLoaded(bad->GetPath()));
    // The assets were given this handler, so they are released before it stops.
    asset.Reset();
    bad.Reset();
    CLocalisationAssetHandler::Stop();
    EXPECT_EQ(CAssetManager::ChooseHandler("ui/a.lie"), nullptr);
}
