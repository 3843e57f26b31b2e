/*
 * Checks the telemetry values themselves: what type and interfaces each kind reports, how lists
 * and texts are cut to size, and how named enum values are looked up. The tests built on
 * ValuesTest then publish values into a real directory and follow the changed flags that each sink
 * has on a value. A read is a pair, BeginRead and EndRead with the same sink number, and ending it
 * clears the flag for that sink. The last tests set and read from two threads, where a setter must
 * not wait for an open read and the reader must see whole values in order.
 */
#include "tests/telemetry/telemetry_fixture.h"

#include "core/type/type_info.h"
#include "telemetry/directory/telemetry_enums.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// The value 1 stands here twice under different names, so a lookup has no single answer for it and
// must give null, while 2 still gives "Two".
const STelemetryEnumName kTwice[] = {{1, "One"}, {1, "Uno"}, {2, "Two"}};

// A null name in a case means that GetName must return a null pointer. That is not the same as the
// empty name listed for kAuditLogReason at 0, which must come back as an empty text.
TEST(TelemetryCleverEnum, NamesOnlyValuesListedOnce) {
    struct Case {
        STelemetryEnumTable table;
        i32 value;
        const char* name;
    } cases[] = {
        {TelemetryEnums::kGameMode, 6, nullptr},
        {TelemetryEnums::kGameMode, -1, "Invalid"},
        {TelemetryEnums::kGameMode, 3, "QBTV OnBoarding"},
        {TelemetryEnums::kAuditLogReason, 0, ""},
        {TelemetryEnums::kDifficulty, -1, "Difficulty Not Set"},
        {TelemetryEnums::kShopItemType, -2, "ESHOPITEM_INVALID"},
        {TelemetryEnums::kShopItemType, 19, "ESHOPITEM_MAX"},
        {TelemetryEnums::kRequestState, 8, "Request has timed out"},
        {TelemetryEnums::kMarketplaceAction, 3, "EMarketplaceAction_AddCurrency"},
        {TelemetryEnums::kMatchResult, 3, "Draw"},
        {TelemetryEnums::kPlayType, 2, "EntryRequirement"},
        {MakeTelemetryEnumTable(kTwice), 1, nullptr},
        {MakeTelemetryEnumTable(kTwice), 2, "Two"},
    };
    for (const Case& c : cases) {
        TelemetryCleverEnum e(c.table);
        e.SetValue(c.value);
        void* iface = nullptr;
        ASSERT_TRUE(e.IsA(&ITelemetryCleverEnum_Id, iface));
        // IsA hands out the interface as a void pointer, so it has to be cast to exactly the
        // interface that was asked for; a cast to another base could land on the wrong address.
        const char* name = static_cast<ITelemetryCleverEnum*>(iface)->GetName();
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.value;
        else
            EXPECT_EQ(name, nullptr) << c.value;
        EXPECT_EQ(e.GetType(), 11u);
    }
}

// Interfaces are matched by the address of their id object and not by its text: the integer list
// answers to ITelemetryArray_Id but refuses the copy with the same name. Code that asks for an
// interface must pass the shared id object.
TEST(TelemetryProvider, InterfacesAnsweredByKind) {
    TelemetryValue<u32> scalar;
    TelemetryFloatList floats;
    TelemetryIntList ints;
    TelemetryCleverEnum e(TelemetryEnums::kGameMode);
    const TelemetryInterfaceId same{"ITelemetryArray"};  // equal text, other address
    struct Case {
        TelemetryProvider* p;
        const TelemetryInterfaceId* id;
        bool answers;
    } cases[] = {
        {&scalar, &ITelemetryDataCore_Id, true}, {&scalar, &ITelemetryArray_Id, false},
        {&scalar, &ITelemetryCleverEnum_Id, false}, {&floats, &ITelemetryArray_Id, true},
        {&floats, &ILoadTelemetryData_Id, false}, {&ints, &ILoadTelemetryData_Id, true},
        {&ints, &ILoadTelemetryArray_Id, true}, {&ints, &ITelemetryArray_Id, true},
        {&ints, &same, false}, {&e, &ITelemetryCleverEnum_Id, true}, {&e, &ITelemetryDataCore_Id, true},
    };
    for (const Case& c : cases) {
        // The pointer starts as non-null so that a refusal has to clear it; if IsA left it alone,
        // the check for null below would fail.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.p->IsA(c.id, out), c.answers) << c.id->m_szName;
        EXPECT_EQ(out != nullptr, c.answers);
    }
}

