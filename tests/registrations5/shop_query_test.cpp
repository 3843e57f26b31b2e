// The shop's item query binders on real SQLite statements, and the
// completion that makes the pending items visible.
#include "game/rules/shop_queries.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

class ShopQueries : public ::testing::Test {
protected:
    // An in-memory database belongs to its connection, so each test starts with an empty one.
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK); }
    void TearDown() override {
        // Must come before the close: SQLite refuses to close a connection that still has an
        // unfinalised statement, and the member's own destructor would run too late.
        m_statement.Finalise();
        sqlite3_close(m_db);
    }
    void Prepare(const char* sql) {
        // The prepare below overwrites the handle, so the previous statement has to be finalised
        // first. The table-driven test prepares once for each case.
        m_statement.Finalise();
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql, -1, m_statement.GetHandleAddress(), nullptr), SQLITE_OK) << sql;
    }
    // The first row's columns as text ("" for NULL).
    std::vector<std::string> Row() {
        std::vector<std::string> out;
        // No row gives an empty vector, which differs from a row of empty strings.
        if (sqlite3_step(m_statement.GetHandle()) != SQLITE_ROW) return out;
        for (int i = 0; i < m_statement.GetColumnCount(); ++i) {
            // The text is null for an SQL NULL, and a std::string must not be built from a null
            // pointer.
            const char* t = m_statement.GetText(i);
            out.push_back(t ? t : "");
        }
        return out;
    }
    sqlite3* m_db = nullptr;
    SqlStatement m_statement;
};

}  // namespace

TEST_F(ShopQueries, EachModeBindsItsParameters) {
    const struct {
        u32 mode;
        u32 itemType;
        // Expected columns in the order of the SELECT: @now, @offset, @maxRows, @trackid. SQLite
        // reads an unbound parameter as NULL, so "" means it was not bound. The page case expects
        // offset 20 and row limit 10 but no track.
        std::vector<std::string> row;
    } cases[] = {
        {ShopQuery::kOneTrack, 4, {"1700000000000", "", "", "77"}},
        {ShopQuery::kPage, 4, {"1700000000000", "20", "10", ""}},
        {ShopQuery::kAllItems, 2, {"1700000000000", "", "", ""}},
        {ShopQuery::kAllItems, 3, {"1700000000000", "", "", ""}},
        {ShopQuery::kAllItems, 10, {"1700000000000", "", "", ""}},
        // Other item types, and types past 10, bind nothing.
        {ShopQuery::kAllItems, 4, {"", "", "", ""}},
        {ShopQuery::kAllItems, 0, {"", "", "", ""}},
        {ShopQuery::kAllItems, 26, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.itemType);
        Prepare("SELECT @now, @offset, @maxRows, @trackid");
        ShopQuery::SParameters q;
        q.m_uMode = c.mode;
        q.m_uItemType = c.itemType;
        // All fields are filled for every case, so a binder that binds more than its mode needs
        // shows up in the row.
        q.m_uOffset = 20;
        q.m_uMaxRows = 10;
        q.m_uTrackId = 77;
        ShopQuery::Binder binder = ShopQuery::ChooseBinder(q);
        ASSERT_NE(binder, nullptr);
        // Binding nothing also counts as success, as for mode kAllItems with item type 4.
        EXPECT_EQ(binder(m_statement, q, 1700000000000), SQLITE_OK);
        EXPECT_EQ(Row(), c.row);
    }
    ShopQuery::SParameters unknown;
    unknown.m_uMode = 3;
    // An unknown mode gives a null binder, so a caller has to check before calling it.
    EXPECT_EQ(ShopQuery::ChooseBinder(unknown), nullptr);
}

TEST_F(ShopQueries, AStatementWithoutTheParametersIsLeftAsItIs) {
    Prepare("SELECT 5");
    ShopQuery::SParameters q;
    q.m_uMode = ShopQuery::kPage;
    // The statement has no parameters at all, and names it lacks are not reported as errors.
    EXPECT_EQ(ShopQuery::BindPage(m_statement, q, 9), SQLITE_OK);
    EXPECT_EQ(Row(), (std::vector<std::string>{"5"}));
    // Has no prepared statement behind it, so the very first bind fails and its code is passed on.
    SqlStatement none;
    EXPECT_EQ(ShopQuery::BindTrack(none, q, 9), SQLITE_MISUSE) << "what binding @now reported";
}

TEST(ShopQueryCompletion, ThePendingItemsBecomeVisibleAndTheCompletionHearsTheResult) {
    struct SListener {
        int calls = 0;
        int result = -1;
        void Done(int r) {
            ++calls;
            result = r;
        }
    } listener;
    struct SRequest : CRefCounted {};
    ShopQuery::TSection<int> section;
    // Completion takes the front of the queue: 4 goes and 5 remains.
    section.m_requests = {4, 5};
    Pointer<CRefCounted> request(new SRequest());
    // The section's reference is the second one. A count of 1 afterwards shows that the section
    // dropped its own and no more.
    section.m_request = request;
    section.m_pending = {1, 2, 3};
    // The old visible item is replaced, not added to: 9 is absent from the result.
    section.m_visible = {9};
    section.m_completion = Delegate<void(int)>(&listener, &SListener::Done);
    ShopQuery::OnComplete(section, 101);
    EXPECT_EQ(section.m_requests.size(), 1u);
    EXPECT_EQ(section.m_requests.front(), 5u);
    EXPECT_FALSE(section.m_request);
    EXPECT_EQ(request->GetRefCount(), 1);
    EXPECT_EQ(section.m_visible, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(section.m_pending.empty());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.result, 101);
    // An empty queue and no completion: the lists still change over.
    section.m_requests.clear();
    section.m_completion = Delegate<void(int)>();
    section.m_pending = {8};
    // The request is already empty here as well, so completion must cope with nothing to pop,
    // release or call.
    ShopQuery::OnComplete(section, 0);
    EXPECT_EQ(section.m_visible, (std::vector<int>{8}));
    // Still one call, since the listener's delegate was replaced by an empty one.
    EXPECT_EQ(listener.calls, 1);
}
