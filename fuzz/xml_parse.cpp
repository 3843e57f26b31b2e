// The data loaders' XML entry point on arbitrary bytes, sized and in place.
#include "core/xml/xml_memory_parse.h"

#include <cstring>
#include <vector>

// Parses the input by explicit length in a buffer without a terminator, then again with length 0
// after appending one, and runs strlen over the attribute values of the top-level nodes, which
// needs each value to end inside the buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<char> text(data, data + size);
    XmlDocument doc;
    if (size > 0)
        ParseXmlFromMemory(doc, text.data(), u32(size));
    text.push_back('\0');
    XmlDocument inPlace;
    ParseXmlFromMemory(inPlace, text.data(), 0);
    for (rapidxml::xml_node<>* n = inPlace.first_node(); n; n = n->next_sibling())
        for (rapidxml::xml_attribute<>* a = n->first_attribute(); a; a = a->next_attribute())
            (void)std::strlen(a->value());
    return 0;
}
