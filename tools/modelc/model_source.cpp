/*
 * Compiles the line-based text of a model source into the bytes of a model. Compile first reads
 * the statements into vectors, where "param" extends the latest material and "v" and "tri" the
 * latest component, so statement order matters. References that may point forward are checked
 * after the last line. Then one buffer is filled in file order: header, submodel counts, node
 * tree, component table, vertex and index data, textures, materials and parameters. Section sizes
 * are known only once a section is written, so they are patched into the header afterwards.
 */
#include "tools/modelc/model_source.h"

#include "core/hash/hash_name.h"
#include "tools/common/whole_number.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

struct STexture {
    std::string asset, resource, sampler;
    uint32_t wrap = 0xF;
};
struct SParam {
    std::string name;
    std::vector<float> values;
};
struct SMaterial {
    std::string name, vs, ps;
    uint32_t flags = 0;
    int blend = 0;
    std::vector<int> textures;
    std::vector<SParam> params;
};
// Nodes refer to each other by index in the node list, since that list moves in memory as it
// grows.
struct SNode {
    std::string name;
    int parent = -1;
    int kind = 0;
    float pos[3] = {0, 0, 0}, rot[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
    std::vector<uint32_t> mesh;
    std::vector<int> children;
    std::vector<float> keys;  // time, x, y, z per key
};
struct SComponent {
    uint32_t subModel = 0;
    uint32_t material = 0, format = 0;
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    std::vector<uint32_t> indices;
    // The box starts inside out, so the first position read replaces both corners.
    float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
};

// Appends the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>& o, float f) {
    uint32_t v;
    // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000, stored as 00 00
    // 80 3F.
    std::memcpy(&v, &f, 4);
    Put32(o, v);
}
// Overwrites bytes that must already exist; unlike Put32 it does not grow the buffer. It serves
// fields whose value is known only later.
void Set32(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) o[at + i] = uint8_t(v >> (8 * i));
}
void SetF(std::vector<uint8_t>& o, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Set32(o, at, v);
}
// Fills a field of exactly n bytes, padding with zeros and cutting longer text. A name of n
// characters therefore has no zero after it.
void PutName(std::vector<uint8_t>& o, const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) o.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

// Appends to out, so callers pass an empty list. On a bad item the numbers before it, and the
// item's own value, are already in the list.
bool SplitList(const std::string& s, std::vector<float>& out) {
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        out.push_back(std::strtof(item.c_str(), &end));
        if (!end || *end) return false;
    }
    return true;
}

// Base 0 takes the 0x marker the sources write formats with.
bool ReadWhole(const std::string& s, unsigned long max, int base, uint32_t& out) {
    return WholeNumber::ParseUnsigned(s, max, out, base);
}

// Floats per vertex element of the formats this tool writes; false for
// packed variants it does not write.
bool Elements(uint32_t f, std::vector<int>& sizes) {
    // The format is a set of 3-bit fields. For example 0x1049 has 1 in the fields at bits 0, 3, 6
    // and 12, giving sizes 3, 3, -4, 2: twelve values in the source and 36 bytes in the file.
    const uint32_t p = f & 7, n = (f >> 3) & 7, c = (f >> 6) & 7, uvKind = (f >> 9) & 7, uv = (f >> 12) & 7,
                   t = (f >> 24) & 7, skin = (f >> 15) & 7;
    if (p == 2 || n == 2 || t == 2 || uvKind == 2 || skin) return false;
    if (p) sizes.push_back(3);
    if (n) sizes.push_back(3);
    // The minus sign tells the vertex reader to take whole numbers and store one byte apiece
    // instead of floats.
    if (c) sizes.push_back(-4);  // four bytes
    for (uint32_t i = 0; i < uv; ++i) sizes.push_back(2);
    if (t) sizes.push_back(3);
    return true;
}

}  // namespace

