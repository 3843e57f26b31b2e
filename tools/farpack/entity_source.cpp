/*
 * Builds a tree of Cent::SSourceNode from text, one line at a time. Each line is cut into tokens,
 * and the first token picks the action. A stack of open entities decides where the result goes:
 * "entity" pushes a node, "component" adds to the node on top, and "end" pops it. The text is
 * accepted when exactly one root was opened and closed again. On failure the error text is set and
 * the root may already be partly filled.
 */
#include "tools/farpack/entity_source.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Quotes and "#" are special only where a token starts: a#b is one token, while a closing quote
// ends its token even with no blank after it, so "a"b gives a and b. A blank or comment line
// succeeds with no tokens.
bool Tokenise(const std::string& line, std::vector<std::string>& out, std::string& error) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        if (c == '#') break;
        std::string token;
        if (c == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) { error = "unterminated quote"; return false; }
            token = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                token += line[i++];
        }
        // The engine reads each text to its first zero byte.
        if (token.find('\0') != std::string::npos) { error = "a text cannot hold a zero byte"; return false; }
        out.push_back(token);
    }
    return true;
}

}  // namespace

// Components and children are appended to root without clearing it, so pass a fresh node.
bool ParseEntitySource(const std::string& text, Cent::SSourceNode& root, std::string& error) {
    std::istringstream in(text);
    std::string line;
    // Pointers to the open entities, outermost first. Growing a children list may move its
    // elements, but the list that grows belongs to the innermost open entity, whose earlier
    // children are all closed, so no pointer held here goes stale.
    std::vector<Cent::SSourceNode*> open;
    bool haveRoot = false, rootClosed = false;
    std::vector<std::string> t;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string why;
        auto fail = [&](const std::string& message) {
            error = "line " + std::to_string(number) + ": " + message;
            return false;
        };
        if (!Tokenise(line, t, why)) return fail(why);
        if (t.empty()) continue;
        if (t[0] == "entity") {
            if (t.size() < 2 || t.size() > 4) return fail("entity NAME [SECOND [THIRD]]");
            // The engine's reader refuses deeper nesting: never write it.
            if (open.size() > Cent::kMaxDepth)
                return fail("entities nested deeper than " + std::to_string(Cent::kMaxDepth));
            Cent::SSourceNode* node;
            if (open.empty()) {
                if (haveRoot) return fail("a file holds one root entity");
                haveRoot = true;
                node = &root;
            } else {
                open.back()->children.emplace_back();
                node = &open.back()->children.back();
            }
            node->name = t[1];
            node->second = t.size() > 2 ? t[2] : "";
            node->third = t.size() > 3 ? t[3] : "";
            open.push_back(node);
        } else if (t[0] == "component") {
            if (open.empty()) return fail("component outside an entity");
            if (t.size() != 4) return fail("component ASSET_PATH NAME TAG");
            char* end = nullptr;
            // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 010 means 8. A
            // quoted empty tag would convert to 0 with nothing left over, hence the separate empty
            // test below.
            unsigned long tag = std::strtoul(t[3].c_str(), &end, 0);
            if (t[3].empty() || *end != '\0' || tag > 0xFFFFFFFFul) return fail("bad tag " + t[3]);
            open.back()->components.push_back({t[1], t[2], u32(tag)});
        } else if (t[0] == "end") {
            if (open.empty()) return fail("end without entity");
            open.pop_back();
            if (open.empty()) rootClosed = true;
        } else {
            return fail("unknown keyword " + t[0]);
        }
    }
    if (!haveRoot) { error = "no entity"; return false; }
    if (!rootClosed || !open.empty()) { error = "entity without end"; return false; }
    return true;
}
