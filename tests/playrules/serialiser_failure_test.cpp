// A file that names a class the program does not know is refused whole, and
// every object made before the refusal is destroyed with it.
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "game/component/component_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Number of CReadProbe objects alive. The constructor raises it and the destructor lowers it, so
// zero at the end of a case means each probe made was also destroyed.
int g_live = 0;

// A probe owns its m_pInner and deletes it, but its destructor leaves the probes in m_aItems
// alone. Whoever destroys a probe must therefore take care of its items separately.
class CReadProbe final : public IObject {
    ENGINE_TYPE(CReadProbe)
public:
    CReadProbe() { ++g_live; }
    ~CReadProbe() override {
        delete m_pInner;
        --g_live;
    }
    CReadProbe* m_pInner = nullptr;
    PodArray<CReadProbe*> m_aItems;
};

class CItemsField final : public CCollectionField {
public:
    CItemsField() : CCollectionField("Items", 0) {}
    u32 GetElementKind() const override { return kFieldObject; }
    u32 GetCount(const IObject* o) const override { return static_cast<const CReadProbe*>(o)->m_aItems.Count(); }
    bool GetElement(const IObject*, u32, void*) const override { return false; }
    // Works as an append: the index must equal the current count, so the first item comes with 0
    // and the second with 1. A null object or one of another class is refused before the list is
    // touched.
    bool SetElement(IObject* o, u32 i, const void* value) const override {
        auto* p = static_cast<CReadProbe*>(o);
        auto* item = dynamic_cast<CReadProbe*>(*static_cast<IObject* const*>(value));
        if (!item || i != p->m_aItems.Count()) return false;
        return p->m_aItems.PushBack(item);
    }
};

void DeclareProbe(FieldList& f) {
    f.PushBack(new ComponentFields::TOwnedObjectField<CReadProbe, CReadProbe>("Inner", &CReadProbe::m_pInner));
    f.PushBack(new CItemsField());
}
ENGINE_REGISTER_TYPE(CReadProbe, nullptr, 0, &MakeInstance<CReadProbe>, &DeclareProbe);

// Deletes the collected items when it leaves scope, standing in for the ownership that CReadProbe
// does not have over m_aItems.
struct SProbeOwner {
    ~SProbeOwner() {
        // The collection's items belong to the probe that lists them.
        for (CReadProbe* p : items) delete p;
    }
    std::vector<CReadProbe*> items;
};

i32 Read(const std::string& xml, ObjectList& created) {
    // Parse gets a writable char buffer and no length, so the text is copied and closed with a
    // terminator.
    std::vector<char> text(xml.begin(), xml.end());
    text.push_back('\0');
    XmlDocument doc;
    Xml::Parse(doc, text.data());
    return PropertySerialiser::ReadObject(created, doc.first_node(), PropertySerialiser::kModeTopLevel, SerialErrorFn());
}

TEST(SerialiserFailure, ObjectsMadeBeforeAnUnknownClassAreDestroyed) {
    const std::string probe = "<Class Type=\"CReadProbe\">";
    struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"object field", "<R>" + probe + "<Property Name=\"Inner\">" + probe +
                             "<Property Name=\"Inner\"><Class Type=\"CNoSuchClass\"/></Property></Class></Property></Class></R>"},
        {"collection", "<R>" + probe + "<Property Name=\"Items\"><Value>" + probe +
                           "</Class></Value><Value>" + probe +
                           "<Property Name=\"Inner\"><Class Type=\"CNoSuchClass\"/></Property></Class></Value>"
                           "</Property></Class></R>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case at zero, so a leak in one case is not counted again in the next.
        g_live = 0;
        {
            ObjectList created;
            EXPECT_NE(Read(c.xml, created), 1);
            SProbeOwner owner;
            for (IObject* o : created) {
                auto* p = static_cast<CReadProbe*>(o);
                // The items must be copied out before the delete, because the list goes away with
                // its probe.
                for (CReadProbe* item : p->m_aItems) owner.items.push_back(item);
                delete o;
            }
        }
        // Checked after the inner block closes, since the owner deletes its items only there.
        EXPECT_EQ(g_live, 0) << "no object outlives the refused read";
    }
}

}  // namespace
