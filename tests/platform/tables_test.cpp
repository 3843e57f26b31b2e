/*
 * Checks the platform's fixed tables and the enum key lookup against literal values, so an entry
 * that is changed, moved or dropped fails a test. The achievement arrays run in parallel: one
 * index picks the id, title, description and flags of the same achievement. The one setting
 * changed on the way is put back before its test ends.
 */
#include "shell/data_tables.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(PlatformTables, AchievementTable) {
    const SPlatformAchievementTable* t = Platform::GetAchievementTable();
    ASSERT_EQ(t->count, 50u);
    EXPECT_STREQ(t->ids[0], "COM.MORVANE.EACHIEVEMENTID_PLATNIUM");
    EXPECT_STREQ(t->titles[49], "ACHIEVE_TITLE_1000NOTESTREAK");
    EXPECT_STREQ(t->descriptions[15], "ACHIEVE_DESC_DOITYOUWONTDOIT");
    // Summing the flags checks the whole table at once; the single indexes below then pin which
    // entries carry them.
    u32 available = 0, extra = 0;
    for (u32 i = 0; i < t->count; ++i) {
        available += t->availableFlags[i];
        extra += t->extraFlags[i];
    }
    EXPECT_EQ(available, 44u);
    EXPECT_EQ(extra, 1u);
    EXPECT_EQ(t->extraFlags[15], 1);
    EXPECT_EQ(t->availableFlags[0], 0);   // PLATNIUM
    EXPECT_EQ(t->availableFlags[48], 0);  // STRUMILLIONAIRE
    EXPECT_EQ(t->availableFlags[1], 1);
    // The show name is a setting whose default is the shipped value.
    EXPECT_STREQ(t->showName.c_str(), Platform::DefaultAchievementShowName());
    EXPECT_STREQ(Platform::DefaultAchievementShowName(), "Q2V4_QfkAecjfBminovz");
    Platform::SetSetting("ENGINE_ACHIEVEMENT_SHOW_NAME", "deployment-name");
    // The name is read when a table is built, so a new table is made here after the setting has
    // changed.
    EXPECT_STREQ(Platform::MakeAchievementTable().showName.c_str(), "deployment-name");
    Platform::SetSetting("ENGINE_ACHIEVEMENT_SHOW_NAME", nullptr);
}

TEST(PlatformTables, SaveSectionsAndControllerIds) {
    EXPECT_STREQ(SaveSection::kQBLive.c_str(), "QBLive");
    EXPECT_STREQ(SaveSection::kSettings.c_str(), "Settings");
    EXPECT_STREQ(SaveSection::kQBTV.c_str(), "QBTV");
    const SControllerTypeIds& ids = Platform::GetControllerTypeIds();
    // An id holds a group number in its high 16 bits and the CRC of its name in the low 16, so
    // entry 0 is 65536 plus the CRC of "Classic".
    EXPECT_EQ(ids.ids[0], (1u << 16) | Crc16Name("Classic").Value());
    EXPECT_EQ(ids.ids[13] >> 16, 2u);
    EXPECT_EQ(ids.ids[15], (3u << 16) | Crc16Name("ControlMasherAddOn").Value());
    EXPECT_EQ(ids.invalid[2], HashName("Invalid"));
}

TEST(PlatformTables, ParseEnumKey) {
    // The STR_ prefix is optional but finds nothing alone, case matters, and the kind picks the
    // names searched: BAND_FIGHTHOUND is 9 under kind 1 and unknown under kind 0.
    struct {
        u32 kind;
        const char* text;
        bool found;
        u32 id;
    } cases[] = {
        {1, "BAND_FIGHTHOUND", true, 9},   {1, "STR_BAND_FIGHTHOUND", true, 9}, {1, "STR_", false, 0},
        {1, "band_fighthound", false, 0},  {0, "BAND_FIGHTHOUND", false, 0},    {0, "STR_PRESENCE_FEST_RTB", true, 1},
        {2, "CHANNEL_RIVALS_ARENA", true, 1}, {3, "CHANNEL_QBTV", false, 0},    {1, "BAND_SUPERGROUP", true, 10},
    };
    for (const auto& c : cases) {
        // No case expects 777, so it shows that a failed lookup leaves the caller's id untouched.
        u32 id = 777;
        EXPECT_EQ(Platform::ParseEnumKey(c.kind, c.text, id), c.found) << c.text;
        EXPECT_EQ(id, c.found ? c.id : 777u) << c.text;
    }
    u32 id = 5;
    EXPECT_FALSE(Platform::ParseEnumKey(1, nullptr, id));
    // Longer than 63 characters: cut, so it matches nothing.
    const std::string longName = "BAND_FIGHTHOUND" + std::string(60, 'X');
    // The text has 15 + 60 = 75 characters; its first 63 still end in 48 X's, so cutting must not
    // turn it into the valid name.
    EXPECT_FALSE(Platform::ParseEnumKey(1, longName.c_str(), id));
}
