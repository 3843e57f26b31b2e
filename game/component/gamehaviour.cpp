/*
 * Runs state machines built from XML. CGamehaviourFile parses the text, the serialiser builds the
 * objects through the fields declared at the end, and Bind gives the parts their owner and the
 * machine its instance number; this must come before Start, which enters the first state. Each
 * Update then runs the stacked states, whose transitions test requirements and execute commands. A
 * change-state command does not touch the stack itself: it posts an event that the state container
 * with the same instance number acts on. The container's m_bChanged tells a running update pass
 * that the stack has moved under it.
 */
#include "game/component/gamehaviour.h"

#include "core/clone/clone.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "game/component/component_fields.h"
#include "storage/asset/asset_manager.h"

#include <atomic>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {
// Shared by all machines; Bind adds one and uses the new value, so the first machine bound gets 1.
std::atomic<u32> g_uInstanceCounter{0};

// True for an object of class T itself, not for one of a class derived from it, and false for
// null. Callers rely on it before a static_cast.
template <typename T>
bool IsExactly(const IObject* o) {
    const CTypeInfo* type = o ? o->GetTypeInfo() : nullptr;
    return type && type->NameHash() == T::s_TypeInfo.NameHash() && IsKindOf(type, T::s_TypeInfo.NameHash());
}

// A duplicate of an element through the type registry, kept only when it is
// of the element's interface. The parts made for its object fields belong to
// the duplicate's fields, as they do in an element read from a file.
template <typename T>
T* Duplicate(const T* item) {
    if (!item) return nullptr;
    IObject* copy = CloneObject(item, nullptr);
    T* typed = copy ? dynamic_cast<T*>(copy) : nullptr;
    // A copy of the wrong interface cannot go into the list and has no other owner, so it is
    // destroyed here.
    if (copy && !typed) delete copy;
    return typed;
}

// Empties the target first and keeps the order. An element that is null or cannot be duplicated is
// handed to Append as null.
template <typename List>
void DuplicateList(const List& from, List& to) {
    to.Clear();
    for (u32 i = 0; i < from.m_uCount; ++i) to.Append(Duplicate(from.m_apItems[i]));
}

// A missing container stays missing rather than becoming an empty one, because
// CGamehaviour_State::Enter treats a transition without a command container differently from one
// whose container is empty.
CGamehaviour_CommandContainer* CopyCommands(const CGamehaviour_CommandContainer* from) {
    if (!from) return nullptr;
    auto* to = new CGamehaviour_CommandContainer();
    DuplicateList(from->m_commands, to->m_commands);
    return to;
}

// Copies the containers by hand and only the elements inside them through the type registry. A
// container the source lacks is left null in the copy.
CGamehaviour_State* CopyState(const CGamehaviour_State& from) {
    auto* to = new CGamehaviour_State();
    to->SetName(from.m_szName);
    if (from.m_pUpdates) {
        to->m_pUpdates = new CGamehaviour_UpdateContainer();
        DuplicateList(from.m_pUpdates->m_updates, to->m_pUpdates->m_updates);
    }
    if (from.m_pTransitions) {
        to->m_pTransitions = new CGamehaviour_TransitionContainer();
        for (u32 i = 0; i < from.m_pTransitions->m_transitions.m_uCount; ++i) {
            const CGamehaviour_Transition* t = from.m_pTransitions->m_transitions[i];
            // A null transition becomes an empty one in the copy. It has neither requirements nor
            // commands, so entering or updating it does nothing.
            auto* copy = new CGamehaviour_Transition();
            if (t && t->m_pRequirements) {
                copy->m_pRequirements = new CGamehaviour_RequirementContainer();
                DuplicateList(t->m_pRequirements->m_requirements, copy->m_pRequirements->m_requirements);
            }
            if (t) copy->m_pCommands = CopyCommands(t->m_pCommands);
            to->m_pTransitions->m_transitions.Append(copy);
        }
    }
    to->m_pOnEnter = CopyCommands(from.m_pOnEnter);
    return to;
}
}  // namespace

// ------------------------------------------------------------- the elements

CGamehaviour_Transition::~CGamehaviour_Transition() {
    // The transition owns both containers; either may be null, which delete accepts.
    delete m_pRequirements;
    delete m_pCommands;
}

CGamehaviour_State::~CGamehaviour_State() {
    delete m_pUpdates;
    delete m_pTransitions;
    delete m_pOnEnter;
}

