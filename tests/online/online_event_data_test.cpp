// The online layer's event data: the nine registered classes with their
// factories and defaults, their declared fields and the pair-array
// operations, and how the posters fill the coin, item and reward payloads.
#include "core/event/event_manager.h"
#include "core/type/attribute_binder.h"
#include "core/type/type_info.h"
#include "game/payload/payload_cast.h"
#include "online/clients/online_event_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Scans the declared fields in order and compares the text, not the pointers. An unknown name
// gives null, which a caller's dynamic_cast passes on as null.
const CFieldDescriptor* FindField(const CTypeInfo& record, const char* name) {
    const FieldList& fields = record.Fields();
    for (u32 i = 0; i < fields.Count(); ++i)
        if (std::string(fields[i]->Name()) == name) return fields[i];
    return nullptr;
}

// The cast succeeds only for the exact class and capacity of the declaration: 64 for
// "ItemsGranted", 4 for "AmountsIssued". The result refers to the descriptor in the class's record
// and is not a copy.
template <class C, u32 N>
const TCorventPairArrayBinder<C, N>& PairField(const char* name) {
    const auto* f = dynamic_cast<const TCorventPairArrayBinder<C, N>*>(FindField(C::s_TypeInfo, name));
    EXPECT_NE(f, nullptr) << name;
    return *f;
}

// The caller owns the object. A name without a factory gives an empty pointer, which the
// CActionData check relies on.
std::unique_ptr<IObject> Create(const char* name) { return std::unique_ptr<IObject>(TypeRegistry::Create(name)); }

TEST(OnlineEventData, NineClassesRegisterOnceWithoutParentsAndOnlyTheActionDataStaysOutOfTheNameLookup) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    // A second run changes nothing and reports the first's outcome.
    EXPECT_TRUE(OnlineEventData::RegisterTypes());

    struct SRow {
        const CTypeInfo* record;
        const char* name;
        bool byName;
    };
    const SRow rows[] = {
        {&COnlineFileDownloadedEventData::s_TypeInfo, "COnlineFileDownloadedEventData", true},
        {&CActionData::s_TypeInfo, "CActionData", false},
        {&CCorventUserID::s_TypeInfo, "CCorventUserID", true},
        {&CCorventProcessorEventData::s_TypeInfo, "CCorventProcessorEventData", true},
        {&CCoinGrantedEvent::s_TypeInfo, "CCoinGrantedEvent", true},
        {&CItemsGrantedEvent::s_TypeInfo, "CItemsGrantedEvent", true},
        {&CGenericRewardEvent::s_TypeInfo, "CGenericRewardEvent", true},
        {&CEventDataCorventSessionInvite::s_TypeInfo, "CEventDataCorventSessionInvite", true},
        {&CEventDataCorventSessionPlayer::s_TypeInfo, "CEventDataCorventSessionPlayer", true},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.record->Name(), r.name);
        EXPECT_EQ(r.record->NameHash(), HashName(r.name));
        EXPECT_EQ(r.record->Parent(), nullptr);
        // The look-up must return the very record the class holds, so addresses are compared; for
        // CActionData it must find nothing.
        EXPECT_EQ(TypeRegistry::Find(HashName(r.name)), r.byName ? r.record : nullptr);
        // CActionData cannot be made by name, so the creation checks below would fail on it; the
        // two lines after the loop cover it.
        if (!r.byName) continue;
        std::unique_ptr<IObject> made = Create(r.name);
        ASSERT_NE(made, nullptr);
        // The type query answers the class's own record.
        EXPECT_EQ(made->GetTypeInfo(), r.record);
        EXPECT_TRUE(made->GetTypeInfo()->IsKindOf(HashName(r.name)));
    }
    EXPECT_EQ(Create("CActionData"), nullptr);
    // Its own record has no factory either, so the class cannot be created by going round the
    // registry.
    EXPECT_EQ(CActionData::s_TypeInfo.Create(), nullptr);
}

