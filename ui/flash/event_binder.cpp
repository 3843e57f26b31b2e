/*
 * Connects a movie's ActionScript with the engine's events in both directions. A script registers
 * an event name with a callback path; the handler records the pair and subscribes itself, passing
 * the entry's index as context. On delivery that index leads back to the name, the event's
 * argument is turned into an ActionScript object, and the matching paths are invoked with it. The
 * second handler posts events the script names, without an argument.
 */
#include "ui/flash/event_binder.h"

#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "core/thread/thread.h"

#include <cstring>

using FlashKit::Value;

namespace {
// Kinds as listeners get them; 6 carries a float's bits.
constexpr u32 kKindFloat = 6;

// Gives empty text in place of a null pointer, so the callers can assign or wrap the result
// directly.
const char* TextOf(const Value& v) {
    const char* s = v.GetString();
    return s ? s : "";
}
}  // namespace

CScaleformEventCallbackHandler::CScaleformEventCallbackHandler(u32 movieId)
    : CScaleformFunctionHandler("ExtRegisterEventCallback"), m_uMovieId(movieId) {}

// The subscriptions point at this object, so they have to end before it goes. The delegate is
// built from the same object and method as in Call so that it matches what was subscribed.
CScaleformEventCallbackHandler::~CScaleformEventCallbackHandler() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        const EventDelegate d(this, &CScaleformEventCallbackHandler::OnEvent);
        for (i32 i = 0; i < m_iCount; ++i) events.Unsubscribe(m_aEntries[i].eventName.c_str(), d);
    }
    m_iCount = 0;
}

void CScaleformEventCallbackHandler::Call(const FlashKit::CallParams& params) {
    // Anything but exactly two arguments, event name and callback path, is ignored, as is a
    // registration once the table is full.
    if (params.uArgCount != 2) return;
    if (m_iCount >= kMaxEntries) return;
    SEventCallbackEntry& entry = m_aEntries[m_iCount];
    entry.eventName.Assign(TextOf(params.pArgs[0]));
    entry.callbackPath.Assign(TextOf(params.pArgs[1]));
    // The entry is filled and counted before subscribing, because OnEvent refuses a context at or
    // above the count. The first registration gets index 0, the third index 2.
    const u32 index = u32(m_iCount++);
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    // Subscribed on the thread that drives the movie, so deliveries come
    // when that thread pumps.
    events.SubscribeEx(entry.eventName.c_str(), EventDelegate(this, &CScaleformEventCallbackHandler::OnEvent),
                       Thread::GetCurrentId(), index);
}

void CScaleformEventCallbackHandler::OnEvent(u32 context, u32 kind, u32, uptr value) {
    if (context >= u32(m_iCount)) return;
    // The name the delivery is for: the subscribing record's own copy.
    const CFixedString<64> received = m_aEntries[context].eventName;
    // The context only supplies the name; entries are matched by comparing text, so each path
    // registered for this event is called.
    for (i32 i = 0; i < m_iCount; ++i) {
        const SEventCallbackEntry& entry = m_aEntries[i];
        if (std::strcmp(entry.eventName.c_str(), received.c_str()) != 0) continue;
        const CFixedString<64> path = entry.callbackPath;
        Value arg;
        // If the object cannot be made or the kind is above 6, the callback still runs, but with
        // an undefined argument.
        if (CScaleformManager::CreateObject(&m_uMovieId, &arg, "Object") && kind <= kKindFloat) {
            switch (kind) {
            case kEventArgNone:
                arg.SetMember("intValue", Value::Int(i32(value)));
                break;
            case kEventArgInteger:
                arg.SetMember("uintValue", Value::UInt(u32(value)));
                break;
            case kEventArgWord: {
                // A single poster-owned word: read no further than its four bytes.
                char text[5] = {};
                if (value) std::memcpy(text, reinterpret_cast<const void*>(value), 4);
                arg.SetMember("stringValue", Value(static_cast<const char*>(text)));
                break;
            }
            case kEventArgBlock:
                // The value is taken as the address of zero-terminated text; 0 gives an empty
                // string.
                arg.SetMember("stringValue", Value(value ? reinterpret_cast<const char*>(value) : ""));
                break;
            case kEventArgPayload:
            case kEventArgPayload2:
                FillPayloadMembers(arg, reinterpret_cast<const IObject*>(value));
                break;
            case kKindFloat: {
                f32 f = 0.0f;
                const u32 bits = u32(value);
                // The bits are copied, not converted: 0x3F800000 arrives as 1.0, where a cast
                // would give 1065353216.
                std::memcpy(&f, &bits, sizeof f);
                arg.SetMember("numberValue", Value(f64(f)));
                break;
            }
            default:
                break;
            }
        } else {
            arg.SetUndefined();
        }
        CScaleformManager::Invoke(&m_uMovieId, path.c_str(), &arg, 1);
    }
}

