// The gameplay-objects seed files read as data files are: whole objects by
// class name, nested streams owned by their gameponent, faults reported.
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "game/component/gameponent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct CCount {
    i32 Take(const char*) {
        ++messages;
        return 1;
    }
    u32 messages = 0;
};

struct SRead {
    u32 objects = 0;
    u32 written = 0;
    u32 messages = 0;
    u32 streams = 0;
};

SRead ReadSeed(const char* name) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/fuzz/corpus/gameplay_objects/" + name, std::ios::binary);
    std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SRead r;
    if (text.empty()) return r;
    text.erase(text.begin());  // the fuzz target's option byte
    text.push_back(0);
    ObjectList list;
    CCount count;
    {
        XmlDocument doc;
        Xml::Parse(doc, text.data());
        PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeTopLevel,
                                       SerialErrorFn(&count, &CCount::Take));
    }
    for (IObject* o : list) {
        Json::Value out;
        if (PropertySerialiser::WriteJson(o, nullptr, out, false)) ++r.written;
        if (auto* g = dynamic_cast<CGameponent_Base*>(o); g && g->GetInputStream()) ++r.streams;
        delete o;
    }
    r.objects = list.Count();
    r.messages = count.messages;
    return r;
}

TEST(SeedFiles, EachSeedReadsAsDataWould) {
    const SRead event = ReadSeed("event.xml");
    EXPECT_EQ(event.objects, 1u);
    EXPECT_EQ(event.written, 1u);
    EXPECT_EQ(event.messages, 0u);
    const SRead timeout = ReadSeed("timeout.xml");
    EXPECT_EQ(timeout.objects, 2u);
    EXPECT_EQ(timeout.messages, 2u);  // the sixth time and the lower-case difficulty
    const SRead faults = ReadSeed("faults.xml");
    EXPECT_EQ(faults.objects, 1u);  // stops at the "Class" without "Type"
    EXPECT_GE(faults.messages, 2u);
    const SRead records = ReadSeed("records.xml");
    EXPECT_EQ(records.objects, 3u);
    EXPECT_EQ(records.streams, 1u);
}

}  // namespace
