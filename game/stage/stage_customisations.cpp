/*
 * Turns a set list's customisation XML into requests for HUD guitars. When the archive-loaded
 * event arrives, the document's bytes are parsed and walked through a small table of element
 * handlers, and the Highway handler stores a HUD id in m_szHUDId. Apply then reads that id and
 * posts custom-guitar events for the first two guitar positions, so the walk has to come before
 * it. While the id is empty, nothing is posted.
 */
#include "game/stage/stage_customisations.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/xml/xml_memory_parse.h"
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/players.h"
#include "game/setlist/stage_launch.h"
#include "storage/asset/asset.h"
#include "storage/asset/asset_manager.h"

#include <strings.h>

#include <vector>

CStageCustomisations::CStageCustomisations() {
    // The default goes in first: SetDefaultHandler empties the element table, so a Highway handler
    // added before it would be lost.
    SetDefaultHandler("DEFAULT", ElementHandler(this, &CStageCustomisations::OnDefaultElement));
    AddElementHandler("Highway", ElementHandler(this, &CStageCustomisations::OnHighwayElement));
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed =
            events.Subscribe(kArchiveLoaded, EventDelegate(this, &CStageCustomisations::OnViredArozazArchiveLoaded));
}

CStageCustomisations::~CStageCustomisations() {
    // The subscribed delegate points at this object, so it has to go before the object does. The
    // flag is false when the event manager was not ready at construction.
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kArchiveLoaded,
                                             EventDelegate(this, &CStageCustomisations::OnViredArozazArchiveLoaded));
    m_pFile.Reset();
    m_uHandlerCount = 0;
    m_default.name.Assign("");
    m_bDefaultPresent = 0;
}

void CStageCustomisations::SetDefaultHandler(const char* name, const ElementHandler& handler) {
    m_uHandlerCount = 0;
    m_default.name.Assign(name ? name : "");
    m_default.handler = handler;
    m_bDefaultPresent = 1;
}

bool CStageCustomisations::AddElementHandler(const char* element, const ElementHandler& handler) {
    // With kMaxHandlers at 2, counts 0 and 1 are accepted and a third add is refused, leaving the
    // table as it was.
    if (m_uHandlerCount >= kMaxHandlers) return false;
    m_aHandlers[m_uHandlerCount].name.Assign(element ? element : "");
    m_aHandlers[m_uHandlerCount].handler = handler;
    ++m_uHandlerCount;
    return true;
}

CStageCustomisations::XmlNode* CStageCustomisations::OnHighwayElement(XmlNode* node, void*) {
    // A Highway element without the attribute keeps the id read earlier, and a later one with it
    // replaces that id.
    if (const rapidxml::xml_attribute<char>* a = node->first_attribute("HUDID")) m_szHUDId.Assign(a->value());
    return node;
}

namespace {
// Elements only: text and comments are not walked.
CStageCustomisations::XmlNode* ElementFrom(CStageCustomisations::XmlNode* n) {
    while (n && n->type() != rapidxml::node_element) n = n->next_sibling();
    return n;
}
}  // namespace

void CStageCustomisations::Walk(XmlNode* node) {
    for (node = ElementFrom(node); node; node = ElementFrom(node->next_sibling())) {
        const SHandler* chosen = m_bDefaultPresent ? &m_default : nullptr;
        // Names match without regard to case, and the length test rejects prefixes: an element
        // "High" agrees with "Highway" over its 4 characters, but 7 is not 4, so the default
        // handler stays chosen.
        for (u32 i = 0; i < m_uHandlerCount; ++i)
            if (strncasecmp(m_aHandlers[i].name.c_str(), node->name(), node->name_size()) == 0 &&
                m_aHandlers[i].name.Length() == node->name_size()) {
                chosen = &m_aHandlers[i];
                break;
            }
        XmlNode* result = chosen && chosen->handler ? chosen->handler(node, this) : node;
        // Null ends this level of siblings; the caller's loop still goes on with its own next
        // element.
        if (!result) return;
        if (XmlNode* child = result->first_node()) Walk(child);
        // The next sibling is taken from the handler's answer, so a handler that answers a later
        // element skips those between.
        node = result;
    }
}

bool CStageCustomisations::ReadDocument(const char* bytes, u32 size) {
    if (!bytes || size == 0) return false;
    XmlDocument document;
    // The parser works on its own copy of the bytes.
    std::vector<char> text(bytes, bytes + size);
    text.push_back('\0');
    if (!ParseXmlFromMemory(document, text.data(), size)) return false;
    XmlNode* first = ElementFrom(document.first_node());
    if (!first) return false;
    // The nodes live in the local document, so a handler must copy what it wants to keep, as the
    // Highway handler does.
    Walk(first);
    return true;
}

void CStageCustomisations::OnViredArozazArchiveLoaded(u32, u32 kind, u32, uptr payload) {
    const CEventDataSetlistInfo* info = PayloadAs<CEventDataSetlistInfo>(kind, payload);
    if (!info) return;
    CFixedString<260> path;
    // The name picks one folder below "Setlists": a name that would reach
    // another folder reads nothing.
    if (!StageLaunch::CustomisationsPath(info->m_szSetlistName.c_str(), path)) {
        Log::Print(1, "Customisations", "Set-list name \"%s\" names no folder: no customisations read\n",
                   info->m_szSetlistName.c_str());
        return;
    }
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    Pointer<CGenericFileContainer> file = assets ? assets->FindGenericFile(path.c_str()) : Pointer<CGenericFileContainer>();
    if (!file) {
        Log::Print(1, "Customisations", "No customisations in %s\n", path.c_str());
        return;
    }
    m_pFile = file;
    ReadDocument(file->GetBuffer(), file->GetSize());
    Apply();
}

void CStageCustomisations::Apply() {
    if (m_szHUDId.IsEmpty()) return;
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !EventManager::Instance().IsInitialised()) return;
    const CGameConfig* config = GameConfig::Get();
    const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
    const u32 count = players->GetRoleCount(kRoleGuitar);
    for (u32 i = 0; i < count; ++i) {
        const u32 slot = list[i];
        // A slot listed twice keeps its first place: for slots 4, 4 both entries get position 0,
        // for slots 4, 6 they get 0 and 1.
        u32 position = i;  // the slot's first place in the list
        for (u32 j = 0; j < i; ++j)
            if (list[j] == slot) {
                position = j;
                break;
            }
        if (position > 1) continue;
        const char* name = m_szHUDId.c_str();
        // A configured override for the position wins over the name from the document.
        if (config && position == 0 && config->HUDGuitarType1UseOverride) name = config->HUDGuitarType1Override;
        if (config && position == 1 && config->HUDGuitarType2UseOverride) name = config->HUDGuitarType2Override;
        CEventDataCustomGuitar request;
        request.m_iPlayerIndex = i32(slot);
        request.m_pPlayer = nullptr;
        request.m_iGuitarIndex = i32(position);
        request.m_pszGuitarName.Assign(name);
        request.m_iGuitarID = -1;
        request.m_bEquipped = false;
        EventManager::Instance().Post(CEventName(kCustomGuitar), SEventArg::Payload(&request, kEventArgPayload));
    }
}
