/*
 * Checks how model files become sub-models, nodes, components and materials, and how damaged files
 * are refused. Source text goes through the built-in compiler to bytes; the fixture's Load parses
 * them and, on failure, checks that an error was given and nothing half built remains. The damage
 * tests patch words at known offsets in a good file, so they depend on the file layout staying as
 * it is. Material tests fill the records directly and supply shaders through a finder that
 * teardown removes again. Vertex formats, the block container and the compiler's number parsing
 * are checked without the fixture.
 */
#include "core/hash/hash_name.h"
#include "core/resource/resource_registry.h"
#include "render/material/le_read.h"
#include "render/model/msb_model.h"
#include "storage/blocks/block_container.h"
// The model source compiler of the modelc tool, built in so that the tests
// make their own model files.
#include "tools/modelc/model_source.cpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<u8> Compile(const std::string& source) {
    std::vector<uint8_t> out;
    std::string error;
    // A source that does not compile is recorded as a failure, but the bytes are still returned
    // and the test goes on with them.
    EXPECT_TRUE(ModelSource::Compile(source, out, error)) << error;
    return out;
}

class ModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The finder is set through a static call and would outlast the test that installed it, so
        // it is removed here.
        MaterialAssets::SetShaderFinder(nullptr);
        ResourceRegistry::Instance().Update();
    }
    // Pass expectOk as false for a file that must be refused. The model is returned either way,
    // and the message is kept in m_lastError for tests that look for certain words.
    Pointer<CMSBModel> Load(const std::vector<u8>& bytes, bool expectOk = true) {
        Pointer<CMSBModel> m = RenderResource::Create<CMSBModel>();
        std::string error;
        const bool ok = m->Load(nullptr, bytes.data(), bytes.size(), error);
        EXPECT_EQ(ok, expectOk) << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            // A refused file must leave these tables empty, including entries read before the
            // damage was met.
            EXPECT_TRUE(m->m_subModels.empty());
            EXPECT_TRUE(m->m_materials.empty());
        }
        m_lastError = error;
        return m;
    }
    std::string m_lastError;
};

// Each component has one vertex whose x equals its place in the file's component table, 0 to 4, so
// the lower bound of a component shows which one it is. The first sub-model has three components,
// the second only two.
const char kTwoSubModels[] = R"(
material M vs=v ps=p
node Root parent=- kind=1
node A parent=Root mesh=0
node B parent=Root mesh=1,2
submodel
component material=0 format=0x1
v 0 0 0
component material=0 format=0x1
v 1 0 0
component material=0 format=0x1
v 2 0 0
submodel
component material=0 format=0x1
v 3 0 0
component material=0 format=0x1
v 4 0 0
)";

TEST(MaterialFlags, StateIndicesFromFlags) {
    // Flag 0x002 turns blending on, and the selector then picks the blend state: 0 gives 2, 1
    // gives 1 and 5 gives 0. Cull is 1 by default, 0 for 0x020 and 2 for 0x010, which wins when
    // both are set. Depth starts at 3 and loses 1 for 0x080 and 2 for 0x100, so both together give
    // 0. Flag 0x200 clears the shared mark.
    const struct {
        u32 flags;
        i8 selector;
        u8 blend, blended, cull, depth, shared;
    } cases[] = {
        {0x002, 0, 2, 1, 1, 3, 1}, {0x002, 1, 1, 1, 1, 3, 1}, {0x002, 5, 0, 1, 1, 3, 1},
        {0x000, 0, 0, 0, 1, 3, 1}, {0x010 | 0x020, 0, 0, 0, 2, 3, 1}, {0x020, 0, 0, 0, 0, 3, 1},
        {0x010, 0, 0, 0, 2, 3, 1}, {0x080 | 0x100, 0, 0, 0, 1, 0, 1}, {0x080, 0, 0, 0, 1, 2, 1},
        {0x100, 0, 0, 0, 1, 1, 1}, {0x200, 0, 0, 0, 1, 3, 0},
    };
    for (const auto& c : cases) {
        const SMaterialStates s = MaterialFlags::Decode(c.flags, c.selector);
        EXPECT_EQ(s.uBlend, c.blend) << std::hex << c.flags;
        EXPECT_EQ(s.bBlended, c.blended) << std::hex << c.flags;
        EXPECT_EQ(s.uCull, c.cull) << std::hex << c.flags;
        EXPECT_EQ(s.uDepth, c.depth) << std::hex << c.flags;
        EXPECT_EQ(s.bShared, c.shared) << std::hex << c.flags;
    }
}

