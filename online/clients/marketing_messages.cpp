/*
 * Requests for marketing messages are queued and served one at a time, each JSON message becoming
 * a CCRMItem. Update lets StartFetch hand the oldest request that is not cancelled to the
 * MarketingComms service; FinishFetch then waits for the status, parses what OnMarketingMessage
 * gathered, posts events, runs the callbacks and drops the request. m_tFetchStatus links the two
 * steps: kNone means no fetch is out, and a new one starts only from there. The queue is a list
 * linked by index through a fixed set of slots, with a stack of free ones beside it.
 */
#include "online/clients/marketing_messages.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "game/payload/ui_payloads.h"
#include "storage/localisation.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstring>
#include <exception>
#include <memory>
#include <strings.h>

namespace {

constexpr const char* kRequested = "EVENT_UI_CRM_DATA_REQUESTED";
constexpr const char* kReceived = "EVENT_UI_CRM_DATA_RECEIVED";
constexpr u64 kMaxId = 0xFFFFFFFFull;

bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The member of that name, letter case ignored; null when absent.
const Json::Value* Member(const Json::Value& object, const char* name) {
    const size_t length = std::strlen(name);
    for (Json::ValueConstIterator it = object.begin(); it != object.end(); ++it) {
        const char* end = nullptr;
        const char* key = it.memberName(&end);
        // The key is bounded by its end pointer, and the lengths must agree first; otherwise
        // "Identity" would match "Id". Of keys that differ only in letter case, the first one met
        // wins.
        if (key && size_t(end - key) == length && strncasecmp(key, name, length) == 0) return &*it;
    }
    return nullptr;
}

// A number that fits a signed 64-bit integer without a fraction, in 0 to
// 4294967295.
bool ReadId(const Json::Value& v, u32& out) {
    // 7 and 7.0 pass, 7.5 does not; 4294967295 is the last id taken. On false, out keeps its old
    // value.
    if (!v.isNumeric() || !v.isInt64()) return false;
    const Json::Int64 n = v.asInt64();
    if (n < 0 || u64(n) > kMaxId) return false;
    out = u32(n);
    return true;
}

// An unknown text does not stop the parse; IsValid refuses the item at the end.
i32 MessageType(const char* text) {
    if (SameText(text, "CustomCrmItem")) return CRM_TYPE_CUSTOM_ITEM;
    if (SameText(text, "DynamicText")) return CRM_TYPE_DYNAMIC_TEXT;
    return CRM_TYPE_INVALID;
}

// An unknown operation reads as none, which makes the action's Id and Type optional in ReadAction.
u32 Operation(const char* text) {
    if (SameText(text, "Buy")) return CRM_OPERATION_BUY;
    if (SameText(text, "Play")) return CRM_OPERATION_PLAY;
    if (SameText(text, "View")) return CRM_OPERATION_VIEW;
    return CRM_OPERATION_NONE;
}

// An unknown target matters only where it is used: IsValid refuses it on an entry with a target
// id, or beside an operation other than none.
i32 TargetType(const char* text) {
    if (SameText(text, "Track")) return CRM_TARGET_TRACK;
    if (SameText(text, "PremiumShow")) return CRM_TARGET_PREMIUM_SHOW;
    if (SameText(text, "Highway")) return CRM_TARGET_HIGHWAY;
    if (SameText(text, "PlayerCard")) return CRM_TARGET_PLAYER_CARD;
    return CRM_TARGET_NONE;
}

// False when the text is not one JSON value, or is null.
bool ParseJson(const char* text, u32 length, Json::Value& out) {
    if (!text || !length) return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The reader throws on text nested deeper than its limit: such a
    // message is dropped like any other that does not parse.
    try {
        if (!reader->parse(text, text + length, &out, &errors)) return false;
    } catch (const std::exception&) {
        return false;
    }
    return !out.isNull();
}

bool ReadAction(const Json::Value& root, CCRMItem& item) {
    const Json::Value* action = Member(root, "Action");
    if (!action) return true;
    if (!action->isObject()) return false;
    if (const Json::Value* op = Member(*action, "Operation")) {
        if (!op->isString()) return false;
        item.m_uOperation = Operation(op->asCString());
    }
    const Json::Value* id = Member(*action, "Id");
    const Json::Value* type = Member(*action, "Type");
    if (id) {
        if (id->isArray()) {
            // From [12, 34] only 12 is kept, with a count of 1. An empty array leaves the count at
            // 0 but still passes as a present Id in the check at the end.
            if (!id->empty()) {
                if (!ReadId((*id)[0u], item.m_auActionTargetId[0])) return false;
                item.m_uActionTargetIdCount = 1;
            }
        } else {
            if (!ReadId(*id, item.m_auActionTargetId[0])) return false;
            item.m_uActionTargetIdCount = 1;
        }
    }
    if (type) {
        if (!type->isString()) return false;
        item.m_iActionTargetType = TargetType(type->asCString());
    }
    if (item.m_uOperation != CRM_OPERATION_NONE && (!id || !type)) return false;
    return true;
}

bool ReadContent(const Json::Value& root, CCRMItem& item) {
    const Json::Value* content = Member(root, "Content");
    if (!content) return true;
    if (!content->isObject()) return false;
    if (const Json::Value* images = Member(*content, "Images")) {
        if (!images->isArray()) return false;
        // Elements past the capacity are neither stored nor checked, so a malformed one there does
        // not reject the message.
        for (Json::ArrayIndex k = 0; k < images->size() && k < SCrmData::kMaxEntries; ++k) {
            const Json::Value& e = (*images)[k];
            SCrmContentEntry& entry = item.m_tDisplay.m_aEntries[k];
            // A null keeps its place: [null, "a"] leaves entry 0 as it was and puts the path in
            // entry 1.
            if (e.isNull()) continue;
            if (e.isString()) {
                entry.m_szImagePath.Assign(e.asCString());
            } else if (e.isObject()) {
                const Json::Value* id = Member(e, "Id");
                const Json::Value* type = Member(e, "Type");
                u32 target = 0;
                if (!id || !type || !ReadId(*id, target) || !type->isString()) return false;
                entry.m_iTargetID = i32(target);
                entry.m_iTargetType = TargetType(type->asCString());
            } else {
                return false;
            }
        }
    }
    if (const Json::Value* texts = Member(*content, "Text")) {
        if (!texts->isArray()) return false;
        for (Json::ArrayIndex k = 0; k < texts->size() && k < SCrmData::kMaxTexts; ++k) {
            const Json::Value& t = (*texts)[k];
            if (t.isNull()) continue;
            if (!t.isString()) return false;
            const char* text = t.asCString();
            // An empty text still shows: a single space stands for it.
            item.m_tDisplay.m_aszTexts[k].Assign(*text ? text : " ");
        }
    }
    return true;
}

// Only -1 means no target. Ids are stored as i32, so 3000000000 becomes -1294967296 and still
// counts as one.
bool HasTarget(const SCrmContentEntry& e) { return e.m_iTargetID != -1; }

}  // namespace

