/*
 * Reads an XML document into one record per game type, each with three player slots that hold bit
 * masks of the roles they accept. Type and role names go through one shared lookup, so the order
 * of the name tables fixes both the record rows and the mask bits. A name the tables lack is
 * logged and skipped, and reading goes on with the next element.
 */
#include "game/config/game_type_requirements.h"

#include "core/log/log.h"
#include "game/config/config_document.h"

#include <string>
#include <strings.h>

using namespace ConfigXml;

const char* const CGameTypeRequirements::kGameTypeNames[kGameTypeCount] = {"VIREDAROZAZ", "QBTV", "DIVUDEROVOZ"};
const char* const CGameTypeRequirements::kRoleNames[kRoleCount] = {"Generic",     "Guitar",     "Vocals",
                                                                   "Companion",   "TouchGuitar", "TouchDrum"};

namespace {

// The error text is a format string with a single %s for the rejected name; a null name is looked
// up as empty text.
template <u32 N>
i32 IndexOf(const char* name, const char* const (&table)[N], const char* error) {
    const char* text = name ? name : "";
    for (u32 i = 0; i < N; ++i)
        if (strcasecmp(text, table[i]) == 0) return i32(i);
    CFixedString<256> message;
    message.Format(error, text);
    for (u32 i = 0; i < N; ++i) {
        message.Append(table[i]);
        message.Append(" ");
    }
    Log::Print(1, "Config", "%s", message.c_str());
    return -1;
}

// Copies by length, because rapidxml text need not end in a zero.
std::string ValueText(const XmlBase* node) {
    return node && node->value() ? std::string(node->value(), node->value_size()) : std::string();
}

}  // namespace

i32 CGameTypeRequirements::GetGameTypeIndex(const char* name) {
    return IndexOf(name, kGameTypeNames, "GameType Error - \"%s\" is not a valid type.\nValid types are: ");
}

i32 CGameTypeRequirements::GetPlayerRoleIndex(const char* name) {
    return IndexOf(name, kRoleNames, "PlayerRole Error - \"%s\" is not a valid type.\nValid types are: ");
}

u32 CGameTypeRequirements::LoadGameTypeRequirements(const char* path) {
    CConfigDocument doc;
    const EConfigStatus status = doc.Load(path);
    // Only a missing file gives 0. After other failures the loop simply has nothing to visit
    // unless a root is found.
    if (status == CONFIG_MISSING) return 0;
    const XmlElement* root = doc.FindRoot("GameRequirement");
    for (const XmlElement* type = root ? root->first_node() : nullptr; type; type = type->next_sibling()) {
        if (type->type() != rapidxml::node_element) continue;
        const i32 row = GetGameTypeIndex(std::string(type->name(), type->name_size()).c_str());
        if (row < 0) continue;
        u32 position = 0;
        for (const XmlElement* slot = type->first_node(); slot && position < 3; slot = slot->next_sibling()) {
            if (slot->type() != rapidxml::node_element) continue;
            // Whatever its name, an element uses up a slot; one that is not a PlayerSetupInfo
            // clears both masks but leaves "required" and "present" alone.
            SPlayerSlotRequirement& entry = m_records[row].slots[position++];
            u32 requiredMask = 0, optionalMask = 0;
            if (NameIs(slot, "PlayerSetupInfo")) {
                if (const XmlBase* a = Attribute(slot, "required")) XmlValue::GetUInt(a, entry.required);
                entry.present = 1;
                for (const XmlElement* role = slot->first_node(); role; role = role->next_sibling()) {
                    if (role->type() != rapidxml::node_element || !NameIs(role, "PlayerRole")) continue;
                    // Starts again at 0 for each role, so one role's setting cannot carry over to
                    // the next.
                    u32 optional = 0;
                    XmlValue::GetUInt(Attribute(role, "optional"), optional);
                    const i32 bit = GetPlayerRoleIndex(ValueText(role).c_str());
                    // Tested before the shift, since shifting by -1 is undefined. Guitar is bit 1
                    // and Vocals bit 2, so a slot that lists both without "optional" gets 2 | 4 =
                    // 6.
                    if (bit < 0) continue;
                    (optional ? optionalMask : requiredMask) |= 1u << bit;
                }
            }
            // The masks replace the old ones instead of being merged, so a repeated game type
            // element overwrites its slots from the first one on.
            entry.requiredRoles = requiredMask;
            entry.optionalRoles = optionalMask;
        }
    }
    return 1;
}