// Longer names are cut to kNameCapacity - 1 characters. Command targets are cut at the same
// length, so an overlong name still finds its state.
void CGamehaviour_State::SetName(const char* name) { ComponentFields::CopyText(m_szName, name, kNameCapacity); }

// Enters the updates, then each transition's requirements and commands, and last runs the on-enter
// commands. In the first two parts a nonzero result ends the entry at once, leaving later parts
// not entered; the caller treats it as a failed start.
u32 CGamehaviour_State::Enter() {
    if (m_pUpdates)
        for (u32 i = 0; i < m_pUpdates->m_updates.m_uCount; ++i)
            if (IGamehaviour_Update* u = m_pUpdates->m_updates[i])
                if (const u32 r = u->Enter()) return r;
    if (m_pTransitions)
        for (u32 i = 0; i < m_pTransitions->m_transitions.m_uCount; ++i) {
            CGamehaviour_Transition* t = m_pTransitions->m_transitions[i];
            if (!t) continue;
            u32 requirement = 0;
            // Asking stops at the first requirement that returns nonzero.
            if (t->m_pRequirements)
                for (u32 k = 0; k < t->m_pRequirements->m_requirements.m_uCount && requirement == 0; ++k)
                    if (IGamehaviour_Requirement* q = t->m_pRequirements->m_requirements[k]) requirement = q->Enter();
            // With a command container present, even an empty one, a requirement's nonzero result
            // is not returned and only the commands can end the entry. Without one, the
            // requirement's result does.
            if (t->m_pCommands) {
                for (u32 k = 0; k < t->m_pCommands->m_commands.m_uCount; ++k)
                    if (IGamehaviour_Command* c = t->m_pCommands->m_commands[k])
                        if (const u32 r = c->Enter()) return r;
            } else if (requirement) {
                return requirement;
            }
        }
    if (!m_pOnEnter || m_pOnEnter->m_commands.m_uCount == 0) return 0;
    auto& commands = m_pOnEnter->m_commands;
    for (u32 k = 0; k < commands.m_uCount; ++k)
        if (IGamehaviour_Command* c = commands[k])
            if (c->Enter()) break;  // the rest are not entered, all are still run
    // On-enter commands go through their whole life here, Enter, Execute and Exit, so the state's
    // own Exit leaves them alone.
    for (u32 k = 0; k < commands.m_uCount; ++k)
        if (IGamehaviour_Command* c = commands[k]) c->Execute();
    u32 result = 0;
    // Only the last command's result counts: exits returning 3 and then 0 give 0.
    for (u32 k = 0; k < commands.m_uCount; ++k)
        if (IGamehaviour_Command* c = commands[k]) result = c->Exit();
    return result;
}

// Only an update object can return nonzero from here, which makes CGamehaviour::Update shut the
// machine down. What the transitions' commands return stays inside this method.
u32 CGamehaviour_State::Update(f32 frameTime) {
    if (m_pUpdates)
        for (u32 i = 0; i < m_pUpdates->m_updates.m_uCount; ++i)
            if (IGamehaviour_Update* u = m_pUpdates->m_updates[i])
                if (const u32 r = u->Update(frameTime)) return r;
    if (!m_pTransitions) return 0;
    for (u32 i = 0; i < m_pTransitions->m_transitions.m_uCount; ++i) {
        CGamehaviour_Transition* t = m_pTransitions->m_transitions[i];
        if (!t) continue;
        // A transition with no requirements passes on each update.
        if (t->m_pRequirements && t->m_pRequirements->m_requirements.m_uCount > 0) {
            bool all = true;
            // Every requirement is asked, whatever the earlier ones answered.
            for (u32 k = 0; k < t->m_pRequirements->m_requirements.m_uCount; ++k)
                if (IGamehaviour_Requirement* q = t->m_pRequirements->m_requirements[k])
                    all = q->IsMet(frameTime) && all;
            if (!all) continue;
        }
        if (t->m_pCommands && t->m_pCommands->m_commands.m_uCount > 0) {
            u32 last = 0;
            for (u32 k = 0; k < t->m_pCommands->m_commands.m_uCount; ++k)
                if (IGamehaviour_Command* c = t->m_pCommands->m_commands[k]) last = c->Execute();
            // Only the last command's result decides whether later transitions are still tested.
            // CGamehaviour_ChangeStateCommand returns 0, so a state change alone does not stop
            // this loop.
            if (last) break;
        }
    }
    return 0;
}