TEST(TelemetryProvider, TypedStorageAndGetters) {
    TelemetryString<32> s;
    s.SetValue(CFixedString<32>("abc"));
    u32 type = 0;
    const void* v = s.GetValue(type);
    EXPECT_EQ(type, 7u);
    // For a text, GetValue returns the address of a character pointer, one step further away than
    // the text, whereas GetData returns the fixed string object itself.
    EXPECT_STREQ(*static_cast<const char* const*>(v), "abc");
    EXPECT_STREQ(s.GetAsText(), "abc");
    auto* fixed = static_cast<CFixedString<32>*>(s.GetData());
    EXPECT_STREQ(fixed->c_str(), "abc");
    EXPECT_EQ(fixed->Length(), 3u);
    EXPECT_STREQ(s.GetAsString().c_str(), "abc");

    TelemetryString<256> longText;
    longText.SetValue(CFixedString<256>(std::string(300, 'x').c_str()));
    EXPECT_EQ(longText.GetAsString().Length(), 255u);

    TelemetryValue<u64> big;
    big.SetValue(0x1122334455667788ull);
    EXPECT_EQ(big.GetAsUInt64(), 0x1122334455667788ull);
    EXPECT_EQ(big.GetType(), 5u);
    // A 16-byte read of an 8-byte value reads no further than the value.
    u8 block[16];
    // The block is not initialised, so the upper eight bytes must be zeroed by the call; the loop
    // below relies on it.
    big.GetAsBlock16(block);
    u64 low;
    std::memcpy(&low, block, 8);
    EXPECT_EQ(low, 0x1122334455667788ull);
    for (int i = 8; i < 16; ++i) EXPECT_EQ(block[i], 0);
    // A number has no text form through this getter: it gives null, so callers must check before
    // they use the result.
    EXPECT_EQ(big.GetAsText(), nullptr);

    TelemetryValue<f32> f;
    f.SetValue(-2.5f);
    EXPECT_EQ(f.GetAsFloat(), -2.5f);
    TelemetryValue<bool> b;
    b.SetValue(true);
    EXPECT_TRUE(b.GetAsBool());
}

