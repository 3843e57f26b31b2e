// The marketing messages: the JSON of one message read into a CRM record,
// and the client serving menus' requests one at a time through the real
// marketing service, whose SDK client is a small one of the test's own that
// ends its fetch when the test says so.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "online/clients/marketing_messages.h"
#include "online/clients/marketing_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "storage/localisation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The SDK's marketing client as far as the service uses it: a fetch stays
// pending until Deliver or End.
class CTestMarketingClient final : public IMarketingClient {
public:
    struct SMessage {
        u32 key[3];
        std::string content, custom;
    };
    bool StartFetch(const char* language, const u32* categories, u32 count) override {
        ++starts;
        if (refuse) return false;
        this->language = language;
        asked.assign(categories, categories + count);
        status = LK_PENDING;
        error = 0;
        results.clear();
        return true;
    }
    u32 GetFetchStatus() override { return status; }
    u32 GetFetchError() override { return error; }
    u32 GetResultCount() override { return u32(results.size()); }
    bool GetResult(u32 index, SMarketingRecord& out) override {
        if (index >= results.size()) return false;
        const SMessage& m = results[index];
        for (u32 k = 0; k < 3; ++k) out.m_auKey[k] = m.key[k];
        out.m_pContent = m.content.c_str();
        out.m_uContentLength = u32(m.content.size());
        out.m_pExtra = m.custom.empty() ? nullptr : m.custom.c_str();
        out.m_uExtraLength = u32(m.custom.size());
        return true;
    }
    void CancelFetch() override {
        ++cancels;
        status = LK_FAILED_TO_START;
    }
    void Deliver(std::vector<SMessage> messages) {
        results = std::move(messages);
        status = LK_DONE;
    }
    void End(u32 endStatus, u32 endError = 0) {
        status = endStatus;
        error = endError;
    }

    bool refuse = false;
    u32 status = LK_EMPTY, error = 0, starts = 0, cancels = 0;
    std::string language;
    std::vector<u32> asked;
    std::vector<SMessage> results;
};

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

std::string Message(u32 id, const std::string& image = "pic.png") {
    return "{\"Id\":" + std::to_string(id) + ",\"Type\":\"CustomCrmItem\",\"Content\":{\"Images\":[\"" + image +
           "\"]}}";
}

class MarketingMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        registry = std::make_unique<ServiceRegistry>();
        IRegistered* r = service = new MarketingComms();
        ASSERT_EQ(registry->RegisterService(MarketingComms::kKey, &r), 1u);
        service->Initialise(nullptr);
        service->SetClient(&sdk);
        recorder = std::make_unique<CRecorder>();
    }
    void TearDown() override {
        client.reset();
        recorder.reset();
        registry->Shutdown();
        registry.reset();
        EventManager::Instance().Shutdown();
    }
    CMarketingComms& Client() {
        if (!client) client = std::make_unique<CMarketingComms>("fr");
        return *client;
    }
    // One frame: the registry's update of the service, then the client's.
    void Frame() {
        service->Update(0.016f);
        Client().Update();
    }

    CTestMarketingClient sdk;
    std::unique_ptr<ServiceRegistry> registry;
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

TEST_F(MarketingMessages, ARequestIsFetchedAnnouncedAndHandedOverRecordByRecord) {
    CMenu menu;
    Pointer<CrmRequest> request = menu.Make({{7, 30}, {9, 5}});
    Pointer<CrmRequest> handle = Client().RequestCrmData(request, 1);
    ASSERT_EQ(handle.Get(), request.Get());
    EXPECT_EQ(request->m_uState, u32(CrmRequest::kQueued));
    EXPECT_EQ(recorder->seen, std::vector<std::string>{"requested"});

    Frame();
    EXPECT_EQ(sdk.starts, 1u);
    EXPECT_EQ(sdk.language, "fr");
    ASSERT_EQ(sdk.asked.size(), 32u) << "30 of category 7, then 2 of category 9";
    EXPECT_EQ(sdk.asked[29], 7u);
    EXPECT_EQ(sdk.asked[30], 9u);
    EXPECT_EQ(Client().GetFetchStatus().m_uState, u32(CRequestResultState::kPending));
    Frame();
    EXPECT_TRUE(menu.outcomes.empty()) << "nothing until the fetch ends";

    sdk.Deliver({{{1, 0, 7}, Message(100), R"({"RelevanceScore":3})"},
                 {{2, 0, 7}, R"({"Id":101,"Type":"Nope"})", ""},
                 {{3, 0, 9}, Message(102), ""}});
    Frame();
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"requested", "received 100", "received 102"}))
        << "the message of no known type is left out";
    EXPECT_EQ(recorder->kinds, (std::vector<u32>{5, 5}));
    ASSERT_EQ(recorder->payloads.size(), 2u);
    EXPECT_EQ(recorder->payloads[0].m_fValue, 3.0f);
    EXPECT_EQ(recorder->payloads[1].m_iValueC, 9);
    EXPECT_EQ(menu.records, (std::vector<u32>{100, 102}));
    EXPECT_EQ(menu.outcomes, std::vector<bool>{true});
    EXPECT_EQ(request->m_uState, u32(CrmRequest::kReceived));
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
    EXPECT_EQ(request->GetRefCount(), 2) << "the queue let its reference go";
    EXPECT_EQ(Client().GetFetchStatus().m_uState, u32(CRequestResultState::kNone));
    EXPECT_EQ(Client().GetMessageCount(), 0u);
    EXPECT_TRUE(service->IsIdle());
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
    sdk.Deliver({{{0, 0, 1}, Message(1), ""}, {{0, 0, 1}, Message(2), ""}, {{0, 0, 1}, Message(3), ""}});
    Frame();
    EXPECT_EQ(menu.records, std::vector<u32>{1});
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"received 1", "received 2", "received 3"}));
    EXPECT_EQ(menu.outcomes, std::vector<bool>{true});
}

