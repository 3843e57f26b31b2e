// The system map files and the typed XML readers they go through: any text
// must parse or be refused without reading or writing out of bounds.
#include "core/sysmap/memory_map.h"
#include "core/thread/thread.h"
#include "core/xml/xml_parse.h"
#include "core/xml/xml_value.h"

#include <cstring>
#include <vector>

namespace {
void ReadEveryValue(const XmlElement* node, int depth) {
    if (!node || depth > 64) return;
    for (const XmlElement* c = node->first_node(); c; c = c->next_sibling()) {
        bool b;
        u16 s;
        u32 u;
        i32 i;
        u64 ul;
        i64 l;
        f32 f, v[4];
        CFixedString<64> text;
        XmlValue::GetBool(c, b);
        XmlValue::GetUInt16(c, s);
        XmlValue::GetUInt(c, u);
        XmlValue::GetInt(c, i);
        XmlValue::GetUInt64(c, ul);
        XmlValue::GetInt64(c, l);
        XmlValue::GetFloat(c, f);
        XmlValue::GetVector4(c, v);
        XmlValue::GetString(c, text);
        for (const rapidxml::xml_attribute<char>* a = c->first_attribute(); a; a = a->next_attribute()) {
            XmlValue::GetVector4(a, v);
            XmlValue::GetFloat(a, f);
            ParseMemorySize(a->value());
            CThreadMapParser::CoreMaskFromText(a->value());
        }
        XmlNode::CountChildren(c, "Pool");
        ReadEveryValue(c, depth + 1);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);

    // Without a heap manager the map reads its pools and builds nothing.
    {
        std::vector<char> copy = text;
        CMemoryMap map(nullptr);
        map.LoadText(copy.data());
    }
    {
        std::vector<char> copy = text;
        CThreadMapParser::LoadText(copy.data());
        CThreadMap::Destroy();
    }
    {
        std::vector<char> copy = text;
        XmlDocument doc;
        try {
            Xml::Parse(doc, copy.data());
        } catch (const rapidxml::parse_error&) {
        }
        ReadEveryValue(&doc, 0);
    }
    return 0;
}
