#pragma once
// The marketing ("CRM") messages the online service selects for the player,
// as the shop, discover and premium-show screens ask for them. A menu queues
// a CrmRequest; the client serves one request at a time through the
// marketing service, turns each message's JSON into a CRM record, announces
// each record with EVENT_UI_CRM_DATA_RECEIVED, hands it to the request's
// record callback and reports the outcome to its completion callback.
// Runs on the game-loop thread and takes no lock.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/payload/payload_records.h"
#include "game/rules/online/request_result.h"
#include "online/clients/marketing_service.h"

class CEventDataCRM;

enum ECrmMessageType : i32 { CRM_TYPE_INVALID = -1, CRM_TYPE_CUSTOM_ITEM = 0, CRM_TYPE_DYNAMIC_TEXT = 1 };
enum ECrmOperation : u32 { CRM_OPERATION_NONE = 0, CRM_OPERATION_BUY = 1, CRM_OPERATION_PLAY = 2, CRM_OPERATION_VIEW = 3 };
enum ECrmTargetType : i32 {
    CRM_TARGET_NONE = -1,
    CRM_TARGET_TRACK = 0,
    CRM_TARGET_PREMIUM_SHOW = 1,
    CRM_TARGET_HIGHWAY = 2,
    CRM_TARGET_PLAYER_CARD = 3,
};

// One CRM record, built from one marketing message.
class CCRMItem {
public:
    static constexpr u32 kButtonText = 3;

    CCRMItem() = default;
    // Back to the defaults of every field.
    void Reset();

    // Fills the record from a message's content JSON and optional custom
    // JSON; false when the message is to be dropped (a text that does not
    // parse to a value, a broken rule, or an invalid record).
    bool ReadMessage(const SMarketingMessage& message);
    // The record's rules: a type, entry 0 with a target or a picture, a
    // target type for every target, and an action type for an action.
    bool IsValid() const;
    // The event payload of the record.
    void FillPayload(CEventDataCRM& payload) const;

    i32 m_aiKey[3] = {-1, -1, -1};
    u32 m_uId = 0;
    i32 m_iMessageType = CRM_TYPE_INVALID;
    SCrmData m_tDisplay;
    u32 m_uOperation = CRM_OPERATION_NONE;
    u32 m_auActionTargetId[1] = {0};
    u32 m_uActionTargetIdCount = 0;
    i32 m_iActionTargetType = CRM_TARGET_NONE;
    f32 m_fRelevanceScore = -999.0f;
    ContentHandle m_tContent;
};

// A menu's request for CRM data.
class CrmRequest : public CRefCounted {
public:
    static constexpr u32 kMaxSelections = 32;
    enum EState : u32 { kNone = 0, kQueued = 1, kReceived = 2, kFailed = 3, kCancelled = 4 };

    // Further pairs past 32 are dropped (false).
    bool AddSelection(u32 category, u32 count);
    u32 GetSelectionCount() const { return m_uSelectionCount; }
    const SMarketingSelection* GetSelections() const { return m_aSelections; }

    SMarketingSelection m_aSelections[kMaxSelections];
    u32 m_uSelectionCount = 0;
    // Called with each record until it answers false; may be empty.
    Delegate<bool(const CCRMItem&)> m_tRecordCallback;
    // Called once with the outcome; may be empty.
    Delegate<void(bool)> m_tCompletionCallback;
    u32 m_uState = kNone;
};

class CMarketingComms final : public IMarketingMessageListener {
public:
    static constexpr u32 kMaxRequests = 32;
    static constexpr u32 kMaxRecords = 32;

    // language: the messages' language; null: the language table's code.
    explicit CMarketingComms(const char* language = nullptr);
    ~CMarketingComms() override;
    CMarketingComms(const CMarketingComms&) = delete;
    CMarketingComms& operator=(const CMarketingComms&) = delete;

    // Queues the request (state 1) and answers a handle to it, announcing it
    // with EVENT_UI_CRM_DATA_REQUESTED when announce is 1; none, the request
    // untouched, when 32 requests are queued.
    Pointer<CrmRequest> RequestCrmData(const Pointer<CrmRequest>& request, u32 announce);
    // Empties both callbacks and sets state 4; the queue drops the request
    // when it reaches the head.
    void CancelRequest(CrmRequest* request);
    // One step: finish a fetch that ended, then start the next.
    void Update();
    // Abandons a running fetch and empties the message list.
    void Reset();
    // Cancels and releases every queued request, then resets.
    void ClearRequests();

    // The service's messages of the fetch under way join the list.
    void OnMarketingMessage(const MarketingMessage& message) override;

    const CRequestResult& GetFetchStatus() const { return m_tFetchStatus; }
    u32 GetQueuedCount() const { return m_uQueued; }
    u32 GetRecordCount() const { return m_uRecordCount; }
    const CCRMItem& GetRecord(u32 i) const { return m_aRecords[i]; }
    u32 GetMessageCount() const { return m_tMessages.GetCount(); }

private:
    struct SQueueSlot {
        u32 uNext = kNoSlot;
        u32 uPrevious = kNoSlot;
        bool bInUse = false;
        u32 uIndex = 0;
        Pointer<CrmRequest> pRequest;
    };
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;

    void PollFetch();
    void StartFetch();
    void FinishFetch();
    CrmRequest* Head() const;
    void DropHead();

    CRequestResult m_tFetchStatus;
    CMarketingMessageList m_tMessages;
    SQueueSlot m_aSlots[kMaxRequests];
    u32 m_uQueued = 0;
    u32 m_auFree[kMaxRequests] = {};
    u32 m_uFreeCount = 0;
    u32 m_uHead = kNoSlot;
    u32 m_uTail = kNoSlot;
    CCRMItem m_aRecords[kMaxRecords];
    u32 m_uRecordCount = 0;
};