// Lets all parts leave, whatever they return. The last update's result is returned only when the
// state has no transition container; with one, the result is always 0. Switch depends on this,
// since a nonzero result makes it give up.
u32 CGamehaviour_State::Exit() {
    u32 result = 0;
    if (m_pUpdates)
        for (u32 i = 0; i < m_pUpdates->m_updates.m_uCount; ++i)
            if (IGamehaviour_Update* u = m_pUpdates->m_updates[i]) result = u->Exit();
    if (!m_pTransitions) return result;
    for (u32 i = 0; i < m_pTransitions->m_transitions.m_uCount; ++i) {
        CGamehaviour_Transition* t = m_pTransitions->m_transitions[i];
        if (!t) continue;
        if (t->m_pRequirements)
            for (u32 k = 0; k < t->m_pRequirements->m_requirements.m_uCount; ++k)
                if (IGamehaviour_Requirement* q = t->m_pRequirements->m_requirements[k]) q->Exit();
        if (t->m_pCommands)
            for (u32 k = 0; k < t->m_pCommands->m_commands.m_uCount; ++k)
                if (IGamehaviour_Command* c = t->m_pCommands->m_commands[k]) c->Exit();
    }
    return 0;
}

// ----------------------------------------------------------- state machine

CGamehaviour_State* CGamehaviour_StateContainer::FindState(const char* name) const {
    // Letter case is ignored and the first match in list order wins, so a later state with the
    // same name cannot be reached by name.
    if (!name) return nullptr;
    for (u32 i = 0; i < m_states.m_uCount; ++i)
        if (CGamehaviour_State* s = m_states[i]; s && strcasecmp(s->m_szName, name) == 0) return s;
    return nullptr;
}

// The stack borrows its pointers: the states belong to m_states, so taking one off the stack must
// not delete it. Null and a full stack are refused.
bool CGamehaviour_StateContainer::Push(CGamehaviour_State* state) {
    if (!state || m_uDepth >= kMaxStates) return false;
    m_apStack[m_uDepth++] = state;
    return true;
}

// Exits from the bottom up and returns the topmost state's result only. The stack keeps its
// entries; callers set m_uDepth to 0 themselves when they want it empty.
u32 CGamehaviour_StateContainer::LeaveAll() {
    u32 result = 0;
    for (u32 i = 0; i < m_uDepth; ++i) result = m_apStack[i]->Exit();
    return result;
}

u32 CGamehaviour_StateContainer::Switch(const char* name) {
    // Set before anything else, so that an update pass now running stops after the current state
    // instead of going on with an old index.
    m_bChanged = true;
    if (m_uDepth > 0) {
        const u32 r = LeaveAll();
        // The switch is called off, though each stacked state has already had its Exit called.
        if (r) return r;  // the stack keeps its entries
    }
    m_uDepth = 0;
    CGamehaviour_State* target = FindState(name);
    if (!target) return 0;  // empty: the machine ends at its next update
    // Cannot meet a full stack, since the depth was just set to 0.
    Push(target);
    return target->Enter();
}

// Puts a state on top without leaving those below. m_bChanged stays as it was, so a pass now
// running goes on and reaches the new state. An unknown name or a full stack changes nothing and
// returns 0.
u32 CGamehaviour_StateContainer::Layer(const char* name) {
    CGamehaviour_State* target = FindState(name);
    if (!target || !Push(target)) return 0;
    return target->Enter();
}

u32 CGamehaviour_StateContainer::Remove(const char* name) {
    m_bChanged = true;
    // The depth itself stands for "not found", being one past the last valid index. The loop stops
    // at the lowest match.
    u32 at = m_uDepth;
    for (u32 i = 0; i < m_uDepth && at == m_uDepth; ++i)
        if (name && strcasecmp(m_apStack[i]->m_szName, name) == 0) at = i;
    if (at == m_uDepth) return 1;
    m_apStack[at]->Exit();
    // Closes the gap and keeps the order: removing B from A, B, C moves C to index 1, sets index 2
    // to null and leaves a depth of 2.
    for (u32 i = at + 1; i < m_uDepth; ++i) m_apStack[i - 1] = m_apStack[i];
    m_apStack[--m_uDepth] = nullptr;
    return 0;
}

