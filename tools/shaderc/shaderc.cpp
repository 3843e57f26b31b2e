// Builds a shader file (reflection table, then the GLSL ES source) from a
// GLSL source. The table comes from the source's declarations:
//   attribute T name;          // SEMANTIC [index]   -> vertex input
//   uniform sampler2D SAMPLER_x;                     -> resource "x" and sampler "SAMPLER_x"
//   uniform vec4|mat4 name[N]; // cbuffer BLOCK      -> variable of constant buffer BLOCK
// Usage: shaderc INPUT.glsl OUTPUT
#include "tools/common/whole_number.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A uniform's place in its constant buffer. The offset is in bytes, count is the array length (1
// for a plain uniform), and rows is the number of 16-byte rows one element takes: 4 for mat4, 1
// for vec4.
struct SVariable {
    std::string name;
    uint16_t offset, count;
    uint8_t rows;
};
// Variables stay in source order. The size is the running end in bytes, so it doubles as the
// offset of the next variable; it is not written to the output.
struct SBuffer {
    std::string name;
    std::vector<SVariable> vars;
    uint16_t size = 0;
};
// The index comes from the declaration's comment and stays 0 when the comment gives just the
// semantic.
struct SInput {
    std::string name, semantic;
    uint16_t index;
};

// Low byte first, whatever the host's byte order; bits above the lower 16 are dropped.
void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Fixed-width, zero-filled field. At most width - 1 characters are copied, so the last byte is
// zero even for a cut name: width 25 keeps 24 characters.
void PutName(std::string& out, const std::string& name, size_t width) {
    std::string field(width, '\0');
    std::memcpy(&field[0], name.data(), name.size() < width - 1 ? name.size() : width - 1);
    out += field;
}