TEST(OnlineEventData, FactoriesSetTheDefaults) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    auto processor = Create("CCorventProcessorEventData");
    ASSERT_NE(processor, nullptr);
    // The object is made at run time by the factory, so a member left unset could hold anything;
    // the zero must have been written.
    EXPECT_EQ(static_cast<CCorventProcessorEventData*>(processor.get())->m_uNATType, 0u);

    auto file = Create("COnlineFileDownloadedEventData");
    EXPECT_EQ(static_cast<COnlineFileDownloadedEventData*>(file.get())->GetFileName().Length(), 0u);

    auto coins = Create("CCoinGrantedEvent");
    const auto* c = static_cast<CCoinGrantedEvent*>(coins.get());
    EXPECT_EQ(c->m_uUserId, 0u);
    EXPECT_EQ(c->m_amountsIssued.Count(), 0u);

    auto items = Create("CItemsGrantedEvent");
    const auto* i = static_cast<CItemsGrantedEvent*>(items.get());
    EXPECT_EQ(i->m_uUserId, 0u);
    EXPECT_STREQ(i->m_szContext.c_str(), "");
    EXPECT_EQ(i->m_itemsGranted.Count(), 0u);

    auto reward = Create("CGenericRewardEvent");
    const auto* g = static_cast<CGenericRewardEvent*>(reward.get());
    EXPECT_EQ(g->m_uUserId, 0u);
    EXPECT_STREQ(g->m_szContext.c_str(), "");
    EXPECT_STREQ(g->m_szJSONPayload.c_str(), "");

    auto invite = Create("CEventDataCorventSessionInvite");
    const auto* v = static_cast<CEventDataCorventSessionInvite*>(invite.get());
    EXPECT_EQ(v->m_invite.m_uSenderId, 0u);
    EXPECT_EQ(v->m_invite.m_uAttachmentSize, 0u);
    // An unset session id equals a default-constructed one, so the test needs to know nothing of
    // its layout.
    EXPECT_EQ(v->m_invite.m_sessionId, SCorventSessionId());

    auto player = Create("CEventDataCorventSessionPlayer");
    const auto* p = static_cast<CEventDataCorventSessionPlayer*>(player.get());
    EXPECT_EQ(p->m_auWords[0], 0u);
    EXPECT_EQ(p->m_auWords[1], 0u);
    EXPECT_EQ(p->m_sessionId, SCorventSessionId());
}

TEST(OnlineEventData, TheNoUserIdIsTheIdOfAFreshlyCreatedOne) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    auto fresh = Create("CCorventUserID");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(static_cast<CCorventUserID*>(fresh.get())->m_uId, 0u);
    EXPECT_EQ(OnlineEventData::NoUser(), *static_cast<CCorventUserID*>(fresh.get()));
    // Both calls must return the same object, not two equal ones.
    EXPECT_EQ(&OnlineEventData::NoUser(), &OnlineEventData::NoUser());
}

TEST(OnlineEventData, DeclaredFieldsByClass) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    struct SRow {
        const CTypeInfo* record;
        // Kept in declaration order, since the loop below compares by index: "UserId" must come
        // before "AmountsIssued".
        std::vector<std::pair<const char*, u32>> fields;  // name, kind
    };
    const SRow rows[] = {
        {&COnlineFileDownloadedEventData::s_TypeInfo, {}},
        {&CActionData::s_TypeInfo, {}},
        {&CCorventUserID::s_TypeInfo, {}},
        {&CCorventProcessorEventData::s_TypeInfo, {{"NATType", kFieldUInt32}}},
        {&CCoinGrantedEvent::s_TypeInfo, {{"UserId", kFieldUInt64}, {"AmountsIssued", kFieldCollection}}},
        {&CItemsGrantedEvent::s_TypeInfo,
         {{"UserId", kFieldUInt64}, {"Context", kFieldText}, {"ItemsGranted", kFieldCollection}}},
        {&CGenericRewardEvent::s_TypeInfo,
         {{"UserId", kFieldUInt64}, {"Context", kFieldText}, {"JSONPayload", kFieldText}}},
        {&CEventDataCorventSessionInvite::s_TypeInfo, {}},
        {&CEventDataCorventSessionPlayer::s_TypeInfo, {}},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.record->Name());
        const FieldList& fields = r.record->Fields();
        // Fatal, because the loop runs to the record's own count and indexes this row's vector
        // with it: a surplus field would read past the vector's end.
        ASSERT_EQ(fields.Count(), r.fields.size());
        for (u32 i = 0; i < fields.Count(); ++i) {
            EXPECT_STREQ(fields[i]->Name(), r.fields[i].first);
            EXPECT_EQ(fields[i]->NameHash(), HashName(r.fields[i].first));
            EXPECT_EQ(fields[i]->GetKind(), r.fields[i].second);
            // No flags: every declared field is writable.
            EXPECT_EQ(fields[i]->Options(), 0u);
        }
    }
    // Pair elements are plain data: no registered element class.
    for (const auto* f : {FindField(CCoinGrantedEvent::s_TypeInfo, "AmountsIssued"),
                          FindField(CItemsGrantedEvent::s_TypeInfo, "ItemsGranted")}) {
        // The cast yields null for a missing field as well as for one that is not a collection, so
        // one check covers both.
        const auto* c = dynamic_cast<const CCollectionField*>(f);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetElementClass().Value(), 0u);
        EXPECT_EQ(c->GetElementKind(), kFieldRecordElements);
    }
}