void CCRMItem::Reset() { *this = CCRMItem(); }

// The record is filled in place, so after a false return it may hold part of a message; the next
// read resets it.
bool CCRMItem::ReadMessage(const SMarketingMessage& message) {
    Reset();
    Json::Value content;
    if (!ParseJson(message.m_pContent, message.m_uContentLength, content)) return false;
    Json::Value custom;
    const bool hasCustom = message.m_pCustomData && message.m_uCustomDataLength;
    // Custom data may be absent, but if present it must parse or the whole message is dropped.
    // Parsed data that is not an object is merely ignored.
    if (hasCustom && !ParseJson(message.m_pCustomData, message.m_uCustomDataLength, custom)) return false;

    for (u32 k = 0; k < 3; ++k) m_aiKey[k] = i32(message.m_auKey[k]);
    if (!content.isObject()) return false;
    const Json::Value* id = Member(content, "Id");
    if (!id || !ReadId(*id, m_uId)) return false;
    const Json::Value* type = Member(content, "Type");
    if (!type || !type->isString()) return false;
    m_iMessageType = MessageType(type->asCString());
    if (!ReadAction(content, *this) || !ReadContent(content, *this)) return false;

    if (hasCustom && custom.isObject()) {
        const Json::Value* score = Member(custom, "RelevanceScore");
        if (score && score->isNumeric() && score->isInt64()) m_fRelevanceScore = f32(score->asInt64());
    }

    SCrmContentEntry& first = m_tDisplay.m_aEntries[0];
    // With nothing to show in the first entry, the action's own target stands in: Buy with Id 12
    // and Type Track, without images, gives entry 0 the target 12 of type Track. This must come
    // before IsValid, which refuses a first entry with neither image nor target.
    if (!HasTarget(first) && first.m_szImagePath.IsEmpty() && m_uOperation != CRM_OPERATION_NONE &&
        m_uActionTargetIdCount && m_iActionTargetType != CRM_TARGET_NONE) {
        first.m_iTargetID = i32(m_auActionTargetId[0]);
        first.m_iTargetType = m_iActionTargetType;
    }
    CFixedString<256>& button = m_tDisplay.m_aszTexts[kButtonText];
    // A text sent as "" was stored as a single space, so it is not empty here and keeps the
    // default label away.
    if (button.IsEmpty()) {
        if (m_uOperation == CRM_OPERATION_PLAY) button.Assign("STR_PLAY_NOW");
        if (m_uOperation == CRM_OPERATION_BUY) button.Assign("STR_BUY_NOW");
    }
    return IsValid();
}

