/*
 * Runs the responders, state machines named in an XML list, that react to telemetry records and
 * events. Each Update collects the facade sink's records into the shared input data, steps the
 * responders over them, empties the list and acknowledges the sink. One requirement waits for a
 * named event, another looks for a record whose field has a given text, and a command posts a
 * reward event for the active user. The registrations at the end give these types their makers and
 * attributes.
 */
#include "telemetry/records/online_facade.h"

#include "core/type/attribute_binder.h"
#include "core/xml/xml_parse.h"
#include "core/xml/xml_value.h"
#include "game/game.h"
#include "online/clients/online_event_data.h"
#include "online/sdk/messages/lk_reward_event.h"
#include "online/users/online_user_service.h"
#include "storage/asset/asset_manager.h"
#include "telemetry/directory/telemetry_directory.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

const RegistryTypeInfo CorventFacadeFramework::kKey{"CorventFacadeFrameworkRef_featureTypeInfo"};

// ------------------------------------------------------------ requirements

CCorventFacadeTransitionRequirementEventActivation::~CCorventFacadeTransitionRequirementEventActivation() {
    // A machine destroyed while its state is active leaves no dangling handler.
    if (m_bSubscribed) Exit();
}

// Starts waiting anew: clearing the flag first drops an event that fired before this entry.
// Without an event name or a running event manager the state is still entered, but nothing is
// subscribed.
u32 CCorventFacadeTransitionRequirementEventActivation::Enter() {
    m_bFired = false;
    if (m_szEventName.IsEmpty() || m_bSubscribed) return 0;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return 0;
    m_bSubscribed = events.Subscribe(m_szEventName.c_str(),
                                     EventDelegate(this, &CCorventFacadeTransitionRequirementEventActivation::OnEvent));
    return 0;
}

bool CCorventFacadeTransitionRequirementEventActivation::IsMet(f32) {
    // Reading uses the event up: several firings between two calls give one true, and the next
    // call gives false unless it fires again.
    const bool fired = m_bFired;
    m_bFired = false;
    return fired;
}

u32 CCorventFacadeTransitionRequirementEventActivation::Exit() {
    if (!m_bSubscribed) return 0;
    m_bSubscribed = false;
    EventManager& events = EventManager::Instance();
    // Name and delegate have to equal those given in Enter, so the event name must not change
    // while subscribed.
    if (events.IsInitialised())
        events.Unsubscribe(m_szEventName.c_str(),
                           EventDelegate(this, &CCorventFacadeTransitionRequirementEventActivation::OnEvent));
    return 0;
}

void CCorventFacadeTransitionRequirementEventActivation::OnEvent(u32, u32, u32, uptr) { m_bFired = true; }

u32 CCorventFacadeTransitionRequirementRewardProcessActivation::Bind(void* owner, u32) {
    // Responders are bound with the facade's input data; anything else is
    // no input at all.
    IObject* object = static_cast<IObject*>(owner);
    // The cast from void checks nothing, so the owner must be null or a real IObject before its
    // type can be asked.
    const CTypeInfo* type = object ? object->GetTypeInfo() : nullptr;
    m_pInputData = type && type->IsKindOf(CCorventFacadeInputData::s_TypeInfo.NameHash())
                       ? static_cast<CCorventFacadeInputData*>(object)
                       : nullptr;
    return 0;
}