TEST_F(MarketingMessages, AFetchThatEndsBadlyFailsTheRequestWithTheServicesCode) {
    const struct {
        u32 status, error;
        i32 code;
    } cases[] = {
        {LK_FAILED, 0, 3}, {LK_TIMED_OUT, 0, 4}, {LK_FAILED_TO_START, 0, 5}, {6, 0, 6}, {LK_DONE, 12, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status * 100 + c.error);
        recorder->seen.clear();
        CMenu menu;
        Pointer<CrmRequest> request = menu.Make({{1, 1}});
        Client().RequestCrmData(request, 0);
        Frame();
        sdk.results = {{{0, 0, 1}, Message(1), ""}};
        sdk.End(c.status, c.error);
        service->Update(0.016f);
        // The client's record reads the outcome the service wrote.
        const CRequestResult& status = Client().GetFetchStatus();
        ASSERT_NE(status.m_pState, nullptr);
        EXPECT_EQ(status.m_pState->m_uState.load(), u32(CRequestResultState::kFailed));
        EXPECT_EQ(status.m_pState->m_iErrorCode, c.code);
        Client().Update();
        EXPECT_EQ(request->m_uState, u32(CrmRequest::kFailed));
        EXPECT_EQ(menu.outcomes, std::vector<bool>{false});
        EXPECT_TRUE(menu.records.empty());
        EXPECT_TRUE(recorder->seen.empty()) << "no record is announced";
        EXPECT_TRUE(service->IsIdle());
    }
}