// Copies the payload's described fields into members of the same names, so a script reads them by
// field name. A payload that is null or has no type information leaves the object empty.
void CScaleformEventCallbackHandler::FillPayloadMembers(const Value& object, const IObject* payload) {
    if (!payload || !payload->GetTypeInfo()) return;
    CFieldMap fields;
    payload->GetTypeInfo()->CollectFields(fields.Map(), CTypeInfo::kCollectAll);
    fields.Map().ForEach([&](u32, CFieldDescriptor* d) {
        if (!d) return;
        const u32 kind = d->GetKind();
        // A plain string value points at its text until SetMember copies it.
        FieldFixedText fixed;
        Value member;
        // The range test relies on the value kinds lying together in the enum, and it guards the
        // cast to CValueField. Other kinds, the 64-bit integers among them, skip the switch, and
        // their member is set as undefined.
        if (kind >= kFieldBool && kind <= kFieldFixedText && kind != kFieldInt64 && kind != kFieldUInt64) {
            const auto* field = static_cast<const CValueField*>(d);
            switch (kind) {
            case kFieldBool: {
                u8 b = 0;
                field->GetValue(payload, &b);
                member.SetBoolean(b != 0);
                break;
            }
            case kFieldInt32: {
                i32 v = 0;
                field->GetValue(payload, &v);
                member.SetInt(v);
                break;
            }
            case kFieldUInt32: {
                u32 v = 0;
                field->GetValue(payload, &v);
                member.SetUInt(v);
                break;
            }
            case kFieldFloat: {
                f32 v = 0.0f;
                field->GetValue(payload, &v);
                member.SetNumber(f64(v));
                break;
            }
            case kFieldText: {
                const char* v = nullptr;
                // Reads only the pointer; the text is not copied at this point.
                field->GetValue(payload, &v);
                member.SetString(v ? v : "");
                break;
            }
            case kFieldFixedText:
                field->GetValue(payload, &fixed);
                member.SetString(fixed.c_str());
                break;
            default:
                break;
            }
        }
        object.SetMember(d->Name(), member);
    });
}

void CScaleformSendEventHandler::Call(const FlashKit::CallParams& params) {
    // The argument must really be a string; numbers are not converted to a name.
    if (params.uArgCount != 1 || params.pArgs[0].GetType() != u32(FlashKit::VT_String)) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Post(CEventName(TextOf(params.pArgs[0])), EventArgNone);
}

void EventBinder::Bind(const u32* movieId, const Value& target) {
    // The handler gets the id by value, so it does not depend on the caller's pointer staying
    // valid. A null pointer becomes id 0.
    CScaleformDataBinder::Install(movieId, target, "ExtRegisterEventCallback",
                                  new CScaleformEventCallbackHandler(movieId ? *movieId : 0));
    CScaleformDataBinder::Install(movieId, target, "ExtSendEvent", new CScaleformSendEventHandler());
}