TEST_F(ModelTest, MaterialTexturesAndEmission) {
    std::vector<SModelTextureEntry> textures(10);
    // The emissive map sits in the last of ten places, past the eight that the material keeps. It
    // must still mark the material as emissive.
    textures[9].uResourceHash = HashName("emissiveMap").Value();
    SMaterialRecord r;
    std::strcpy(r.szName, "Glow");
    r.iTextureCount = 10;
    for (i8 k = 0; k < 10; ++k) r.aiTextureIndices[k] = k;
    Pointer<CMeshMaterial> m = RenderResource::Create<CMeshMaterial>();
    std::string error;
    ASSERT_TRUE(m->Read(r, {}, textures, error)) << error;
    EXPECT_EQ(m->m_uTextureIndexCount, 8u);
    EXPECT_EQ(m->m_bEmissive, 1);  // from the tenth texture, not stored
    EXPECT_EQ(m->m_bEmissiveMapped, 1);
    // The record carries a name and no hash was set on it, so the hash comes from the name. The
    // records below set 1234 themselves and keep it.
    EXPECT_EQ(m->m_uNameHash, HashName("Glow").Value());

    const struct {
        std::vector<f32> values;
        // It is the sum of the values that counts: 0 + 0 + 0.5 is emissive, while 1 - 1 + 0
        // cancels to 0 and is not. An empty list is not emissive either.
        u8 emissive;
    } params[] = {{{0, 0, 0.5f}, 1}, {{1, -1, 0}, 0}, {{0.25f}, 1}, {{}, 0}};
    for (const auto& p : params) {
        // This record refers to no texture, so the emissive map in the table plays no part and the
        // parameter alone decides.
        SMaterialRecord plain;
        plain.uNameHash = 1234;
        Pointer<CMeshMaterial> e = RenderResource::Create<CMeshMaterial>();
        SMaterialParameter param;
        param.uNameHash = HashName("m_afEmissive").Value();
        param.values = p.values;
        ASSERT_TRUE(e->Read(plain, {param}, textures, error));
        EXPECT_EQ(e->m_bEmissive, p.emissive);
        EXPECT_EQ(e->m_uNameHash, 1234u);
    }
}

TEST_F(ModelTest, MaterialTextureIndicesOutsideTheTableAreRefused) {
    std::vector<SModelTextureEntry> textures(2);
    // With two entries in the table, 2 is the first index past it. The valid index 0 ahead of the
    // bad one shows that each used index is checked.
    for (i8 bad : {i8(2), i8(-1), i8(100)}) {
        SMaterialRecord r;
        r.iTextureCount = 2;
        r.aiTextureIndices[0] = 0;
        r.aiTextureIndices[1] = bad;
        Pointer<CMeshMaterial> m = RenderResource::Create<CMeshMaterial>();
        std::string error;
        EXPECT_FALSE(m->Read(r, {}, textures, error)) << int(bad);
        EXPECT_NE(error.find("texture"), std::string::npos);
    }
    SMaterialRecord many;
    // The table of 20 would be large enough; it is the count of 13 itself that must be refused.
    many.iTextureCount = 13;
    Pointer<CMeshMaterial> m = RenderResource::Create<CMeshMaterial>();
    std::string error;
    EXPECT_FALSE(m->Read(many, {}, std::vector<SModelTextureEntry>(20), error));
}

// At namespace scope because the finder is a lambda without captures. The test that fills them
// resets them at its end.
Pointer<CShader> s_vertex, s_pixel;

