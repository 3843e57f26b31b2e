#pragma once
// Compiled entity files ("cent"): one tree of named entity definitions.
// All numbers are unsigned 32-bit little-endian; there is no header.
//   String    = length, then that many bytes holding a zero-terminated text
//   Node      = name, second text, third text (Strings), component count,
//               Components, child count, Nodes
//   Component = asset path (String), component name (String), tag
// The parsed tree points into the file's bytes, so the buffer must outlive it.
// Every length and count is checked against the bytes that remain.
#include "core/base/types.h"

#include <cstddef>
#include <string>
#include <vector>

struct SCompiledEntityNode;

struct SCompiledEntityComponent {
    const char* assetPath = nullptr;  // relative to the node's scope
    const char* name = nullptr;
    u32 tag = 0;
    const SCompiledEntityNode* owner = nullptr;  // set while matching
};

struct SCompiledEntityNode {
    static constexpr size_t kScopeSize = 64;
    const char* name = nullptr;
    const char* second = nullptr;
    const char* third = nullptr;
    std::vector<SCompiledEntityComponent> components;
    std::vector<SCompiledEntityNode> children;
    char scope[kScopeSize] = {};

    void Clear();
    void SetScope(const char* text);  // cut to 63 characters
};

namespace Cent {

enum class EStatus : u32 {
    Ok = 0,
    Truncated,  // a length, count or text runs past the end of the file
    BadString,  // a text without a zero byte inside its length
    TooDeep,    // children nested deeper than kMaxDepth
};

constexpr u32 kMaxDepth = 256;

const char* StatusText(EStatus status);

// Parses the root node from `data`. On failure `root` is left empty.
EStatus Parse(const u8* data, size_t size, SCompiledEntityNode& root);

// Source form of a tree, for the packer and test fixtures.
struct SSourceComponent {
    std::string assetPath;
    std::string name;
    u32 tag = 0;
};
struct SSourceNode {
    std::string name, second, third;
    std::vector<SSourceComponent> components;
    std::vector<SSourceNode> children;
};

void Encode(const SSourceNode& node, std::vector<u8>& out);

}  // namespace Cent
