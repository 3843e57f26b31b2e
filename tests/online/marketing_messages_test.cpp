// The marketing messages: the JSON of one message read into a CRM record;
// the marketing service against the test lobby server, with the real
// online-service processor of a registry the online rig brings online:
// each fetch and confirmation read off the wire byte for byte, the
// server's replies handed to the listener, and the request's outcome; and
// the client serving menus' requests one at a time through that service.
// The registry's remote time provider is left out of its updates, so that
// the server sees only the marketing requests.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "online/clients/marketing_messages.h"
#include "online/clients/marketing_service.h"
#include "online/corvent_core.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "storage/localisation.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using taskwire::Wire;

// What the client announced, in order: "requested", or "received <id>".
class CRecorder {
public:
    CRecorder() {
        EventManager& e = EventManager::Instance();
        e.Subscribe("EVENT_UI_CRM_DATA_REQUESTED", EventDelegate(this, &CRecorder::OnRequested));
        e.Subscribe("EVENT_UI_CRM_DATA_RECEIVED", EventDelegate(this, &CRecorder::OnReceived));
    }
    ~CRecorder() {
        EventManager& e = EventManager::Instance();
        e.Unsubscribe("EVENT_UI_CRM_DATA_REQUESTED", EventDelegate(this, &CRecorder::OnRequested));
        e.Unsubscribe("EVENT_UI_CRM_DATA_RECEIVED", EventDelegate(this, &CRecorder::OnReceived));
    }
    std::vector<std::string> seen;
    std::vector<CEventDataCRM> payloads;
    std::vector<u32> kinds;

private:
    void OnRequested(u32, u32, u32, uptr) { seen.push_back("requested"); }
    void OnReceived(u32, u32 kind, u32, uptr value) {
        kinds.push_back(kind);
        const CEventDataCRM* p = PayloadAs<CEventDataCRM>(kind, value);
        if (!p) {
            seen.push_back("received without payload");
            return;
        }
        seen.push_back("received " + std::to_string(p->m_uValueD));
        payloads.push_back(*p);
    }
};

// A menu's side of a request: the records it was handed and the outcome.
class CMenu {
public:
    explicit CMenu(u32 keepTaking = 1000) : m_uKeep(keepTaking) {}
    Pointer<CrmRequest> Make(std::initializer_list<SMarketingSelection> wishes) {
        Pointer<CrmRequest> r(new CrmRequest());
        for (const SMarketingSelection& w : wishes) r->AddSelection(w.m_uCategory, w.m_uCount);
        r->m_tRecordCallback = Delegate<bool(const CCRMItem&)>(this, &CMenu::OnRecord);
        r->m_tCompletionCallback = Delegate<void(bool)>(this, &CMenu::OnDone);
        return r;
    }
    std::vector<u32> records;
    std::vector<bool> outcomes;
    std::function<void()> onDone;

private:
    bool OnRecord(const CCRMItem& item) {
        records.push_back(item.m_uId);
        return records.size() < m_uKeep;
    }
    void OnDone(bool ok) {
        outcomes.push_back(ok);
        if (onDone) onDone();
    }
    u32 m_uKeep;
};

// A listener of the service's own: every message as it was handed over.
class CListener final : public IMarketingMessageListener {
public:
    void OnMarketingMessage(const MarketingMessage& message) override {
        messages.push_back(message);
        if (onMessage) onMessage();
    }
    std::vector<MarketingMessage> messages;
    std::function<void()> onMessage;
};

std::string Message(u32 id, const std::string& image = "pic.png") {
    return "{\"Id\":" + std::to_string(id) + ",\"Type\":\"CustomCrmItem\",\"Content\":{\"Images\":[\"" + image +
           "\"]}}";
}

// One message as the server sends it, with the category its record was
// asked with (which the reply does not carry).
struct SServed {
    u64 id = 0;
    std::string name;
    std::string content;
    std::string extra;
    u32 kind = 0;
};

Wire Head(uint8_t service, uint8_t task) { return Wire().raw({service}).u8(task); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Task 1 of service 104: the language, then each record's category.
std::vector<uint8_t> FetchRequest(const char* language, const std::vector<u32>& kinds) {
    Wire w = Head(104, 1).str(language);
    for (u32 k : kinds) w.u32(k);
    return w.raw({0}).bytes;
}
std::vector<u32> Kinds(std::initializer_list<std::pair<u32, u32>> runs) {
    std::vector<u32> out;
    for (const auto& [kind, n] : runs) out.insert(out.end(), n, kind);
    return out;
}
Wire Records(const std::vector<SServed>& served) {
    Wire w;
    for (const SServed& m : served) w.u64(m.id).str(m.name).blob(Bytes(m.content)).blob(Bytes(m.extra));
    return w;
}
// Task 3: the count, then each record's id, category and name.
std::vector<uint8_t> ConfirmRequest(const std::vector<SServed>& served) {
    Wire w = Head(104, 3).u32(u32(served.size()));
    for (const SServed& m : served) w.u64(m.id).u32(m.kind).str(m.name);
    return w.raw({0}).bytes;
}

class MarketingMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        service = new MarketingComms();
        IRegistered* r = service;
        ASSERT_EQ(registry.RegisterService(MarketingComms::kKey, &r), 1u);
        service->Initialise(nullptr);
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        recorder = std::make_unique<CRecorder>();
    }
    void TearDown() override {
        client.reset();
        recorder.reset();
        // Before the online core goes, as the registry's updates order it.
        if (service) service->Shutdown();
        rig.Stop();
        EventManager::Instance().Shutdown();
        lobbytest::ResetWallClock();
    }
    CMarketingComms& Client() {
        if (!client) client = std::make_unique<CMarketingComms>("fr");
        return *client;
    }
    static void Pump() { onlinerig::COnlineRig::PumpLobby(); }
    // One frame: the lobby, the registry's update of the service, then the client's.
    void Frame() {
        Pump();
        service->Update(0.016f);
        Client().Update();
    }
    std::vector<uint8_t> Request() { return rig.NextRequest(); }
    bool Quiet() { return rig.IsQuiet(); }
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.SendReply(reply.bytes)); }
    void ReplyRecords(const std::vector<SServed>& served, u32 count) {
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, count, Records(served))));
    }
    void ReplyError(u32 code) { ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(1).u32(code))); }
    // The fetch under way answered with the messages, the confirmation
    // they bring read off the wire and answered, in the client's frames.
    void Serve(const std::vector<SServed>& served) {
        ASSERT_NO_FATAL_FAILURE(ReplyRecords(served, u32(served.size())));
        Frame();
        Frame();
        if (!served.empty()) {
            EXPECT_EQ(Request(), ConfirmRequest(served));
            ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(2, 0)));
            Frame();
        }
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    MarketingComms* service = nullptr;
    std::unique_ptr<CRecorder> recorder;
    std::unique_ptr<CMarketingComms> client;
};

