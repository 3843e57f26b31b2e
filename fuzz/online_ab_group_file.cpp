// The A/B group file is downloaded: whatever it holds, reading its groups
// must keep to 32 ids and shares, and applying any listed group must keep to
// 16 properties of at most 127 characters.
#include "core/xml/xml_memory_parse.h"
#include "online/clients/ab_testing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}

const XmlElement* FirstElement(const XmlDocument& doc) {
    for (const XmlElement* n = doc.first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element) return n;
    return nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    XmlDocument doc;
    if (!ParseXmlFromMemory(doc, text.data(), 0)) return 0;
    const XmlElement* root = FirstElement(doc);
    if (!root) return 0;
    u64 ids[ABTesting::kMaxGroups];
    f32 shares[ABTesting::kMaxGroups];
    u32 idCount = 99, shareCount = 99;
    ABTesting::ReadGroups(root, ids, idCount, shares, shareCount);
    check(idCount <= ABTesting::kMaxGroups && shareCount == idCount);

    static ABTesting ab;
    for (u32 i = 0; i < idCount && i < 4; ++i) {
        const XmlElement* group = ABTesting::FindGroup(root, ids[i]);
        check(group != nullptr);
        ab.ApplyGroup(group);
        check(ab.GetPropertyCount() <= ABTesting::kMaxProperties);
        ABTesting::CValue value;
        u32 status = 0;
        if (ab.GetProperty("Name", status, value)) check(value.Length() <= 127);
    }
    ab.ApplyGroup(nullptr);
    check(ab.GetPropertyCount() == 0);
    return 0;
}