// Only empties the stack. The machine counts as ended when the next CGamehaviour::Update finds the
// depth at 0.
u32 CGamehaviour_StateContainer::End() {
    m_bChanged = true;
    LeaveAll();
    m_uDepth = 0;
    return 0;
}

void CGamehaviour_StateContainer::OnChangeStateCommand(u32, u32, u32, uptr payload) {
    const IObject* o = reinterpret_cast<const IObject*>(payload);
    // The payload arrives as a bare number, so its class is checked before the cast below.
    if (!IsExactly<CGamehaviour_ChangeStateCommand_EventData>(o)) return;
    const auto* data = static_cast<const CGamehaviour_ChangeStateCommand_EventData*>(o);
    // All running machines subscribe to the same event; the instance number picks the one whose
    // command posted it.
    if (data->m_iInstance != m_iInstance) return;
    switch (data->m_uTransition) {
    case CGamehaviour_ChangeStateCommand::kSwitch: Switch(data->m_szTarget); break;
    case CGamehaviour_ChangeStateCommand::kLayer: Layer(data->m_szTarget); break;
    case CGamehaviour_ChangeStateCommand::kRemove: Remove(data->m_szTarget); break;
    case CGamehaviour_ChangeStateCommand::kEnd: End(); break;
    default: break;
    }
}

// Asks for a state change by event instead of calling the container, which the command has no
// pointer to. Without an initialised event manager nothing is posted, and the result is still 0.
u32 CGamehaviour_ChangeStateCommand::Execute() {
    CGamehaviour_ChangeStateCommand_EventData data;
    ComponentFields::CopyText(data.m_szTarget, m_szTarget, CGamehaviour_State::kNameCapacity);
    data.m_uTransition = u32(m_eTransition);
    data.m_iInstance = m_iInstance;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
    {
        // Every switch of every machine posts it: hashed once.
        static const CEventName kEvent(CGamehaviour::kChangeStateEvent);
        // The payload is the address of a local, so it is valid only until this method returns; a
        // handler must not keep it.
        events.Post(kEvent, SEventArg::Payload(&data, kEventArgPayload));
    }
    return 0;
}

// ------------------------------------------------------------- gamehaviour

CGamehaviour::CGamehaviour(const CGamehaviour& other)
    : IObject(), m_uLastResult(other.m_uLastResult), m_bEnded(other.m_bEnded), m_bStarted(other.m_bStarted) {
    // The result and the ended flag were copied above, so a copy of an ended machine is ended too.
    if (!other.m_pStates) return;
    m_pStates = new CGamehaviour_StateContainer();
    // The stack is not copied, because its entries point at the other machine's states. The
    // instance number is the same as the original's until Bind gives the copy its own.
    m_pStates->m_iInstance = other.m_pStates->m_iInstance;
    for (u32 i = 0; i < other.m_pStates->m_states.m_uCount; ++i)
        if (const CGamehaviour_State* s = other.m_pStates->m_states[i]) m_pStates->m_states.Append(CopyState(*s));
    // A copy is not subscribed; it runs once its owner starts it.
    m_bStarted = false;
}

CGamehaviour::~CGamehaviour() {
    // Must come before the delete: the event handler points at m_pStates, and Stop is what
    // unsubscribes it.
    if (m_bStarted) Stop();
    delete m_pStates;
}

void CGamehaviour::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!m_pStates || !events.IsInitialised()) return;
    // Bound to the container, not to this object, so the subscription has to be removed while the
    // container still exists.
    const EventDelegate handler(m_pStates, &CGamehaviour_StateContainer::OnChangeStateCommand);
    if (on)
        events.Subscribe(kChangeStateEvent, handler);
    else
        events.Unsubscribe(kChangeStateEvent, handler);
}

u32 CGamehaviour::Start() {
    // A second Start without a Stop between them does nothing.
    if (m_bStarted) return m_uLastResult;
    m_bStarted = true;
    if (!m_pStates || m_pStates->m_states.m_uCount == 0) {
        // Nothing to run: the first update finds the stack empty and ends.
        Subscribe(true);
        return m_uLastResult = 0;
    }
    CGamehaviour_StateContainer& c = *m_pStates;
    // The first state in the list is the starting one. Push refuses null, which is why the depth
    // is tested before the state is entered.
    c.Push(c.m_states[0]);
    u32 result = c.m_uDepth > 0 ? c.m_apStack[0]->Enter() : 0;
    // A failed entry empties the stack, and the stored result makes each later Update return it at
    // once.
    if (result) {
        c.m_bChanged = true;
        c.LeaveAll();
        c.m_uDepth = 0;
    }
    // Comes after the entry, so a change-state event posted while the first state is being entered
    // does not reach this machine.
    Subscribe(true);
    return m_uLastResult = result;
}