// A message through the reader, with its key (1, 2, 3).
bool Read(CCRMItem& item, const std::string& content, const std::string& custom = "") {
    CMarketingMessageList list;
    const u32 key[3] = {1, 2, 3};
    list.Add(key, content.c_str(), u32(content.size()), custom.empty() ? nullptr : custom.c_str(),
             u32(custom.size()));
    return item.ReadMessage(list.Get(0));
}

}  // namespace

TEST(CrmRecord, AFreshRecordHoldsTheDefaultOfEveryField) {
    CCRMItem item;
    item.m_uId = 9;
    item.m_tDisplay.m_aszTexts[2].Assign("x");
    item.Reset();
    EXPECT_EQ(item.m_aiKey[0], -1);
    EXPECT_EQ(item.m_aiKey[2], -1);
    EXPECT_EQ(item.m_uId, 0u);
    EXPECT_EQ(item.m_iMessageType, -1);
    EXPECT_EQ(item.m_uOperation, 0u);
    EXPECT_EQ(item.m_uActionTargetIdCount, 0u);
    EXPECT_EQ(item.m_iActionTargetType, -1);
    EXPECT_EQ(item.m_fRelevanceScore, -999.0f);
    EXPECT_EQ(item.m_tDisplay.m_uEntryCount, 3u);
    EXPECT_EQ(item.m_tDisplay.m_uTextCount, 4u);
    EXPECT_TRUE(item.m_tDisplay.m_aszTexts[2].IsEmpty());
    for (const SCrmContentEntry& e : item.m_tDisplay.m_aEntries) {
        EXPECT_EQ(e.m_iTargetID, -1);
        EXPECT_EQ(e.m_iTargetType, -1);
        EXPECT_TRUE(e.m_szImagePath.IsEmpty());
    }
}

