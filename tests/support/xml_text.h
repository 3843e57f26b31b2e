#pragma once
// A small XML document parsed from a test's text. The parser works in place:
// its nodes point into the copy of the text the object keeps.
#include "core/xml/xml_memory_parse.h"
#include "core/xml/xml_value.h"

#include <string>
#include <vector>

class CXmlText {
public:
    explicit CXmlText(const std::string& xml) : m_text(xml.begin(), xml.end()) {
        m_text.push_back('\0');
        m_doc.parse<0>(m_text.data());
    }
    CXmlText(const CXmlText&) = delete;
    CXmlText& operator=(const CXmlText&) = delete;

    // The first top-level element.
    const XmlElement* Root() const { return m_doc.first_node(); }

private:
    std::vector<char> m_text;
    XmlDocument m_doc;
};
