/*
 * Assembles the bytes of a shader file: a 12-byte header, then records in the order they are
 * added, then the source text. A constant's variables must be added right after it, since position
 * in the file ties them together. Finish writes the counts and source length into a copy.
 */
#pragma once
// Shader files built in memory, record by record, for the table tests.
#include "core/base/types.h"

#include <cstring>
#include <string>
#include <vector>

struct CShaderFileBuilder {
    // The header's room, zeroed until Finish fills its copy.
    std::vector<u8> bytes = std::vector<u8>(12, 0);
    u16 constants = 0, variables = 0, inputs = 0;

    // Low byte first, as are the header fields.
    void Put16(u32 v) {
        bytes.push_back(u8(v));
        bytes.push_back(u8(v >> 8));
    }
    // Pads with zeros or cuts to the width. A name that fills its field has no terminator.
    void Name(const std::string& s, size_t width) {
        std::vector<u8> f(width, 0);
        std::memcpy(f.data(), s.data(), s.size() < width ? s.size() : width);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    void Constant(const std::string& name, u16 vars, u16 bind, u16 kind) {
        bytes.push_back(0);
        Name(name, 97);
        Put16(vars);
        Put16(bind);
        Put16(kind);
        ++constants;
    }
    void Variable(const std::string& name, u16 offset, u16 ref, u16 count, u8 rows) {
        bytes.push_back(0);
        Name(name, 97);
        Put16(offset);
        Put16(ref);
        Put16(count);
        bytes.push_back(rows);
        bytes.push_back(0);
        ++variables;
    }
    void Input(const std::string& name, const std::string& semantic, u16 index, u16 bind) {
        bytes.push_back(0);
        Name(name, 96);
        Name(semantic, 25);
        Put16(index);
        Put16(bind);
        Put16(0);
        ++inputs;
    }
    // Writes the header with the real counts (or the given ones) and appends
    // the source.
    std::vector<u8> Finish(const std::string& source, int n1 = -1, int n2 = -1, int n3 = -1, long length = -1) {
        std::vector<u8> out = bytes;
        auto put = [&](size_t at, u32 v, int w) {
            for (int i = 0; i < w; ++i)
                out[at + i] = u8(v >> (8 * i));
        };
        put(2, n1 < 0 ? constants : u32(n1), 2);
        put(4, n2 < 0 ? variables : u32(n2), 2);
        put(6, n3 < 0 ? inputs : u32(n3), 2);
        put(8, length < 0 ? u32(source.size()) : u32(length), 4);
        out.insert(out.end(), source.begin(), source.end());
        return out;
    }
};