TEST(CrmRecord, MessagesReadByTheRulesOfTheirMembers) {
    const std::string k300(300, 'k');
    const struct {
        const char* what;
        std::string content, custom;
        bool valid;
        std::function<void(const CCRMItem&)> check;
    } cases[] = {
        {"a play action without pictures targets entry 0 at the first id",
         R"({"Id":5,"Type":"DynamicText","Action":{"Operation":"Play","Id":[12,13],"Type":"Track"}})", "", true,
         [](const CCRMItem& i) {
             EXPECT_EQ(i.m_iMessageType, 1);
             EXPECT_EQ(i.m_tDisplay.m_aEntries[0].m_iTargetID, 12);
             EXPECT_EQ(i.m_tDisplay.m_aEntries[0].m_iTargetType, 0);
             EXPECT_EQ(i.m_uOperation, 2u);
             ASSERT_EQ(i.m_uActionTargetIdCount, 1u);
             EXPECT_EQ(i.m_auActionTargetId[0], 12u);
             EXPECT_STREQ(i.m_tDisplay.m_aszTexts[3].c_str(), "STR_PLAY_NOW");
         }},
        {"a buy action gets its button text; a given one stays",
         R"({"Id":6,"Type":"CustomCrmItem","Action":{"Operation":"buy","Id":40,"Type":"PlayerCard"}})", "", true,
         [](const CCRMItem& i) {
             EXPECT_STREQ(i.m_tDisplay.m_aszTexts[3].c_str(), "STR_BUY_NOW");
             EXPECT_EQ(i.m_tDisplay.m_aEntries[0].m_iTargetType, 3);
         }},
        {"a button text of the message is kept",
         R"({"Id":6,"Type":"CustomCrmItem","Action":{"Operation":"Buy","Id":40,"Type":"Highway"},
             "Content":{"Text":[null,null,null,"Get it"]}})",
         "", true, [](const CCRMItem& i) { EXPECT_STREQ(i.m_tDisplay.m_aszTexts[3].c_str(), "Get it"); }},
        {"an operation that is none of the names reads as None",
         R"({"Id":7,"Type":"CustomCrmItem","Action":{"Operation":"Dance"},"Content":{"Images":["a.png"]}})", "",
         true,
         [](const CCRMItem& i) {
             EXPECT_EQ(i.m_uOperation, 0u);
             EXPECT_TRUE(i.m_tDisplay.m_aszTexts[3].IsEmpty());
         }},
        {"a number as the operation", R"({"Id":7,"Type":"CustomCrmItem","Action":{"Operation":2},
             "Content":{"Images":["a.png"]}})",
         "", false, nullptr},
        {"four pictures fill the three entries",
         R"({"Id":8,"Type":"CustomCrmItem","Content":{"Images":["a.png","b.png","c.png","d.png"]}})", "", true,
         [](const CCRMItem& i) {
             EXPECT_STREQ(i.m_tDisplay.m_aEntries[0].m_szImagePath.c_str(), "a.png");
             EXPECT_STREQ(i.m_tDisplay.m_aEntries[1].m_szImagePath.c_str(), "b.png");
             EXPECT_STREQ(i.m_tDisplay.m_aEntries[2].m_szImagePath.c_str(), "c.png");
         }},
        {"an empty text is a space, null is skipped, a letter stays",
         R"({"Id":9,"Type":"CustomCrmItem","Content":{"Images":["a.png"],"Text":["",null,"x"]}})", "", true,
         [](const CCRMItem& i) {
             EXPECT_STREQ(i.m_tDisplay.m_aszTexts[0].c_str(), " ");
             EXPECT_STREQ(i.m_tDisplay.m_aszTexts[1].c_str(), "");
             EXPECT_STREQ(i.m_tDisplay.m_aszTexts[2].c_str(), "x");
         }},
        {"neither content nor action", R"({"Id":10,"Type":"CustomCrmItem"})", "", false, nullptr},
        {"member names in lower case", R"({"id":11,"type":"dynamictext","content":{"images":["a.png"]}})", "", true,
         [](const CCRMItem& i) {
             EXPECT_EQ(i.m_uId, 11u);
             EXPECT_EQ(i.m_iMessageType, 1);
         }},
        {"member names in upper case",
         R"({"ID":12,"TYPE":"CUSTOMCRMITEM","ACTION":{"OPERATION":"VIEW","ID":3,"TYPE":"PREMIUMSHOW"}})", "", true,
         [](const CCRMItem& i) {
             EXPECT_EQ(i.m_uId, 12u);
             EXPECT_EQ(i.m_uOperation, 3u);
             EXPECT_EQ(i.m_iActionTargetType, 1);
             EXPECT_EQ(i.m_tDisplay.m_aEntries[0].m_iTargetID, 3);
         }},
        {"the largest id", R"({"Id":4294967295,"Type":"CustomCrmItem","Content":{"Images":["a"]}})", "", true,
         [](const CCRMItem& i) { EXPECT_EQ(i.m_uId, 4294967295u); }},
        {"an id past 32 bits", R"({"Id":4294967296,"Type":"CustomCrmItem","Content":{"Images":["a"]}})", "", false,
         nullptr},
        {"a negative id", R"({"Id":-1,"Type":"CustomCrmItem","Content":{"Images":["a"]}})", "", false, nullptr},
        {"an id with a fraction", R"({"Id":1.5,"Type":"CustomCrmItem","Content":{"Images":["a"]}})", "", false,
         nullptr},
        {"an id as text", R"({"Id":"5","Type":"CustomCrmItem","Content":{"Images":["a"]}})", "", false, nullptr},
        {"no id", R"({"Type":"CustomCrmItem","Content":{"Images":["a"]}})", "", false, nullptr},
        {"no type", R"({"Id":1,"Content":{"Images":["a"]}})", "", false, nullptr},
        {"a type of no known name", R"({"Id":1,"Type":"Banner","Content":{"Images":["a"]}})", "", false, nullptr},
        {"an action that is no object", R"({"Id":1,"Type":"CustomCrmItem","Action":"Play",
             "Content":{"Images":["a"]}})",
         "", false, nullptr},
        {"an operation without a target type", R"({"Id":1,"Type":"CustomCrmItem","Action":{"Operation":"Buy","Id":4},
             "Content":{"Images":["a"]}})",
         "", false, nullptr},
        {"an operation without a target id", R"({"Id":1,"Type":"CustomCrmItem",
             "Action":{"Operation":"Buy","Type":"Track"},"Content":{"Images":["a"]}})",
         "", false, nullptr},
        {"an empty id array gives no target; the picture makes it valid",
         R"({"Id":1,"Type":"CustomCrmItem","Action":{"Operation":"Play","Id":[],"Type":"Track"},
             "Content":{"Images":["a.png"]}})",
         "", true,
         [](const CCRMItem& i) {
             EXPECT_EQ(i.m_uActionTargetIdCount, 0u);
             EXPECT_EQ(i.m_tDisplay.m_aEntries[0].m_iTargetID, -1);
         }},
        {"an id array whose first element is text", R"({"Id":1,"Type":"CustomCrmItem",
             "Action":{"Operation":"Play","Id":["12"],"Type":"Track"}})",
         "", false, nullptr},
        {"a picture given as a target",
         R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":[null,{"id":77,"type":"Highway"}]}, 
             "Action":{"Operation":"View","Id":5,"Type":"Track"}})",
         "", true,
         [](const CCRMItem& i) {
             EXPECT_EQ(i.m_tDisplay.m_aEntries[0].m_iTargetID, 5) << "entry 0 had nothing: the action's";
             EXPECT_EQ(i.m_tDisplay.m_aEntries[1].m_iTargetID, 77);
             EXPECT_EQ(i.m_tDisplay.m_aEntries[1].m_iTargetType, 2);
         }},
        {"a picture target without a type", R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":[{"Id":77}]}})",
         "", false, nullptr},
        {"a picture target of no known type",
         R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":[{"Id":77,"Type":"Poster"}]}})", "", false, nullptr},
        {"a number among the pictures", R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":["a",3]}})", "", false,
         nullptr},
        {"a fourth picture is not looked at", R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":["a",null,null,3]}})",
         "", true, nullptr},
        {"pictures that are no array", R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":"a.png"}})", "", false,
         nullptr},
        {"texts that are no array", R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":["a"],"Text":"hi"}})", "",
         false, nullptr},
        {"a number among the texts", R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":["a"],"Text":[1]}})", "",
         false, nullptr},
        {"content that is no object", R"({"Id":1,"Type":"CustomCrmItem","Content":["a"]})", "", false, nullptr},
        {"a long picture path and a long text are cut",
         R"({"Id":1,"Type":"CustomCrmItem","Content":{"Images":[")" + k300 + R"("],"Text":[")" + k300 + R"("]}})", "",
         true,
         [](const CCRMItem& i) {
             EXPECT_EQ(i.m_tDisplay.m_aEntries[0].m_szImagePath.Length(), 259u);
             EXPECT_EQ(i.m_tDisplay.m_aszTexts[0].Length(), 255u);
         }},
        {"the relevance score of the custom data", Message(3), R"({"RelevanceScore":42})", true,
         [](const CCRMItem& i) { EXPECT_EQ(i.m_fRelevanceScore, 42.0f); }},
        {"a relevance score with a fraction leaves the default", Message(3), R"({"relevancescore":1.5})", true,
         [](const CCRMItem& i) { EXPECT_EQ(i.m_fRelevanceScore, -999.0f); }},
        {"custom data that does not parse", Message(3), "{", false, nullptr},
        {"custom data that is null", Message(3), "null", false, nullptr},
        {"content that does not parse", "{\"Id\":", "", false, nullptr},
        {"content that is null", "null", "", false, nullptr},
        {"content that is an array", "[1]", "", false, nullptr},
        {"content nested deeper than the reader goes", std::string(2048, '['), "", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCRMItem item;
        EXPECT_EQ(Read(item, c.content, c.custom), c.valid);
        if (c.valid) {
            EXPECT_EQ(item.m_aiKey[0], 1);
            EXPECT_EQ(item.m_aiKey[2], 3);
        }
        if (c.check) c.check(item);
    }
}

