/*
 * Turns the text of a small XML document into a checked video descriptor. Read has
 * ParseSmallDocument check the size, parse a private copy and match the root name, then tests the
 * attributes one by one, with IsPlainFileName deciding on the file names. The first failure stops
 * the work and leaves its reason in the error string.
 */
#include "video/video_descriptor.h"

#include "core/xml/xml_parse.h"
#include "core/xml/xml_value.h"
#include "core/string/number_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {
const char* const kMediaExtensions[] = {".webm", ".mp4"};
const char* const kAudioExtensions[] = {".ogg", ".wav"};

// The comparison ignores case, and the name must be longer than the extension, so "A.MP4" passes
// and a bare ".mp4" does not.
bool EndsWith(const char* name, size_t length, const char* ext) {
    const size_t n = std::strlen(ext);
    return length > n && strcasecmp(name + length - n, ext) == 0;
}
}  // namespace

namespace VideoDescriptor {
// The limit of 63 characters leaves room for the terminator in the descriptor's 64-byte strings.
// Control characters are refused; the cast to u8 lets bytes from 0x80 up through, as in UTF-8
// names.
bool IsPlainFileName(const char* name, const char* const* extensions, u32 extensionCount) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > 63) return false;
    if (std::strstr(name, "..") || std::strpbrk(name, "/\\:?*") || name[0] == '.') return false;
    for (size_t i = 0; i < length; ++i)
        if (u8(name[i]) < 0x20) return false;
    for (u32 i = 0; i < extensionCount; ++i)
        if (EndsWith(name, length, extensions[i])) return true;
    return false;
}

const XmlElement* ParseSmallDocument(const char* text, size_t size, size_t maxSize, const char* kind,
                                     const char* rootName, XmlDocument& doc, std::vector<char>& buffer,
                                     std::string& error) {
    if (!text || size == 0) {
        error = std::string("empty ") + kind;
        return nullptr;
    }
    if (size > maxSize) {
        error = std::string(kind) + " larger than " + std::to_string(maxSize / 1024) + " KiB";
        return nullptr;
    }
    // rapidxml parses in place: it needs a terminated, writable text, and its nodes point into it.
    // The buffer and doc must therefore outlive the returned root.
    buffer.assign(text, text + size);
    buffer.push_back('\0');
    try {
        Xml::Parse(doc, buffer.data());
    } catch (const rapidxml::parse_error& e) {
        error = std::string("not well-formed XML: ") + e.what();
        return nullptr;
    }
    const XmlElement* root = doc.first_node();
    if (!root || !XmlNode::NameEquals(root, rootName)) {
        error = std::string("the root element is not \"") + rootName + "\"";
        return nullptr;
    }
    return root;
}

bool Read(const char* text, size_t size, SVideoDescriptor& out, std::string& error) {
    XmlDocument doc;
    std::vector<char> copy;
    const XmlElement* root = ParseSmallDocument(text, size, kMaxSize, "descriptor", "video", doc, copy, error);
    if (!root) return false;
    // Filled in place of out, which is assigned only once every attribute has passed.
    SVideoDescriptor d;
    const char* media = XmlNode::GetAttributeValue(root, "media");
    if (!media || !*media) {
        error = "no \"media\" file";
        return false;
    }
    if (!IsPlainFileName(media, kMediaExtensions, 2)) {
        error = std::string("\"media\" must name a .webm or .mp4 file of the descriptor's folder");
        return false;
    }
    d.m_media.Assign(media);
    // An empty audio attribute counts as absent, whereas an empty loop or start is an error.
    if (const char* audio = XmlNode::GetAttributeValue(root, "audio"); audio && *audio) {
        if (!IsPlainFileName(audio, kAudioExtensions, 2)) {
            error = "\"audio\" must name a .ogg or .wav file of the descriptor's folder";
            return false;
        }
        d.m_audio.Assign(audio);
    }
    if (const char* loop = XmlNode::GetAttributeValue(root, "loop")) {
        if (!std::strcmp(loop, "true") || !std::strcmp(loop, "1"))
            d.m_bLoop = true;
        else if (!std::strcmp(loop, "false") || !std::strcmp(loop, "0"))
            d.m_bLoop = false;
        else {
            error = "\"loop\" is neither true nor false";
            return false;
        }
    }
    if (const char* start = XmlNode::GetAttributeValue(root, "start")) {
        char* end = nullptr;
        const double v = NumberText::ToDouble(start, &end);
        // Text left after the number is refused, as in "1.5s". The isfinite test is needed because
        // a NaN fails both range comparisons and would slip through. The upper bound, 86400, is
        // itself accepted.
        if (!*start || !end || *end || !std::isfinite(v) || v < 0.0 || v > 86400.0) {
            error = "\"start\" is not a time in seconds";
            return false;
        }
        d.m_fStart = f32(v);
    }
    out = d;
    return true;
}
}  // namespace VideoDescriptor
