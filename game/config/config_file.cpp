/*
 * Fills fields that a derived class registered by name from the child elements of a "config" root.
 * Registration records a name hash, a type code and a field address in a fixed table with a hash
 * index. A load that yields a root reaches Parse, which finds each child's entry, converts its
 * text with StoreValue, applies matching overrides and finishes with OnLoaded. Keys must be
 * registered before loading, and the fields must outlive every load because the table holds bare
 * addresses.
 */
#include "game/config/config_file.h"

#include "core/log/log.h"
#include "core/xml/xml_value.h"
#include "core/string/number_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool EqualsNoCase(const XmlBase* node, const char* text) {
    return node && rapidxml::internal::compare(node->value(), node->value_size(), text, std::strlen(text), false);
}

}  // namespace

void CopyConfigText(char* field, u32 capacity, const char* text) {
    if (!field || capacity == 0) return;
    size_t n = text ? std::strlen(text) : 0;
    // One place is kept for the terminator: capacity 4 turns "abcdef" into "abc".
    if (n > capacity - 1) n = capacity - 1;
    // The text may be the field's own (a tail of it, say).
    if (n) std::memmove(field, text, n);
    field[n] = '\0';
}

CConfigFile::CConfigFile() {
    std::memset(m_keys, 0, sizeof(m_keys));
    // Zero marks an empty slot, so the index must be cleared before the first key is registered.
    std::memset(m_index, 0, sizeof(m_index));
}

CConfigFile::~CConfigFile() { m_uKeyCount = 0; }

bool CConfigFile::RegisterKey(const char* name, u32 type, void* field) {
    return RegisterKeyHash(HashName(name).Value(), type, field);
}

bool CConfigFile::RegisterKeyHash(u32 nameHash, u32 type, void* field) {
    if (m_uKeyCount >= kMaxKeys) return false;
    m_keys[m_uKeyCount] = SKey{nameHash, type, field};
    // IndexKey gets the position just filled, while the count moves past it: the first key is
    // entry 0 and leaves a count of 1.
    IndexKey(m_uKeyCount++);
    return true;
}

void CConfigFile::IndexKey(u32 entry) {
    const u32 hash = m_keys[entry].nameHash;
    // A scan stops at an entry of hash 0, so nothing after it is reachable.
    if (hash == 0) m_bIndexStopped = true;
    if (m_bIndexStopped) return;
    // The mask works as a modulo because the slot count is a power of two. Hashes 5 and 1029 both
    // start at slot 5, so the later one moves to slot 6; after slot 1023 the probe wraps to 0.
    for (u32 slot = hash & (kIndexSlots - 1);; slot = (slot + 1) & (kIndexSlots - 1)) {
        const u16 at = m_index[slot];
        if (at == 0) {
            // Stored as entry + 1 so that entry 0 differs from an empty slot.
            m_index[slot] = u16(entry + 1);
            return;
        }
        if (m_keys[at - 1].nameHash == hash) return;  // the earlier entry wins
    }
}

const CConfigFile::SKey* CConfigFile::FindKey(u32 nameHash) const {
    if (nameHash == 0) return nullptr;
    // Fewer than half the slots are ever used, so a probe ends at an empty one.
    for (u32 slot = nameHash & (kIndexSlots - 1);; slot = (slot + 1) & (kIndexSlots - 1)) {
        const u16 at = m_index[slot];
        if (at == 0) return nullptr;
        if (m_keys[at - 1].nameHash == nameHash) return &m_keys[at - 1];
    }
}

bool CConfigFile::StoreValue(const SKey& entry, const XmlBase* node) {
    // The parser ends every value in place, so the text is terminated too.
    const size_t length = node->value_size();
    return StoreValue(entry, length ? node->value() : "", length);
}

bool CConfigFile::StoreValue(const SKey& entry, const char* text) {
    if (!text) text = "";
    return StoreValue(entry, text, std::strlen(text));
}