TEST(CrmRecord, ThePayloadCarriesTheRecordsFieldsInItsOrder) {
    CCRMItem item;
    ASSERT_TRUE(Read(item,
                     R"({"Id":77,"Type":"DynamicText","Action":{"Operation":"Play","Id":12,"Type":"Track"},
                         "Content":{"Text":["a","b"]}})",
                     R"({"RelevanceScore":8})"));
    CEventDataCRM payload;
    item.FillPayload(payload);
    EXPECT_EQ(payload.m_iValueA, 1);
    EXPECT_EQ(payload.m_iValueB, 2);
    EXPECT_EQ(payload.m_iValueC, 3);
    EXPECT_EQ(payload.m_uValueD, 77u);
    EXPECT_EQ(payload.m_iValueE, 1);
    EXPECT_EQ(payload.m_uCount, 2u);
    EXPECT_EQ(payload.m_uValueF, 12u);
    EXPECT_EQ(payload.m_iValueG, 0);
    EXPECT_EQ(payload.m_fValue, 8.0f);
    EXPECT_STREQ(payload.m_tCrmData.m_aszTexts[1].c_str(), "b");
    EXPECT_EQ(payload.m_tCrmData.m_aEntries[0].m_iTargetID, 12);
}

TEST(MarketingMessageList, TextsAreCopiedCutAndTerminatedAndTheListHoldsThirtyTwo) {
    CMarketingMessageList list;
    const u32 key[3] = {4, 5, 6};
    const std::string big(3000, 'c'), extra(400, 'e');
    ASSERT_TRUE(list.Add(key, big.c_str(), u32(big.size()), extra.c_str(), u32(extra.size())));
    const SMarketingMessage& m = list.Get(0);
    EXPECT_EQ(m.m_auKey[1], 5u);
    EXPECT_EQ(m.m_uContentLength, 2048u);
    EXPECT_EQ(std::strlen(m.m_pContent), 2048u);
    EXPECT_EQ(m.m_uCustomDataLength, 256u);
    ASSERT_TRUE(list.Add(key, "{}", 2, nullptr, 0));
    EXPECT_EQ(list.Get(1).m_pCustomData, nullptr) << "no custom data";
    for (u32 i = 2; i < 32; ++i) ASSERT_TRUE(list.Add(key, "{}", 2, nullptr, 0));
    EXPECT_FALSE(list.Add(key, "{}", 2, nullptr, 0));
    EXPECT_EQ(list.GetCount(), 32u);
}

TEST_F(MarketingMessages, TheClientConfiguresTheServiceWithItsLanguageOrTheTablesCode) {
    EXPECT_FALSE(service->IsIdle()) << "unconfigured until a client comes";
    Client();
    EXPECT_TRUE(service->IsIdle());
    EXPECT_STREQ(service->GetLanguage(), "fr");
    LocalisationTable::Get().SetLanguage("de");
    CMarketingComms other;
    EXPECT_STREQ(service->GetLanguage(), "de");
    LocalisationTable::Get().SetLanguage("en");
}

