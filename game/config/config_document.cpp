/*
 * Turns an XML file or a block of bytes into a rapidxml tree and offers lookups that accept absent
 * nodes. Load hands the file's bytes to Parse, which copies them into a buffer the object owns,
 * and ParseOwned builds the tree in place over that copy. Names and values in the tree point into
 * the buffer, so elements obtained here are valid only until the next Parse or the object's end.
 * The root lookups answer only while the status is CONFIG_OK.
 */
#include "game/config/config_document.h"

#include "core/log/log.h"
#include "core/memory/mem.h"
#include "core/xml/xml_parse.h"
#include "storage/fs/file_stream.h"
#include "core/string/number_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

CConfigDocument::CConfigDocument() = default;

CConfigDocument::~CConfigDocument() {
    // The tree goes before the text its nodes point into.
    m_doc.reset();
    Mem::FreeArray(m_pText);
}

EConfigStatus CConfigDocument::Load(const char* path) {
    if (!path || !*path) {
        m_status = CONFIG_MISSING;
        return m_status;
    }
    FileBuffer file;
    if (file.Load(path, 0) != 0) {
        Log::Print(1, "Config", "Config file \"%s\" not found", path);
        m_status = CONFIG_MISSING;
        return m_status;
    }
    return Parse(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetSize()), path);
}

EConfigStatus CConfigDocument::Parse(const char* bytes, size_t size, const char* name) {
    m_doc.reset();
    Mem::FreeArray(m_pText);
    // The extra byte holds the terminator the parser stops at: 10 bytes of input take 11.
    m_pText = static_cast<char*>(Mem::AllocArray(size + 1));
    if (!m_pText) {
        Log::Print(1, "Config", "Config file \"%s\" refused: out of memory", name ? name : "");
        // Running out of memory shares the status of a malformed text; only the log line tells
        // them apart.
        m_status = CONFIG_MALFORMED;
        return m_status;
    }
    if (size) std::memcpy(m_pText, bytes, size);
    m_pText[size] = '\0';
    return ParseOwned(name ? name : "");
}

EConfigStatus CConfigDocument::ParseOwned(const char* name) {
    m_doc = std::make_unique<XmlDocument>();
    Xml::ApplyAllocationHooks(*m_doc);
    // A zero inside the bytes ends the text, as it does for the parser.
    const size_t length = std::strlen(m_pText);
    // Faults arrive as exceptions, and elements completed before one stay in the tree. That is why
    // trailing text can be tolerated below, while other faults need the tree cleared.
    try {
        Xml::Parse(*m_doc, m_pText);
    } catch (const rapidxml::parse_error& e) {
        // Text after the last top-level element is outside the document and
        // is not read; any other fault refuses the whole file.
        if (std::strcmp(e.what(), "expected <") != 0) {
            const char* where = e.where<char>();
            // The upper bound is inclusive because a text that ends too early faults at its
            // terminator: 20 characters give byte 20. A position outside the buffer is logged as
            // -1.
            const long offset = where && where >= m_pText && where <= m_pText + length ? long(where - m_pText) : -1;
            Log::Print(1, "Config", "Config file \"%s\" refused: %s at byte %ld", name, e.what(), offset);
            m_doc->clear();
            m_status = CONFIG_MALFORMED;
            return m_status;
        }
    }
    m_status = CONFIG_OK;
    return m_status;
}

const XmlElement* CConfigDocument::FindRoot(const char* name, bool ignoreCase) const {
    if (!m_doc || m_status != CONFIG_OK) return nullptr;
    // The type test passes over declarations and comments, which are top-level nodes too.
    for (const XmlElement* n = m_doc->first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element &&
            (ignoreCase ? ConfigXml::NameIsNoCase(n, name) : ConfigXml::NameIs(n, name)))
            return n;
    return nullptr;
}

const XmlElement* CConfigDocument::FirstRoot() const {
    if (!m_doc || m_status != CONFIG_OK) return nullptr;
    for (const XmlElement* n = m_doc->first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element) return n;
    return nullptr;
}

namespace ConfigXml {

bool NameIs(const XmlBase* node, const char* name) {
    // Both lengths take part, so "Channel" does not match "Channels".
    return node && name && rapidxml::internal::compare(node->name(), node->name_size(), name, std::strlen(name), true);
}

bool NameIsNoCase(const XmlBase* node, const char* name) {
    return node && name && rapidxml::internal::compare(node->name(), node->name_size(), name, std::strlen(name), false);
}

const XmlElement* Child(const XmlElement* e, const char* name) {
    if (!e) return nullptr;
    for (const XmlElement* c = e->first_node(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element && NameIs(c, name)) return c;
    return nullptr;
}

const XmlBase* Attribute(const XmlElement* e, const char* name) {
    // The length 0 makes rapidxml measure the name itself; true asks for exact case.
    return e ? e->first_attribute(name, 0, true) : nullptr;
}

const XmlBase* NonEmptyAttribute(const XmlElement* e, const char* name) {
    const XmlBase* a = Attribute(e, name);
    return a && a->value_size() != 0 ? a : nullptr;
}

const char* Text(const XmlBase* node) {
    return node && node->value() && node->value_size() ? node->value() : "";
}

f32 ReadDecimal(const XmlBase* node, f32 fallback, const char* file) {
    // NaN passes every comparison after it and an infinity poisons each sum.
    const f64 v = NumberText::AtoF(Text(node));
    // An absent node reads as "", converts to 0 and returns here. So fallback serves refused texts
    // only, and the log line below can use node without a test.
    if (NumberText::FitsFloat(v)) return f32(v);
    Log::Print(1, "Config", "Config file \"%s\": %.*s=\"%s\" is not a finite number; it stays %g", file ? file : "",
               int(node->name_size()), node->name(), Text(node), f64(fallback));
    return fallback;
}

void CopyText(CString& out, const XmlBase* node) {
    if (node && node->value())
        out.Assign(node->value(), u32(node->value_size()));
    else
        out.Assign("");
}

}  // namespace ConfigXml