// Offsets are in bytes and counts in registers of four floats. The parent is the name hash of the
// buffer a variable lies in, or 0 for a constant that lies in none.
SShaderConstant Constant(const char* name, u8 kind, u32 offset, u32 count, u32 parent) {
    SShaderConstant c;
    c.m_uNameHash = HashName(name).Value();
    c.m_eKind = kind;
    c.m_uRows = 1;
    c.m_uOffset = offset;
    c.m_uCount = count;
    c.m_uParentHash = parent;
    return c;
}

TEST_F(ModelTest, ConstantBufferImagesFromBothShaders) {
    const u32 material = HashName("Material").Value(), other = HashName("Other").Value();
    s_vertex = RenderResource::Create<CShader>();
    s_pixel = RenderResource::Create<CShader>();
    // The two shaders place m_afColour differently, at byte 16 here and at byte 0 in the vertex
    // shader, and one image has to serve both. m_afUnused has no parameter but makes the image
    // longer: 48 + 16 = 64 bytes.
    s_pixel->m_aConstants = {Constant("Material", SHADER_CONSTANT_BUFFER, 0, 1, 0),
                             Constant("m_afColour", SHADER_CONSTANT_VARIABLE, 16, 1, material),
                             Constant("m_afUnused", SHADER_CONSTANT_VARIABLE, 48, 1, material)};
    // No constant of buffer kind is declared for "Other"; it is known only as the parent of
    // m_afScale.
    s_vertex->m_aConstants = {Constant("Material", SHADER_CONSTANT_BUFFER, 0, 1, 0),
                              Constant("m_afColour", SHADER_CONSTANT_VARIABLE, 0, 1, material),
                              Constant("m_afScale", SHADER_CONSTANT_VARIABLE, 0, 2, other)};
    MaterialAssets::SetShaderFinder([](const char* name) {
        return std::string(name) == "vs" ? s_vertex : (std::string(name) == "ps" ? s_pixel : Pointer<CShader>());
    });
    SMaterialRecord r;
    std::strcpy(r.szVertexShader, "vs");
    std::strcpy(r.szPixelShader, "ps");
    // Five values for a variable of one register. The fifth, 9, would land in v[8] if the copy
    // were not cut to the variable's size.
    SMaterialParameter colour{HashName("m_afColour").Value(), {0.1f, 0.2f, 0.3f, 0.4f, 9.0f}};
    SMaterialParameter scale{HashName("m_afScale").Value(), {7.0f}};
    Pointer<CMeshMaterial> m = RenderResource::Create<CMeshMaterial>();
    std::string error;
    ASSERT_TRUE(m->Read(r, {colour, scale}, {}, error));
    ASSERT_EQ(m->m_images.size(), 2u);
    // One image of "Material", sized to the pixel shader's largest variable
    // (offset 48: four registers), the vertex shader's placement last.
    EXPECT_EQ(m->m_images[0].uBufferHash, material);
    ASSERT_EQ(m->m_images[0].data.size(), 64u);
    f32 v[16];
    std::memcpy(v, m->m_images[0].data.data(), 64);
    EXPECT_EQ(v[0], 0.1f);  // the vertex shader's place
    EXPECT_EQ(v[4], 0.1f);  // the pixel shader's place
    EXPECT_EQ(v[7], 0.4f);
    EXPECT_EQ(v[8], 0.0f);  // never more than one register of the variable
    EXPECT_EQ(v[12], 0.0f);
    // A buffer no shader declares: sized by its variable, filled with what
    // the parameter holds.
    EXPECT_EQ(m->m_images[1].uBufferHash, other);
    // Two registers of 16 bytes, although the parameter brings a single value; the rest stays
    // zero.
    ASSERT_EQ(m->m_images[1].data.size(), 32u);
    f32 w[8];
    std::memcpy(w, m->m_images[1].data.data(), 32);
    EXPECT_EQ(w[0], 7.0f);
    EXPECT_EQ(w[1], 0.0f);

    // One provider per image, in both shader instances; the "Material" one
    // kept; textures and samplers in their arrays.
    std::vector<SModelTextureEntry> textures(2);
    textures[1].uResourceHash = HashName("diffuseMap").Value();
    textures[1].uSamplerHash = HashName("SAMPLER_diffuseMap").Value();
    textures[1].pTexture = RenderResource::Create<CTexture>();
    // The material's one texture index, set below, names entry 1. The sampler of this entry 0 is
    // expected in the instance all the same, because the pixel shader declares it.
    textures[0].uSamplerHash = HashName("SAMPLER_normalMap").Value();
    // Set by hand because the material was read with an empty texture table.
    m->m_aTextureIndices[0] = 1;
    m->m_uTextureIndexCount = 1;
    SShaderConstant resource = Constant("diffuseMap", SHADER_CONSTANT_RESOURCE, 0, 1, 0);
    SShaderConstant sampler = Constant("SAMPLER_diffuseMap", SHADER_CONSTANT_SAMPLER, 0, 1, 0);
    s_pixel->m_aConstants.push_back(resource);
    s_pixel->m_aConstants.push_back(sampler);
    s_pixel->m_aConstants.push_back(Constant("SAMPLER_normalMap", SHADER_CONSTANT_SAMPLER, 0, 1, 0));
    // Pointers into m_aConstants are taken after the last push_back; growing the vector would move
    // its elements and leave them dangling. Places 3 to 5 are the constants just added.
    s_pixel->m_aResources = {&s_pixel->m_aConstants[3]};
    s_pixel->m_aSamplers = {&s_pixel->m_aConstants[4], &s_pixel->m_aConstants[5]};
    Pointer<CMeshMaterialInstance> inst = m->CreateInstance(nullptr, textures);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->m_buffers.size(), 2u);
    ASSERT_TRUE(inst->m_pMaterialBuffer);
    EXPECT_EQ(inst->m_pMaterialBuffer->GetNameHash(), material);
    EXPECT_EQ(inst->m_pPixelInstance->GetProviderCount(1), 4u);  // two buffers, resources, samplers
    EXPECT_EQ(inst->m_pVertexInstance->GetProviderCount(1), 4u);
    EXPECT_EQ(inst->m_pResources->FindResource(HashName("diffuseMap").Value(), 1).pObject, textures[1].pTexture.Get());
    // The diffuse map's sampler filters 16x anisotropically, any other 1x.
    auto* diffuse = static_cast<CSamplerState*>(
        inst->m_pSamplers->FindSampler(HashName("SAMPLER_diffuseMap").Value(), 1).pObject);
    auto* normal = static_cast<CSamplerState*>(
        inst->m_pSamplers->FindSampler(HashName("SAMPLER_normalMap").Value(), 1).pObject);
    ASSERT_TRUE(diffuse);
    ASSERT_TRUE(normal);
    EXPECT_EQ(diffuse->m_uMaxAnisotropy, 16u);
    EXPECT_EQ(normal->m_uMaxAnisotropy, 1u);
    EXPECT_EQ(inst->m_uPassMask, 1u);
    // The instance goes first, then the shaders it was made with, so that the registry's update in
    // teardown finds no handle of this test.
    inst.Reset();
    s_vertex.Reset();
    s_pixel.Reset();
}