TEST_F(MarketingMessages, ARequestIsFetchedAnnouncedHandedOverRecordByRecordAndConfirmed) {
    CMenu menu;
    Pointer<CrmRequest> request = menu.Make({{7, 30}, {9, 5}});
    Pointer<CrmRequest> handle = Client().RequestCrmData(request, 1);
    ASSERT_EQ(handle.Get(), request.Get());
    EXPECT_EQ(request->m_uState, u32(CrmRequest::kQueued));
    EXPECT_EQ(recorder->seen, std::vector<std::string>{"requested"});

    Frame();
    // 30 of category 7, then the 2 of category 9 that still fit.
    EXPECT_EQ(Request(), FetchRequest("fr", Kinds({{7, 30}, {9, 2}})));
    EXPECT_EQ(Client().GetFetchStatus().m_uState, u32(CRequestResultState::kPending));
    EXPECT_EQ(service->GetState(), u32(MarketingComms::kFetching));
    Frame();
    EXPECT_TRUE(menu.outcomes.empty()) << "nothing until the fetch ends";

    const std::vector<SServed> served = {{0x0000000200000001ull, "first", Message(100), R"({"RelevanceScore":3})", 7},
                                         {0x11, "second", R"({"Id":101,"Type":"Nope"})", "", 7},
                                         {0x12, "third", Message(102), "", 7}};
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(served, 3));
    Frame();
    EXPECT_EQ(service->GetState(), u32(MarketingComms::kDelivering));
    Frame();
    EXPECT_EQ(service->GetState(), u32(MarketingComms::kConfirming));
    EXPECT_EQ(Request(), ConfirmRequest(served)) << "the received messages are confirmed";
    EXPECT_TRUE(menu.outcomes.empty()) << "nothing until the confirmation ends";
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(2, 0)));
    Frame();

    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"requested", "received 100", "received 102"}))
        << "the message of no known type is left out";
    EXPECT_EQ(recorder->kinds, (std::vector<u32>{5, 5}));
    ASSERT_EQ(recorder->payloads.size(), 2u);
    EXPECT_EQ(recorder->payloads[0].m_fValue, 3.0f);
    // The id's two words, then the category the record was asked with.
    EXPECT_EQ(recorder->payloads[0].m_iValueA, 1);
    EXPECT_EQ(recorder->payloads[0].m_iValueB, 2);
    EXPECT_EQ(recorder->payloads[0].m_iValueC, 7);
    EXPECT_EQ(recorder->payloads[1].m_iValueA, 0x12);
    EXPECT_EQ(menu.records, (std::vector<u32>{100, 102}));
    EXPECT_EQ(menu.outcomes, std::vector<bool>{true});
    EXPECT_EQ(request->m_uState, u32(CrmRequest::kReceived));
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
    EXPECT_EQ(request->GetRefCount(), 2) << "the queue let its reference go";
    EXPECT_EQ(Client().GetFetchStatus().m_uState, u32(CRequestResultState::kNone));
    EXPECT_EQ(Client().GetMessageCount(), 0u);
    EXPECT_TRUE(service->IsIdle());
    EXPECT_TRUE(Quiet());
}

TEST_F(MarketingMessages, ARequestQueuedWithoutAnnouncementPostsNothingAtFirst) {
    CMenu menu;
    Client().RequestCrmData(menu.Make({{1, 1}}), 0);
    Client().RequestCrmData(menu.Make({{1, 1}}), 2);
    EXPECT_TRUE(recorder->seen.empty());
}

TEST_F(MarketingMessages, AfterTheRecordCallbackSaysNoTheRecordsAreStillAnnouncedButNotHandedOver) {
    CMenu menu(1);
    Pointer<CrmRequest> request = menu.Make({{1, 3}});
    Client().RequestCrmData(request, 0);
    Frame();
    EXPECT_EQ(Request(), FetchRequest("fr", {1, 1, 1}));
    ASSERT_NO_FATAL_FAILURE(Serve({{1, "a", Message(1), "", 1}, {2, "b", Message(2), "", 1}, {3, "c", Message(3), "", 1}}));
    EXPECT_EQ(menu.records, std::vector<u32>{1});
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"received 1", "received 2", "received 3"}));
    EXPECT_EQ(menu.outcomes, std::vector<bool>{true});
}