bool CCRMItem::IsValid() const {
    if (m_iMessageType == CRM_TYPE_INVALID) return false;
    const SCrmContentEntry& first = m_tDisplay.m_aEntries[0];
    if (!HasTarget(first) && first.m_szImagePath.IsEmpty()) return false;
    // Later entries may stay blank, but one that names a target needs a known type.
    for (const SCrmContentEntry& e : m_tDisplay.m_aEntries)
        if (HasTarget(e) && e.m_iTargetType == CRM_TARGET_NONE) return false;
    if (m_uOperation != CRM_OPERATION_NONE && m_iActionTargetType == CRM_TARGET_NONE) return false;
    return true;
}

// The payload's words in the record's order: key, id, type, display data,
// action operation, action target id (0 when none), target type, relevance.
void CCRMItem::FillPayload(CEventDataCRM& payload) const {
    payload.m_iValueA = m_aiKey[0];
    payload.m_iValueB = m_aiKey[1];
    payload.m_iValueC = m_aiKey[2];
    payload.m_uValueD = m_uId;
    payload.m_iValueE = m_iMessageType;
    payload.m_tCrmData = m_tDisplay;
    payload.m_uCount = m_uOperation;
    payload.m_uValueF = m_uActionTargetIdCount ? m_auActionTargetId[0] : 0;
    payload.m_iValueG = m_iActionTargetType;
    payload.m_fValue = m_fRelevanceScore;
    payload.m_tContent = m_tContent;
}

bool CrmRequest::AddSelection(u32 category, u32 count) {
    if (m_uSelectionCount >= kMaxSelections) return false;
    m_aSelections[m_uSelectionCount++] = {category, count};
    return true;
}

CMarketingComms::CMarketingComms(const char* language) {
    for (u32 i = 0; i < kMaxRequests; ++i) {
        m_aSlots[i].uIndex = i;
        // Filled backwards because slots are taken from the end: the last element is 0, so the
        // first request gets slot 0.
        m_auFree[i] = kMaxRequests - 1 - i;
    }
    m_uFreeCount = kMaxRequests;
    if (MarketingComms* service = MarketingComms::Find())
        service->Configure(language ? language : LocalisationTable::Get().GetLanguage());
    Reset();
}

// The service was given this object and its status for a running fetch; ClearRequests ends in
// Reset, which cancels that fetch before both go away.
CMarketingComms::~CMarketingComms() { ClearRequests(); }

Pointer<CrmRequest> CMarketingComms::RequestCrmData(const Pointer<CrmRequest>& request, u32 announce) {
    // A refusal changes nothing. Once accepted, the slot holds a counted reference until DropHead,
    // so the caller may let go of its own.
    if (!request || m_uQueued >= kMaxRequests || !m_uFreeCount) return nullptr;
    const u32 index = m_auFree[--m_uFreeCount];
    SQueueSlot& slot = m_aSlots[index];
    slot.bInUse = true;
    slot.pRequest = request;
    slot.uNext = kNoSlot;
    slot.uPrevious = m_uTail;
    if (m_uTail != kNoSlot)
        m_aSlots[m_uTail].uNext = index;
    else
        m_uHead = index;
    m_uTail = index;
    ++m_uQueued;
    request->m_uState = CrmRequest::kQueued;
    if (announce == 1) PostEvent(kRequested);
    return request;
}

void CMarketingComms::CancelRequest(CrmRequest* request) {
    if (!request) return;
    request->m_tRecordCallback.Reset();
    request->m_tCompletionCallback.Reset();
    // The request keeps its slot. StartFetch drops it on reaching the head, or FinishFetch does if
    // its fetch is already out.
    request->m_uState = CrmRequest::kCancelled;
}

CrmRequest* CMarketingComms::Head() const { return m_uHead == kNoSlot ? nullptr : m_aSlots[m_uHead].pRequest.Get(); }

void CMarketingComms::DropHead() {
    if (m_uHead == kNoSlot) return;
    const u32 index = m_uHead;
    SQueueSlot& slot = m_aSlots[index];
    m_uHead = slot.uNext;
    if (m_uHead != kNoSlot)
        m_aSlots[m_uHead].uPrevious = kNoSlot;
    else
        m_uTail = kNoSlot;
    slot.uNext = slot.uPrevious = kNoSlot;
    slot.bInUse = false;
    m_auFree[m_uFreeCount++] = index;
    --m_uQueued;
    // Released last: the request's destructor may reach back into the queue.
    Pointer<CrmRequest> released = std::move(slot.pRequest);
}