TEST_F(ModelTest, ShippedTriangleLoads) {
    std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/bundle/models/triangle.msb", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Pointer<CMSBModel> m = RenderResource::Create<CMSBModel>();
    std::string error;
    // The shipped file wraps the model in a block container, which LoadContainer opens. Load, used
    // by the fixture, takes the bare model bytes as the compiler returns them.
    ASSERT_TRUE(m->LoadContainer(nullptr, bytes.data(), bytes.size(), error)) << error;
    ASSERT_EQ(m->m_subModels.size(), 1u);
    const SMsbNode& root = *m->m_subModels[0].pRoot;
    EXPECT_STREQ(root.szName, "Root");
    EXPECT_EQ(root.iKind, 1);
    ASSERT_EQ(root.children.size(), 1u);
    const SMsbNode& mesh = *root.children[0];
    EXPECT_EQ(mesh.iKind, 5);
    ASSERT_EQ(mesh.components.size(), 1u);
    EXPECT_EQ(mesh.components[0]->m_uVertexCount, 3u);
    EXPECT_EQ(mesh.components[0]->m_uTriangleCount, 1u);
    // Three floats of position and nothing else: 3 * 4 = 12 bytes.
    EXPECT_EQ(mesh.components[0]->m_uStride, 12u);
    ASSERT_EQ(m->m_materials.size(), 1u);
    EXPECT_EQ(m->m_materials[0]->m_uNameHash, HashName("Green").Value());
    EXPECT_EQ(m->m_materials[0]->m_uCullIndex, 2);
    EXPECT_FLOAT_EQ(m->m_afBoundsMax[1], 0.8f);
    EXPECT_EQ(m->m_afBoundsMax[3], 1.0f);
    EXPECT_EQ(root.uMeshInstances, 1u);
}

