// The currency and request-state tables and the two registered records, read
// and written by field name as documents and the telemetry see them; and
// "@now" bound into statements.
#include "shop/currencies.h"

#include "game/rules/inventory.h"
#include "game/rules/vanta/booster.h"
#include "tests/playcomponents/shop_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Finds a field's binder by the hash of its name. The result is null when the binder is of another
// kind than asked for, so tests check it before use.
template <typename B>
const B* Binder(const IObject& o, const char* name) {
    return dynamic_cast<const B*>(FindAttribute(o.GetTypeInfo(), HashName(name)));
}

using CurrencyType = CEnumAttributeBinder<CCurrency, ECurrency>;
using Criticality = CEnumAttributeBinder<CQbtvMarketPlaceRequestQueueError, ECriticality>;
using RequestState = CEnumAttributeBinder<CQbtvMarketPlaceRequestQueueError, EMarketplaceRequestState>;
using TimeStamp = CValueAttributeBinder<CQbtvMarketPlaceRequestQueueError, CFixedString<32>>;
using CurrencyValue = CValueAttributeBinder<CCurrency, u32>;

// The factory hands out a plain pointer; wrapping it here deletes the object at the end of the
// test.
std::unique_ptr<IObject> Create(const char* name) { return std::unique_ptr<IObject>(TypeRegistry::Create(name)); }

TEST(Currencies, ACurrencyIsCreatedByNameUnset) {
    std::unique_ptr<IObject> o = Create("CCurrency");
    ASSERT_NE(o, nullptr);
    const CCurrency* c = dynamic_cast<const CCurrency*>(o.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_eCurrencyType, ECURRENCY_INVALID);
    // Unset is the largest u32, so that a value of 0 still counts as a real amount.
    EXPECT_EQ(c->m_uCurrencyValue, 0xFFFFFFFFu);
    // The type has no parent, so its fields are all its own.
    EXPECT_EQ(o->GetTypeInfo()->Parent(), nullptr);
}

TEST(Currencies, CurrencyTypeReadByName) {
    const struct {
        const char* name;
        bool read;
        i32 value;
    } cases[] = {
        {"Coins", true, 0},  {"Vanta Points", true, 1}, {"USD", true, 2},       {"Max", true, 3},
        {"Invalid currency", true, -1}, {"coins", false, -1}, {"Coins ", false, -1}, {"", false, -1},
    };
    // A new object for each name, so a refused name has to leave the initial -1. "Invalid
    // currency" also ends at -1 but is a proper name and returns 1; the return value is what tells
    // them apart. Case and trailing spaces count.
    for (const auto& c : cases) {
        std::unique_ptr<IObject> o = Create("CCurrency");
        const CurrencyType* type = Binder<CurrencyType>(*o, "CurrencyType");
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->SetFromName(o.get(), c.name), c.read ? 1 : 0) << c.name;
        EXPECT_EQ(static_cast<CCurrency*>(o.get())->m_eCurrencyType, c.value) << c.name;
    }
}

