// Objects read from XML data and written back as JSON text.
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"

#include <cstring>
#include <vector>

namespace {

const SEnumName kNames[] = {{"A", 1}, {"B", 2}};

std::vector<IObject*>& Made() {
    static std::vector<IObject*> v;
    return v;
}

class FuzzNode : public IObject {
    ENGINE_TYPE(FuzzNode)
public:
    bool flag = false;
    i32 i = 0;
    u32 u = 0;
    i64 l = 0;
    u64 ul = 0;
    f32 f = 0;
    const char* text = nullptr;
    FieldFixedText fixed;
    SFloat4 v4{};
    u32 e = 1;
    PodArray<i32> ints;
    PodArray<u32> enums;
    FuzzNode* child = nullptr;
    PodArray<FuzzNode*> kids;
    static void Declare(FieldList& d) {
        Fields::Value(d, "Flag", &FuzzNode::flag);
        Fields::Value(d, "I", &FuzzNode::i);
        Fields::Value(d, "U", &FuzzNode::u);
        Fields::Value(d, "L", &FuzzNode::l);
        Fields::Value(d, "UL", &FuzzNode::ul);
        Fields::Value(d, "F", &FuzzNode::f);
        Fields::Value(d, "Text", &FuzzNode::text);
        Fields::Value(d, "Fixed", &FuzzNode::fixed);
        Fields::Value(d, "V4", &FuzzNode::v4);
        Fields::Enum(d, "E", &FuzzNode::e, kNames, 2);
        Fields::None(d, "None");
        Fields::Array(d, "Ints", &FuzzNode::ints);
        Fields::EnumArray(d, "Enums", &FuzzNode::enums, kNames, 2);
        Fields::Object(d, "Child", &FuzzNode::child);
        Fields::ObjectArray(d, "Kids", &FuzzNode::kids);
    }
    // The reader destroys what a refused read made: such a node leaves the
    // list, so the run frees only the nodes that are left.
    ~FuzzNode() override {
        std::vector<IObject*>& made = Made();
        for (size_t k = 0; k < made.size(); ++k)
            if (made[k] == this) {
                made.erase(made.begin() + std::ptrdiff_t(k));
                break;
            }
    }
    static IObject* Make() {
        IObject* o = new FuzzNode();
        Made().push_back(o);
        return o;
    }
};
ENGINE_REGISTER_TYPE(FuzzNode, nullptr, 0, &FuzzNode::Make, &FuzzNode::Declare);

struct CGoOn {
    i32 Take(const char*) { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size == 0) return 0;
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    XmlDocument doc;
    try {
        Xml::Parse(doc, text.data());
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    CGoOn goOn;
    ObjectList list;
    const u32 mode = data[0] & 1;
    const SerialErrorFn error = (data[0] & 2) ? SerialErrorFn(&goOn, &CGoOn::Take) : SerialErrorFn();
    for (const XmlElement* root = doc.first_node(); root; root = root->next_sibling())
        PropertySerialiser::ReadObject(list, root, mode, error);
    for (IObject* o : list) {
        Json::Value out;
        if (PropertySerialiser::WriteJson(o, nullptr, out, (data[0] & 4) != 0)) {
            CHeapString s;
            CJsonTextWriter w;
            w.spacedColon = (data[0] & 8) != 0;
            w.Write(s, out);
        }
    }
    // Every object the read made, listed or only referenced.
    while (!Made().empty()) delete Made().back();
    return 0;
}