u32 CGamehaviour::Update(f32 frameTime) {
    // A nonzero result sticks: no state is updated again while it is stored.
    if (m_uLastResult) return m_uLastResult;
    if (m_bEnded) return kEnded;
    if (!m_pStates) return 0;
    CGamehaviour_StateContainer& c = *m_pStates;
    // Reached after End, or after a Switch to an unknown name. The machine therefore ends one
    // update after the stack was emptied.
    if (c.m_uDepth == 0) {
        m_bEnded = true;
        return m_uLastResult = kEnded;
    }
    // By index: a Layer during the pass adds states above, updated in turn.
    for (u32 i = 0; i < c.m_uDepth; ++i) {
        const u32 r = c.m_apStack[i]->Update(frameTime);
        // An update that returns nonzero takes the whole stack down, not just its own state. The
        // result is kept for later calls.
        if (r) {
            c.m_bChanged = true;
            c.LeaveAll();
            c.m_uDepth = 0;
            c.m_bChanged = false;
            return m_uLastResult = r;
        }
        // After a switch, removal or end, index i no longer fits the stack. A state that was
        // switched to gets its first update in the next call.
        if (c.m_bChanged) break;
    }
    // Cleared at the end of the pass, so that the next one runs through the whole stack unless
    // something changes it again.
    c.m_bChanged = false;
    return m_uLastResult = 0;
}

u32 CGamehaviour::Stop() {
    if (m_bStarted && m_pStates) {
        // Cleared first, so a second Stop only returns the stored result.
        m_bStarted = false;
        u32 result = 0;
        if (m_pStates->m_uDepth > 0) result = m_pStates->m_apStack[0]->Exit();
        // Comes after the exit, so the container is still subscribed while its state is being
        // left.
        Subscribe(false);
        m_uLastResult = result;
    }
    return m_uLastResult;
}

u32 CGamehaviour::Restart() {
    if (!m_pStates) return m_uLastResult;
    CGamehaviour_StateContainer& c = *m_pStates;
    c.m_bChanged = true;
    const u32 result = c.LeaveAll();
    // With the depth at 0, Switch skips its own leaving step; otherwise each state would be left
    // twice, and a nonzero result could call the restart off.
    c.m_uDepth = 0;
    if (c.m_states.m_uCount > 0) c.Switch(c.m_states[0]->m_szName);
    // What is returned and stored is the result of leaving the old states, not that of entering
    // the first one.
    return m_uLastResult = result;
}

// Hands the owner and value to each command, update and requirement, and gives the machine a fresh
// instance number. Null entries are skipped at each level.
void CGamehaviour::Bind(CGamehaviour* g, const CGamehaviourBindContext& context) {
    if (!g || !g->m_pStates) return;
    const i32 instance = i32(g_uInstanceCounter.fetch_add(1) + 1);
    CGamehaviour_StateContainer& c = *g->m_pStates;
    c.m_iInstance = instance;
    for (u32 i = 0; i < c.m_states.m_uCount; ++i) {
        CGamehaviour_State* s = c.m_states[i];
        if (!s) continue;
        if (s->m_pOnEnter)
            for (u32 k = 0; k < s->m_pOnEnter->m_commands.m_uCount; ++k)
                if (IGamehaviour_Command* cmd = s->m_pOnEnter->m_commands[k]) cmd->Bind(context.m_pOwner, context.m_uValue);
        if (s->m_pUpdates)
            for (u32 k = 0; k < s->m_pUpdates->m_updates.m_uCount; ++k)
                if (IGamehaviour_Update* u = s->m_pUpdates->m_updates[k]) u->Bind(context.m_pOwner, context.m_uValue);
        if (!s->m_pTransitions) continue;
        for (u32 t = 0; t < s->m_pTransitions->m_transitions.m_uCount; ++t) {
            CGamehaviour_Transition* tr = s->m_pTransitions->m_transitions[t];
            if (!tr) continue;
            if (tr->m_pCommands)
                for (u32 k = 0; k < tr->m_pCommands->m_commands.m_uCount; ++k) {
                    IGamehaviour_Command* cmd = tr->m_pCommands->m_commands[k];
                    if (!cmd) continue;
                    cmd->Bind(context.m_pOwner, context.m_uValue);
                    // The number must equal the container's, or OnChangeStateCommand ignores the
                    // event this command posts. Only the exact class gets it, because of the
                    // static_cast.
                    if (IsExactly<CGamehaviour_ChangeStateCommand>(cmd))
                        static_cast<CGamehaviour_ChangeStateCommand*>(cmd)->m_iInstance = instance;
                }
            if (tr->m_pRequirements)
                for (u32 k = 0; k < tr->m_pRequirements->m_requirements.m_uCount; ++k)
                    if (IGamehaviour_Requirement* q = tr->m_pRequirements->m_requirements[k])
                        q->Bind(context.m_pOwner, context.m_uValue);
        }
    }
}