TEST(OnlineEventData, ValueFieldsReadAndWriteTheirMembers) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    CGenericRewardEvent reward;
    const auto* user = dynamic_cast<const CValueField*>(FindField(CGenericRewardEvent::s_TypeInfo, "UserId"));
    const auto* context = dynamic_cast<const CValueField*>(FindField(CGenericRewardEvent::s_TypeInfo, "Context"));
    const auto* json = dynamic_cast<const CValueField*>(FindField(CGenericRewardEvent::s_TypeInfo, "JSONPayload"));
    // Fatal, since the three pointers are used without further checks.
    ASSERT_TRUE(user && context && json);

    const u64 id = 0x1234567890ABCDEFull;
    // SetValue() takes the address of a value of the field's kind: here of a u64, for the text
    // fields below of a const char pointer.
    user->SetValue(&reward, &id);
    EXPECT_EQ(reward.m_uUserId, id);
    u64 back = 0;
    user->GetValue(&reward, &back);
    EXPECT_EQ(back, id);

    // The text is copied as it is, a format directive included, and cut to
    // the member's capacity.
    const char* text = "%d%s%n and more than fifteen";
    context->SetValue(&reward, &text);
    // Fifteen characters remain: six from the three directives and nine from " and more". Had the
    // text been used as a format, the directives would not have come through unchanged.
    EXPECT_STREQ(reward.m_szContext.c_str(), "%d%s%n and more");
    const char* got = nullptr;
    context->GetValue(&reward, &got);
    // Reading a text hands back the member's own buffer rather than a copy, so the pointer is good
    // only as long as the object lives.
    EXPECT_EQ(got, reward.m_szContext.c_str());

    const char* doc = "{\"Action\":\"XpAward\"}";
    json->SetValue(&reward, &doc);
    EXPECT_STREQ(reward.m_szJSONPayload.c_str(), doc);

    CCorventProcessorEventData processor;
    const auto* nat = dynamic_cast<const CValueField*>(FindField(CCorventProcessorEventData::s_TypeInfo, "NATType"));
    ASSERT_NE(nat, nullptr);
    const u32 strict = 3;
    nat->SetValue(&processor, &strict);
    EXPECT_EQ(processor.m_uNATType, 3u);
}

