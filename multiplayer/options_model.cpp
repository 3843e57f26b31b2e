/*
 * Keeps, for each player, a private copy of the last option of each kind, fed by four events. A
 * join makes an empty record and a leave drops it with its options. Local changes and received
 * options both end in SetOption, but only a local change may create a missing record. Readers get
 * either a shared reference from FindEntry or a bare pointer from FindUserOption that lasts only
 * as long as the model's copy.
 */
#include "multiplayer/options_model.h"

#include "core/clone/clone.h"
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"

#include <cstring>
#include <vector>

const RegistryTypeInfo OptionsModel::kKey{"OptionsModelRef_featureTypeInfo"};

namespace {
// The copy and whatever it refers to, freed together.
UserOptions::Option CopyOption(const COptionsEventData& option) {
    CreatedObjects created;
    IObject* copy = CloneObject(&option, &created);
    auto* typed = copy && copy->GetTypeInfo() && copy->GetTypeInfo()->IsKindOf(COptionsEventData::s_TypeInfo.NameHash())
                      ? static_cast<COptionsEventData*>(copy)
                      : nullptr;
    if (!typed) {
        delete copy;
        for (u32 i = 0; i < created.Count(); ++i) delete created[i];
        return nullptr;
    }
    // The deleter shares this list, so the extra objects live as long as the last reference to the
    // option and are freed right after it.
    auto owned = std::make_shared<std::vector<IObject*>>();
    for (u32 i = 0; i < created.Count(); ++i) owned->push_back(created[i]);
    return UserOptions::Option(typed, [owned](const COptionsEventData* o) {
        delete o;
        for (IObject* c : *owned) delete c;
    });
}
}  // namespace

UserOptions::Option UserOptions::Find(u32 kind) const {
    if (!m_set) return nullptr;
    auto it = m_set->find(kind);
    // Returns a shared reference, so the option outlives its replacement in the set for as long as
    // the caller holds it.
    return it == m_set->end() ? nullptr : it->second;
}

void UserOptions::Describe(char* text, u32 capacity, const char* separator, u32 limit) const {
    if (!text || capacity == 0) return;
    text[0] = 0;
    if (!m_set) return;
    const u32 sep = separator ? u32(std::strlen(separator)) : 0u;
    u32 length = 0;
    auto append = [&](const char* s, u32 n) {
        // length never exceeds capacity - 1, so this cannot underflow and the closing zero always
        // fits. With a capacity of 8, at most 7 characters are written.
        const u32 room = capacity - 1 - length;
        if (n > room) n = room;
        std::memcpy(text + length, s, n);
        length += n;
        text[length] = 0;
    };
    for (const auto& [kind, option] : *m_set) {
        if (length >= capacity - 1) break;
        const CTypeInfo* type = option ? option->GetTypeInfo() : nullptr;
        if (!type) continue;
        if (const char* name = type->Name()) {
            const u32 n = u32(std::strlen(name));
            // With limit 10 and separator ", ", the names Abcd and Efghij give "Abcd, ...": after
            // the first, length is 6, and 6 + 6 + 2 is over 10.
            if (length + n + sep > limit) {
                if (length + 3 > limit) {
                    // Makes room for the dots by cutting text already written. At length 8 and
                    // limit 10 the text is cut to 7, and the dots bring it to 10.
                    length = limit >= 3 ? limit - 3 : 0;
                    text[length] = 0;
                }
                append("...", 3);
                return;
            }
            append(name, n);
        }
        // Follows the last option too, so a list that was not cut short ends with a separator.
        append(separator ? separator : "", sep);
    }
}

OptionsModel::~OptionsModel() { Unsubscribe(); }

