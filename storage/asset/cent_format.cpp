#include "storage/asset/cent_format.h"

#include <cstring>

void SCompiledEntityNode::Clear() {
    name = second = third = nullptr;
    components.clear();
    children.clear();
    scope[0] = '\0';
}

void SCompiledEntityNode::SetScope(const char* text) {
    size_t n = text != nullptr ? strnlen(text, kScopeSize - 1) : 0;
    if (n != 0) std::memcpy(scope, text, n);
    scope[n] = '\0';
}

namespace Cent {
namespace {

// The smallest encodings: a String is a length and one zero byte.
constexpr size_t kMinString = 5;
constexpr size_t kMinComponent = 2 * kMinString + 4;
constexpr size_t kMinNode = 3 * kMinString + 4 + 4;

class CReader {
public:
    CReader(const u8* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }

    bool U32(u32& out) {
        if (Remaining() < 4) return false;
        const u8* p = m_data + m_pos;
        out = u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
        m_pos += 4;
        return true;
    }

    EStatus String(const char*& out) {
        u32 length = 0;
        if (!U32(length) || length > Remaining()) return EStatus::Truncated;
        // Readers use the text in place, so its terminator must lie inside.
        if (length == 0 || std::memchr(m_data + m_pos, 0, length) == nullptr)
            return EStatus::BadString;
        out = reinterpret_cast<const char*>(m_data + m_pos);
        m_pos += length;
        return EStatus::Ok;
    }

    // A count is believable only if that many of the smallest records fit.
    bool Count(u32& out, size_t minRecord) {
        return U32(out) && u64(out) * minRecord <= Remaining();
    }

private:
    const u8* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

EStatus ParseNode(CReader& in, SCompiledEntityNode& node, u32 depth) {
    if (depth > kMaxDepth) return EStatus::TooDeep;
    EStatus s;
    if ((s = in.String(node.name)) != EStatus::Ok) return s;
    if ((s = in.String(node.second)) != EStatus::Ok) return s;
    if ((s = in.String(node.third)) != EStatus::Ok) return s;

    u32 count = 0;
    if (!in.Count(count, kMinComponent)) return EStatus::Truncated;
    node.components.resize(count);
    for (SCompiledEntityComponent& c : node.components) {
        if ((s = in.String(c.assetPath)) != EStatus::Ok) return s;
        if ((s = in.String(c.name)) != EStatus::Ok) return s;
        if (!in.U32(c.tag)) return EStatus::Truncated;
        c.owner = nullptr;
    }

    if (!in.Count(count, kMinNode)) return EStatus::Truncated;
    node.children.resize(count);
    for (SCompiledEntityNode& child : node.children) {
        child.scope[0] = '\0';
        if ((s = ParseNode(in, child, depth + 1)) != EStatus::Ok) return s;
    }
    return EStatus::Ok;
}

void PutU32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
}

void PutString(std::vector<u8>& out, const std::string& text) {
    PutU32(out, u32(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

const char* StatusText(EStatus status) {
    switch (status) {
    case EStatus::Ok: return "ok";
    case EStatus::Truncated: return "length or count runs past the end of the file";
    case EStatus::BadString: return "text without a terminator inside its length";
    case EStatus::TooDeep: return "entities nested too deeply";
    }
    return "unknown";
}

EStatus Parse(const u8* data, size_t size, SCompiledEntityNode& root) {
    root.Clear();
    if (data == nullptr) return EStatus::Truncated;
    CReader in(data, size);
    EStatus s = ParseNode(in, root, 0);
    if (s != EStatus::Ok) root.Clear();
    return s;
}

void Encode(const SSourceNode& node, std::vector<u8>& out) {
    PutString(out, node.name);
    PutString(out, node.second);
    PutString(out, node.third);
    PutU32(out, u32(node.components.size()));
    for (const SSourceComponent& c : node.components) {
        PutString(out, c.assetPath);
        PutString(out, c.name);
        PutU32(out, c.tag);
    }
    PutU32(out, u32(node.children.size()));
    for (const SSourceNode& child : node.children) Encode(child, out);
}

}  // namespace Cent
