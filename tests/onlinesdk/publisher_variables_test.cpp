// The publisher variables record and its store: each record read from a
// reply body files its JSON object, with the record's versions, under its
// name.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/services/lk_publisher_variables.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <string>

using taskwire::Frame;
using taskwire::Wire;

namespace {

// A version travels as the tag 6 and two bytes, low byte first: 14 goes out as 06 0e 00.
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }

// The fields go in the order the record reads them. The JSON is one string field, so broken JSON
// still makes a record that can be read to its end.
Wire SetWire(uint16_t major, uint16_t minor, const std::string& name, const std::string& json) {
    return U16(major).append(U16(minor)).str(name).str(json);
}

// The set filed under name, or null.
const lkJSONObject* Filed(const lkPublisherVariablesStore& store, const char* name) {
    const lkJSONObject* sets = store.getVariables().getObject();
    if (!sets) return nullptr;
    const lkJSONValue* set = sets->find(lkString(name));
    return set ? set->getObject() : nullptr;
}

// Numbers are compared as text too: 20 in the JSON is expected as "20". A null object, an absent
// member and a value without text give "<missing>", which keeps a null pointer out of std::string.
std::string Text(const lkJSONObject* object, const char* member) {
    const lkJSONValue* value = object ? object->find(lkString(member)) : nullptr;
    const lkString* text = value ? value->getText() : nullptr;
    return text ? std::string(text->getBuffer()) : std::string("<missing>");
}

// Reading goes through the store's own record, because that record's link to the store is what
// gets the object filed.
bool Read(lkPublisherVariablesStore& store, const Wire& wire) {
    lkReference<lkByteBuffer> buffer = Frame(wire);
    return store.getRecord().deserialize(*buffer);
}

TEST(PublisherVariables, AnObjectIsFiledUnderItsNameWithTheRecordsVersions) {
    lkPublisherVariablesStore store;
    EXPECT_EQ(store.getRecord().m_store, &store);
    ASSERT_TRUE(Read(store, SetWire(3, 14, "shop", R"({"discount": 20, "banner": "spring"})")));
    const lkJSONObject* shop = Filed(store, "shop");
    ASSERT_NE(shop, nullptr);
    // Two members from the JSON plus the two versions.
    EXPECT_EQ(shop->getCount(), 4u);
    EXPECT_EQ(Text(shop, "discount"), "20");
    EXPECT_EQ(Text(shop, "banner"), "spring");
    EXPECT_EQ(Text(shop, "MajorVersion"), "3");
    EXPECT_EQ(Text(shop, "MinorVersion"), "14");

    // A second set goes beside the first; the same name again replaces it.
    ASSERT_TRUE(Read(store, SetWire(1, 0, "events", "{}")));
    ASSERT_TRUE(Read(store, SetWire(4, 1, "shop", R"({"discount": 5})")));
    EXPECT_EQ(store.getVariables().getObject()->getCount(), 2u);
    EXPECT_EQ(Text(Filed(store, "shop"), "discount"), "5");
    // The old object is dropped whole, not merged member by member: banner came with the first
    // shop and is gone after the second.
    EXPECT_EQ(Text(Filed(store, "shop"), "banner"), "<missing>");
    EXPECT_EQ(Text(Filed(store, "shop"), "MajorVersion"), "4");
    EXPECT_EQ(Text(Filed(store, "events"), "MinorVersion"), "0");
}

TEST(PublisherVariables, TheServersVersionMembersAreReplaced) {
    lkPublisherVariablesStore store;
    // 99 and "x" give way to the record's own 7 and 8, whatever type the server's members had,
    // while "a" stays.
    ASSERT_TRUE(Read(store, SetWire(7, 8, "s", R"({"MajorVersion": 99, "MinorVersion": "x", "a": 1})")));
    EXPECT_EQ(Text(Filed(store, "s"), "MajorVersion"), "7");
    EXPECT_EQ(Text(Filed(store, "s"), "MinorVersion"), "8");
    EXPECT_EQ(Text(Filed(store, "s"), "a"), "1");
}

TEST(PublisherVariables, ANameOf20CharactersIsFiledUnderItsFirst15) {
    lkPublisherVariablesStore store;
    // Names that share their first 15 characters therefore meet under one key, where the later set
    // replaces the earlier.
    ASSERT_TRUE(Read(store, SetWire(1, 1, "abcdefghijklmnopqrst", R"({"v": 1})")));
    EXPECT_NE(Filed(store, "abcdefghijklmno"), nullptr);
    EXPECT_EQ(Filed(store, "abcdefghijklmnopqrst"), nullptr);
}

TEST(PublisherVariables, TextsThatAreNotOneObjectFail) {
    struct Case {
        const char* name;
        Wire wire;
        const char* filedEmpty;  // the name an empty object lands under, if any
    };
    // JSON that parses but is no object fails and still files an empty object under its name. A
    // text that does not parse, or a record with an unreadable field, files nothing.
    const Case cases[] = {
        {"an array", SetWire(1, 2, "arr", "[1, 2]"), "arr"},
        {"a number", SetWire(1, 2, "num", "42"), "num"},
        {"not JSON", SetWire(1, 2, "bad", "tru"), nullptr},
        {"an empty text", SetWire(1, 2, "empty", ""), nullptr},
        {"a cut record", U16(1).append(U16(2)).str("cut"), nullptr},
        {"a version of another type", Wire().u32(1).append(U16(2)).str("typed").str("{}"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so that the count of 0 or 1 below comes from this record
        // alone.
        lkPublisherVariablesStore store;
        EXPECT_FALSE(Read(store, c.wire));
        const lkJSONObject* sets = store.getVariables().getObject();
        ASSERT_NE(sets, nullptr);
        EXPECT_EQ(sets->getCount(), c.filedEmpty ? 1u : 0u);
        if (c.filedEmpty) {
            const lkJSONObject* filed = Filed(store, c.filedEmpty);
            ASSERT_NE(filed, nullptr);
            EXPECT_EQ(filed->getCount(), 0u);
        }
    }
}

TEST(PublisherVariables, ARecordWithoutAStoreOnlyChecksTheFormat) {
    lkPublisherVariablesInfo record;
    lkReference<lkByteBuffer> good = Frame(SetWire(1, 2, "n", R"({"a": 1})"));
    // The record is well formed; the result is false for want of a store to file it in.
    EXPECT_FALSE(record.deserialize(*good));
    // The whole record was consumed: a second one follows it.
    lkReference<lkByteBuffer> two = Frame(SetWire(1, 2, "n", "{}").append(SetWire(3, 4, "m", R"({"b": 2})")));
    EXPECT_FALSE(record.deserialize(*two));
    lkPublisherVariablesStore store;
    EXPECT_TRUE(store.getRecord().deserialize(*two));
    EXPECT_EQ(Text(Filed(store, "m"), "b"), "2");
}

TEST(PublisherVariables, SetVariablesWithoutAnObjectFilesAnEmptyOne) {
    lkPublisherVariablesStore store;
    ASSERT_TRUE(Read(store, SetWire(1, 1, "k", R"({"old": true})")));
    // The call reports false and still replaces the old set; 5 and 6 are not added to the empty
    // object.
    EXPECT_FALSE(store.setVariables("k", nullptr, 5, 6));
    ASSERT_NE(Filed(store, "k"), nullptr);
    EXPECT_EQ(Filed(store, "k")->getCount(), 0u);
}

}  // namespace