TEST_F(ModelTest, SubModelsShareTheHierarchyAndSplitTheComponents) {
    Pointer<CMSBModel> m = Load(Compile(kTwoSubModels));
    ASSERT_EQ(m->m_subModels.size(), 2u);
    EXPECT_EQ(m->m_uComponentCount, 5u);
    // Each sub-model has its own copy of the node tree, and mesh references count from the
    // sub-model's first component. A's reference 0 is therefore table component 0 in the first and
    // 3 + 0 = 3 in the second.
    const SMsbNode& a0 = *m->m_subModels[0].pRoot->children[0];
    const SMsbNode& b0 = *m->m_subModels[0].pRoot->children[1];
    const SMsbNode& a1 = *m->m_subModels[1].pRoot->children[0];
    const SMsbNode& b1 = *m->m_subModels[1].pRoot->children[1];
    EXPECT_STREQ(a0.szName, a1.szName);
    ASSERT_EQ(a0.components.size(), 1u);
    EXPECT_EQ(a0.components[0]->m_afBoundsMin[0], 0.0f);  // table component 0
    ASSERT_EQ(a1.components.size(), 1u);
    EXPECT_EQ(a1.components[0]->m_afBoundsMin[0], 3.0f);  // table component 3
    EXPECT_EQ(b0.components.size(), 2u);
    // B refers to 1 and 2. Here 1 is table component 3 + 1 = 4, and 2 is past the end: it is left
    // out and the model still loads.
    EXPECT_EQ(b1.components.size(), 1u);  // sub-model 1 has no local index 2
    EXPECT_EQ(b1.components[0]->m_afBoundsMin[0], 4.0f);
}

TEST_F(ModelTest, MeshReferencesArePaddedToFourWords) {
    const struct {
        // Five references take up eight words in the file, four take four and one takes four. The
        // model has no components, so the references are kept without being resolved.
        const char* refs;
        u32 count;
    } cases[] = {{"0,1,2,3,4", 5}, {"0,1,2,3", 4}, {"7", 1}};
    for (const auto& c : cases) {
        Pointer<CMSBModel> m = Load(Compile(std::string("node R parent=- kind=1\nnode M parent=R mesh=") + c.refs +
                                            "\nnode After parent=M\n"));
        ASSERT_EQ(m->m_subModels.size(), 1u);
        const SMsbNode& mesh = *m->m_subModels[0].pRoot->children[0];
        EXPECT_EQ(mesh.meshRefs.size(), c.count);
        // The child follows its parent's references in the file. A reader that skipped the
        // unpadded count would start in the padding and get a wrong name.
        ASSERT_EQ(mesh.children.size(), 1u);
        EXPECT_STREQ(mesh.children[0]->szName, "After");  // read from the right place
    }
    // m = 0: the 16-byte header alone.
    std::vector<u8> bytes = Compile("node R parent=- kind=1\nnode M parent=R kind=5\nnode After parent=M\n");
    Pointer<CMSBModel> m = Load(bytes);
    EXPECT_STREQ(m->m_subModels[0].pRoot->children[0]->children[0]->szName, "After");
}

