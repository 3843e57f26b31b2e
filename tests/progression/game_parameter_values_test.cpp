// The typed values of the game parameters, read from a definitions database
// on disk through the real store (the inventory database with the
// definitions attached as "Definitions"), and the numbered file names of
// the database downloads.
#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/rules/goals/qbtv_data_types.h"
#include "game/services/game_parameters.h"
#include "storage/sql/database.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace {

// The ASSERTs return from this function alone, which is why it is void and why its caller wraps it
// to stop as well. The rows are pasted into the statement as SQL text, for example ('P1',1,'10').
void MakeDefinitions(const std::string& path, const std::string& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = "DROP TABLE IF EXISTS GameParameter;"
                            "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);"
                            "INSERT INTO GameParameter VALUES" + rows + ";";
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // Closed before the store's database attaches the same file.
    sqlite3_close(db);
}

class GameParameterValues : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one object for the whole process, so only the first test to get
        // here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        manager = new CDatabaseDownloadManager();
        // RegisterFeature takes the address of an IRegistered pointer. The address of the
        // manager's own pointer would not convert to that, so a second variable of the base type
        // is needed.
        IRegistered* r = manager;
        ASSERT_EQ(registry.RegisterFeature(CDatabaseDownloadManager::kKey, &r), 1u);
        store.SetSource(&source);
        store.SubscribeEvents();
    }
    void TearDown() override {
        // The store stops listening first, so no event reaches it during the rest. Close is
        // followed by a drain so that requests still pending are finished before the registry
        // shuts down.
        store.UnsubscribeEvents();
        db.Close();
        Drain();
        registry.Shutdown();
    }
    void Drain() {
        // Waits until no request is pending, with Update called to keep the database moving. If
        // the wait gives up, the test fails with the message below.
        EXPECT_TRUE(WaitWallTime([this] { return !db.HasPendingRequests(); }, [this] { db.Update(); }))
            << "the database worker did not finish";
    }
    // The definitions with these rows, read by the store as the game does
    // once its three announcements have come.
    void Load(const std::string& rows) {
        ASSERT_NO_FATAL_FAILURE(MakeDefinitions(dir.File("defs.db"), rows));
        // The inventory database is created empty if it is not there. The definitions are not in
        // it and come in through the attach, which must wait until the open has been carried out.
        db.Open(dir.File("inventory.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Drain();
        ASSERT_TRUE(db.IsOpen());
        db.Execute(("ATTACH '" + dir.File("defs.db") + "' AS Definitions;").c_str());
        Drain();
        manager->AnnounceInitialised();
        // A posted event stays in the queue until Dispatch, so the second announcement reaches the
        // store before the third, the published database, is made.
        EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
        EventManager::Instance().Dispatch();
        manager->Publish(&db);
        // Reading needs turns of both sides: the store acts in Update, and the drain lets the
        // database finish what was asked. The check after the loop fails if four turns were too
        // few.
        for (int i = 0; i < 4; ++i) {
            store.Update();
            Drain();
        }
        ASSERT_TRUE(store.HasParameters());
    }

    // Members are destroyed from last to first, so the store goes before the source it reads from,
    // the source before the database, and the directory last of all. The source also needs the
    // database to be declared before it.
    TempDir dir;
    ServiceRegistry registry;
    CDatabase db;
    CDatabaseParameterSource source{&db};
    CDatabaseDownloadManager* manager = nullptr;
    CGameParameters store;
};

TEST_F(GameParameterValues, EachRowIsReadAsTheValueOfItsTypeCodeOnly) {
    const std::string longText(140, 'w');
    // The type codes in use are 0 for text, 1 for unsigned, 2 for float, 3 for bool and 4 for
    // signed. Ten rows go in and nine come out, as the code 7 of Odd is not known.
    ASSERT_NO_FATAL_FAILURE(Load("('Greeting',0,'hello'),('Banner',0,'" + longText +
                                 "'),('Base',1,'12 apples'),('Nothing',1,''),('Ratio',2,'0.25'),"
                                 "('Scale',2,'-1.5e2'),('On',3,'true'),('Capital',3,'True'),('Signed',4,'-7'),"
                                 "('Odd',7,'9')"));
    EXPECT_EQ(store.GetParameterCount(), 9u) << "type 7 makes nothing";
    // An empty optional means that the view of that type must not answer, so each row is tried
    // against all five. The text of 140 letters is cut to 127, '12 apples' reads as 12, an empty
    // number as 0, and only the exact word 'true' is true: 'True' still answers, but with false.
    struct SCase {
        const char* name;
        std::optional<std::string> text;
        std::optional<u32> uintValue;
        std::optional<f32> floatValue;
        std::optional<bool> flag;
        std::optional<i32> intValue;
    } cases[] = {
        {"Greeting", "hello", {}, {}, {}, {}},
        {"Banner", longText.substr(0, 127), {}, {}, {}, {}},
        {"Base", {}, 12u, {}, {}, {}},
        {"Nothing", {}, 0u, {}, {}, {}},
        {"Ratio", {}, {}, 0.25f, {}, {}},
        {"Scale", {}, {}, -150.0f, {}, {}},
        {"On", {}, {}, {}, true, {}},
        {"Capital", {}, {}, {}, false, {}},
        {"Signed", {}, {}, {}, {}, -7},
        {"Odd", {}, {}, {}, {}, {}},
        {"Missing", {}, {}, {}, {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = CDefaultQBTVDataTypeString::Find(&store, c.name);
        const auto uintValue = CDefaultQBTVDataTypeUInt::Find(&store, c.name);
        const auto floatValue = CDefaultQBTVDataTypeFloat::Find(&store, c.name);
        const auto flag = CDefaultQBTVDataTypeBool::Find(&store, c.name);
        const auto intValue = CDefaultQBTVDataTypeInt::Find(&store, c.name);
        // Presence is compared before the values. Further down, a view that does not answer is
        // replaced by the same default on both sides, which by itself could not tell a stored 0
        // from no value.
        ASSERT_EQ(text.has_value(), c.text.has_value());
        ASSERT_EQ(uintValue.has_value(), c.uintValue.has_value());
        ASSERT_EQ(floatValue.has_value(), c.floatValue.has_value());
        ASSERT_EQ(flag.has_value(), c.flag.has_value());
        ASSERT_EQ(intValue.has_value(), c.intValue.has_value());
        EXPECT_EQ(text ? std::string(text->m_szValue.c_str()) : "", c.text.value_or(""));
        EXPECT_EQ(uintValue ? uintValue->m_uValue : 0u, c.uintValue.value_or(0));
        EXPECT_FLOAT_EQ(floatValue ? floatValue->m_fValue : 0.0f, c.floatValue.value_or(0.0f));
        EXPECT_EQ(flag && flag->m_bValue, c.flag.value_or(false));
        EXPECT_EQ(intValue ? intValue->m_iValue : 0, c.intValue.value_or(0));
        // Whichever view answers carries the row's name and its hash.
        const CDefaultQBTVDataTypeBase* view = text       ? static_cast<const CDefaultQBTVDataTypeBase*>(&*text)
                                               : uintValue ? static_cast<const CDefaultQBTVDataTypeBase*>(&*uintValue)
                                               : floatValue ? static_cast<const CDefaultQBTVDataTypeBase*>(&*floatValue)
                                               : flag       ? static_cast<const CDefaultQBTVDataTypeBase*>(&*flag)
                                               : intValue   ? static_cast<const CDefaultQBTVDataTypeBase*>(&*intValue)
                                                            : nullptr;
        // Odd and Missing have no view to look at. For the other names just one view answers, so
        // the order of the choice above does not matter.
        if (view) {
            EXPECT_STREQ(view->GetName(), c.name);
            EXPECT_EQ(view->GetNameHash(), HashName(c.name).Value());
        }
    }
}

TEST_F(GameParameterValues, TheThirtyThirdRowIsNotKept) {
    std::string rows;
    // The values are ten times the row number, so P32 must read 320. A row stored under another
    // row's name would show.
    for (u32 i = 1; i <= 33; ++i) {
        if (!rows.empty()) rows += ",";
        rows += "('P" + std::to_string(i) + "',1,'" + std::to_string(i * 10) + "')";
    }
    ASSERT_NO_FATAL_FAILURE(Load(rows));
    EXPECT_EQ(store.GetParameterCount(), CGameParameters::kMaxParameters);
    for (u32 i = 1; i <= 32; ++i) {
        const auto value = CDefaultQBTVDataTypeUInt::Find(&store, ("P" + std::to_string(i)).c_str());
        ASSERT_TRUE(value) << i;
        EXPECT_EQ(value->m_uValue, i * 10);
    }
    // The first 32 rows are kept and the one after them is dropped, without making the load fail.
    EXPECT_FALSE(CDefaultQBTVDataTypeUInt::Find(&store, "P33"));
}

// A store that has not loaded, no store, no name and no record all give an empty view, so callers
// need to check only the result.
TEST(GameParameterValueViews, WithoutALoadedStoreOrARecordNoViewAnswers) {
    CGameParameters unloaded;
    EXPECT_FALSE(CDefaultQBTVDataTypeString::Find(&unloaded, "Greeting"));
    EXPECT_FALSE(CDefaultQBTVDataTypeFloat::Find(nullptr, "Ratio"));
    EXPECT_FALSE(CDefaultQBTVDataTypeBool::Find(&unloaded, nullptr));
    EXPECT_FALSE(CDefaultQBTVDataTypeBool::From(nullptr));
    // The record is a temporary and its holder is gone at the end of this line, while the view is
    // read afterwards. The view must therefore carry its own copy of the name.
    const auto text = CDefaultQBTVDataTypeString::From(CGameParameter::Create(std::string(40, 'n').c_str(), 0, "t").get());
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->GetName()), std::string(31, 'n')) << "names keep 31 characters";
}

// The number is filled up with zeros to three digits but never cut, so 1234 keeps its four. A null
// name counts as an empty one and leaves just the number and the underscore.
TEST(NumberedNames, TheNumberHasAtLeastThreeDigitsBeforeTheName) {
    const struct {
        const char* name;
        i32 number;
        const char* expected;
    } cases[] = {
        {"Definitions", 7, "007_Definitions"},
        {"Definitions", 1234, "1234_Definitions"},
        {"Shop.db", 5, "005_Shop.db"},
        {"", 0, "000_"},
        {nullptr, 12, "012_"},
    };
    for (const auto& c : cases) EXPECT_STREQ(FormatNumberedName(c.name, c.number).c_str(), c.expected) << c.expected;
    const std::string longName(300, 'x');
    // The 259 characters are the four of '001_' and the first 255 of the name, so it is the name's
    // end that is lost and not the number.
    EXPECT_EQ(FormatNumberedName(longName.c_str(), 1).Length(), 259u) << "cut to what the name holds";
}

}  // namespace
