// Award, festival and payload definitions read from XML and written back as
// JSON text. The first byte picks the class; the rest is the body of its
// "Class" element.
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "game/payload/content_data.h"
#include "game/payload/lighting_palette.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kClasses[] = {
    "CAwardData", "CAct", "CFestival", "CFestivalGuideContentItem", "CFestivalStage", "CFestivalTrackData",
    "CLiveSetlist", "CEventDataChannelChangeReason", "CEventDataRivalsPlayer", "CEventDataRivalsUIStatsReady",
    "CTelemetryEvent_RewardCache", "CTelemetryEvent_FileDownloads", "SVideoBasedLightingData",
};
constexpr u32 kClassCount = sizeof kClasses / sizeof kClasses[0];

bool Known(const char* type) {
    for (const char* c : kClasses)
        if (std::strcmp(c, type) == 0) return true;
    return false;
}

// Every "Class" element anywhere must name one of the classes above, whose
// objects own none of the objects they refer to.
bool OnlyKnownClasses(const XmlElement* e) {
    for (; e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element) continue;
        if (XmlNode::NameEquals(e, "Class")) {
            const char* type = XmlNode::GetAttributeValue(e, "Type");
            if (type && !Known(type)) return false;
        }
        if (!OnlyKnownClasses(e->first_node())) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size == 0) return 0;
    std::string text = std::string("<Doc><Class Type=\"") + kClasses[data[0] % kClassCount] + "\">";
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    text += "</Class></Doc>";
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    XmlDocument doc;
    try {
        Xml::Parse(doc, buf.data());
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    if (!OnlyKnownClasses(doc.first_node())) return 0;
    ObjectList list;
    for (const XmlElement* root = doc.first_node(); root; root = root->next_sibling())
        PropertySerialiser::ReadObject(list, root, PropertySerialiser::kModeAll, {});
    for (IObject* o : list) {
        Json::Value out;
        if (PropertySerialiser::WriteJson(o, nullptr, out, (data[0] & 0x80) != 0)) {
            CHeapString s;
            CJsonTextWriter w;
            w.Write(s, out);
        }
    }
    for (IObject* o : list) delete o;
    return 0;
}