TEST(MsbVertexFormat, ElementsInLayoutOrder) {
    SVertexElementDecl e[16];
    // 0x1009 is 0x1000, 0x8 and 0x1 together: one bit for each of the three elements.
    ASSERT_EQ(MsbVertexFormat::Elements(0x1009, e), 3u);
    EXPECT_EQ(e[0].uSemantic, 0u);  // POSITION, three floats
    EXPECT_EQ(e[0].uType, 2u);
    EXPECT_EQ(e[1].uSemantic, 1u);  // NORMAL
    EXPECT_EQ(e[1].uType, 2u);
    EXPECT_EQ(e[2].uSemantic, 2u);  // TEXCOORD 0, two floats
    EXPECT_EQ(e[2].uType, 1u);
    // The bits are given out of order on purpose. The colour of bit 0x40 still comes second, after
    // the position and ahead of both texture coordinates.
    ASSERT_EQ(MsbVertexFormat::Elements(0x2 | 0x400 | 0x2000 | 0x40, e), 4u);
    EXPECT_EQ(e[0].uType, 7u);
    EXPECT_EQ(e[1].uSemantic, 5u);  // COLOR
    EXPECT_EQ(e[2].uType, 6u);
    EXPECT_EQ(e[3].uIndex, 1u);
    // Bit 30 of the format selects four-byte indices; without it they take two.
    EXPECT_EQ(MsbVertexFormat::IndexSize(1u << 30), 4u);
    EXPECT_EQ(MsbVertexFormat::IndexSize(0x1), 2u);
    EXPECT_EQ(MsbVertexFormat::Elements(0x8000, e), 6u);  // skin data in stream 1
    EXPECT_EQ(e[0].uStream, 1u);
}

TEST_F(ModelTest, NodesWithoutKeysHaveNoTrack) {
    Pointer<CMSBModel> m = Load(Compile("node R parent=- kind=1 pos=1,2,3 scale=2,2,2\n"));
    const SMsbNode& root = *m->m_subModels[0].pRoot;
    EXPECT_FALSE(root.pTrack);
    // The scale is on the diagonal and the translation in elements 12 to 14, so this matrix is not
    // transposed as the one in the frame constants is.
    EXPECT_EQ(root.afLocal[0], 2.0f);
    EXPECT_EQ(root.afLocal[12], 1.0f);
    EXPECT_EQ(root.afLocal[14], 3.0f);
}

TEST_F(ModelTest, DamagedModelsAreRejected) {
    const std::vector<u8> good = Compile(kTwoSubModels);
    Load(good);
    // Every cut of the file short of its parameter blocks fails cleanly.
    for (size_t n = 0; n + 4 < good.size(); n += 3) {
        std::vector<u8> cut(good.begin(), good.begin() + long(n));
        Pointer<CMSBModel> m = RenderResource::Create<CMSBModel>();
        std::string error;
        // A cut that still loads is accepted here. One that fails has to say why, and none may
        // bring the test down.
        if (!m->Load(nullptr, cut.data(), cut.size(), error)) {
            EXPECT_FALSE(error.empty()) << n;
        }
    }
    // Returns a copy of the good file with one little-endian word replaced, so the cases don't
    // affect each other. An offset past the end changes nothing, and the case would then fail
    // because the file still loads.
    auto patch = [&](size_t at, u32 v) {
        std::vector<u8> b = good;
        const u8 w[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
        if (at + 4 <= b.size()) std::copy(w, w + 4, b.begin() + long(at));
        return b;
    };
    // The hierarchy follows the 0x70-byte header and one 16-byte entry for each of the two
    // sub-models: 0x70 + 0x20 = 0x90. The root node's record is the first in it.
    const u32 hierarchy = 0x70 + 16 * 2;
    // The sizes of 0xFFFFFF00 lie so close to the 32-bit limit that adding 0x100 wraps to 0; a
    // bounds check done in 32 bits could let them through.
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"sub-model count", patch(0x04, 0x10000000)},
        {"hierarchy size", patch(0x5C, 0xFFFFFF00)},
        {"component table size", patch(0x58, 0xFFFFFF00)},
        {"component count", patch(0x70, 1000)},
        {"texture table", patch(0x54, 0x7FFFFFFF)},
        {"child count", patch(hierarchy + 0x78, 0x7FFFFFFF)},
        {"negative material count", patch(0x60, 0xFFFF)},
    };
    for (const auto& c : cases) {
        // Load itself checks that the file is refused, that there is a message and that the tables
        // are empty.
        Load(c.bytes, false);
        EXPECT_FALSE(m_lastError.empty()) << c.what;
    }
}