bool CConfigFile::StoreValue(const SKey& entry, const char* text, size_t length) {
    // A key with a null field counts as stored, so its values are dropped without a log line.
    if (!entry.field) return true;
    switch (entry.type) {
        // A negative text keeps its bits: "-1" becomes 4294967295.
        case kKeyUInt:
            *static_cast<u32*>(entry.field) = u32(XmlNumber::StrToL32(text, length));
            break;
        case kKeyFloat: {
            // NaN passes every clamp and comparison after it, and an
            // infinity turns each sum it joins into one.
            const f64 v = NumberText::AtoF(text);
            // Returns before the write, so the caller can still log the value that stays.
            if (!NumberText::FitsFloat(v)) return false;
            *static_cast<f32*>(entry.field) = f32(v);
            break;
        }
        case kKeyText: {
            // A decoded "&#0;" ends the text, as it ends a C string.
            const size_t n = strnlen(text, length < kTextSize - 1 ? length : kTextSize - 1);
            // At most 127 characters are copied, so a 200-character value has its terminator at
            // index 127.
            char* field = static_cast<char*>(entry.field);
            if (n) std::memcpy(field, text, n);
            field[n] = '\0';
            break;
        }
        case kKeyString:
            static_cast<CString*>(entry.field)->Assign(text);
            break;
        case kKeyBool8:
            *static_cast<u8*>(entry.field) = XmlNumber::StrToL32(text, length) != 0 ? 1 : 0;
            break;
        // Unknown type codes are also written as i32, so their fields need four bytes. kKeyBool
        // keeps the number itself: "2" stays 2, so readers should test for non-zero.
        case kKeyInt:
        case kKeyBool:
        default:
            *static_cast<i32*>(entry.field) = XmlNumber::StrToL32(text, length);
            break;
    }
    return true;
}

bool CConfigFile::OverrideApplies(const XmlElement* override) {
    const XmlBase* platform = override ? override->first_attribute("platform", 0, true) : nullptr;
    const XmlBase* region = override ? override->first_attribute("region", 0, true) : nullptr;
    // An override must name a platform or a region, and each one named must match: platform "ios"
    // alone applies, but with region "US" it does not.
    if (!platform && !region) return false;
    if (platform && !EqualsNoCase(platform, kPlatformName)) return false;
    if (region && !EqualsNoCase(region, kRegionCode)) return false;
    return true;
}

bool CConfigFile::Load(const char* path) {
    if (!path || !*path || std::strlen(path) > kMaxPathLength) {
        m_lastStatus = CONFIG_MISSING;
        return false;
    }
    m_path.Assign(path);
    // The document dies when this call returns, so an OnLoaded that keeps anything from the root
    // must copy it.
    CConfigDocument doc;
    doc.Load(path);
    return ApplyDocument(doc);
}

bool CConfigFile::LoadFromMemory(const char* bytes, size_t size, const char* name) {
    CConfigDocument doc;
    doc.Parse(bytes, size, name);
    return ApplyDocument(doc);
}

bool CConfigFile::ApplyDocument(CConfigDocument& doc) {
    m_lastStatus = doc.Status();
    if (m_lastStatus != CONFIG_OK) return false;
    const XmlElement* root = doc.FindRoot("config");
    if (!root) {
        m_lastStatus = CONFIG_NO_ROOT;
        return false;
    }
    return Parse(root);
}

// The element's own name is not checked, and neither the path nor the last status changes.
bool CConfigFile::LoadFromElement(const XmlElement* element) { return Parse(element); }

bool CConfigFile::OnLoaded(const XmlElement*) { return true; }

bool CConfigFile::Parse(const XmlElement* root) {
    if (!root) return false;
    for (const XmlElement* e = root->first_node(); e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element) continue;
        const u32 hash = e->name_size() ? HashName::FromBuffer(e->name(), i32(e->name_size())).Value() : 0;
        const SKey* key = hash ? FindKey(hash) : nullptr;
        if (!key) continue;
        // StoreValue refuses only floats, which is why the log line may read the field as f32.
        auto store = [&](const XmlBase* node) {
            if (StoreValue(*key, node)) return;
            Log::Print(1, "Config", "Config setting %.*s: \"%.*s\" is not a finite number; it stays %g",
                       int(e->name_size()), e->name(), int(node->value_size()), node->value(),
                       f64(*static_cast<const f32*>(key->field)));
        };
        // The base value is stored first, then applicable overrides in document order, so the last
        // one wins: 10 with overrides 20 for IOS and 30 for UK ends as 30. A refused override
        // leaves the value before it.
        store(e);
        for (const XmlElement* o = e->first_node(); o; o = o->next_sibling()) {
            if (o->type() != rapidxml::node_element || !ConfigXml::NameIs(o, "override")) continue;
            if (OverrideApplies(o)) store(o);
        }
    }
    // A false result from OnLoaded does not undo the values already stored.
    return OnLoaded(root);
}
