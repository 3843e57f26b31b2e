// savepack SOURCE.xml OUT.sav : a save package from
// <Save Format="" Number="" Time=""><Section Name="">text</Section>...</Save>.
#include "core/xml/xml_parse.h"
#include "storage/save/save_package.h"
#include "tools/common/whole_number.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {
// The attribute as a decimal number up to max; absent leaves out as it is.
bool Number(const XmlElement* root, const char* name, u64 max, u64& out) {
    const char* v = XmlNode::GetAttributeValue(root, name);
    if (!v) return true;
    u64 value = 0;
    if (!WholeNumber::ParseUnsigned(v, max, value)) return false;
    out = value;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: savepack SOURCE.xml OUT.sav\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!in && text.empty()) {
        std::fprintf(stderr, "savepack: cannot read %s\n", argv[1]);
        return 1;
    }
    XmlDocument doc;
    try {
        Xml::Parse(doc, text.data());
    } catch (...) {
        std::fprintf(stderr, "savepack: %s is malformed XML\n", argv[1]);
        return 1;
    }
    const XmlElement* root = doc.first_node("Save");
    if (!root) {
        std::fprintf(stderr, "savepack: %s has no Save element\n", argv[1]);
        return 1;
    }
    SavePackage::SPackage p;
    // A number the package's field cannot hold is refused: cut to the field
    // or saturated, the save would read back another one.
    u64 format = 0, number = 0;
    if (!Number(root, "Format", 0xFFFF, format) || !Number(root, "Number", 0xFFFFFFFF, number) ||
        !Number(root, "Time", ~u64(0), p.time)) {
        std::fprintf(stderr, "savepack: %s: Format, Number and Time take decimal numbers their fields hold\n", argv[1]);
        return 1;
    }
    p.format = u16(format);
    p.number = u32(number);
    for (const XmlElement* s = root->first_node("Section"); s; s = s->next_sibling("Section")) {
        const char* name = XmlNode::GetAttributeValue(s, "Name");
        if (!name || !*name) continue;
        p.sections.push_back({name, std::string(s->value(), s->value_size())});
    }
    const std::vector<u8> bytes = SavePackage::Write(p);
    SavePackage::SPackage check;
    if (SavePackage::Read(bytes.data(), bytes.size(), check) != SavePackage::OK) {
        std::fprintf(stderr, "savepack: %s breaks the package limits\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}
