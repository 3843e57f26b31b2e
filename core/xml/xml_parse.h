#pragma once
// The one way data text is parsed into a document.
#include "core/xml/xml_value.h"

namespace Xml {
// The parser descends one call per element level, so a text nested deep
// enough would use up the stack; real data is nowhere near this.
constexpr u32 kMaxElementDepth = 256;

// Parses terminated text in place (the text must outlive the document).
// Throws rapidxml::parse_error as the parser does, and also, before parsing
// anything, when elements nest more than kMaxElementDepth deep.
void Parse(XmlDocument& doc, char* text);
}  // namespace Xml