// -------------------------------------------------------------------- file

u32 CGamehaviourFile::Set(const char* path, IAllocPool* heap) {
    // A non-null heap marks the object as set: a further Set is refused and the old path kept
    // until Unload.
    if (m_pHeap) return 1;
    m_path.Assign(path ? path : "");
    m_pHeap = heap;
    return 0;
}

// Only forgets the heap, so that Set can be used again. Machines loaded earlier are not destroyed.
u32 CGamehaviourFile::Unload() {
    m_pHeap = nullptr;
    return 0;
}

u32 CGamehaviourFile::Load(CGamehaviour*& out, void* owner, u32 value) {
    CScopedThreadHeap onHeap(m_pHeap);
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    Pointer<CGenericFileContainer> file = assets ? assets->GetGenericFile(m_path.c_str()) : Pointer<CGenericFileContainer>();
    // A missing asset manager, a missing file and a file without a buffer all end here with the
    // same message.
    if (!file || !file->GetBuffer()) {
        Log::Print(1, "Gamehaviour", "%s: no such file\n", m_path.c_str());
        return 1;
    }
    return LoadFromText(file->GetBuffer(), file->GetSize(), out, owner, value);
}

namespace {
// The first "TransitionType" text of a change-state command that names none
// of the four transitions (letter case counts), or null.
const char* FindUnknownTransitionType(const XmlElement* node) {
    // Walks the whole tree below the node, depth first; the node itself is not tested. Since case
    // counts, "switch" is reported as unknown.
    for (const XmlElement* e = node ? node->first_node() : nullptr; e; e = e->next_sibling()) {
        // Text and comment nodes have no class or properties to test.
        if (e->type() != rapidxml::node_element) continue;
        if (XmlNode::NameEquals(e, "Class")) {
            const char* type = XmlNode::GetAttributeValue(e, "Type");
            if (type && std::strcmp(type, "CGamehaviour_ChangeStateCommand") == 0)
                for (const XmlElement* p = e->first_node("Property"); p; p = p->next_sibling("Property")) {
                    const char* name = XmlNode::GetAttributeValue(p, "Name");
                    if (!name || std::strcmp(name, "TransitionType") != 0) continue;
                    const char* value = p->value();
                    bool known = false;
                    for (const char* t : {"Switch", "Layer", "Remove", "End"}) known = known || std::strcmp(value, t) == 0;
                    // Points into the parsed text, so it is valid only while the document's buffer
                    // is.
                    if (!known) return value;
                }
        }
        if (const char* bad = FindUnknownTransitionType(e)) return bad;
    }
    return nullptr;
}
}  // namespace