// The length is given in bytes and whole 4-byte elements are taken: 6 bytes give one element and
// the odd two are ignored. 40 bytes would be ten elements and are cut to six.
TEST(TelemetryIntList, SetElementsByByteLength) {
    struct Case {
        u32 startCount;
        u32 bytes;
        std::vector<i32> expected;
    } cases[] = {
        {5, 8, {10, 11}},
        {0, 20, {10, 11, 12, 13, 14}},
        {0, 6, {10}},
        {0, 0, {}},
        {0, 40, {10, 11, 12, 13, 14, 15}},  // cut to the six the list holds
    };
    const i32 data[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (const Case& c : cases) {
        TelemetryIntList list;
        const i32 seven[6] = {7, 7, 7, 7, 7, 7};
        // The list is first filled with sevens, so an element left over from the earlier content
        // would be seen. With a start count of 5 and then 8 bytes, the count must shrink from five
        // to two.
        list.SetElements(seven, c.startCount * 4);
        list.SetElements(data, c.bytes);
        u32 element = 0;
        ASSERT_EQ(list.GetCount(element), c.expected.size()) << c.bytes;
        EXPECT_EQ(element, 2u);
        for (u32 i = 0; i < c.expected.size(); ++i) EXPECT_EQ(*static_cast<const i32*>(list.GetAt(i)), c.expected[i]);
    }
    TelemetryIntList list;
    list.SetElements(data, 12);
    const i32 v = 99;
    void* loader = nullptr;
    ASSERT_TRUE(list.IsA(&ILoadTelemetryArray_Id, loader));
    // The last argument picks the element: of 10, 11, 12 the middle one becomes 99, and the count
    // stays at three.
    static_cast<ILoadTelemetryArray*>(loader)->LoadAt(&v, 1234, 1);
    u32 element = 0;
    EXPECT_EQ(list.GetCount(element), 3u);
    EXPECT_EQ(*static_cast<const i32*>(list.GetAt(1)), 99);
    ASSERT_TRUE(list.IsA(&ILoadTelemetryData_Id, loader));
    EXPECT_EQ(static_cast<ILoadTelemetryData*>(loader)->GetLoadType(), 12u);
}

// Key "K" in group "G" is routed to two sinks. In the tests below KeyArchive shows up as sink 4,
// EventLog as 5 and Rewards as 6.
class ValuesTest : public TelemetryTest {
protected:
    void SetUp() override {
        TelemetryTest::SetUp();
        Apply(
            "<Telemetry><Session Name=\"G\"><Element Name=\"K\"><Destination DispatcherName=\"KeyArchive\"/>"
            "<Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry>");
    }
};

// Each sink has its own changed flag: a set raises all of them, and the end of a read lowers the
// reader's own. Sink 4 can thus be done with a value that sink 5 has still to send.
TEST_F(ValuesTest, ChangedFlagsPerReader) {
    TelemetryValue<i32> v;
    v.Publish("K", "G", 5);
    EXPECT_FALSE(v.IsChanged(4));  // Publish marks nothing
    EXPECT_FALSE(v.IsChanged(5));
    v.SetValue(6);
    EXPECT_TRUE(v.IsChanged(4));
    EXPECT_TRUE(v.IsChanged(5));
    u32 type = 0;
    bool changed = false;
    EXPECT_EQ(v.BeginRead(type, 4, changed), 2u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(v.GetAsInt32(), 6);
    v.EndRead(4);
    EXPECT_FALSE(v.IsChanged(4));
    EXPECT_TRUE(v.IsChanged(5));
    // The same value again still counts as a change.
    v.SetValue(6);
    EXPECT_TRUE(v.IsChanged(4));
    // A sink the value does not list: the caller's flag stays as it was.
    bool untouched = true;
    EXPECT_EQ(v.BeginRead(type, 7, untouched), 2u);
    EXPECT_TRUE(untouched);
    v.EndRead(7);
    EXPECT_FALSE(v.IsChanged(7));
}

TEST_F(ValuesTest, AdoptingRoutesKeepsFlagsOfSinksThatStay) {
    TelemetryValue<u32> v;
    v.Publish("K", "G", 1);
    v.SetValue(2);
    u32 type;
    bool changed;
    v.BeginRead(type, 4, changed);
    v.EndRead(4);  // 4 read, 5 still changed
    // The published value takes over the new routes without being published again. EventLog moves
    // from second place to first and keeps its raised flag, so flags must follow the sink and not
    // the position. Rewards is new and starts unchanged.
    Apply(
        "<Telemetry><Session Name=\"G\"><Element Name=\"K\"><Destination DispatcherName=\"EventLog\"/>"
        "<Destination DispatcherName=\"Rewards\"/></Element></Session></Telemetry>");
    EXPECT_EQ(Sinks(v), (std::vector<u32>{5, 6}));
    EXPECT_TRUE(v.IsChanged(5));
    EXPECT_FALSE(v.IsChanged(6));
    EXPECT_FALSE(v.IsChanged(4));
}

TEST_F(ValuesTest, PublishingMovesBetweenGroups) {
    TelemetryValue<u32> v;
    v.Publish("K", "G", 1);
    // Publishing again under the same key and group must not enter the value twice, which the
    // count of one below proves.
    v.Publish("K", "G", 2);
    struct SCount {
        int n = 0;
        void Add(u32, TelemetryProvider*) { ++n; }
    } count;
    directory->ForEachProviderInGroup(Telemetry::HashName("G"), TelemetryDirectory::GroupDelegate(&count, &SCount::Add));
    EXPECT_EQ(count.n, 1);
    v.Publish("K", "H", 3);
    EXPECT_EQ(directory->GetProvider("K", "G"), nullptr);
    EXPECT_EQ(directory->GetProvider("K", "H"), &v);
    // Once its last value has moved to "H", the emptied group "G" is gone, so one group remains.
    EXPECT_EQ(directory->GetGroupCount(), 1u);
    // The sinks of the old route stay: "H" has no route for "K".
    EXPECT_EQ(Sinks(v), (std::vector<u32>{4, 5}));
}

// The game loop sets values every frame; a dispatcher reading one on its
// own thread must not make the setter wait.
TEST_F(ValuesTest, SettersNeverWaitForAReader) {
    TelemetryString<32> text;
    TelemetryValue<u32> number;
    text.Publish("K", "G", CFixedString<32>("first"));
    number.Publish("K", "G", 1);
    std::promise<void> reading, done;
    std::thread dispatcher([&] {
        u32 type;
        bool changed = false;
        text.BeginRead(type, 5, changed);
        number.BeginRead(type, 5, changed);
        reading.set_value();
        done.get_future().wait();
        // The reader sees the value it opened, whole.
        EXPECT_STREQ(text.GetAsText(), "first");
        EXPECT_EQ(number.GetAsUInt32(), 1u);
        text.EndRead(5);
        number.EndRead(5);
    });
    reading.get_future().wait();
    auto set = std::async(std::launch::async, [&] {
        for (u32 i = 0; i < 1000; ++i) number.SetValue(i);
        text.SetValue(CFixedString<32>("second"));
        number.SetValue(77);
    });
    // If a setter did block, the wait ends after five seconds and the test fails without hanging.
    // The reader is then released and joined before set.wait(), because a blocked setter could
    // finish only after that.
    EXPECT_EQ(set.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(number.IsChanged(5));
    done.set_value();
    dispatcher.join();
    set.wait();
    // The last value set reached the value, marked changed for every sink.
    u32 type;
    bool changed = false;
    // The dispatcher's EndRead(5) came after these sets, yet the flag for sink 5 must still be up:
    // ending a read may not clear a change that the reader has not seen.
    number.BeginRead(type, 5, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(number.GetAsUInt32(), 77u);
    number.EndRead(5);
    EXPECT_TRUE(number.IsChanged(4));
    EXPECT_FALSE(number.IsChanged(5));
    EXPECT_STREQ(text.Get().c_str(), "second");
}

TEST_F(ValuesTest, ConcurrentReadersSeeConsistentText) {
    TelemetryString<64> text;
    text.Publish("K", "G", CFixedString<64>("aaaaaaaaaaaaaaaa"));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop.load()) {
            u32 type;
            bool changed;
            text.BeginRead(type, 5, changed);
            // The text is copied into a string while the read is open, since the pointer is into a
            // value that may change once the read ends.
            const std::string seen = text.GetAsText();
            if (seen != std::string(16, 'a') && seen != std::string(16, 'b')) ++bad;
            text.EndRead(5);
        }
    });
    // Both texts have 16 characters, so a torn read shows as a mix of letters and not as a
    // different length. The first set, with i at 0, writes the b's over the published a's.
    for (int i = 0; i < 20000; ++i) text.SetValue(CFixedString<64>(std::string(16, i % 2 ? 'a' : 'b').c_str()));
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

// Values handed over while a reader holds the lock arrive in order: a
// reader never sees an older value after a newer one.
TEST_F(ValuesTest, HandedOverValuesNeverGoBackwards) {
    // The numbers set rise by one each time, so a reader that sees a smaller number than before
    // has been given an older value late.
    TelemetryValue<u32> number;
    number.Publish("K", "G", 0);
    std::atomic<bool> stop{false};
    std::atomic<int> backwards{0};
    std::thread reader([&] {
        u32 last = 0;
        while (!stop.load()) {
            u32 type;
            bool changed;
            number.BeginRead(type, 5, changed);
            const u32 seen = number.GetAsUInt32();
            // Holds the read open a little longer, which makes it likelier that sets arrive during
            // it and have to be handed over.
            for (int i = 0; i < 50; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
            number.EndRead(5);
            if (seen < last) ++backwards;
            last = seen;
        }
    });
    for (u32 i = 1; i <= 200000; ++i) number.SetValue(i);
    stop = true;
    reader.join();
    EXPECT_EQ(backwards.load(), 0);
    // With the reader joined, the last number must have arrived even if it was set during an open
    // read.
    EXPECT_EQ(number.Get(), 200000u);
}

TEST(TelemetryLogData, RegisteredWithTwoStringFields) {
    IObject* o = TypeRegistry::Create("CTDGTelemetryLogData");
    ASSERT_NE(o, nullptr);
    const CTypeInfo* t = o->GetTypeInfo();
    ASSERT_EQ(t->Fields().Count(), 2u);
    EXPECT_STREQ(t->Fields()[0]->Name(), "Key");
    EXPECT_STREQ(t->Fields()[1]->Name(), "Message");
    EXPECT_EQ(t->Fields()[0]->GetKind(), 7u);
    auto* key = static_cast<const CValueField*>(t->Fields()[0]);
    const char* text = std::string(100, 'k').c_str();
    const std::string hundred(100, 'k');
    text = hundred.c_str();
    // SetValue takes the address of the character pointer, not the pointer itself. The hundred
    // characters are cut to the 63 that the key field holds.
    key->SetValue(o, &text);
    EXPECT_EQ(static_cast<CTDGTelemetryLogData*>(o)->m_szKey.Length(), 63u);
    delete o;
}

}  // namespace