// The listener sees the messages of a fetch that succeeded; a request
// failed later still hands the menu nothing.
TEST_F(MarketingMessages, AFetchOrConfirmationThatEndsBadlyFailsTheRequestWithTheServicesCode) {
    struct SCase {
        const char* what;
        std::function<void()> end;
        i32 code;
        bool delivered;
    };
    const SServed one{5, "one", Message(1), "", 1};
    const SCase cases[] = {
        {"the fetch is answered with an error", [this] { ReplyError(3700); }, 3, false},
        {"the fetch's reply cannot be read",
         [this] {
             Reply(taskwire::RecordsReply(1, 1, Wire().u64(1).str("cut").str("no blob")));
         },
         3, false},
        {"the fetch ends with an error code",
         [this, &one] {
             ReplyRecords({one}, 1);
             Frame();
             ASSERT_EQ(service->GetState(), u32(MarketingComms::kDelivering));
             service->GetTask()->setErrorCode(LK_NOT_CONNECTED);
         },
         3, false},
        {"the confirmation is answered with an error",
         [this, &one] {
             ReplyRecords({one}, 1);
             Frame();
             Frame();
             EXPECT_EQ(Request(), ConfirmRequest({one}));
             ReplyError(3701);
         },
         3, true},
        // Last: the timed-out request is never answered.
        {"the fetch times out",
         [this] {
             ASSERT_NE(service->GetTask(), nullptr);
             service->GetTask()->setTimeout(1.0f);
             lobbytest::AdvanceWallClock(2.0);
         },
         4, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->seen.clear();
        CMenu menu;
        Pointer<CrmRequest> request = menu.Make({{1, 1}});
        Client().RequestCrmData(request, 0);
        Frame();
        EXPECT_EQ(Request(), FetchRequest("fr", {1}));
        ASSERT_NO_FATAL_FAILURE(c.end());
        service->Update(0.016f);
        if (service->GetState() == u32(MarketingComms::kDelivering)) service->Update(0.016f);
        // The client's record reads the outcome the service wrote.
        const CRequestResult& status = Client().GetFetchStatus();
        ASSERT_NE(status.m_pState, nullptr);
        EXPECT_EQ(status.m_pState->m_uState.load(), u32(CRequestResultState::kFailed));
        EXPECT_EQ(status.m_pState->m_iErrorCode, c.code);
        EXPECT_EQ(Client().GetMessageCount(), c.delivered ? 1u : 0u) << "what the listener was handed";
        Client().Update();
        EXPECT_EQ(request->m_uState, u32(CrmRequest::kFailed));
        EXPECT_EQ(menu.outcomes, std::vector<bool>{false});
        EXPECT_TRUE(menu.records.empty());
        EXPECT_TRUE(recorder->seen.empty()) << "no record is announced";
        EXPECT_TRUE(service->IsIdle());
        EXPECT_EQ(service->GetTask(), nullptr);
        lobbytest::ResetWallClock();
    }
    EXPECT_TRUE(Quiet());
}

TEST_F(MarketingMessages, WithoutALobbyTheServiceRefusesAtOnceWithTwo) {
    Client();
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    ASSERT_EQ(GetLobbyMarketingComms(), nullptr);
    CMenu menu;
    Pointer<CrmRequest> request = menu.Make({{1, 1}});
    Client().RequestCrmData(request, 0);
    // The refusal is seen before the client clears it.
    CRequestResult status;
    CListener listener;
    service->RequestMessages(request->GetSelections(), 1, &listener, status);
    EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
    EXPECT_EQ(status.m_iErrorCode, MarketingComms::kErrorNoService);
    EXPECT_EQ(status.m_pState, nullptr);
    Client().Update();
    EXPECT_EQ(menu.outcomes, std::vector<bool>{false});
    EXPECT_EQ(request->m_uState, u32(CrmRequest::kFailed));
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
    EXPECT_TRUE(service->IsIdle());
}

TEST_F(MarketingMessages, TheServiceRefusesWhileUnconfiguredOrBusyAndLeavesTheRunningFetchAlone) {
    CRequestResult status;
    CListener listener;
    const SMarketingSelection one{1, 1};
    service->RequestMessages(&one, 1, &listener, status);
    EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
    EXPECT_EQ(status.m_iErrorCode, MarketingComms::kErrorBusy) << "before the language is set";
    EXPECT_TRUE(Quiet());

    service->Configure("en-GB-long");
    EXPECT_STREQ(service->GetLanguage(), "en-GB-l") << "seven characters at most";
    CRequestResult first;
    service->RequestMessages(&one, 1, &listener, first);
    EXPECT_EQ(first.m_uState, u32(CRequestResultState::kPending));
    CRequestResult second;
    service->RequestMessages(&one, 1, &listener, second);
    EXPECT_EQ(second.m_iErrorCode, MarketingComms::kErrorBusy);
    EXPECT_EQ(Request(), FetchRequest("en-GB-l", {1}));
    EXPECT_TRUE(Quiet()) << "one fetch only";

    // No messages: succeeded with the flag, and nothing to confirm.
    ASSERT_NO_FATAL_FAILURE(ReplyRecords({}, 0));
    service->Update(0.016f);
    service->Update(0.016f);
    first.Refresh();
    EXPECT_EQ(first.m_uState, u32(CRequestResultState::kSucceeded));
    EXPECT_TRUE(first.m_bResult);
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_TRUE(service->IsIdle());
    EXPECT_TRUE(Quiet()) << "no confirmation without messages";
}

TEST_F(MarketingMessages, TheListenerGetsEachMessageWithItsPartsCutAtTheirRoom) {
    service->Configure("en");
    CRequestResult result;
    CListener listener;
    const SMarketingSelection wishes[] = {{4, 1}, {6, 1}};
    service->RequestMessages(wishes, 2, &listener, result);
    EXPECT_EQ(Request(), FetchRequest("en", {4, 6}));
    const std::string full(2048, 'c'), longer(3000, 'd'), extra(256, 'e'), longExtra(400, 'f');
    const std::vector<SServed> served = {{0xAABBCCDD11223344ull, std::string(19, 'n'), full, extra, 4},
                                         {7, "x", longer, longExtra, 6}};
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(served, 2));
    service->Update(0.016f);
    EXPECT_TRUE(listener.messages.empty()) << "handed over in the update after the fetch ends";
    service->Update(0.016f);
    ASSERT_EQ(listener.messages.size(), 2u);
    const MarketingMessage& a = listener.messages[0];
    EXPECT_EQ(a.m_auWords[0], 0x11223344u);
    EXPECT_EQ(a.m_auWords[1], 0xAABBCCDDu);
    EXPECT_EQ(a.m_auWords[2], 4u);
    EXPECT_EQ(std::string(a.m_tText.c_str()), std::string(19, 'n'));
    EXPECT_EQ(std::string(a.m_tContent.c_str()), full) << "a full content block is kept whole";
    EXPECT_EQ(std::string(a.m_tExtra.c_str()), extra);
    const MarketingMessage& b = listener.messages[1];
    EXPECT_EQ(b.m_auWords[2], 6u);
    EXPECT_EQ(std::string(b.m_tContent.c_str()), longer.substr(0, 2048));
    EXPECT_EQ(std::string(b.m_tExtra.c_str()), longExtra.substr(0, 256));
    EXPECT_EQ(Request(), ConfirmRequest(served));
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(2, 0)));
    service->Update(0.016f);
    result.Refresh();
    EXPECT_EQ(result.m_uState, u32(CRequestResultState::kSucceeded));
}

