#pragma once
// One XML data file read whole by path through the file system and parsed
// in place. Every configuration loader goes through it, so a missing file
// and a malformed one are told apart and logged the same way everywhere.
#include "core/base/types.h"
#include "core/xml/xml_value.h"

#include <memory>

enum EConfigStatus : u32 {
    CONFIG_OK = 0,
    CONFIG_MISSING = 1,    // no file at the path (or the path was refused)
    CONFIG_MALFORMED = 2,  // the text is not well-formed XML
    CONFIG_NO_ROOT = 3,    // well-formed, but the expected root element is absent
};

class CConfigDocument {
public:
    CConfigDocument();
    ~CConfigDocument();
    CConfigDocument(const CConfigDocument&) = delete;
    CConfigDocument& operator=(const CConfigDocument&) = delete;

    // Reads and parses the file. A missing file logs one line naming it; a
    // malformed one logs its name and the parser's reason and leaves the
    // document empty, so nothing of it can be applied.
    EConfigStatus Load(const char* path);
    // The same over bytes in memory (copied; need not be terminated); name
    // only labels the log line.
    EConfigStatus Parse(const char* bytes, size_t size, const char* name);

    // First top-level element of that name (exact case or not); null when
    // there is none or nothing was parsed.
    const XmlElement* FindRoot(const char* name, bool ignoreCase = false) const;
    // The first top-level element, whatever its name.
    const XmlElement* FirstRoot() const;
    EConfigStatus Status() const { return m_status; }

private:
    EConfigStatus ParseOwned(const char* name);

    std::unique_ptr<XmlDocument> m_doc;
    char* m_pText = nullptr;
    EConfigStatus m_status = CONFIG_MISSING;
};

namespace ConfigXml {
// Names compared with or without letter case (absent node: no match).
bool NameIs(const XmlBase* node, const char* name);
bool NameIsNoCase(const XmlBase* node, const char* name);
// First child element of that exact name.
const XmlElement* Child(const XmlElement* e, const char* name);
// First attribute of that exact name, null when absent.
const XmlBase* Attribute(const XmlElement* e, const char* name);
// Attribute present with a non-empty value.
const XmlBase* NonEmptyAttribute(const XmlElement* e, const char* name);
// Text of an attribute or element ("" when absent or empty).
const char* Text(const XmlBase* node);
// C atof over a value text: 0 for an absent one. A text that reads as no
// finite float gives fallback, with a line naming the value and the file.
f32 ReadDecimal(const XmlBase* node, f32 fallback = 0.0f, const char* file = nullptr);
// Copies a value text into a fixed string (empty when absent).
void CopyText(CString& out, const XmlBase* node);
}  // namespace ConfigXml