TEST(OnlineEventData, SettingAPairBeyondTheCountZeroesTheGapAndSettingBeyondTheCapacityFails) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    const auto& field = PairField<CItemsGrantedEvent, 64>("ItemsGranted");
    CItemsGrantedEvent items;
    // Garbage behind the count must not survive into the gap.
    for (auto& e : items.m_itemsGranted.m_aItems) e = {0xDEAD, 0xBEEF};

    // Index 10 on an empty array raises the count to 11 and must zero elements 0 to 9, which hold
    // the garbage written above.
    EXPECT_TRUE(field.SetPair(&items, 10, {7, 8}));
    ASSERT_EQ(field.GetCount(&items), 11u);
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(items.m_itemsGranted[i], SCorventPair()) << i;
    SCorventPair got;
    ASSERT_TRUE(field.GetPair(&items, 10, got));
    EXPECT_EQ(got, (SCorventPair{7, 8}));

    // The refused set must change nothing, so the whole object is copied first and each of the 64
    // slots is compared, those behind the count too.
    const CItemsGrantedEvent before = items;
    EXPECT_FALSE(field.SetPair(&items, 64, {1, 1}));
    EXPECT_EQ(field.GetCount(&items), 11u);
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(items.m_itemsGranted[i], before.m_itemsGranted[i]);
    // Reading is bound by the count, not by the capacity: slot 11 exists in the array but is not
    // yet an element.
    EXPECT_FALSE(field.GetPair(&items, 11, got));

    // Within the count: replaced in place.
    EXPECT_TRUE(field.SetPair(&items, 3, {30, 31}));
    EXPECT_EQ(field.GetCount(&items), 11u);
    EXPECT_EQ(items.m_itemsGranted[3], (SCorventPair{30, 31}));

    // The descriptor interface takes the same path.
    const SCorventPair last{99, 100};
    // 63 is the highest valid index, so this fills the array to its capacity of 64 and the next
    // index is refused.
    EXPECT_TRUE(field.SetElement(&items, 63, &last));
    EXPECT_EQ(field.GetCount(&items), 64u);
    EXPECT_FALSE(field.SetElement(&items, 64, &last));
}

TEST(OnlineEventData, AppendingToAFullArrayFailsAndRemovingMovesTheRestDown) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    const auto& field = PairField<CCoinGrantedEvent, 4>("AmountsIssued");
    CCoinGrantedEvent coins;
    for (u32 i = 0; i < 4; ++i) ASSERT_TRUE(field.AppendPair(&coins, {i, 100 + i}));
    // A full array refuses the fifth pair and keeps its last element rather than replacing it.
    EXPECT_FALSE(field.AppendPair(&coins, {9, 9}));
    EXPECT_EQ(field.GetCount(&coins), 4u);
    EXPECT_EQ(coins.m_amountsIssued[3], (SCorventPair{3, 103}));

    CCoinGrantedEvent three;
    for (u32 i = 0; i < 3; ++i) ASSERT_TRUE(field.AppendPair(&three, {i, 10 * i}));
    // From {0, 0}, {1, 10}, {2, 20} the middle pair goes and the last one moves from index 2 to 1.
    EXPECT_TRUE(field.RemoveAt(&three, 1));
    ASSERT_EQ(field.GetCount(&three), 2u);
    EXPECT_EQ(three.m_amountsIssued[0], (SCorventPair{0, 0}));
    EXPECT_EQ(three.m_amountsIssued[1], (SCorventPair{2, 20}));
    // The count is 2 by now, so index 2 names no element although it did before the removal.
    EXPECT_FALSE(field.RemoveAt(&three, 2));
    // Removing the last one only shortens the array.
    EXPECT_TRUE(field.RemoveAt(&three, 1));
    EXPECT_EQ(field.GetCount(&three), 1u);
    EXPECT_TRUE(field.RemoveAt(&three, 0));
    EXPECT_FALSE(field.RemoveAt(&three, 0));
    // After removals an append lands behind the count, zeroed first.
    EXPECT_TRUE(field.AppendPair(&three, {5, 6}));
    EXPECT_EQ(three.m_amountsIssued[0], (SCorventPair{5, 6}));
}

// A class of the test's own with a read-only pair array and one with a
// setter: the declaration's flag and setter are honoured.
class CPairHolder : public IObject {
public:
    // The binders are built by hand from member pointers, so this class needs no record in the
    // registry.
    const CTypeInfo* GetTypeInfo() const override { return nullptr; }
    // Doubles both numbers so that a test can tell a value stored here from one the binder wrote
    // itself: {3, 4} arrives as {6, 8}. It leaves the array's count alone.
    bool Store(u32 index, const SCorventPair& value) {
        ++m_uSetterCalls;
        m_pairs.m_aItems[index] = {value.m_uFirst * 2, value.m_uSecond * 2};
        return true;
    }
    TCorventPairArray<4> m_pairs;
    u32 m_uSetterCalls = 0;
};

