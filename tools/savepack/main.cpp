// savepack SOURCE.xml OUT.sav : a save package from
// <Save Format="" Number="" Time=""><Section Name="">text</Section>...</Save>.
#include "core/xml/xml_parse.h"
#include "storage/save/save_package.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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
    if (const char* v = XmlNode::GetAttributeValue(root, "Format")) p.format = u16(std::strtoul(v, nullptr, 10));
    if (const char* v = XmlNode::GetAttributeValue(root, "Number")) p.number = u32(std::strtoul(v, nullptr, 10));
    if (const char* v = XmlNode::GetAttributeValue(root, "Time")) p.time = std::strtoull(v, nullptr, 10);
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