TEST_F(MarketingMessages, AFetchTheServiceRefusesFailsTheRequestInTheSameUpdate) {
    const struct {
        const char* what;
        std::function<void()> arrange;
        i32 code;
    } cases[] = {
        {"no SDK client", [this] { service->SetClient(nullptr); }, 2},
        {"no task started", [this] { sdk.refuse = true; }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service->SetClient(&sdk);
        sdk.refuse = false;
        c.arrange();
        CMenu menu;
        Pointer<CrmRequest> request = menu.Make({{1, 1}});
        Client().RequestCrmData(request, 0);
        // The refusal is seen before the client clears it.
        CRequestResult status;
        CMarketingMessageList list;
        service->RequestMessages(request->GetSelections(), 1, status, list);
        EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
        EXPECT_EQ(status.m_iErrorCode, c.code);
        Client().Update();
        EXPECT_EQ(menu.outcomes, std::vector<bool>{false});
        EXPECT_EQ(request->m_uState, u32(CrmRequest::kFailed));
        EXPECT_EQ(Client().GetQueuedCount(), 0u);
    }
}

TEST_F(MarketingMessages, TheServiceRefusesWhileUnconfiguredOrBusyAndLeavesTheRunningFetchAlone) {
    CRequestResult status;
    CMarketingMessageList list;
    const SMarketingSelection one{1, 1};
    service->RequestMessages(&one, 1, status, list);
    EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
    EXPECT_EQ(status.m_iErrorCode, 1) << "before the language is set";
    EXPECT_EQ(sdk.starts, 0u);

    service->Configure("en-GB-long");
    EXPECT_STREQ(service->GetLanguage(), "en-GB-l") << "seven characters at most";
    CRequestResult first;
    service->RequestMessages(&one, 1, first, list);
    EXPECT_EQ(first.m_uState, u32(CRequestResultState::kPending));
    CRequestResult second;
    service->RequestMessages(&one, 1, second, list);
    EXPECT_EQ(second.m_iErrorCode, 1);
    EXPECT_EQ(sdk.starts, 1u);

    sdk.Deliver({});
    service->Update(0.016f);
    first.Refresh();
    EXPECT_EQ(first.m_uState, u32(CRequestResultState::kSucceeded));
    EXPECT_TRUE(first.m_bResult) << "no messages is still a delivery";
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(MarketingMessages, CancellingTheServiceFailsTheFetchWithFiveAndForgetsTheList) {
    service->Configure("en");
    CRequestResult status;
    CMarketingMessageList list;
    const SMarketingSelection one{1, 2};
    service->RequestMessages(&one, 1, status, list);
    service->Cancel();
    EXPECT_EQ(sdk.cancels, 1u);
    status.Refresh();
    EXPECT_EQ(status.m_uState, u32(CRequestResultState::kFailed));
    EXPECT_EQ(status.m_iErrorCode, 5);
    EXPECT_TRUE(service->IsIdle());
    sdk.Deliver({{{0, 0, 1}, Message(1), ""}});
    service->Update(0.016f);
    EXPECT_EQ(list.GetCount(), 0u) << "nothing reaches a forgotten list";
}

TEST_F(MarketingMessages, MoreThanThirtyTwoResultsKeepTheFirstThirtyTwo) {
    CMenu menu;
    Client().RequestCrmData(menu.Make({{1, 40}}), 0);
    Frame();
    EXPECT_EQ(sdk.asked.size(), 32u);
    std::vector<CTestMarketingClient::SMessage> many;
    for (u32 i = 0; i < 40; ++i) many.push_back({{i, 0, 1}, Message(i + 1), ""});
    sdk.Deliver(many);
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
    EXPECT_EQ(sdk.asked, std::vector<u32>{2}) << "the second request is served";
    sdk.Deliver({{{0, 0, 2}, Message(20), ""}});
    Frame();
    Frame();
    EXPECT_EQ(sdk.asked, std::vector<u32>{3});
    sdk.Deliver({{{0, 0, 3}, Message(30), ""}});
    Frame();
    EXPECT_TRUE(first.outcomes.empty());
    EXPECT_EQ(second.records, std::vector<u32>{20});
    EXPECT_EQ(third.records, std::vector<u32>{30});
}

TEST_F(MarketingMessages, ARequestCancelledWhileItsFetchRunsGetsNoCallbacks) {
    CMenu menu;
    Pointer<CrmRequest> request = menu.Make({{1, 1}});
    Client().RequestCrmData(request, 0);
    Frame();
    Client().CancelRequest(request.Get());
    sdk.Deliver({{{0, 0, 1}, Message(1), ""}});
    Frame();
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
    ASSERT_EQ(service->GetState(), u32(MarketingComms::kFetching));
    Client().ClearRequests();
    EXPECT_EQ(sdk.cancels, 1u);
    EXPECT_TRUE(service->IsIdle());
    EXPECT_EQ(Client().GetFetchStatus().m_uState, u32(CRequestResultState::kNone));
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
    EXPECT_EQ(a->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_EQ(b->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    Frame();
    EXPECT_TRUE(menu.outcomes.empty());

    // The queue serves again afterwards.
    Pointer<CrmRequest> c = menu.Make({{4, 1}});
    Client().RequestCrmData(c, 0);
    Frame();
    EXPECT_EQ(sdk.asked, std::vector<u32>{4});
    client.reset();
    EXPECT_EQ(c->GetRefCount(), 1) << "the destructor releases what is queued";
    EXPECT_EQ(sdk.cancels, 2u);
}

TEST_F(MarketingMessages, ACompletionCallbackMayQueueTheNextRequest) {
    CMenu menu, next;
    Pointer<CrmRequest> follow = next.Make({{8, 1}});
    menu.onDone = [&] { Client().RequestCrmData(follow, 0); };
    Client().RequestCrmData(menu.Make({{1, 1}}), 0);
    Frame();
    sdk.Deliver({});
    Frame();
    EXPECT_EQ(menu.outcomes, std::vector<bool>{true});
    EXPECT_EQ(Client().GetQueuedCount(), 1u) << "the served request went, the new one stays";
    Frame();
    EXPECT_EQ(sdk.asked, std::vector<u32>{8});
}

TEST_F(MarketingMessages, ACompletionCallbackMayClearTheQueue) {
    CMenu menu;
    Pointer<CrmRequest> a = menu.Make({{1, 1}}), b = menu.Make({{2, 1}});
    menu.onDone = [&] { Client().ClearRequests(); };
    Client().RequestCrmData(a, 0);
    Client().RequestCrmData(b, 0);
    Frame();
    sdk.Deliver({});
    Frame();
    EXPECT_EQ(Client().GetQueuedCount(), 0u);
    EXPECT_EQ(b->m_uState, u32(CrmRequest::kCancelled));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}