bool ModelSource::Compile(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    std::vector<STexture> textures;
    std::vector<SMaterial> materials;
    std::vector<SNode> nodes;
    std::map<std::string, int> nodeIndex;
    std::vector<SComponent> components;
    // A source without any "submodel" line still has one submodel.
    uint32_t subModels = 1;
    std::stringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Returns false so that a caller can report and leave in one statement. It reads lineNo by
    // reference, so the message names the line being handled.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // A "#" starts a comment anywhere in a line, and what remains may be blank, which is
        // skipped below.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::stringstream words(line);
        std::string cmd;
        if (!(words >> cmd)) continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        // Words with "=" are also kept in args, so args[0] is the name only when the name comes
        // first. A repeated key keeps its last value.
        std::map<std::string, std::string> kv;
        for (const std::string& a : args)
            if (const size_t eq = a.find('='); eq != std::string::npos) kv[a.substr(0, eq)] = a.substr(eq + 1);
        if (cmd == "bounds") {
            if (args.size() != 6) return fail("bounds takes six numbers");
            for (int i = 0; i < 6; ++i) bounds[i] = std::strtof(args[i].c_str(), nullptr);
        } else if (cmd == "texture") {
            if (args.empty()) return fail("texture needs an asset name");
            STexture t;
            t.asset = args[0];
            t.resource = kv["resource"];
            t.sampler = kv["sampler"];
            if (kv["wrap"] == "clamp") t.wrap = 0;
            textures.push_back(t);
        } else if (cmd == "material") {
            if (args.empty()) return fail("material needs a name");
            SMaterial m;
            m.name = args[0];
            m.vs = kv["vs"];
            m.ps = kv["ps"];
            if (kv.count("flags")) m.flags = uint32_t(std::strtoul(kv["flags"].c_str(), nullptr, 0));
            if (kv.count("blend")) m.blend = std::atoi(kv["blend"].c_str());
            std::vector<float> idx;
            if (kv.count("textures") && !SplitList(kv["textures"], idx)) return fail("bad texture list");
            for (float f : idx) {
                // Only textures declared above the material count: after two texture lines, 0 and
                // 1 are accepted and 2 is refused.
                if (f < 0 || f >= float(textures.size())) return fail("texture index out of range");
                m.textures.push_back(int(f));
            }
            // The material record has twelve one-byte texture slots.
            if (m.textures.size() > 12) return fail("at most 12 textures per material");
            materials.push_back(m);
        } else if (cmd == "param") {
            if (materials.empty() || args.empty()) return fail("param needs a material and a name");
            SParam p;
            p.name = args[0];
            for (size_t i = 1; i < args.size(); ++i) p.values.push_back(std::strtof(args[i].c_str(), nullptr));
            materials.back().params.push_back(p);
        } else if (cmd == "node") {
            if (args.empty()) return fail("node needs a name");
            SNode n;
            n.name = args[0];
            if (n.name.size() > 64) return fail("node names hold 64 characters");
            const std::string parent = kv.count("parent") ? kv["parent"] : "-";
            if (parent == "-") {
                // With the check below, this makes the first node the only one without a parent.
                // As a parent must already be declared, the nodes form a tree without cycles, and
                // the recursive writer relies on that to end and to reach each node once.
                if (!nodes.empty()) return fail("only the first node is the root");
            } else {
                auto it = nodeIndex.find(parent);
                if (it == nodeIndex.end()) return fail("unknown parent " + parent);
                n.parent = it->second;
            }
            if (nodes.empty() && parent != "-") return fail("the first node is the root (parent=-)");
            if (kv.count("kind")) n.kind = std::atoi(kv["kind"].c_str());
            std::vector<float> v;
            if (kv.count("pos") && (!SplitList(kv["pos"], v) || v.size() != 3)) return fail("pos takes x,y,z");
            for (size_t i = 0; i < v.size(); ++i) n.pos[i] = v[i];
            // Clearing the list lets an absent key copy nothing in the next loop, so the defaults
            // from SNode stay.
            v.clear();
            if (kv.count("rot") && (!SplitList(kv["rot"], v) || v.size() != 4)) return fail("rot takes x,y,z,w");
            for (size_t i = 0; i < v.size(); ++i) n.rot[i] = v[i];
            v.clear();
            if (kv.count("scale") && (!SplitList(kv["scale"], v) || v.size() != 3)) return fail("scale takes x,y,z");
            for (size_t i = 0; i < v.size(); ++i) n.scale[i] = v[i];
            v.clear();
            if (kv.count("mesh")) {
                if (!SplitList(kv["mesh"], v)) return fail("bad mesh list");
                for (float f : v) n.mesh.push_back(uint32_t(f));
                // A mesh list overrides any "kind" given, because the writer emits the list only
                // for kind 5.
                n.kind = 5;
            }
            // The node's index is the list size before it is added, so this and the child link
            // must come before push_back. If a name is repeated, later lines refer to the newest
            // node.
            nodeIndex[n.name] = int(nodes.size());
            if (n.parent >= 0) nodes[size_t(n.parent)].children.push_back(int(nodes.size()));
            nodes.push_back(n);
        } else if (cmd == "key") {
            if (args.size() != 5) return fail("key takes a node, a time and x y z");
            auto it = nodeIndex.find(args[0]);
            if (it == nodeIndex.end()) return fail("unknown node " + args[0]);
            for (size_t i = 1; i < 5; ++i) nodes[size_t(it->second)].keys.push_back(std::strtof(args[i].c_str(), nullptr));
        } else if (cmd == "submodel") {
            // Before the first component this does nothing, as submodel 0 is already open.
            // Component, submodel, component gives indices 0 and 1 and a count of 2.
            if (!components.empty()) ++subModels;
        } else if (cmd == "component") {
            SComponent c;
            c.subModel = subModels - 1;
            // The material may be declared further down, so its range is checked only after the
            // last line.
            if (kv.count("material") && !ReadWhole(kv["material"], 0xFFFFFFFFul, 0, c.material))
                return fail("material takes a whole number");
            if (!ReadWhole(kv["format"], 0xFFFFFFFFul, 0, c.format)) return fail("format takes a whole number");
            std::vector<int> sizes;
            if (!Elements(c.format, sizes) || sizes.empty()) return fail("vertex format not written by this tool");
            components.push_back(c);
        } else if (cmd == "v") {
            if (components.empty()) return fail("vertex before any component");
            SComponent& c = components.back();
            std::vector<int> sizes;
            Elements(c.format, sizes);
            size_t need = 0;
            // A four-byte element takes four words in the source, so its size counts without the
            // sign.
            for (int s : sizes) need += size_t(s < 0 ? -s : s);
            if (args.size() != need) return fail("vertex needs " + std::to_string(need) + " values");
            size_t a = 0;
            for (size_t e = 0; e < sizes.size(); ++e) {
                if (sizes[e] < 0) {
                    for (int k = 0; k < 4; ++k) {
                        uint32_t byte = 0;
                        if (!ReadWhole(args[a++], 255, 10, byte)) return fail("colour bytes are whole numbers 0 to 255");
                        c.vertices.push_back(uint8_t(byte));
                    }
                } else {
                    for (int k = 0; k < sizes[e]; ++k) {
                        const float f = std::strtof(args[a++].c_str(), nullptr);
                        // Elements puts the position first when the low three bits are set, so
                        // only then is element 0 a position that widens the box.
                        if (e == 0 && (c.format & 7)) {
                            c.bmin[k] = std::min(c.bmin[k], f);
                            c.bmax[k] = std::max(c.bmax[k], f);
                        }
                        PutF(c.vertices, f);
                    }
                }
            }
            ++c.vertexCount;
        } else if (cmd == "tri") {
            if (components.empty() || args.size() != 3) return fail("tri takes three vertex numbers");
            for (const std::string& a : args) {
                uint32_t i = 0;
                if (!ReadWhole(a, 0xFFFFFFFFul, 10, i)) return fail("tri takes whole vertex numbers");
                // Vertex numbers count from 0 within the component. They are checked at the end,
                // so a triangle may come before its vertices.
                components.back().indices.push_back(i);
            }
        } else {
            return fail("unknown statement " + cmd);
        }
    }
    lineNo = 0;
    if (nodes.empty()) return fail("a model needs a root node");
    for (const SComponent& c : components) {
        if (c.material >= materials.size()) return fail("component material out of range");
        for (uint32_t i : c.indices)
            if (i >= c.vertexCount) return fail("triangle vertex out of range");
    }

    // The header is zeroed at its full size first, so later sections start at 0x70 and its fields
    // can be patched in place.
    std::vector<uint8_t> o(0x70, 0);
    Set32(o, 0x04, subModels);
    for (int i = 0; i < 3; ++i) {
        SetF(o, 0x10 + 4 * i, bounds[i]);
        SetF(o, 0x20 + 4 * i, bounds[3 + i]);
    }
    // Counts are 16 bits, low byte first: 300 is stored as 2C 01.
    o[0x60] = uint8_t(materials.size()), o[0x61] = uint8_t(materials.size() >> 8);
    o[0x62] = uint8_t(textures.size()), o[0x63] = uint8_t(textures.size() >> 8);
    for (uint32_t i = 0; i < subModels; ++i) {
        uint32_t n = 0;
        // Submodel numbers only rise while reading, so the components of one submodel are
        // neighbours in the table, and these counts alone are enough to divide it.
        for (const SComponent& c : components) n += c.subModel == i ? 1 : 0;
        Put32(o, n);
        Put32(o, 0), Put32(o, 0), Put32(o, 0);
    }
    const size_t hierarchy = o.size();
    struct SWriter {
        std::vector<uint8_t>& o;
        const std::vector<SNode>& nodes;
        // Writes a node and then its children, depth first. The child count stored in the record
        // is what shows where a subtree ends.
        void Node(int i) {
            const SNode& n = nodes[size_t(i)];
            PutName(o, n.name, 64);
            for (float f : n.rot) PutF(o, f);
            for (float f : n.pos) PutF(o, f);
            Put32(o, 0);
            for (float f : n.scale) PutF(o, f);
            Put32(o, 0);
            // Each key: a position key, an identity rotation and unit scale.
            const uint32_t k = uint32_t(n.keys.size() / 4);
            // The same count is written three times because the position, rotation and scale
            // tracks below have equal length.
            for (int i = 0; i < 3; ++i) o.push_back(uint8_t(k)), o.push_back(uint8_t(k >> 8));
            o.push_back(uint8_t(int8_t(n.kind)));
            o.push_back(0);
            Put32(o, uint32_t(n.children.size()));
            Put32(o, 0);
            for (uint32_t i = 0; i < k; ++i) {
                // The source order is time, x, y, z, but the time is written last. A key at 0.5
                // with 1 2 3 gives 1 2 3 0.5 in the first track, 0 0 0 1 in the second and 1 1 1
                // 0.5 in the third.
                PutF(o, n.keys[4 * i + 1]), PutF(o, n.keys[4 * i + 2]), PutF(o, n.keys[4 * i + 3]);
                PutF(o, n.keys[4 * i]);
            }
            for (uint32_t i = 0; i < k; ++i) PutF(o, 0), PutF(o, 0), PutF(o, 0), PutF(o, 1);
            for (uint32_t i = 0; i < k; ++i) PutF(o, 1), PutF(o, 1), PutF(o, 1), PutF(o, n.keys[4 * i]);
            if (n.kind == 5) {
                Put32(o, uint32_t(n.mesh.size()));
                Put32(o, 0), Put32(o, 0), Put32(o, 0);
                for (uint32_t r : n.mesh) Put32(o, r);
                // Zeros fill the list up to a multiple of four words: five entries are followed by
                // three zeros.
                for (size_t k = n.mesh.size(); k % 4; ++k) Put32(o, 0);
            }
            for (int c : n.children) Node(c);
        }
    } writer{o, nodes};
    writer.Node(0);
    Set32(o, 0x5C, uint32_t(o.size() - hierarchy));
    const size_t table = o.size();
    // The whole table is reserved before any vertex data, so its records stay together while data
    // is appended behind them. Records are reached by offset, since appending may move the buffer.
    o.resize(table + 64 * components.size(), 0);
    Set32(o, 0x58, uint32_t(64 * components.size()));
    const size_t data = o.size();
    for (size_t i = 0; i < components.size(); ++i) {
        const SComponent& c = components[i];
        const size_t r = table + 64 * i;
        for (int k = 0; k < 3; ++k) {
            // An empty component gets a zero box instead of the 1e30 starting values.
            SetF(o, r + 4 * k, c.vertexCount ? c.bmin[k] : 0.0f);
            SetF(o, r + 16 + 4 * k, c.vertexCount ? c.bmax[k] : 0.0f);
        }
        SetF(o, r + 12, 1.0f);
        SetF(o, r + 28, 1.0f);
        Set32(o, r + 0x20, uint32_t(c.indices.size() / 3));
        Set32(o, r + 0x24, c.vertexCount);
        Set32(o, r + 0x28, c.format);
        Set32(o, r + 0x2C, c.material);
        // Offsets count from the end of the component table, not from the start of the model, and
        // are taken just before the bytes they point to are appended.
        Set32(o, r + 0x34, uint32_t(o.size() - data));
        o.insert(o.end(), c.vertices.begin(), c.vertices.end());
        Set32(o, r + 0x30, uint32_t(o.size() - data));
        for (uint32_t idx : c.indices) {
            // Bit 30 of the format selects four bytes per index instead of two. The padding after
            // the loop starts the next component on a multiple of four: five triangles of two-byte
            // indices take 30 bytes and gain 2.
            if (c.format & (1u << 30))
                Put32(o, idx);
            else
                o.push_back(uint8_t(idx)), o.push_back(uint8_t(idx >> 8));
        }
        while (o.size() % 4) o.push_back(0);
    }
    // This covers everything after the header so far, so it must be taken before the textures and
    // materials are appended.
    Set32(o, 0x54, uint32_t(o.size() - 0x70));
    for (const STexture& t : textures) {
        PutName(o, "", 16);
        PutName(o, t.asset, 256);
        Put32(o, t.wrap);
        // Resource and sampler names are kept only as hashes, while the asset name is stored as
        // text.
        Put32(o, HashName(t.resource.c_str()).Value());
        Put32(o, HashName(t.sampler.c_str()).Value());
        Put32(o, 0);
    }
    for (const SMaterial& m : materials) {
        PutName(o, m.name, 32);
        Put32(o, uint32_t(m.textures.size()));
        // Unused slots are 0, which is also a valid texture index; the count written before them
        // tells the two apart.
        for (size_t k = 0; k < 12; ++k) o.push_back(k < m.textures.size() ? uint8_t(m.textures[k]) : 0);
        Put32(o, m.flags);
        o.push_back(uint8_t(int8_t(m.blend)));
        o.push_back(0), o.push_back(0), o.push_back(0);
        Put32(o, 0);  // the name hash comes from the name
        Put32(o, 0);
        PutName(o, m.ps, 128);
        PutName(o, m.vs, 128);
    }
    // Parameters vary in length, so they follow all the fixed-size material records, in the same
    // material order. A material without any still writes a count of 0.
    for (const SMaterial& m : materials) {
        Put32(o, uint32_t(m.params.size()));
        for (const SParam& p : m.params) {
            PutName(o, p.name, 32);
            Put32(o, HashName(p.name.c_str()).Value());
            Put32(o, uint32_t(p.values.size()));
            for (float f : p.values) PutF(o, f);
        }
    }
    // The caller's vector is replaced only here, so a failed compile leaves it unchanged.
    out = std::move(o);
    return true;
}