void CMarketingComms::PollFetch() { m_tFetchStatus.Refresh(); }

void CMarketingComms::OnMarketingMessage(const MarketingMessage& message) {
    // Messages are only gathered here; parsing waits until FinishFetch knows that the whole fetch
    // succeeded.
    m_tMessages.Add(message.m_auWords, message.m_tContent.c_str(), message.m_tContent.Length(),
                    message.m_tExtra.c_str(), message.m_tExtra.Length());
}

void CMarketingComms::StartFetch() {
    PollFetch();
    // Another state means a fetch is out or its result is not yet taken; going on would clear
    // messages still needed.
    if (m_tFetchStatus.m_uState != CRequestResultState::kNone) return;
    while (CrmRequest* head = Head()) {
        if (head->m_uState != CrmRequest::kCancelled) break;
        DropHead();
    }
    CrmRequest* head = Head();
    if (!head) return;
    MarketingComms* service = MarketingComms::Find();
    // The request stays at the head and is tried again at the next update.
    if (!service || !service->IsIdle()) return;
    m_tMessages.Clear();
    service->RequestMessages(head->GetSelections(), head->GetSelectionCount(), this, m_tFetchStatus);
}

void CMarketingComms::FinishFetch() {
    // Reset before the status is looked at, so the records of one fetch last only until the next
    // call, even if nothing new has ended.
    m_uRecordCount = 0;
    // This reference keeps the request alive while its callbacks run, even if one of them empties
    // the queue.
    Pointer<CrmRequest> head(Head());
    PollFetch();
    const u32 status = m_tFetchStatus.m_uState;
    if (status == CRequestResultState::kNone || status == CRequestResultState::kPending) return;
    // An ended fetch counts as a success only if its result is also true.
    const bool success = status == CRequestResultState::kSucceeded && m_tFetchStatus.m_bResult;
    if (success) {
        for (u32 i = 0; i < m_tMessages.GetCount(); ++i) {
            const SMarketingMessage& message = m_tMessages.Get(i);
            if (!message.m_pContent || !message.m_uContentLength) continue;
            if (m_uRecordCount >= kMaxRecords) break;
            // A refused message does not advance the count, so the next one reuses its record: if
            // the second of three fails, the others land in records 0 and 1.
            if (m_aRecords[m_uRecordCount].ReadMessage(message)) ++m_uRecordCount;
        }
    }
    m_tMessages.Clear();
    // A request cancelled during its fetch gets no events and no callbacks, but is still dropped
    // below.
    if (head && head->m_uState != CrmRequest::kCancelled) {
        head->m_uState = success ? CrmRequest::kReceived : CrmRequest::kFailed;
        if (success) {
            bool more = true;
            for (u32 i = 0; i < m_uRecordCount; ++i) {
                CEventDataCRM payload;
                m_aRecords[i].FillPayload(payload);
                EventManager& events = EventManager::Instance();
                if (events.IsInitialised())
                    events.Post(CEventName(kReceived), SEventArg::Payload(&payload, kEventArgPayload2));
                // The callback is tested on each turn because cancelling the request empties it.
                // Once it answers false it gets no more records, while the events go on for the
                // rest.
                if (more && head->m_tRecordCallback) more = head->m_tRecordCallback(m_aRecords[i]);
            }
        }
        // Runs after a failure too, with false; the record callback does not.
        if (head->m_tCompletionCallback) head->m_tCompletionCallback(success);
    }
    // A callback may have cleared the queue: only the request served goes.
    if (head && Head() == head.Get()) DropHead();
    // Back to kNone, which lets StartFetch serve the next request at the following update.
    m_tFetchStatus.Clear();
}

void CMarketingComms::Update() {
    StartFetch();
    FinishFetch();
}

void CMarketingComms::Reset() {
    // Only the fetch is dropped, not the queue: a request still at the head is fetched afresh by a
    // later StartFetch.
    if (m_tFetchStatus.m_uState != CRequestResultState::kNone) {
        if (MarketingComms* service = MarketingComms::Find()) service->Cancel();
        m_tFetchStatus.Clear();
    }
    m_tMessages.Clear();
}

void CMarketingComms::ClearRequests() {
    // The head is read anew each turn, since releasing a request may change the queue. Cancelling
    // first empties the callbacks, so none runs for a cleared request that others still hold.
    while (CrmRequest* head = Head()) {
        CancelRequest(head);
        DropHead();
    }
    Reset();
}
