/*
 * Turns the bytes of a model into node trees, textures, materials and mesh components, and works
 * out how much storage an instance of each tree will need. LoadContainer finds the model block and
 * hands it to Load, which reads the tables in a fixed order: textures, materials, node hierarchy,
 * then components. Later stages lean on earlier ones, since materials are read against the
 * textures, a component's layout takes its material's shader, and components attach to nodes
 * already built. CReader carries the caller's error string, so a failing step records its reason
 * and returns false, after which Load empties the model.
 */
#include "render/model/msb_model.h"

#include "core/hash/hash_name.h"
#include "render/material/le_read.h"
#include "storage/blocks/block_container.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ENGINE_REGISTER_TYPE(CMeshComponent, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMSBModel, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

using namespace MsbFormat;

namespace {

// Rounds up to a multiple of 16, so 1 gives 16 and 32 stays 32. The sum is made in 64 bits, but
// the result is cut to 32, so the argument must not exceed 0xFFFFFFF0.
u32 Round16(u64 v) { return u32((v + 15) & ~u64(15)); }

// A bounded reader over [begin, end) of the file bytes.
struct SCursor {
    const u8* base;
    u64 pos;
    u64 end;
    // Relies on pos never passing end. Comparing with the bytes left, rather than adding n to pos,
    // keeps a huge n from wrapping round and passing.
    bool Has(u64 n) const { return n <= end - pos; }
};

// Builds scale, then rotation, then translation for row vectors, with the translation in
// m[12..14]. For q = (0, 0, 1, 1), normalised to about (0, 0, 0.707, 0.707), and s = (2, 1, 1),
// row 0 becomes (0, 2, 0): the x axis turns onto y and doubles in length.
void LocalMatrix(const f32 q[4], const f32 t[3], const f32 s[3], f32 m[16]) {
    f32 x = q[0], y = q[1], z = q[2], w = q[3];
    const f32 len = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero, infinite or NaN length fails this test and the rotation falls back to identity, so
    // the division cannot spread NaN through the matrix.
    if (len > 0.0f && std::isfinite(len)) {
        x /= len, y /= len, z /= len, w /= len;
    } else {
        x = y = z = 0.0f, w = 1.0f;
    }
    // Row-vector rotation rows (a point times the matrix).
    const f32 r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                         {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                         {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    for (u32 i = 0; i < 3; ++i) {
        // Scaling whole rows applies the scale along the node's own axes, before the rotation.
        for (u32 j = 0; j < 3; ++j) m[i * 4 + j] = s[i] * r[i][j];
        m[i * 4 + 3] = 0.0f;
    }
    m[12] = t[0], m[13] = t[1], m[14] = t[2], m[15] = 1.0f;
}

class CReader {
public:
    explicit CReader(std::string& error) : m_error(error) {}

    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }

    // Reads one node and then its subtree, depth first. The cursor moves over the fixed record,
    // the animation keys, the mesh block of a mesh node, and then the children's records in turn.
    // Each part is bounds-checked before it is read and the cursor moves only past checked bytes.
    // On failure the cursor and the node are left half advanced, so the caller has to drop the
    // whole tree.
    bool ReadNode(SCursor& c, SMsbNode& node, u32 depth) {
        // Bounds the recursion, so a long chain of single children in a damaged file cannot
        // exhaust the stack.
        if (depth >= kMaxDepth) return Fail("node hierarchy nested deeper than " + std::to_string(kMaxDepth));
        if (!c.Has(kNodeRecordSize)) return Fail("node record past the end of the hierarchy");
        const u8* p = c.base + c.pos;
        LeRead::Name(p, 64, node.szName);
        node.uNameHash = HashName(node.szName).Value();
        f32 q[4], t[3], s[3];
        for (u32 i = 0; i < 4; ++i) q[i] = LeRead::F32(p + 0x40 + 4 * i);
        for (u32 i = 0; i < 3; ++i) t[i] = LeRead::F32(p + 0x50 + 4 * i);
        for (u32 i = 0; i < 3; ++i) s[i] = LeRead::F32(p + 0x60 + 4 * i);
        LocalMatrix(q, t, s, node.afLocal);
        const u32 a = LeRead::U16(p + 0x70), b = LeRead::U16(p + 0x72), k = LeRead::U16(p + 0x74);
        node.iKind = i8(p[0x76]);
        const u32 childCount = LeRead::U32(p + 0x78);
        c.pos += kNodeRecordSize;
        // The three key counts share one run of 16-byte keys: counts of 2, 3 and 0 take 80 bytes.
        // A node with no keys gets no track, and ComputeStorage then counts no player for it.
        if (a + b + k >= 1) {
            const u64 keyBytes = u64(a + b + k) * 16;
            if (!c.Has(keyBytes)) return Fail("animation keys of node \"" + std::string(node.szName) + "\" past the end");
            node.pTrack = new CTransformCurve();
            const u8* from = c.base + c.pos;
            const u8* to = node.pTrack->Load(a, b, k, from, from + keyBytes);
            if (!to) return Fail("animation keys of node \"" + std::string(node.szName) + "\" unreadable");
            c.pos += keyBytes;
        }
        if (node.iKind == NODE_MESH) {
            if (!c.Has(16)) return Fail("mesh header of node \"" + std::string(node.szName) + "\" past the end");
            std::memcpy(node.aMeshHeader, c.base + c.pos, 16);
            const u32 m = LeRead::U32(node.aMeshHeader);
            // References are 4 bytes each, padded to a multiple of 16: 5 references hold 20 bytes
            // but take up (5 + 3) / 4 * 16 = 32. Widening m first keeps m + 3 from wrapping for
            // counts near the 32-bit limit.
            const u64 refBytes = (u64(m) + 3) / 4 * 16;
            if (!c.Has(16 + refBytes))
                return Fail("mesh references of node \"" + std::string(node.szName) + "\" past the end");
            node.meshRefs.resize(m);
            for (u32 i = 0; i < m; ++i) node.meshRefs[i] = LeRead::U32(c.base + c.pos + 16 + 4 * i);
            c.pos += 16 + refBytes;
        }
        // Every child needs a record of its own: a count the bytes cannot
        // hold is damage, not a reason to allocate.
        if (childCount > (c.end - c.pos) / kNodeRecordSize)
            return Fail("node \"" + std::string(node.szName) + "\" claims " + std::to_string(childCount) +
                        " children, more than the hierarchy holds");
        node.children.reserve(childCount);
        for (u32 i = 0; i < childCount; ++i) {
            node.children.push_back(std::make_unique<SMsbNode>());
            if (!ReadNode(c, *node.children.back(), depth + 1)) return false;
        }
        // Has to come after the children, the track and the mesh references are in place, because
        // the totals are summed from them.
        ComputeStorage(node);
        return true;
    }

    // Sums, from the leaves up, the bytes an instance of this node needs and how many mesh
    // instances and players its subtree can hold. Calling it on a node whose children have not
    // been computed yet would give totals that are too small.
    static void ComputeStorage(SMsbNode& node) {
        using namespace SceneNodeSizes;
        const bool isSwitch = node.iKind == NODE_SWITCH;
        u64 size = 0;
        u32 meshes = 0, players = 0;
        for (const auto& child : node.children) {
            // A switch node leaves its children's bytes out of its own size and takes the largest
            // child's counts instead of the sum, as one alternative is active at a time. Children
            // with 3 and 5 mesh instances make a switch report 5, where another kind of node would
            // report 8.
            if (!isSwitch) size += Round16(child->uStorageSize);
            meshes = isSwitch ? std::max(meshes, child->uMeshInstances) : meshes + child->uMeshInstances;
            players = isSwitch ? std::max(players, child->uPlayers) : players + child->uPlayers;
        }
        node.uMeshInstances = meshes + u32(node.meshRefs.size());
        node.uPlayers = players + (node.pTrack ? 1 : 0);
        const u64 n = node.children.size();
        switch (node.iKind) {
            // The root alone also reserves a pointer for every mesh instance and player counted in
            // its tree, on top of its child pointers.
            case NODE_MODEL_ROOT: size += Round16(kRoot + kPointer * (n + node.uMeshInstances + node.uPlayers)); break;
            case NODE_MESH: size += Round16(kMesh + kPointer * (n + node.meshRefs.size())); break;
            case NODE_SWITCH: size += Round16(kSwitch); break;
            default: size += Round16(kTransform + kPointer * n); break;
        }
        // The cap is itself a multiple of 16, so the parent's Round16 leaves it unchanged; a cap
        // of 0xFFFFFFFF would round up and wrap to 0.
        node.uStorageSize = size > 0xFFFFFFF0u ? 0xFFFFFFF0u : u32(size);
    }

private:
    std::string& m_error;
};

// Adds the component to every node in the tree that refers to it by its index within the
// sub-model. Since Load calls this in rising index order, a node's components follow the component
// table, not the order of its references: references {2, 0, 2} give components 0 and 2, once each.
// ComputeStorage still counts all three references, so its figure is an upper bound.
void Attach(SMsbNode& node, u32 localIndex, CMeshComponent* component) {
    if (std::find(node.meshRefs.begin(), node.meshRefs.end(), localIndex) != node.meshRefs.end() &&
        std::find(node.components.begin(), node.components.end(), component) == node.components.end())
        node.components.push_back(Pointer<CMeshComponent>(component));
    for (auto& child : node.children) Attach(*child, localIndex, component);
}

}  // namespace

// Unpacks the format word into vertex elements, in the order they are added to the layout, and
// returns their number. For f = 0x2209 the position, normal and uv kind fields are 1 and the uv
// count is 2, which gives four elements, all in stream 0.
u32 MsbVertexFormat::Elements(u32 f, SVertexElementDecl out[16]) {
    u32 n = 0;
    auto add = [&](u32 type, u32 semantic, u32 index, u32 stream) {
        // Keeps writes inside out. Once 16 elements are stored, further ones are dropped and not
        // counted.
        if (n < 16) out[n++] = {type, semantic, index, stream};
    };
    const u32 position = f & 0x7, normal = (f >> 3) & 0x7, colour = (f >> 6) & 0x7, uvKind = (f >> 9) & 0x7,
              uvCount = (f >> 12) & 0x7, tangent = (f >> 24) & 0x7, skin = (f >> 15) & 0x7;
    if (position) add(position == 2 ? 7 : 2, 0, 0, 0);
    if (normal) add(normal == 2 ? 7 : 2, 1, 0, 0);
    if (colour) add(4, 5, 0, 0);
    for (u32 i = 0; i < uvCount; ++i) add(uvKind == 2 ? 6 : 1, 2, i, 0);
    if (tangent) add(tangent == 2 ? 7 : 2, 3, 0, 0);
    // Skinning data goes into stream 1, apart from the other elements. Semantic 0 index 0 belongs
    // to the position, so the last four elements take indices 1 to 4.
    if (skin) {
        add(9, 6, 0, 1);
        add(10, 7, 0, 1);
        for (u32 i = 1; i <= 4; ++i) add(3, 0, i, 1);
    }
    return n;
}

CMSBModel::~CMSBModel() { Clear(); }

// Run by the destructor, at the start of Load and after a failed one. It drops the loaded objects
// but leaves the bounds and m_uUserValue at their last values.
void CMSBModel::Clear() {
    m_textures.clear();
    m_sharedInstances.clear();
    m_materials.clear();
    m_subModels.clear();
    m_uComponentCount = 0;
}

bool CMSBModel::LoadContainer(CRenderDevice* device, const u8* bytes, size_t count, std::string& error,
                              u32 context) {
    CBlockContainer container;
    const u8* block = nullptr;
    u32 size = 0;
    // A failure here returns before Load runs, so a model loaded earlier stays as it was.
    if (!container.OpenMemory(bytes, count, false) || !container.FindBlock(kModelBlockKind, block, size)) {
        error = "model container: " + container.GetError();
        return false;
    }
    // The container must outlive this call, because block was obtained from it.
    return Load(device, block, size, error, context);
}

bool CMSBModel::Load(CRenderDevice* device, const u8* bytes, size_t count, std::string& error, u32 context) {
    Clear();
    CReader reader(error);
    // Wrapping the parse in a lambda lets every early return reach the single Clear below, so a
    // failed load does not leave a partly filled model.
    const bool ok = [&]() -> bool {
        if (!bytes || count < kHeaderSize)
            return reader.Fail("model of " + std::to_string(count) + " bytes is shorter than its header");
        const u64 size = count;
        const u32 n = LeRead::U32(bytes + 0x04);
        const u64 hierarchy = kHeaderSize + u64(kSubModelRecordSize) * n;
        const u64 hierarchySize = LeRead::U32(bytes + 0x5C);
        const u64 componentSize = LeRead::U32(bytes + 0x58);
        const u64 table = hierarchy + hierarchySize;
        const u64 data = table + componentSize;
        // The order of these tests matters: each one proves that the subtraction in the next
        // cannot wrap. Once they pass, data is at most size as well.
        if (hierarchy > size || hierarchySize > size - hierarchy || componentSize > size - table)
            return reader.Fail("model tables run past its " + std::to_string(count) + " bytes");
        u64 components = 0;
        for (u32 i = 0; i < n; ++i) components += LeRead::U32(bytes + kHeaderSize + 16 * i);
        // Checks the total for all sub-models at once, which is why the component loop further
        // down reads its records without a bounds test.
        if (components * kComponentRecordSize > componentSize)
            return reader.Fail(std::to_string(components) + " components do not fit their table");
        // The counts are signed 16-bit values, so 0xFFFF reads as -1 and is refused below.
        const i32 materialCount = i16(LeRead::U16(bytes + 0x60));
        const i32 textureCount = i16(LeRead::U16(bytes + 0x62));
        if (materialCount < 0 || textureCount < 0) return reader.Fail("negative material or texture count");
        const u64 textures = kHeaderSize + u64(LeRead::U32(bytes + 0x54));
        const u64 materials = textures + u64(kTextureRecordSize) * u32(textureCount);
        u64 params = materials + u64(kMaterialRecordSize) * u32(materialCount);
        // The material table follows the texture table directly, so testing its end covers both
        // tables.
        if (textures > size || params > size) return reader.Fail("texture or material table past the end");

        for (u32 i = 0; i < 3; ++i) {
            m_afBoundsMin[i] = LeRead::F32(bytes + 0x10 + 4 * i);
            m_afBoundsMax[i] = LeRead::F32(bytes + 0x20 + 4 * i);
        }
        m_afBoundsMin[3] = m_afBoundsMax[3] = 1.0f;
        m_uUserValue = bytes[0x64];

        m_textures.resize(u32(textureCount));
        for (i32 i = 0; i < textureCount; ++i) {
            const u8* r = bytes + textures + u64(kTextureRecordSize) * u32(i);
            char name[257];
            LeRead::Name(r + 0x10, 256, name);
            SModelTextureEntry& e = m_textures[u32(i)];
            e.pTexture = MaterialAssets::FindTexture(name);
            const u32 wrap = LeRead::U32(r + 0x110);
            // Bits 0 and 1 decide S, bits 2 and 3 decide T, and either bit of a pair is enough. A
            // value of 0x4 gives 0x812F for S and 0x2901 for T.
            e.uWrapS = (wrap & 0x3) ? 0x2901 : 0x812F;
            e.uWrapT = (wrap & 0xC) ? 0x2901 : 0x812F;
            e.uResourceHash = LeRead::U32(r + 0x114);
            e.uSamplerHash = LeRead::U32(r + 0x118);
        }

        std::vector<SMaterialRecord> records;
        for (i32 i = 0; i < materialCount; ++i) {
            records.push_back(SMaterialRecord::Decode(bytes + materials + u64(kMaterialRecordSize) * u32(i)));
            std::vector<SMaterialParameter> block;
            // Parameter blocks lie back to back in material order. When the bytes end exactly
            // here, this material and those after it get an empty block, which is not an error.
            if (params < size) {
                if (size - params < 4) return reader.Fail("parameter block of material " + std::to_string(i) + " cut off");
                const u32 entries = LeRead::U32(bytes + params);
                params += 4;
                // An entry takes at least 40 bytes, so this refuses impossible counts early. It
                // does not replace the test inside the loop, since values use up bytes too: an
                // entry with 3 values takes 52.
                if (entries > (size - params) / 40)
                    return reader.Fail("parameter block of material " + std::to_string(i) + " claims " +
                                       std::to_string(entries) + " entries");
                for (u32 e = 0; e < entries; ++e) {
                    if (size - params < 40) return reader.Fail("parameter entry past the end");
                    SMaterialParameter p;
                    p.uNameHash = LeRead::U32(bytes + params + 32);
                    const u32 values = LeRead::U32(bytes + params + 36);
                    params += 40;
                    // Tested before the resize, so a damaged count cannot cause a huge allocation.
                    if (values > (size - params) / 4) return reader.Fail("parameter values past the end");
                    p.values.resize(values);
                    for (u32 v = 0; v < values; ++v) p.values[v] = LeRead::F32(bytes + params + 4 * v);
                    params += u64(values) * 4;
                    block.push_back(std::move(p));
                }
            }
            Pointer<CMeshMaterial> material = RenderResource::Create<CMeshMaterial>();
            if (!material) return reader.Fail("out of memory");
            if (!material->Read(records.back(), block, m_textures, error)) return false;
            m_materials.push_back(material);
        }

        // Only materials with the flag set add an entry, so positions in m_sharedInstances do not
        // match material indices.
        for (const Pointer<CMeshMaterial>& material : m_materials)
            if (material->m_bSharedInstance)
                m_sharedInstances.push_back(material->CreateInstance(device, m_textures, context));

        for (u32 i = 0; i < n; ++i) {
            SMsbSubModel sub;
            sub.uFlags = (bytes[0x0C] ? 1u : 0u) | (bytes[0x0D] ? 2u : 0u) | (bytes[0x67] ? 4u : 0u);
            sub.pRoot = std::make_unique<SMsbNode>();
            SCursor c{bytes, hierarchy, hierarchy + hierarchySize};
            if (!reader.ReadNode(c, *sub.pRoot, 0)) return false;
            m_subModels.push_back(std::move(sub));
        }

        // Runs on across sub-models without being reset, while j below restarts at 0 for each one,
        // as mesh references count within their own sub-model.
        u64 record = table;
        for (u32 i = 0; i < n; ++i) {
            const u32 local = LeRead::U32(bytes + kHeaderSize + 16 * i);
            for (u32 j = 0; j < local; ++j, record += kComponentRecordSize) {
                const u8* r = bytes + record;
                Pointer<CMeshComponent> comp = RenderResource::Create<CMeshComponent>();
                if (!comp) return reader.Fail("out of memory");
                for (u32 k = 0; k < 4; ++k) {
                    comp->m_afBoundsMin[k] = LeRead::F32(r + 4 * k);
                    comp->m_afBoundsMax[k] = LeRead::F32(r + 0x10 + 4 * k);
                }
                comp->m_uTriangleCount = LeRead::U32(r + 0x20);
                comp->m_uVertexCount = LeRead::U32(r + 0x24);
                comp->m_uFormat = LeRead::U32(r + 0x28);
                comp->m_uMaterialIndex = LeRead::U32(r + 0x2C);
                const u64 indexPos = LeRead::U32(r + 0x30), vertexPos = LeRead::U32(r + 0x34);
                // A material index past the table does not fail the load; the layout is then
                // initialised with a null shader.
                const CShader* shader = comp->m_uMaterialIndex < m_materials.size()
                                            ? m_materials[comp->m_uMaterialIndex]->m_pVertexShader.Get()
                                            : nullptr;
                comp->m_pLayout = RenderResource::Create<CInputLayout>();
                if (!comp->m_pLayout) return reader.Fail("out of memory");
                SVertexElementDecl elements[16];
                const u32 ne = MsbVertexFormat::Elements(comp->m_uFormat, elements);
                for (u32 k = 0; k < ne; ++k)
                    comp->m_pLayout->AddElement(elements[k].uType, elements[k].uSemantic, elements[k].uIndex,
                                                elements[k].uStream);
                comp->m_uStride = comp->m_pLayout->GetVertexSize(0);
                comp->m_pLayout->Initialise(shader, nullptr);
                const u32 isize = MsbVertexFormat::IndexSize(comp->m_uFormat);
                const u64 vbytes = u64(comp->m_uVertexCount) * comp->m_uStride;
                const u64 ibytes = u64(comp->m_uTriangleCount) * 3 * isize;
                // Vertex and index positions are offsets from data, the end of the component
                // table. The byte sizes are 64-bit products, so large counts cannot wrap and slip
                // under the limit.
                const u64 region = size - data;
                if (vertexPos > region || vbytes > region - vertexPos || indexPos > region ||
                    ibytes > region - indexPos)
                    return reader.Fail("vertex or index data of component " + std::to_string(j) +
                                       " runs past the end");
                // The triangle limit keeps the 32-bit product m_uTriangleCount * 3 passed to the
                // index buffer from wrapping: 0x55555555 * 3 is exactly 0xFFFFFFFF.
                if (comp->m_uVertexCount > 0xFFFFFFFFu / 4 || comp->m_uTriangleCount > 0xFFFFFFFFu / 3)
                    return reader.Fail("component counts out of range");
                // An index past the vertices has the draw read past the
                // vertex buffer.
                const u8* indices = bytes + data + indexPos;
                // A component with no vertices passes only if it has no triangles either, since
                // any index is then out of range.
                for (u64 k = 0, count = u64(comp->m_uTriangleCount) * 3; k < count; ++k) {
                    const u32 index = isize == 2 ? LeRead::U16(indices + 2 * k) : LeRead::U32(indices + 4 * k);
                    if (index >= comp->m_uVertexCount)
                        return reader.Fail("index " + std::to_string(index) + " of component " + std::to_string(j) +
                                           " names a vertex past its " + std::to_string(comp->m_uVertexCount));
                }
                // Without a device the component is still parsed, checked and attached, but gets
                // no buffers.
                if (device) {
                    comp->m_pVertices = RenderResource::Create<CVertexBuffer>();
                    comp->m_pIndices = RenderResource::Create<CIndexBuffer>();
                    if (!comp->m_pVertices || !comp->m_pIndices) return reader.Fail("out of memory");
                    comp->m_pVertices->Initialise(device, comp->m_uStride, comp->m_uVertexCount, false,
                                                  bytes + data + vertexPos, 0);
                    comp->m_pIndices->Initialise(device, comp->m_uTriangleCount * 3, isize, false,
                                                 bytes + data + indexPos, 0);
                }
                ++m_uComponentCount;
                Attach(*m_subModels[i].pRoot, j, comp.Get());
            }
        }
        return true;
    }();
    if (!ok) Clear();
    return ok;
}
