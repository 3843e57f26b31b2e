// The game's look-ups of string-table texts made on the game thread while
// the loading thread replaces or unloads the table the texts live in (a
// ".lie" table coming or going with its archive): each reader hands on one
// of the table's whole texts or its fallback, never one read from a table
// freed meanwhile.
#include "core/event/event_manager.h"
#include "core/string/string.h"
#include "game/session/player_services.h"
#include "game/session/qbtv_social.h"
#include "game/util/game_utils.h"
#include "storage/localisation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

class TranslationThreads : public ::testing::Test {
protected:
    void SetUp() override {
        CLocalisation::Destroy();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    void TearDown() override {
        LocalisationTable::Delete();
        CLocalisation::Destroy();
    }
};

struct SReader {
    const char* name;
    std::function<std::string()> read;
};

TEST_F(TranslationThreads, EachReaderHandsOnAWholeTextWhileAnotherThreadReplacesOrUnloadsTheTable) {
    const char* const keys[] = {"STR_DAYSLEFT", "STR_TWEET_7", "STR_PLAYER_GUEST"};
    // Longer than any short-string buffer, so that the texts live on the
    // heap and a replaced table frees them; each is a one-number format.
    const std::string texts[2] = {std::string(200, 'a') + " %d", std::string(200, 'b') + " %d"};
    std::vector<u8> tables[2];
    for (u32 t = 0; t < 2; ++t) {
        CLocalisation::Entries entries;
        for (const char* key : keys) entries.emplace_back(key, texts[t]);
        tables[t] = CLocalisation::WriteLie(entries);
    }

    const CTimeValue now = CTimeValue::FromMs(1700000000000ll);
    CPlayerServices services;
    CStringTableWrapper wrapper;
    const SReader readers[] = {
        {"player services",
         [&] {
             const char* text = services.Translate("STR_PLAYER_GUEST");
             return std::string(text ? text : "(none)");
         }},
        {"time left",
         [&] {
             CFixedString<512> text;
             GameUtils::FormatTimeLeftAt(CTimeValue::FromMs(now.GetMs() + 3 * 86400000ll), now, text);
             return std::string(text.c_str());
         }},
        {"share text",
         [&] {
             CQBTVSocialMessages social;
             if (!social.BuildShareText(7)) return std::string("(none)");
             return std::string(social.GetSender()) + "|" + social.GetMessage();
         }},
        {"text or key", [] { return std::string(Localisation::TextOrKey("STR_TWEET_7")); }},
        {"string table wrapper",
         [&] {
             const char* text = wrapper.Translate("STR_TWEET_7");
             return std::string(text ? text : "(none)");
         }},
        {"localisation table",
         [] {
             const char* text = LocalisationTable::Get().Translate("STR_TWEET_7");
             return std::string(text ? text : "(none)");
         }},
    };

    // What each reader may answer: its result over either table, or over none.
    CLocalisation& loc = CLocalisation::Get();
    std::vector<std::set<std::string>> allowed(std::size(readers));
    for (u32 t = 0; t < 3; ++t) {
        loc.UnloadTable("channel");
        loc.RegisterTable("channel");
        if (t < 2) {
            ASSERT_EQ(loc.ParseIntoTable("channel", tables[t].data(), tables[t].size()), u32(LOC_OK));
        }
        for (size_t r = 0; r < std::size(readers); ++r) allowed[r].insert(readers[r].read());
    }
    for (size_t r = 0; r < std::size(readers); ++r) ASSERT_EQ(allowed[r].size(), 3u) << readers[r].name;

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
    std::vector<u32> torn(std::size(readers), 0);
    // The reads go on until the other thread has replaced the table often.
    for (u32 i = 0; i < 4000 || replaced.load() < 2000; ++i)
        for (size_t r = 0; r < std::size(readers); ++r)
            if (!allowed[r].count(readers[r].read())) ++torn[r];
    stop.store(true);
    loader.join();
    for (size_t r = 0; r < std::size(readers); ++r)
        EXPECT_EQ(torn[r], 0u) << readers[r].name << ": texts read from a table freed during the read";
}

}  // namespace