TEST_F(MarketingMessages, CancellingDuringTheFetchFailsItWithFiveAndForgetsTheListener) {
    service->Configure("en");
    CRequestResult status;
    CListener listener;
    const SMarketingSelection one{1, 2};
    service->RequestMessages(&one, 1, &listener, status);
    EXPECT_EQ(Request(), FetchRequest("en", {1, 1}));
    lkReference<lkRemoteTask> task(service->GetTask());
    service->Cancel();
    EXPECT_EQ(task->getStatus(), LK_FAILED_TO_START) << "the lobby task is cancelled";
    status.Refresh();
    EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
    EXPECT_EQ(status.m_iErrorCode, MarketingComms::kErrorCancelled);
    EXPECT_TRUE(service->IsIdle());
    // The reply reaches the cancelled task, and nobody hears of it.
    ASSERT_NO_FATAL_FAILURE(ReplyRecords({{1, "a", Message(1), "", 1}}, 1));
    service->Update(0.016f);
    service->Update(0.016f);
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_TRUE(Quiet()) << "nothing is confirmed";
}

TEST_F(MarketingMessages, CancellingDuringTheConfirmationFailsItWithFive) {
    service->Configure("en");
    CRequestResult status;
    CListener listener;
    const SMarketingSelection one{3, 1};
    service->RequestMessages(&one, 1, &listener, status);
    EXPECT_EQ(Request(), FetchRequest("en", {3}));
    const std::vector<SServed> served = {{9, "nine", Message(9), "", 3}};
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(served, 1));
    service->Update(0.016f);
    service->Update(0.016f);
    ASSERT_EQ(service->GetState(), u32(MarketingComms::kConfirming));
    EXPECT_EQ(Request(), ConfirmRequest(served));
    EXPECT_EQ(listener.messages.size(), 1u);
    service->Cancel();
    status.Refresh();
    EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
    EXPECT_EQ(status.m_iErrorCode, MarketingComms::kErrorCancelled);
    EXPECT_TRUE(service->IsIdle());
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(2, 0)));
    service->Update(0.016f);
    status.Refresh();
    EXPECT_EQ(status.m_iErrorCode, MarketingComms::kErrorCancelled) << "written once";
}

TEST_F(MarketingMessages, AListenerMayCancelFromInsideItsCall) {
    service->Configure("en");
    CRequestResult status;
    CListener listener;
    listener.onMessage = [&] { service->Cancel(); };
    const SMarketingSelection one{1, 3};
    service->RequestMessages(&one, 1, &listener, status);
    Request();
    ASSERT_NO_FATAL_FAILURE(
        ReplyRecords({{1, "a", Message(1), "", 1}, {2, "b", Message(2), "", 1}, {3, "c", Message(3), "", 1}}, 3));
    service->Update(0.016f);
    service->Update(0.016f);
    EXPECT_EQ(listener.messages.size(), 1u) << "no message after the cancel";
    status.Refresh();
    EXPECT_EQ(status.m_iErrorCode, MarketingComms::kErrorCancelled);
    EXPECT_TRUE(Quiet()) << "nothing is confirmed";
}

TEST_F(MarketingMessages, ShuttingDownFailsARequestUnderWayAndUnconfiguresTheService) {
    service->Configure("en");
    CRequestResult status;
    CListener listener;
    const SMarketingSelection one{1, 1};
    service->RequestMessages(&one, 1, &listener, status);
    Request();
    service->Shutdown();
    EXPECT_EQ(service->GetState(), u32(MarketingComms::kUnconfigured));
    status.Refresh();
    EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
    EXPECT_EQ(status.m_iErrorCode, MarketingComms::kErrorCancelled);
}

TEST_F(MarketingMessages, MoreThanThirtyTwoResultsKeepTheFirstThirtyTwo) {
    CMenu menu;
    Client().RequestCrmData(menu.Make({{1, 40}}), 0);
    Frame();
    EXPECT_EQ(Request(), FetchRequest("fr", Kinds({{1, 32}}))) << "32 asked for";
    std::vector<SServed> many;
    for (u32 i = 0; i < 40; ++i) many.push_back({i + 1, "m", Message(i + 1), "", 1});
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(many, 40));
    Frame();
    Frame();
    const std::vector<SServed> kept(many.begin(), many.begin() + 32);
    EXPECT_EQ(Request(), ConfirmRequest(kept));
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(2, 0)));
    Frame();
    ASSERT_EQ(menu.records.size(), 32u);
    EXPECT_EQ(menu.records.back(), 32u);
}