TEST(OnlineEventData, ReadOnlyPairArraysRefuseSetsAndSettersReceiveThem) {
    const TCorventPairArrayBinder<CPairHolder, 4> readOnly("Pairs", &CPairHolder::m_pairs, ATTRFLAG_READONLY);
    CPairHolder holder;
    EXPECT_FALSE(readOnly.SetPair(&holder, 0, {1, 2}));
    // A refused set must not raise the count either.
    EXPECT_EQ(holder.m_pairs.Count(), 0u);

    const TCorventPairArrayBinder<CPairHolder, 4> withSetter("Pairs", &CPairHolder::m_pairs, 0, &CPairHolder::Store);
    EXPECT_TRUE(withSetter.SetPair(&holder, 1, {3, 4}));
    EXPECT_EQ(holder.m_uSetterCalls, 1u);
    // Store() never touches the count, so the binder itself must raise it to the index plus one,
    // here 2.
    EXPECT_EQ(holder.m_pairs.Count(), 2u);
    EXPECT_EQ(holder.m_pairs[1], (SCorventPair{6, 8}));
}

TEST(OnlineEventData, ACoinsPushWithSixEntriesKeepsTheFirstFour) {
    const SCorventCurrencyGrant grants[6] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}};
    CCoinGrantedEvent e;
    e.Fill(77, grants, 6);
    EXPECT_EQ(e.m_uUserId, 77u);
    ASSERT_EQ(e.m_amountsIssued.Count(), 4u);
    // The fifth and sixth grants are dropped, and the kept ones stay in push order, from {1, 10}
    // to {4, 40}.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(e.m_amountsIssued[i], (SCorventPair{i + 1, 10 * (i + 1)}));
    // The currency kind is the push's 8-bit value, widened.
    const SCorventCurrencyGrant high{0xFF, 1};
    e.Fill(1, &high, 1);
    // Filling again starts from an empty list: one pair remains, not the four from before plus
    // one.
    ASSERT_EQ(e.m_amountsIssued.Count(), 1u);
    // 0xFF must arrive as 255; sign extension would turn it into a huge number.
    EXPECT_EQ(e.m_amountsIssued[0].m_uFirst, 255u);
}

TEST(OnlineEventData, AnItemPushWithSeventyItemsKeepsTheFirstSixtyFourInOrder) {
    u32 ids[70], quantities[70];
    // The ids run from 1000 to 1069 and the quantities from 1 to 70, so the last pair kept is
    // {1063, 64}, and a wrong order or swapped arrays would show.
    for (u32 i = 0; i < 70; ++i) {
        ids[i] = 1000 + i;
        quantities[i] = i + 1;
    }
    CItemsGrantedEvent e;
    e.Fill(5, "gift", ids, quantities, 70);
    EXPECT_STREQ(e.m_szContext.c_str(), "gift");
    ASSERT_EQ(e.m_itemsGranted.Count(), 64u);
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(e.m_itemsGranted[i], (SCorventPair{1000 + i, i + 1})) << i;

    // A missing context leaves the text empty; a refill replaces the list.
    e.Fill(5, nullptr, ids, quantities, 2);
    EXPECT_STREQ(e.m_szContext.c_str(), "");
    EXPECT_EQ(e.m_itemsGranted.Count(), 2u);
}

