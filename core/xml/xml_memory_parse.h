#pragma once
// The XML parse entry point of the data loaders.
#include "core/base/types.h"

#include <rapidxml/rapidxml.hpp>

using XmlDocument = rapidxml::xml_document<char>;

// Clears the document and parses text into it. With a size (above 0), that
// many bytes are copied into the document's own memory first and the copy
// is parsed, so the caller may free its text afterwards; with size 0 the
// caller's terminated text is parsed in place and must outlive the
// document. A UTF-8 byte-order mark and white space around top-level nodes
// are skipped. Answers 1 when the whole text was read, 0 when it is not
// well-formed (a top-level character other than white space or "<", or a
// broken node) or when elements nest more than 256 deep; the document is
// then left empty.
u32 ParseXmlFromMemory(XmlDocument& document, char* text, u32 size);
