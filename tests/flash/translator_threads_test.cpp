// The movies' translator copies texts out of the string table while
// another thread replaces or unloads the table the text lives in: the
// loading thread reads ".lie" tables into it and the game thread drops the
// channel's table, while movies on the other thread translate their texts.
#include "storage/localisation.h"
#include "ui/flash/flash_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

class FlashTranslatorThreads : public ::testing::Test {
protected:
    void SetUp() override { CLocalisation::Destroy(); }
    void TearDown() override { CLocalisation::Destroy(); }
};

TEST_F(FlashTranslatorThreads, ATextIsCopiedWholeWhileAnotherThreadReplacesOrUnloadsItsTable) {
    // Longer than any short-string buffer: the texts live on the heap, and a
    // replaced table frees them.
    const std::string first(300, 'a'), second(300, 'b');
    const std::vector<u8> tables[2] = {CLocalisation::WriteLie({{"STR_CHANNEL_TITLE", first}}),
                                       CLocalisation::WriteLie({{"STR_CHANNEL_TITLE", second}})};
    CLocalisation& loc = CLocalisation::Get();
    loc.RegisterTable("channel");
    ASSERT_EQ(loc.ParseIntoTable("channel", tables[0].data(), tables[0].size()), u32(LOC_OK));

    std::atomic<bool> stop{false};
    std::atomic<u32> replaced{0};
    std::thread loader([&] {
        for (u32 i = 0; !stop.load(); ++i, replaced.fetch_add(1)) {
            if (i % 8 == 7) {
                loc.UnloadTable("channel");
                loc.RegisterTable("channel");
            }
            loc.ParseIntoTable("channel", tables[i & 1].data(), tables[i & 1].size());
        }
    });

    CFlashTranslator translator;
    char out[1024];
    u32 torn = 0, found = 0;
    // The copies go on until the other thread has replaced the table often.
    for (u32 i = 0; i < 20000 || replaced.load() < 2000; ++i) {
        if (!translator.Translate("STR_CHANNEL_TITLE", out, sizeof out)) continue;  // between unload and reload
        ++found;
        if (out != first && out != second) ++torn;
    }
    stop.store(true);
    loader.join();
    EXPECT_GT(found, 0u);
    EXPECT_EQ(torn, 0u) << "texts copied from a table freed during the copy";
    loc.UnloadTable("channel");
}

TEST_F(FlashTranslatorThreads, AKeyWithoutTextOrWithItselfAsTextIsNotTranslated) {
    CLocalisation& loc = CLocalisation::Get();
    loc.SetText("STR_SELF", "STR_SELF");
    loc.SetText("STR_LONG", std::string(40, 'x'));
    loc.SetText("STR_ACCENTS", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8");  // a, e acute, euro, guitar
    CFlashTranslator translator;
    struct Case {
        const char* key;
        u32 capacity;
        bool translated;
        const char* text;
    };
    const Case cases[] = {
        {"STR_MISSING", 64, false, nullptr},
        {"STR_SELF", 64, false, nullptr},
        {"STR_LONG", 64, true, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"STR_LONG", 5, true, "xxxx"},  // cut to the caller's buffer
        {"STR_LONG", 0, false, nullptr},
        // A cut never splits a character.
        {"STR_ACCENTS", 3, true, "a"},
        {"STR_ACCENTS", 4, true, "a\xC3\xA9"},
        {"STR_ACCENTS", 6, true, "a\xC3\xA9"},
        {"STR_ACCENTS", 7, true, "a\xC3\xA9\xE2\x82\xAC"},
        {"STR_ACCENTS", 10, true, "a\xC3\xA9\xE2\x82\xAC"},
        {"STR_ACCENTS", 11, true, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8"},
    };
    for (const Case& c : cases) {
        char out[64] = "untouched";
        EXPECT_EQ(translator.Translate(c.key, out, c.capacity), c.translated) << c.key << " " << c.capacity;
        if (c.text) EXPECT_STREQ(out, c.text) << c.key << " " << c.capacity;
    }
}

}  // namespace

namespace {
// The game's table in its raw-keys mode leaves every key a key; without a
// table, or out of that mode, the texts are the tables'.
TEST_F(FlashTranslatorThreads, TheGamesTableShowingKeysLeavesEveryKeyAsItIs) {
    const std::vector<u8> table = CLocalisation::WriteLie({{"STR_OK", "Fine"}});
    CLocalisation& loc = CLocalisation::Get();
    loc.RegisterTable("game");
    ASSERT_EQ(loc.ParseIntoTable("game", table.data(), table.size()), u32(LOC_OK));
    CFlashTranslator translator;
    CStringTableWrapper strings;
    char out[32] = {};
    struct Case {
        CStringTableWrapper* table;
        bool showKeys;
        bool translated;
    } const cases[] = {{nullptr, false, true}, {&strings, false, true}, {&strings, true, false}};
    for (const Case& c : cases) {
        strings.SetShowKeys(c.showKeys);
        translator.SetTable(c.table);
        std::memset(out, 0, sizeof out);
        EXPECT_EQ(translator.Translate("STR_OK", out, sizeof out), c.translated) << c.showKeys;
        EXPECT_STREQ(out, c.translated ? "Fine" : "") << c.showKeys;
    }
    translator.SetTable(nullptr);
}
}  // namespace