TEST_F(MarketingMessages, TheThirtyThirdRequestIsRefusedUntouchedAndUnannounced) {
    CMenu menu;
    std::vector<Pointer<CrmRequest>> held;
    for (u32 i = 0; i < 32; ++i) {
        held.push_back(menu.Make({{1, 1}}));
        ASSERT_TRUE(Client().RequestCrmData(held.back(), 1));
    }
    recorder->seen.clear();
    Pointer<CrmRequest> extra = menu.Make({{1, 1}});
    EXPECT_FALSE(Client().RequestCrmData(extra, 1));
    EXPECT_EQ(extra->m_uState, u32(CrmRequest::kNone));
    EXPECT_EQ(extra->GetRefCount(), 1);
    EXPECT_TRUE(recorder->seen.empty());
    EXPECT_EQ(Client().GetQueuedCount(), 32u);
}

TEST_F(MarketingMessages, RequestsAreServedInOrderAndACancelledHeadIsDroppedWithoutCallbacks) {
    CMenu first, second, third;
    Pointer<CrmRequest> a = first.Make({{1, 1}}), b = second.Make({{2, 1}}), c = third.Make({{3, 1}});
    for (const Pointer<CrmRequest>& r : {a, b, c}) Client().RequestCrmData(r, 0);
    Client().CancelRequest(a.Get());
    EXPECT_EQ(a->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_FALSE(a->m_tRecordCallback);
    EXPECT_FALSE(a->m_tCompletionCallback);
    Frame();
    EXPECT_EQ(a->GetRefCount(), 1) << "dropped before the fetch started";
    EXPECT_EQ(Request(), FetchRequest("fr", {2})) << "the second request is served";
    ASSERT_NO_FATAL_FAILURE(Serve({{20, "b", Message(20), "", 2}}));
    Frame();
    EXPECT_EQ(Request(), FetchRequest("fr", {3}));
    ASSERT_NO_FATAL_FAILURE(Serve({{30, "c", Message(30), "", 3}}));
    EXPECT_TRUE(first.outcomes.empty());
    EXPECT_EQ(second.records, std::vector<u32>{20});
    EXPECT_EQ(third.records, std::vector<u32>{30});
}

TEST_F(MarketingMessages, ARequestCancelledWhileItsFetchRunsGetsNoCallbacks) {
    CMenu menu;
    Pointer<CrmRequest> request = menu.Make({{1, 1}});
    Client().RequestCrmData(request, 0);
    Frame();
    EXPECT_EQ(Request(), FetchRequest("fr", {1}));
    Client().CancelRequest(request.Get());
    ASSERT_NO_FATAL_FAILURE(Serve({{1, "a", Message(1), "", 1}}));
    EXPECT_TRUE(menu.records.empty());
    EXPECT_TRUE(menu.outcomes.empty());
    EXPECT_EQ(request->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_EQ(recorder->seen, std::vector<std::string>{}) << "a cancelled request's records are not announced";
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
}

TEST_F(MarketingMessages, ResetAbandonsTheRunningFetchAndClearingReleasesEveryRequest) {
    CMenu menu;
    Pointer<CrmRequest> a = menu.Make({{1, 1}}), b = menu.Make({{1, 1}});
    Client().RequestCrmData(a, 0);
    Client().RequestCrmData(b, 0);
    Frame();
    EXPECT_EQ(Request(), FetchRequest("fr", {1}));
    ASSERT_EQ(service->GetState(), u32(MarketingComms::kFetching));
    lkReference<lkRemoteTask> task(service->GetTask());
    Client().ClearRequests();
    EXPECT_EQ(task->getStatus(), LK_FAILED_TO_START) << "the lobby task is cancelled";
    EXPECT_TRUE(service->IsIdle());
    EXPECT_EQ(Client().GetFetchStatus().m_uState, u32(CRequestResultState::kNone));
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
    EXPECT_EQ(a->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_EQ(b->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    Frame();
    EXPECT_TRUE(menu.outcomes.empty());
    EXPECT_TRUE(Quiet());

    // The queue serves again afterwards; the old request's reply reaches
    // its cancelled task.
    Pointer<CrmRequest> c = menu.Make({{4, 1}});
    Client().RequestCrmData(c, 0);
    Frame();
    EXPECT_EQ(Request(), FetchRequest("fr", {4}));
    ASSERT_NO_FATAL_FAILURE(ReplyRecords({}, 0));
    lkReference<lkRemoteTask> next(service->GetTask());
    client.reset();
    EXPECT_EQ(c->GetRefCount(), 1) << "the destructor releases what is queued";
    EXPECT_EQ(next->getStatus(), LK_FAILED_TO_START) << "and cancels the fetch under way";
}

TEST_F(MarketingMessages, ACompletionCallbackMayQueueTheNextRequest) {
    CMenu menu, next;
    Pointer<CrmRequest> follow = next.Make({{8, 1}});
    menu.onDone = [&] { Client().RequestCrmData(follow, 0); };
    Client().RequestCrmData(menu.Make({{1, 1}}), 0);
    Frame();
    Request();
    ASSERT_NO_FATAL_FAILURE(Serve({}));
    EXPECT_EQ(menu.outcomes, std::vector<bool>{true});
    EXPECT_EQ(Client().GetQueuedCount(), 1u) << "the served request went, the new one stays";
    Frame();
    EXPECT_EQ(Request(), FetchRequest("fr", {8}));
}

TEST_F(MarketingMessages, ACompletionCallbackMayClearTheQueue) {
    CMenu menu;
    Pointer<CrmRequest> a = menu.Make({{1, 1}}), b = menu.Make({{2, 1}});
    menu.onDone = [&] { Client().ClearRequests(); };
    Client().RequestCrmData(a, 0);
    Client().RequestCrmData(b, 0);
    Frame();
    Request();
    ASSERT_NO_FATAL_FAILURE(Serve({}));
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
    EXPECT_EQ(b->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}