// Carriage returns count as blanks because getline leaves them on the lines of a CRLF file.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    // With nothing but blanks there is no first position, and substr would throw on npos.
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shaderc INPUT.glsl OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "shaderc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string source = ss.str();

    std::vector<std::string> resources;
    std::vector<SBuffer> buffers;
    std::vector<SInput> inputs;
    std::istringstream lines(source);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // The code half gives the type and name, the comment half the semantic or block name, so
        // both must stand on the same line.
        std::string code = line, comment;
        const size_t c = line.find("//");
        if (c != std::string::npos) {
            code = line.substr(0, c);
            comment = Trim(line.substr(c + 2));
        }
        std::istringstream words(code);
        std::string qualifier, type, name;
        words >> qualifier;
        // Other lines add nothing to the table; they still reach the output, since the whole
        // source is appended at the end.
        if (qualifier == "precision" || (qualifier != "attribute" && qualifier != "uniform"))
            continue;
        words >> type;
        // An optional precision word stands between qualifier and type: "uniform mediump vec4
        // tint;" has its type in the third word.
        if (type == "lowp" || type == "mediump" || type == "highp")
            words >> type;
        words >> name;
        // Words split at blanks alone, so the semicolon is still attached: "tint[3];" becomes
        // "tint[3]" and the bracket is then last, as the size check needs.
        if (!name.empty() && name.back() == ';')
            name.pop_back();
        uint16_t count = 1;
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos) {
            // Digits and the closing bracket, within the table's 16-bit
            // count: stoi would throw on no digits, read "2x" as 2, and the
            // cast cut 65538 to 2.
            const std::string size = name.substr(bracket + 1);
            uint16_t v = 0;
            if (size.empty() || size.back() != ']' ||
                !WholeNumber::ParseUnsigned(std::string_view(size).substr(0, size.size() - 1), 0xFFFF, v) || v == 0) {
                std::fprintf(stderr, "%s:%d: array size of %s must be a whole number from 1 to 65535\n", argv[1],
                             lineNo, name.c_str());
                return 1;
            }
            count = v;
            name = name.substr(0, bracket);
        }
        // Checked after the array suffix is gone. 95 characters and a zero fill the 96-byte input
        // name field, the narrowest one these names go to.
        if (name.size() > 95) {
            std::fprintf(stderr, "%s:%d: name longer than 95 characters\n", argv[1], lineNo);
            return 1;
        }
        if (qualifier == "attribute") {
            std::istringstream sem(comment);
            SInput input{name, "", 0};
            sem >> input.semantic >> input.index;
            if (input.semantic.empty()) {
                std::fprintf(stderr, "%s:%d: attribute %s needs a semantic comment\n", argv[1], lineNo, name.c_str());
                return 1;
            }
            inputs.push_back(input);
        } else if (type == "sampler2D") {
            // The prefix is required because the resource entry uses the name without it:
            // SAMPLER_diffuse is kept as "diffuse", and the prefix is put back for the sampler
            // entry.
            if (name.rfind("SAMPLER_", 0) != 0) {
                std::fprintf(stderr, "%s:%d: sampler %s must be named SAMPLER_...\n", argv[1], lineNo, name.c_str());
                return 1;
            }
            resources.push_back(name.substr(8));
        } else {
            std::istringstream cb(comment);
            std::string keyword, block;
            cb >> keyword >> block;
            if (keyword != "cbuffer" || block.empty()) {
                std::fprintf(stderr, "%s:%d: uniform %s needs a 'cbuffer NAME' comment\n", argv[1], lineNo,
                             name.c_str());
                return 1;
            }
            const uint8_t rows = type == "mat4" ? 4 : 1;
            if (type != "mat4" && type != "vec4") {
                std::fprintf(stderr, "%s:%d: uniform %s must be vec4 or mat4\n", argv[1], lineNo, name.c_str());
                return 1;
            }
            // Uniforms naming the same block share one buffer, even when other declarations stand
            // between them. The pointer is taken after push_back, which may move the elements.
            SBuffer* buffer = nullptr;
            for (SBuffer& b : buffers)
                if (b.name == block)
                    buffer = &b;
            if (!buffer) {
                buffers.push_back(SBuffer{block, {}, 0});
                buffer = &buffers.back();
            }
            // Both types fill whole 16-byte rows, so variables pack without padding. A vec4[2]
            // followed by a mat4: the first is at 0 and takes 32 bytes, the second is at 32 and
            // brings the size to 96.
            buffer->vars.push_back(SVariable{name, buffer->size, count, rows});
            buffer->size = uint16_t(buffer->size + 16 * rows * count);
        }
    }

    uint32_t variableCount = 0;
    for (const SBuffer& b : buffers)
        variableCount += uint32_t(b.vars.size());
    std::string out;
    Put16(out, 0);
    // Each sampler2D yields two records, a resource and a sampler, and each block one: 2 samplers
    // and 3 blocks give 7. The count must match the records written below.
    Put16(out, uint32_t(resources.size() * 2 + buffers.size()));
    Put16(out, variableCount);
    Put16(out, uint32_t(inputs.size()));
    // The source's length in bytes; its text follows the last input record directly.
    Put32(out, uint32_t(source.size()));
    // The resource and sampler records of a pair carry the same bind number, so it advances after
    // the second.
    uint16_t bind = 0;
    for (const std::string& r : resources) {
        out.push_back('\0');
        PutName(out, r, 97);
        Put16(out, 0);
        Put16(out, bind);
        Put16(out, 0);  // resource
        out.push_back('\0');
        PutName(out, "SAMPLER_" + r, 97);
        Put16(out, 0);
        Put16(out, bind++);
        Put16(out, 1);  // sampler
    }
    // Slots follow the order in which the blocks are first named in the source, so reordering
    // declarations renumbers them.
    uint16_t slot = 0;
    for (const SBuffer& b : buffers) {
        out.push_back('\0');
        PutName(out, b.name, 97);
        Put16(out, uint32_t(b.vars.size()));
        Put16(out, slot++);
        Put16(out, 2);  // constant buffer
        // A buffer's variable records come right after its own record, ahead of the next buffer.
        // Each takes 106 bytes: 1 + 97 for the name, 6 for three numbers, 2 for rows and the
        // closing zero.
        for (const SVariable& v : b.vars) {
            out.push_back('\0');
            PutName(out, v.name, 97);
            Put16(out, v.offset);
            Put16(out, 0);  // referenced
            Put16(out, v.count);
            out.push_back(char(v.rows));
            out.push_back('\0');
        }
    }
    // Locations number the attributes in declaration order, from 0.
    uint16_t location = 0;
    for (const SInput& i : inputs) {
        out.push_back('\0');
        PutName(out, i.name, 96);
        PutName(out, i.semantic, 25);
        Put16(out, i.index);
        Put16(out, location++);
        Put16(out, 0);
    }
    out += source;
    std::ofstream o(argv[2], std::ios::binary);
    if (!o.write(out.data(), std::streamsize(out.size()))) {
        std::fprintf(stderr, "shaderc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