namespace {

// The value of a scalar, text or enumerated field as text; false for other
// kinds. Numbers take their shortest decimal form, bools "true"/"false".
bool FieldText(const CFieldDescriptor& field, const IObject* record, FieldFixedText& scratch, const char*& out) {
    const u32 kind = field.GetKind();
    // A value without a name gives no text, so an enum can be matched by its name but not by its
    // number.
    if (kind == kFieldEnum) {
        const char* name = nullptr;
        if (!static_cast<const CEnumField&>(field).GetAsText(record, name) || !name) return false;
        out = name;
        return true;
    }
    // Relies on the value kinds lying together between these two constants; the cast below is
    // meant for those only.
    if (kind < kFieldBool || kind > kFieldFloat4) return false;
    const CValueField& value = static_cast<const CValueField&>(field);
    switch (kind) {
        case kFieldBool: {
            u8 v = 0;
            value.GetValue(record, &v);
            out = v ? "true" : "false";
            return true;
        }
        case kFieldInt32: {
            i32 v = 0;
            value.GetValue(record, &v);
            scratch.Format("%d", v);
            break;
        }
        case kFieldUInt32: {
            u32 v = 0;
            value.GetValue(record, &v);
            scratch.Format("%u", v);
            break;
        }
        case kFieldInt64: {
            i64 v = 0;
            value.GetValue(record, &v);
            scratch.Format("%" PRId64, v);
            break;
        }
        case kFieldUInt64: {
            u64 v = 0;
            value.GetValue(record, &v);
            scratch.Format("%" PRIu64, v);
            break;
        }
        case kFieldFloat: {
            f32 v = 0.0f;
            value.GetValue(record, &v);
            // Six significant digits without trailing zeros: 2.5 gives "2.5" but 3.0 gives "3", so
            // a wanted text of "3.0" does not match.
            scratch.Format("%g", double(v));
            break;
        }
        case kFieldText: {
            const char* v = nullptr;
            value.GetValue(record, &v);
            out = v ? v : "";
            return true;
        }
        case kFieldFixedText: {
            // The field writes a whole fixed text.
            value.GetValue(record, &scratch);
            break;
        }
        default:
            return false;  // four floats have no one text form
    }
    // Points into scratch, so the text lasts only as long as the caller's buffer.
    out = scratch.c_str();
    return true;
}

bool RecordMatches(const IObject* record, HashName property, const char* wanted) {
    const CTypeInfo* type = record ? record->GetTypeInfo() : nullptr;
    if (!type) return false;
    CFieldMap fields;
    type->CollectFields(fields.Map(), CTypeInfo::kCollectAll);
    const CFieldDescriptor* field = fields.Find(property);
    // Records of several classes can share the list, so a missing field is an ordinary mismatch.
    if (!field) return false;
    FieldFixedText scratch;
    const char* text = nullptr;
    return FieldText(*field, record, scratch, text) && std::strcmp(text, wanted) == 0;
}

}  // namespace

// Met on the first update with a matching record, then quiet until an update without one has
// passed. Updates with match, match, none, match give true, false, false, true; several matches in
// one update count once.
bool CCorventFacadeTransitionRequirementRewardProcessActivation::IsMet(f32) {
    if (!m_pInputData) return false;
    const PodArray<IObject*>& records = m_pInputData->m_records;
    bool matched = false;
    const HashName property(m_szPropertyName.c_str());
    for (u32 i = 0; i < records.Count() && !matched; ++i)
        matched = RecordMatches(records[i], property, m_szPropertyValue.c_str());
    if (!matched) {
        m_bMatched = false;
        return false;
    }
    const bool first = !m_bMatched;
    m_bMatched = true;
    return first;
}

// ------------------------------------------------------------ command

u32 CCorventTransitionCommandSendGenericRewardEvent::Execute() {
    // A result of 1 means that nothing was posted: no event name, no active user, or no online id
    // for that user.
    if (m_szEventName.IsEmpty()) return 1;
    CGame* game = CGame::GetInstance();
    const u32 user = game ? game->GetActiveUser().GetActiveUser() : SingleActiveUser::kNoUser;
    if (user == SingleActiveUser::kNoUser) return 1;
    const OnlineUserService* users = OnlineUserService::Find();
    const u64 id = users ? users->GetUserID(user) : 0;
    if (id == 0) return 1;
    const lkRewardEventJSON event(m_szJSONMessage.c_str());
    CGenericRewardEvent payload;
    payload.Fill(id, m_szContext.c_str(), event.getJSON());
    // The payload is a local, so a handler must not keep its address once this function is over.
    EventManager::Instance().Post(CEventName(m_szEventName.c_str()), SEventArg::Payload(&payload));
    return 0;
}

// ------------------------------------------------------------ framework

CorventFacadeFramework* CorventFacadeFramework::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CorventFacadeFramework*>(r->GetFeature(kKey)) : nullptr;
}

void CorventFacadeFramework::LoadResponders() {
    // Set before the checks, so an attempt that finds no owner, asset manager or file counts as
    // loaded too.
    m_bLoaded = true;
    if (!m_pOwner) return;
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    if (!assets) return;
    Pointer<CGenericFileContainer> file = assets->GetGenericFile(kRespondersPath);
    if (!file || !file->GetBuffer()) return;
    ReadResponders(file->GetBuffer(), file->GetSize());
}

void CorventFacadeFramework::ReadResponders(const char* data, size_t size) {
    if (!data || size == 0) return;
    // rapidxml parses in place: it needs writable, zero-terminated text and leaves its nodes
    // pointing into it, so this copy has to live as long as doc is read.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    XmlDocument doc;
    try {
        Xml::Parse(doc, text.data());
    } catch (const rapidxml::parse_error&) {
        // Parsing finishes before the first responder is added, so malformed XML adds none.
        return;
    }
    const XmlElement* root = doc.first_node();
    for (const XmlElement* e = root ? root->first_node() : nullptr; e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element || !XmlNode::NameEquals(e, "Responder")) continue;
        const rapidxml::xml_attribute<char>* path = e->first_attribute("File");
        const rapidxml::xml_attribute<char>* enabled = e->first_attribute("Enabled");
        bool on = false;
        // An entry needs both attributes and an Enabled that reads as true; leaving Enabled out
        // keeps the responder off.
        if (!path || !enabled || !XmlValue::GetBool(enabled, on) || !on) continue;
        AddResponder(path->value());
    }
}

