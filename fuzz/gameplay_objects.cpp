// Gameplay objects (commands, requirements, records) read by class name from
// XML data and written back as JSON text.
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "game/types/gameplay_registration.h"

#include <vector>

namespace {

struct CGoOn {
    i32 Take(const char*) { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static const bool s_registered = GameplayRegistration::EnsureRegistered();
    (void)s_registered;
    if (size == 0) return 0;
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    ObjectList list;
    {
        XmlDocument doc;
        try {
            Xml::Parse(doc, text.data());
        } catch (const rapidxml::parse_error&) {
            return 0;
        }
        CGoOn goOn;
        const SerialErrorFn error = (data[0] & 2) ? SerialErrorFn(&goOn, &CGoOn::Take) : SerialErrorFn();
        for (const XmlElement* root = doc.first_node(); root; root = root->next_sibling())
            // Top-level objects only: a nested object (a gameponent's stream)
            // belongs to the object that holds it.
            PropertySerialiser::ReadObject(list, root, PropertySerialiser::kModeTopLevel, error);
    }
    // The document is gone: whatever the objects hold must be their own.
    for (IObject* o : list) {
        Json::Value out;
        if (PropertySerialiser::WriteJson(o, nullptr, out, false)) {
            CHeapString s;
            CJsonTextWriter w;
            w.Write(s, out);
        }
    }
    for (IObject* o : list) delete o;
    return 0;
}
