/*
 * Builds the four placements of the screen grid once as vertex buffers and draws the one that fits
 * the flags and the display. Create has to succeed before Draw does anything, and Release goes
 * back to that state. The band shapes depend on the drawable's sides passed to Create, so a
 * changed size needs a new Create.
 */
#include "render/sprite/screen_quad.h"

#include "render/asset/shader_asset.h"
#include "render/resources/buffer.h"
#include "render/system/render_device.h"

#include <GLES3/gl3.h>

namespace {
struct SUnit {
    f32 x, y, u, v;
};
const SUnit kUnitQuad[6] = {{1, 1, 1, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}, {-1, -1, 0, 0}};
}  // namespace

void BuildScreenGrid(u32 kind, f32 lo, f32 hi, SSpriteVertex out[kScreenGridVertices]) {
    u32 n = 0;
    // s is the band's share of the height in landscape: sides 1536 and 2048 give 2048 / 1536 * 9 /
    // 16 = 0.75, so y runs from -0.75 to 0.75. A display wider than 16:9 gives s above 1, and the
    // grid reaches past the top and bottom edges.
    const f32 s = (lo > 0) ? (hi / lo) * 9.0f / 16.0f : 1.0f;
    const f32 a = (1.0f - s) / 2.0f;
    // The same share in portrait, where the smaller side is the width: 1536 * 9 / 16 / 2048 is
    // about 0.42.
    const f32 c = (hi > 0) ? (lo * 9.0f / 16.0f) / hi : 1.0f;
    const f32 r = 1.0f - c;
    // Rows from the top row down, columns left to right; r counts from the
    // bottom.
    for (int row = 3; row >= 0; --row)
        for (int col = 0; col < 6; ++col)
            for (const SUnit& q : kUnitQuad) {
                f32 x = 2.0f * (f32(col) + (q.x + 1) / 2) / 6.0f - 1.0f;
                f32 y = 2.0f * (f32(row) + (q.y + 1) / 2) / 4.0f - 1.0f;
                f32 u = (f32(col) + q.u) / 6.0f;
                f32 v = (f32(row) + q.v) / 4.0f;
                switch (kind) {
                case SCREEN_GRID_LETTERBOX: y = 2.0f * (a + s * (y + 1) / 2) - 1.0f; break;
                case SCREEN_GRID_PORTRAIT_TOP:
                    // This mirrors y: -1 lands on the top edge and 1 on 1 - 2c. v is mirrored with
                    // it, which keeps the picture upright.
                    y = 1.0f - c * (y + 1);
                    v = 1.0f - v;
                    break;
                case SCREEN_GRID_PORTRAIT_CENTRE: y = r + c * (y + 1) - 1.0f; break;
                default: break;
                }
                out[n++] = SSpriteVertex{x, y, 0xFFFFFFFFu, u, v};
            }
}

u32 ChooseScreenGrid(u32 flags, bool externalScreen, bool landscape) {
    if (!(flags & (SCREENQUAD_BAND | SCREENQUAD_CENTRED_BAND)) || externalScreen)
        return SCREEN_GRID_FULL;
    // Landscape is tested first, so there both band flags give the same letterbox.
    if (landscape)
        return SCREEN_GRID_LETTERBOX;
    return (flags & SCREENQUAD_CENTRED_BAND) ? SCREEN_GRID_PORTRAIT_CENTRE : SCREEN_GRID_PORTRAIT_TOP;
}

bool CScreenQuads::Create(CRenderDevice* device, f32 lo, f32 hi) {
    // Looked up first because the input layout needs the vertex shader; failing here leaves
    // nothing half built.
    Pointer<CShader> vs = ShaderAsset::Find("Shaders/Sprite_Textured.vsl");
    if (!vs)
        return false;
    SSpriteVertex grid[kScreenGridVertices];
    for (u32 k = 0; k < 4; ++k) {
        BuildScreenGrid(k, lo, hi, grid);
        m_apGrids[k] = RenderResource::Create<CVertexBuffer>();
        m_apGrids[k]->Initialise(device, sizeof(SSpriteVertex), kScreenGridVertices, false, grid, 0);
    }
    m_pLayout = RenderResource::Create<CInputLayout>();
    const SVertexDeclEntry decl[] = {{1, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {1, 2, 0, 0, {}},
                                     {VERTEX_ELEMENT_END, 0, 0, 0, {}}};
    m_pLayout->Initialise(vs.Get(), decl);
    m_bCreated = true;
    return true;
}

void CScreenQuads::Release() {
    for (auto& g : m_apGrids)
        g.Reset();
    m_pLayout.Reset();
    m_bCreated = false;
}

void CScreenQuads::Draw(CRenderContext& context, CShaderInstance* vertex, CShaderInstance* pixel, u32 flags,
                        IBuffer* const cameras[2], CRenderDevice* device, bool externalScreen, bool landscape) {
    if (!m_bCreated)
        return;
    // When the shaders are kept, so are the bindings, camera and total state set before; the flags
    // that choose those are then ignored.
    if (!(flags & SCREENQUAD_KEEP_SHADERS)) {
        context.SetShaders(vertex ? vertex->GetShader() : nullptr, pixel ? pixel->GetShader() : nullptr, nullptr,
                           nullptr, nullptr);
        if (flags & SCREENQUAD_BIND_INSTANCES) {
            // On the render thread: the instances' render side.
            context.BindShaderInstance(pixel, 1, 0, nullptr);
            context.BindShaderInstance(vertex, 0, 0, nullptr);
        }
        IBuffer* camera = cameras[(flags & SCREENQUAD_SECOND_CAMERA) ? 1 : 0];
        if (camera)
            context.SetConstantBuffers(&camera, 1, 0);
        const u32 preset = (flags & SCREENQUAD_ADDITIVE) ? 4 : 7;
        context.SetTotalState(device && preset < CRenderDevice::kTotalPresets ? device->m_aTotalPresets[preset].Get()
                                                                             : nullptr);
    }
    CVertexBuffer* grid = m_apGrids[ChooseScreenGrid(flags, externalScreen, landscape)].Get();
    // 24 cells of two triangles make 48 triangles, or 144 vertices.
    context.Draw(GL_TRIANGLES, m_pLayout.Get(), nullptr, grid, 0, 48, 0, kScreenGridVertices);
}