// The indices name vertices of their own component: one past the last
// would have every draw of the mesh read past its vertex buffer.
TEST_F(ModelTest, IndicesPastTheComponentsVerticesAreRefused) {
    const std::vector<u8> good = Compile(R"(
material M vs=v ps=p
node Root parent=- kind=1
node A parent=Root mesh=0
submodel
component material=0 format=0x1
v 0 0 0
v 1 0 0
v 0 1 0
tri 0 1 2
tri 2 1 0
)");
    auto u32At = [&](size_t at) { return LeRead::U32(good.data() + at); };
    // Header, sub-model entries, hierarchy, component table and then data: the word at 0x5C is the
    // size of the hierarchy, the one at 0x58 the size of the component table. The first record's
    // word at 0x30 gives its indices' offset from the end of that table.
    const size_t table = 0x70 + 16 * u32At(0x04) + u32At(0x5C);
    const size_t indices = table + u32At(0x58) + u32At(table + 0x30);
    // Two triangles of three two-byte indices take 12 bytes.
    ASSERT_LE(indices + 12, good.size());
    // Confirms the computed offset: the third index of "tri 0 1 2" must be 2. If the layout
    // changes, the test stops here instead of patching some other data.
    ASSERT_EQ(LeRead::U16(good.data() + indices + 2 * 2), 2u);
    const struct {
        u32 at;     // which of the six indices
        u16 value;
        bool ok;
    } cases[] = {
        {5, 0, true},      // still a vertex of the three
        {2, 3, false},     // one past the last
        {4, 0xFFFF, false},
    };
    for (const auto& c : cases) {
        std::vector<u8> bytes = good;
        // The index is two bytes, low byte first; its neighbours keep their values.
        bytes[indices + 2 * c.at] = u8(c.value);
        bytes[indices + 2 * c.at + 1] = u8(c.value >> 8);
        Load(bytes, c.ok);
        if (!c.ok) {
            // The message names the component's vertex count, 3, which shows that the index check
            // refused the file and not some other one.
            EXPECT_NE(m_lastError.find("past its 3"), std::string::npos) << c.value << ": " << m_lastError;
        }
    }
}

TEST_F(ModelTest, DeepHierarchiesAreRejectedNotRecursedWithoutEnd) {
    // A chain of 100 nodes, each the child of the one before. The compiler accepts it, so the
    // depth limit being tested is the loader's.
    std::string source = "node N0 parent=- kind=1\n";
    for (int i = 1; i < 100; ++i)
        source += "node N" + std::to_string(i) + " parent=N" + std::to_string(i - 1) + "\n";
    Load(Compile(source), false);
    EXPECT_NE(m_lastError.find("deeper"), std::string::npos) << m_lastError;
}

