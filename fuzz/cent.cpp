// Fuzzes the compiled entity parser; every text it hands out must be a
// terminated string inside the input.
#include "storage/asset/cent_format.h"

#include <cstring>

namespace {

size_t Walk(const SCompiledEntityNode& node) {
    size_t n = std::strlen(node.name) + std::strlen(node.second) + std::strlen(node.third);
    for (const SCompiledEntityComponent& c : node.components)
        n += std::strlen(c.assetPath) + std::strlen(c.name);
    for (const SCompiledEntityNode& child : node.children) n += Walk(child);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    // A copy of exactly the input's size, so reading past it is caught.
    u8* copy = new u8[size == 0 ? 1 : size];
    if (size != 0) std::memcpy(copy, data, size);
    SCompiledEntityNode root;
    if (Cent::Parse(copy, size, root) == Cent::EStatus::Ok) {
        volatile size_t sink = Walk(root);
        (void)sink;
    }
    root.Clear();
    delete[] copy;
    return 0;
}