u32 CGamehaviourFile::LoadFromText(const char* text, size_t size, CGamehaviour*& out, void* owner, u32 value) {
    CScopedThreadHeap onHeap(m_pHeap);
    // Set before the first check, so that each failure below leaves the caller with null.
    out = nullptr;
    if (!text || size == 0) return 1;
    // rapidxml needs a writable, zero-terminated buffer and its nodes point into it. The copy is
    // declared before the document and so outlives it.
    std::vector<char> copy(text, text + size);
    copy.push_back('\0');
    XmlDocument doc;
    try {
        Xml::Parse(doc, copy.data());
    } catch (const rapidxml::parse_error& e) {
        Log::Print(1, "Gamehaviour", "%s: not well-formed XML: %s\n", m_path.c_str(), e.what());
        return 1;
    }
    const XmlElement* first = doc.first_node();
    if (!first) return 1;
    // An unknown transition keyword refuses the file before any object is
    // made: a half-read machine would run with the wrong moves.
    if (const char* bad = FindUnknownTransitionType(first)) {
        Log::Print(1, "Gamehaviour", "%s: \"%s\" is not a transition type (Switch, Layer, Remove, End)\n",
                   m_path.c_str(), bad);
        return 1;
    }
    ObjectList created;
    const i32 read = PropertySerialiser::ReadObject(created, first, PropertySerialiser::kModeTopLevel, SerialErrorFn());
    IObject* top = created.Count() > 0 ? created[0] : nullptr;
    // Objects past the first have no owner here.
    for (u32 i = 1; i < created.Count(); ++i) delete created[i];
    // Exactly one object must have been read. The top object may exist even when the count is
    // wrong, and it is destroyed here because the caller gets nothing.
    if (read != 1 || !top) {
        delete top;
        Log::Print(1, "Gamehaviour", "%s: the objects could not be read\n", m_path.c_str());
        return 1;
    }
    // Accepts CGamehaviour and classes derived from it, which is what the static_cast below needs.
    if (!top->GetTypeInfo() || !IsKindOf(top->GetTypeInfo(), CGamehaviour::s_TypeInfo.NameHash())) {
        Log::Print(1, "Gamehaviour", "%s: the first object is a %s, not a gamehaviour\n", m_path.c_str(),
                   top->GetTypeInfo() ? top->GetTypeInfo()->Name() : "?");
        delete top;
        return 1;
    }
    out = static_cast<CGamehaviour*>(top);
    CGamehaviourBindContext context;
    context.m_pOwner = owner;
    context.m_uValue = value;
    // Comes last, once the object is known to be a whole machine. From here the caller owns it and
    // still has to start it.
    CGamehaviour::Bind(out, context);
    return 0;
}

// ------------------------------------------------------------ registrations

namespace {
using ComponentFields::TCharArrayField;
using ComponentFields::TOwnedListField;
using ComponentFields::TOwnedObjectField;

// The numbers end up in m_eTransition and are compared with kSwitch, kLayer, kRemove and kEnd in
// OnChangeStateCommand, so both must stay in step. FindUnknownTransitionType keeps its own list of
// the same words.
const SEnumName kTransitionNames[] = {{"Switch", 0}, {"Layer", 1}, {"Remove", 2}, {"End", 3}};

// The names given in these declarations are those the XML properties use, so renaming one breaks
// existing files.
void DeclareGamehaviourFields(FieldList& f) {
    f.PushBack(new TOwnedObjectField<CGamehaviour, CGamehaviour_StateContainer>("StateContainer",
                                                                                &CGamehaviour::m_pStates));
}
// Order in the file matters: the first state listed is the one Start and Restart enter.
void DeclareStateContainerFields(FieldList& f) {
    f.PushBack(new TOwnedListField<CGamehaviour_StateContainer, decltype(CGamehaviour_StateContainer::m_states),
                                   CGamehaviour_State>("States", &CGamehaviour_StateContainer::m_states));
}
// On-enter commands use the same container class as a transition's commands, but are run once,
// inside the state's Enter.
void DeclareStateFields(FieldList& f) {
    f.PushBack(new TCharArrayField<CGamehaviour_State, CGamehaviour_State::kNameCapacity>("StateName",
                                                                                          &CGamehaviour_State::m_szName));
    f.PushBack(new TOwnedObjectField<CGamehaviour_State, CGamehaviour_UpdateContainer>("UpdateContainer",
                                                                                       &CGamehaviour_State::m_pUpdates));
    f.PushBack(new TOwnedObjectField<CGamehaviour_State, CGamehaviour_TransitionContainer>(
        "TransitionContainer", &CGamehaviour_State::m_pTransitions));
    f.PushBack(new TOwnedObjectField<CGamehaviour_State, CGamehaviour_CommandContainer>("OnEnterCommands",
                                                                                        &CGamehaviour_State::m_pOnEnter));
}
// An element that is not an IGamehaviour_Update is refused by the list's dynamic_cast.
void DeclareUpdateContainerFields(FieldList& f) {
    f.PushBack(new TOwnedListField<CGamehaviour_UpdateContainer, decltype(CGamehaviour_UpdateContainer::m_updates),
                                   IGamehaviour_Update>("Updates", &CGamehaviour_UpdateContainer::m_updates));
}
// Transitions are tested in file order, so an earlier one acts first and can keep later ones from
// being tested.
void DeclareTransitionContainerFields(FieldList& f) {
    f.PushBack(new TOwnedListField<CGamehaviour_TransitionContainer,
                                   decltype(CGamehaviour_TransitionContainer::m_transitions), CGamehaviour_Transition>(
        "Transitions", &CGamehaviour_TransitionContainer::m_transitions));
}
void DeclareRequirementContainerFields(FieldList& f) {
    f.PushBack(new TOwnedListField<CGamehaviour_RequirementContainer,
                                   decltype(CGamehaviour_RequirementContainer::m_requirements), IGamehaviour_Requirement>(
        "Requirements", &CGamehaviour_RequirementContainer::m_requirements));
}
// Order matters here too: commands run in file order, and the last one's result decides whether
// the next transitions are tested.
void DeclareCommandContainerFields(FieldList& f) {
    f.PushBack(new TOwnedListField<CGamehaviour_CommandContainer, decltype(CGamehaviour_CommandContainer::m_commands),
                                   IGamehaviour_Command>("Commands", &CGamehaviour_CommandContainer::m_commands));
}
void DeclareTransitionFields(FieldList& f) {
    f.PushBack(new TOwnedObjectField<CGamehaviour_Transition, CGamehaviour_RequirementContainer>(
        "RequirementContainer", &CGamehaviour_Transition::m_pRequirements));
    f.PushBack(new TOwnedObjectField<CGamehaviour_Transition, CGamehaviour_CommandContainer>(
        "CommandContainer", &CGamehaviour_Transition::m_pCommands));
}
// The target is read from "StateName", the same property name a state uses for its own name. The
// instance number is not a file field; Bind sets it.
void DeclareChangeStateFields(FieldList& f) {
    f.PushBack(new TCharArrayField<CGamehaviour_ChangeStateCommand, CGamehaviour_State::kNameCapacity>(
        "StateName", &CGamehaviour_ChangeStateCommand::m_szTarget));
    Fields::Enum(f, "TransitionType", &CGamehaviour_ChangeStateCommand::m_eTransition, kTransitionNames, 4);
}
}  // namespace