TEST(OnlineEventData, LongContextsAndRewardTextsAreCut) {
    CGenericRewardEvent e;
    const std::string longJson(3000, 'x');
    // Both texts keep their front: 26 letters are cut to fifteen, 3000 characters to 2047.
    e.Fill(9, "abcdefghijklmnopqrstuvwxyz", longJson.c_str());
    EXPECT_STREQ(e.m_szContext.c_str(), "abcdefghijklmno");
    EXPECT_EQ(e.m_szContext.Length(), 15u);
    EXPECT_EQ(e.m_szJSONPayload.Length(), 2047u);
    EXPECT_EQ(std::string(e.m_szJSONPayload.c_str()), longJson.substr(0, 2047));

    CItemsGrantedEvent items;
    // With a count of 0 the two array pointers may be null.
    items.Fill(9, "0123456789ABCDEFGHIJ", nullptr, nullptr, 0);
    EXPECT_STREQ(items.m_szContext.c_str(), "0123456789ABCDE");
    EXPECT_EQ(items.m_itemsGranted.Count(), 0u);
}

TEST(OnlineEventData, ADownloadedFilesNameIsCopiedUpTo1023Characters) {
    CHeapString shortName;
    ASSERT_TRUE(shortName.Assign("Online/Config.xml"));
    const COnlineFileDownloadedEventData a(shortName);
    EXPECT_STREQ(a.GetFileName().c_str(), "Online/Config.xml");
    EXPECT_EQ(a.GetFileName().Length(), 17u);

    const std::string longText(1500, 'n');
    CHeapString longName;
    ASSERT_TRUE(longName.Assign(longText.c_str()));
    const COnlineFileDownloadedEventData b(longName);
    EXPECT_EQ(b.GetFileName().Length(), 1023u);
    EXPECT_EQ(std::string(b.GetFileName().c_str()), longText.substr(0, 1023));
}

// A payload posted to a listener of another thread arrives as a copy of
// the whole object.
class CQueuedCatcher {
public:
    void On(u32, u32 kind, u32, uptr value) {
        // The copy is made only if PayloadAs() yields an event. The flag is set after it, so
        // m_bSeen means that m_copy is filled.
        if (const auto* e = PayloadAs<CItemsGrantedEvent>(kind, value)) m_copy = *e, m_bSeen = true;
    }
    // Held by value, since the test looks at it after Dispatch() has returned.
    CItemsGrantedEvent m_copy;
    bool m_bSeen = false;
};

TEST(OnlineEventData, QueuedListenersGetAWholeCopyOfAPostedPayload) {
    ASSERT_TRUE(OnlineEventData::RegisterTypes());
    EventManager& events = EventManager::Instance();
    ASSERT_TRUE(events.Init(nullptr));
    CQueuedCatcher catcher;
    // Naming a thread makes the delivery a queued one, even though it is the posting thread
    // itself: the catcher sees nothing until Dispatch() runs.
    ASSERT_TRUE(events.SubscribeEx("EVENT_CORVENT_LOBBY_ITEM_GRANTED", EventDelegate(&catcher, &CQueuedCatcher::On),
                                   Thread::GetCurrentId()));
    {
        CItemsGrantedEvent e;
        const u32 ids[2] = {11, 12}, quantities[2] = {1, 2};
        e.Fill(3, "ctx", ids, quantities, 2);
        // The payload is passed by address, so the queue must have taken its own copy before this
        // object is overwritten and leaves its scope.
        EXPECT_TRUE(events.Post(CEventName("EVENT_CORVENT_LOBBY_ITEM_GRANTED"), SEventArg::Payload(&e)));
        // The poster's object goes away before delivery.
        e = CItemsGrantedEvent();
    }
    EXPECT_FALSE(catcher.m_bSeen);
    events.Dispatch();
    ASSERT_TRUE(catcher.m_bSeen);
    EXPECT_EQ(catcher.m_copy.m_uUserId, 3u);
    EXPECT_STREQ(catcher.m_copy.m_szContext.c_str(), "ctx");
    ASSERT_EQ(catcher.m_copy.m_itemsGranted.Count(), 2u);
    EXPECT_EQ(catcher.m_copy.m_itemsGranted[1], (SCorventPair{12, 2}));
    // The catcher is a local, so its subscription has to end before it does. A delegate built anew
    // from the same object and method names the subscription.
    events.Unsubscribe("EVENT_CORVENT_LOBBY_ITEM_GRANTED", EventDelegate(&catcher, &CQueuedCatcher::On));
    events.Shutdown();
}

}  // namespace