TEST(Currencies, OnlyAValueOfExactlyOnePairHasAName) {
    std::unique_ptr<IObject> o = Create("CCurrency");
    CCurrency* c = static_cast<CCurrency*>(o.get());
    const CurrencyType* type = Binder<CurrencyType>(*o, "CurrencyType");
    ASSERT_NE(type, nullptr);
    const char* name = nullptr;
    c->m_eCurrencyType = ECURRENCY_MAX;
    type->GetName(o.get(), name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Max");
    // 4 lies just past the last pair. The name must be set to null, not left at the "Max" from the
    // call before.
    c->m_eCurrencyType = ECurrency(4);
    type->GetName(o.get(), name);
    EXPECT_EQ(name, nullptr);
    // Set from a number: stored only when a pair holds it.
    EXPECT_EQ(type->SetFromValue(o.get(), 1), 1);
    EXPECT_EQ(c->m_eCurrencyType, ECURRENCY_VANTA_POINTS);
    // 7 is in no pair, so the call returns 0 and the earlier value 1 stays.
    EXPECT_EQ(type->SetFromValue(o.get(), 7), 0);
    EXPECT_EQ(c->m_eCurrencyType, ECURRENCY_VANTA_POINTS);

    const CurrencyValue* value = Binder<CurrencyValue>(*o, "CurrencyValue");
    ASSERT_NE(value, nullptr);
    value->Set(o.get(), 250u);
    EXPECT_EQ(c->m_uCurrencyValue, 250u);
    EXPECT_EQ(Currencies::NameOf(Currencies::CurrencyTable(), 2), std::string("USD"));
    // A number without a pair gives null from the table lookup too, so callers must check before
    // using the name.
    EXPECT_EQ(Currencies::NameOf(Currencies::CurrencyTable(), 9), nullptr);
}

TEST(Currencies, AFreshQueueErrorReadsBackItsDefaults) {
    std::unique_ptr<IObject> o = Create("CQbtvMarketPlaceRequestQueueError");
    ASSERT_NE(o, nullptr);
    const Criticality* criticality = Binder<Criticality>(*o, "criticality");
    const RequestState* state = Binder<RequestState>(*o, "request state");
    const TimeStamp* stamp = Binder<TimeStamp>(*o, "time stamp");
    // All three binders are needed below, so the test stops here if one is missing or of another
    // kind.
    ASSERT_TRUE(criticality && state && stamp);
    const char* name = nullptr;
    criticality->GetName(o.get(), name);
    EXPECT_STREQ(name, "ENotCritical");
    state->GetName(o.get(), name);
    EXPECT_STREQ(name, "Request state none");
    EXPECT_STREQ(stamp->Get(o.get()), "");

    // A 40-character stamp keeps its first 31.
    const std::string forty(40, '7');
    // The field holds 32 characters including the end, so 31 of the 40 remain and the rest is cut
    // without an error.
    stamp->Set(o.get(), forty.c_str());
    EXPECT_EQ(std::string(stamp->Get(o.get())), forty.substr(0, 31));
    EXPECT_EQ(state->SetFromName(o.get(), "Request has timed out"), 1);
    EXPECT_EQ(static_cast<CQbtvMarketPlaceRequestQueueError*>(o.get())->m_eRequestState,
              EMarketplaceRequestTimedOut);
    EXPECT_EQ(criticality->SetFromName(o.get(), "ECritical"), 1);
    // A part of a name is not enough: "Critical" is refused, and the field keeps the ECritical set
    // just before.
    EXPECT_EQ(criticality->SetFromName(o.get(), "Critical"), 0);
    EXPECT_EQ(static_cast<CQbtvMarketPlaceRequestQueueError*>(o.get())->m_eCriticality, ECritical);
}

TEST(Currencies, RequestStateNamesInTableOrder) {
    const char* const names[] = {"Request state none",          "Request has not started",
                                 "Request is still initialising", "Request is still processing",
                                 "Request has completed",       "Request has been cancelled",
                                 "Request failed to start",     "Request failed",
                                 "Request has timed out",       "Request state max"};
    const SEnumTable& t = Currencies::RequestStateTable();
    ASSERT_EQ(t.count, 10u);
    // The values run from 0 to 9 without gaps, so the loop index serves as both the value and the
    // place in the list. Each name must also lead back to its value.
    for (i32 v = 0; v < 10; ++v) {
        EXPECT_STREQ(Currencies::NameOf(t, v), names[v]);
        // Starts at a number no state has, so a lookup that reported success without writing would
        // be caught.
        i32 back = -1;
        EXPECT_TRUE(Currencies::ValueOf(t, names[v], back));
        EXPECT_EQ(back, v);
    }
}

// The booster's currency names: "Invalid" and unknown names give coins.
TEST(Currencies, BoosterCurrencyNames) {
    // This is a numbering of its own: "Max" is 2 here but 3 among the currency types above. Case
    // counts, so "Xp" gives 1 while "xp" falls back to 0.
    const struct {
        const char* name;
        i32 value;
    } cases[] = {{"Coins", 0}, {"Xp", 1}, {"Max", 2}, {"Invalid", 0}, {"Gems", 0}, {"xp", 0}};
    for (const auto& c : cases) EXPECT_EQ(Boosters::CurrencyOf(c.name), c.value) << c.name;
}

// "@now" bound as the inventory's clock gives it; a statement without it
// is bound nothing and is no error.
TEST(Currencies, NowIsBoundOnlyWhereTheStatementNamesIt) {
    CShopWorld world;
    ASSERT_TRUE(world.Open());
    // A fixed time makes the bound value predictable. It is larger than 32 bits can hold, so a
    // binding that cut it short would fail.
    InventoryClock::SetNowMs(1234567890123);
    struct SRead {
        // The starting values are ones that no expected result has, so a callback that never ran
        // cannot pass for a good read.
        i32 bindResult = -1;
        i64 now = -1;
        bool isNull = false;
        void Bind(SqlStatement* s) { bindResult = BindNowParameter(s); }
        u32 Row(SqlStatement* s) {
            // The first column is 1 when the parameter was NULL, the second is the parameter
            // itself. Reading both tells a missing binding from a time of 0.
            isNull = s->GetInt(0) != 0;
            now = s->GetInt64(1);
            return 0;
        }
    };
    const struct {
        // In SQLite a parameter that was not bound reads as NULL, so "@later" must give 1 in the
        // first column.
        const char* sql;
        bool bound;
    } cases[] = {{"SELECT @now IS NULL, @now;", true}, {"SELECT @later IS NULL, @later;", false}};
    for (const auto& c : cases) {
        SRead read;
        Pointer<SqlRequest> r(new SqlRequest());
        ASSERT_TRUE(r->SetText(c.sql));
        // The callbacks point at the local "read", so the drain below has to finish the request
        // before this pass of the loop ends.
        r->SetCallbacks(SqlRequest::Bind(&read, &SRead::Bind), SqlRequest::Row(&read, &SRead::Row), {});
        ASSERT_TRUE(SubmitTo(*world.inventory, r));
        ASSERT_TRUE(world.Drain());
        // 0 is expected in both cases: a statement without "@now" is passed over and not reported
        // as a failure.
        EXPECT_EQ(read.bindResult, 0) << c.sql;
        EXPECT_EQ(read.isNull, !c.bound) << c.sql;
        if (c.bound) {
            EXPECT_EQ(read.now, 1234567890123) << c.sql;
        }
    }
    // The time set above is not tied to this test's objects and would stay for later tests.
    InventoryClock::SetNowMs(0);
}

}  // namespace