ENGINE_REGISTER_TYPE(IGamehaviour_Update, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IGamehaviour_Requirement, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IGamehaviour_Command, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGamehaviour, nullptr, 0, &MakeInstance<CGamehaviour>, &DeclareGamehaviourFields);
ENGINE_REGISTER_TYPE(CGamehaviour_StateContainer, nullptr, 0, &MakeInstance<CGamehaviour_StateContainer>,
                     &DeclareStateContainerFields);
ENGINE_REGISTER_TYPE(CGamehaviour_State, nullptr, 0, &MakeInstance<CGamehaviour_State>, &DeclareStateFields);
ENGINE_REGISTER_TYPE(CGamehaviour_UpdateContainer, nullptr, 0, &MakeInstance<CGamehaviour_UpdateContainer>,
                     &DeclareUpdateContainerFields);
ENGINE_REGISTER_TYPE(CGamehaviour_TransitionContainer, nullptr, 0, &MakeInstance<CGamehaviour_TransitionContainer>,
                     &DeclareTransitionContainerFields);
ENGINE_REGISTER_TYPE(CGamehaviour_RequirementContainer, nullptr, 0, &MakeInstance<CGamehaviour_RequirementContainer>,
                     &DeclareRequirementContainerFields);
ENGINE_REGISTER_TYPE(CGamehaviour_CommandContainer, nullptr, 0, &MakeInstance<CGamehaviour_CommandContainer>,
                     &DeclareCommandContainerFields);
ENGINE_REGISTER_TYPE(CGamehaviour_Transition, nullptr, 0, &MakeInstance<CGamehaviour_Transition>,
                     &DeclareTransitionFields);
ENGINE_REGISTER_TYPE(CGamehaviour_ChangeStateCommand, &IGamehaviour_Command::s_TypeInfo, 0,
                     &MakeInstance<CGamehaviour_ChangeStateCommand>, &DeclareChangeStateFields);
// Registered although it has no fields to read, because OnChangeStateCommand recognises the
// payload by its type information.
ENGINE_REGISTER_TYPE(CGamehaviour_ChangeStateCommand_EventData, nullptr, 0,
                     &MakeInstance<CGamehaviour_ChangeStateCommand_EventData>, &DeclareNoFields);