void OptionsModel::Initialise(IAllocPool* heap) {
    // A second call would subscribe each handler again, so it does nothing, not even take the new
    // heap.
    if (m_bInitialised) return;
    m_pHeap = heap;
    EventManager& e = EventManager::Instance();
    e.Subscribe(kPlayerJoin, EventDelegate(this, &OptionsModel::OnPlayerJoin));
    e.Subscribe(kPlayerLeave, EventDelegate(this, &OptionsModel::OnPlayerLeave));
    e.Subscribe(kOptionChanged, EventDelegate(this, &OptionsModel::OnOptionChanged));
    e.Subscribe(kOptionReceived, EventDelegate(this, &OptionsModel::OnOptionReceived));
    m_bInitialised = true;
}

void OptionsModel::Unsubscribe() {
    if (!m_bInitialised) return;
    EventManager& e = EventManager::Instance();
    if (e.IsInitialised()) {
        e.Unsubscribe(kOptionReceived, EventDelegate(this, &OptionsModel::OnOptionReceived));
        e.Unsubscribe(kOptionChanged, EventDelegate(this, &OptionsModel::OnOptionChanged));
        e.Unsubscribe(kPlayerLeave, EventDelegate(this, &OptionsModel::OnPlayerLeave));
        e.Unsubscribe(kPlayerJoin, EventDelegate(this, &OptionsModel::OnPlayerJoin));
    }
    // Cleared even when the event manager is already gone, so that the destructor after Shutdown
    // does nothing and a new Initialise can subscribe again.
    m_bInitialised = false;
}

void OptionsModel::Shutdown() {
    // Comes before the clearing, so no event can add a record to the emptied model.
    Unsubscribe();
    m_users.clear();
}

const UserOptions* OptionsModel::FindUser(u64 playerId) const {
    auto it = m_users.find(playerId);
    return it == m_users.end() ? nullptr : &it->second;
}

UserOptions::Option OptionsModel::FindEntry(u32 kind, u64 playerId) const {
    const UserOptions* user = FindUser(playerId);
    return user ? user->Find(kind) : nullptr;
}

const COptionsEventData* OptionsModel::FindUserOption(u32 kind, u64 playerId) const {
    // The shared reference ends with this statement; the pointer holds only until the option is
    // replaced, the player leaves or Shutdown runs. Use FindEntry to keep an option longer.
    return FindEntry(kind, playerId).get();
}

bool OptionsModel::AddUser(u64 playerId) {
    // A repeated join counts as success and keeps the options already stored.
    if (m_users.count(playerId)) return true;
    UserOptions record(std::make_shared<UserOptions::OptionMap>());
    return m_users.emplace(playerId, std::move(record)).second;
}

bool OptionsModel::SetOption(u64 playerId, u32 kind, const COptionsEventData& option) {
    auto it = m_users.find(playerId);
    if (it == m_users.end()) return false;
    if (!it->second.GetSet()) it->second = UserOptions(std::make_shared<UserOptions::OptionMap>());
    UserOptions::Option copy = CopyOption(option);
    // A failed copy returns before the set is touched, so the earlier option of that kind stays.
    if (!copy) return false;
    (*it->second.GetSet())[kind] = std::move(copy);
    return true;
}

void OptionsModel::OnPlayerJoin(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value)) AddUser(p->GetPlayerID());
}

void OptionsModel::OnPlayerLeave(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value)) m_users.erase(p->GetPlayerID());
}

void OptionsModel::OnOptionChanged(u32, u32 kind, u32, uptr value) {
    const auto* o = PayloadAs<COptionsEventData>(kind, value);
    if (!o || !o->KeepAsState()) return;
    // The record is made if need be, so a local change is kept even when no join event came for
    // that player.
    if (!AddUser(o->m_uOnlinePlayerID)) return;
    SetOption(o->m_uOnlinePlayerID, o->GetKind(), *o);
}

void OptionsModel::OnOptionReceived(u32, u32 kind, u32, uptr value) {
    const auto* o = PayloadAs<COptionsEventData>(kind, value);
    if (!o || !o->KeepAsState()) return;
    // No AddUser here: SetOption refuses an unknown player, so a late message cannot bring back
    // the record of one who left.
    SetOption(o->m_uOnlinePlayerID, o->GetKind(), *o);
}