TEST(BlockContainer, BothByteOrdersAndDamage) {
    // Two blocks with ids 3 and 6. The first holds three bytes, padded to four behind its 8-byte
    // header, so the second begins at 32 + 8 + 4 = 44.
    std::vector<u8> file = CBlockContainer::Build({{3, {1, 2, 3}}, {6, {9, 8, 7, 6, 5}}}, false);
    CBlockContainer c;
    const u8* data = nullptr;
    u32 size = 0;
    ASSERT_TRUE(c.OpenMemory(file.data(), file.size(), false));
    ASSERT_TRUE(c.FindBlock(6, data, size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(data[0], 9);
    // The same container with its header and block words byte-swapped.
    std::vector<u8> swapped = file;
    // Reverses one four-byte word in place. The block contents are left as they are, since the
    // reader hands them out as plain bytes.
    auto swapWord = [&](size_t at) { std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 4); };
    for (size_t at : {0, 4, 8, 12, 16}) swapWord(at);
    // The id and the size of each block.
    swapWord(32), swapWord(36), swapWord(44), swapWord(48);  // blocks at 32 and 44
    ASSERT_TRUE(c.OpenMemory(swapped.data(), swapped.size(), false)) << c.GetError();
    ASSERT_TRUE(c.FindBlock(6, data, size)) << c.GetError();
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(c.FindBlock(7, data, size));
    std::vector<u8> bad = file;
    bad[0] = 'X';
    EXPECT_FALSE(c.OpenMemory(bad.data(), bad.size(), false));
    EXPECT_FALSE(c.OpenMemory(file.data(), file.size() - 4, false));  // size word disagrees
    std::vector<u8> lying = file;
    lying[36] = 0xFF;  // first block claims more than there is
    // Opening succeeds because the blocks are not walked yet. FindBlock has to step over the first
    // block to reach id 6, and fails on its size of at least 255 bytes.
    ASSERT_TRUE(c.OpenMemory(lying.data(), lying.size(), false));
    EXPECT_FALSE(c.FindBlock(6, data, size));
}

}  // namespace

// A vertex number, colour byte or material number the model cannot hold is
// refused, not cut: 4294967296 was vertex or material 0, a colour of 256 was
// 0 and -1 was 255, and "2x" was 2.
TEST(ModelSourceNumbers, AWholeNumberPastItsFieldIsRefused) {
    // Format 0x41 is a position with a colour, so each vertex line has three coordinates and four
    // colour bytes. The first two rows show that the limits 0 and 255 are still taken; the last
    // has no material number at all and builds.
    const struct {
        const char* component;
        const char* vertexColour;
        const char* tri;
        bool builds;
    } cases[] = {
        {"material=0 format=0x41", "255 0 128 7", "0 1 2", true},
        {"material=0 format=0x41", "0 0 0 0", "2 1 0", true},
        {"material=0 format=0x41", "0 0 0 0", "0 1 4294967296", false},
        {"material=0 format=0x41", "0 0 0 0", "0 1 2x", false},
        {"material=0 format=0x41", "0 0 0 0", "0 1 -1", false},
        {"material=0 format=0x41", "256 0 0 0", "0 1 2", false},
        {"material=0 format=0x41", "0 -1 0 0", "0 1 2", false},
        {"material=0 format=0x41", "0 0 0 1x", "0 1 2", false},
        {"material=4294967296 format=0x41", "0 0 0 0", "0 1 2", false},
        {"material=0 format=0x41junk", "0 0 0 0", "0 1 2", false},
        {"format=0x41", "0 0 0 0", "0 1 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.component) + " / " + c.vertexColour + " / " + c.tri);
        // Only the first vertex takes its colour from the case. The other two are fixed, so a
        // refused row has one wrong number in it.
        const std::string source = std::string("material M vs=v ps=p\nnode Root parent=- kind=1\n"
                                               "node A parent=Root mesh=0\nsubmodel\ncomponent ") +
                                   c.component + "\nv 0 0 0 " + c.vertexColour + "\nv 1 0 0 0 0 0 0\nv 0 1 0 0 0 0 0\ntri " +
                                   c.tri + "\n";
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_EQ(ModelSource::Compile(source, out, error), c.builds) << error;
        if (!c.builds) {
            // The error must point to a line of the source, so that whoever wrote the model can
            // find the number.
            EXPECT_NE(error.find("line "), std::string::npos) << error;
        }
    }
}