bool CorventFacadeFramework::AddResponder(const char* path) {
    CGamehaviourFile file;
    file.Set(path, nullptr);
    CGamehaviour* responder = nullptr;
    // The responder is bound to the address of m_inputData, so the facade must stay in place while
    // its responders live.
    const u32 result = file.Load(responder, &m_inputData, 0);
    // Unloaded before the result is looked at, so the failing paths release the file too.
    file.Unload();
    if (result != 0 || !responder) {
        delete responder;
        return false;
    }
    // Once stored, the responder belongs to the list until Shutdown deletes it. Start comes
    // afterwards, so one that could not be stored is deleted without having been started.
    if (!m_responders.PushBack(responder)) {
        delete responder;
        return false;
    }
    responder->Start();
    return true;
}

void CorventFacadeFramework::Update(f32 timeStep) {
    TelemetryDirectory* directory = TelemetryDirectory::Find();
    // The records must be in place before the loop, as the requirements read them through the
    // shared input data. Without a directory the responders still get their time step, with
    // nothing newly collected.
    if (directory) directory->Collect(Telemetry::kSinkCorventFacade, m_inputData.m_records);
    for (u32 i = 0; i < m_responders.Count(); ++i) m_responders[i]->Update(timeStep);
    // Emptied before the sink is acknowledged, so no record pointer is left here once the
    // directory is told that the facade is done.
    m_inputData.m_records.Clear();
    if (directory) directory->Acknowledge(Telemetry::kSinkCorventFacade);
}

void CorventFacadeFramework::Shutdown() {
    for (u32 i = 0; i < m_responders.Count(); ++i) delete m_responders[i];
    m_responders.Clear();
    m_bLoaded = false;
}

// ------------------------------------------------------------ registrations

namespace {

void DeclareEventActivation(FieldList& l) {
    using C = CCorventFacadeTransitionRequirementEventActivation;
    Attributes::Declare<C>(l, "EventName", &C::m_szEventName);
}

// IsMet looks the field up by PropertyName and compares PropertyValue exactly, so a bool matches
// "true" but not "TRUE".
void DeclareRewardProcessActivation(FieldList& l) {
    using C = CCorventFacadeTransitionRequirementRewardProcessActivation;
    Attributes::Declare<C>(l, "PropertyName", &C::m_szPropertyName);
    Attributes::Declare<C>(l, "PropertyValue", &C::m_szPropertyValue);
}

void DeclareTimer(FieldList& l) {
    using C = CCorventFacadeTransitionRequirementTimer;
    Attributes::Declare<C>(l, "Time", &C::m_fTime);
}

void DeclareSendGenericRewardEvent(FieldList& l) {
    using C = CCorventTransitionCommandSendGenericRewardEvent;
    Attributes::Declare<C>(l, "EventName", &C::m_szEventName);
    Attributes::Declare<C>(l, "Context", &C::m_szContext);
    Attributes::Declare<C>(l, "JSONMessage", &C::m_szJSONMessage);
}

// Serves as the maker of IStateTransition, which is registered as a type but yields null when an
// instance is asked for.
IObject* MakeNone() { return nullptr; }

}  // namespace

ENGINE_REGISTER_TYPE(CCorventFacadeTransitionRequirementEventActivation, &IGamehaviour_Requirement::s_TypeInfo, 0,
                     &MakeInstance<CCorventFacadeTransitionRequirementEventActivation>, &DeclareEventActivation);
ENGINE_REGISTER_TYPE(CCorventFacadeTransitionRequirementRewardProcessActivation,
                     &IGamehaviour_Requirement::s_TypeInfo, 0,
                     &MakeInstance<CCorventFacadeTransitionRequirementRewardProcessActivation>,
                     &DeclareRewardProcessActivation);
ENGINE_REGISTER_TYPE(CCorventFacadeTransitionRequirementTimer, &IGamehaviour_Requirement::s_TypeInfo, 0,
                     &MakeInstance<CCorventFacadeTransitionRequirementTimer>, &DeclareTimer);
ENGINE_REGISTER_TYPE(CCorventTransitionCommandSendGenericRewardEvent, &IGamehaviour_Command::s_TypeInfo, 0,
                     &MakeInstance<CCorventTransitionCommandSendGenericRewardEvent>, &DeclareSendGenericRewardEvent);
ENGINE_REGISTER_TYPE(CCorventFacadeInputData, nullptr, 0, &MakeInstance<CCorventFacadeInputData>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IStateTransition, nullptr, 1, &MakeNone, &DeclareNoFields);
