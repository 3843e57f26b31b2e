#pragma once
// Full-screen quads: a grid of 6 x 4 cells (two triangles each) over the
// screen in four placements, drawn with the textured sprite shaders by the
// final composition and the video output.
#include "render/sprite/sprite_pool.h"

enum EScreenGrid : u32 {
    SCREEN_GRID_FULL = 0,
    SCREEN_GRID_LETTERBOX = 1,       // a 16:9 band centred vertically (landscape)
    SCREEN_GRID_PORTRAIT_TOP = 2,    // a 16:9 band at the top, upright
    SCREEN_GRID_PORTRAIT_CENTRE = 3, // the band centred vertically
};

enum EScreenQuadFlags : u32 {
    SCREENQUAD_KEEP_SHADERS = 0x1,
    SCREENQUAD_ADDITIVE = 0x2,
    SCREENQUAD_BIND_INSTANCES = 0x4,
    SCREENQUAD_BAND = 0x8,
    SCREENQUAD_CENTRED_BAND = 0x10,
    SCREENQUAD_SECOND_CAMERA = 0x20,
};

constexpr u32 kScreenGridVertices = 144;

// The grid of one placement; lo and hi are the smaller and larger side of
// the primary drawable.
void BuildScreenGrid(u32 kind, f32 lo, f32 hi, SSpriteVertex out[kScreenGridVertices]);
// Which grid a draw with these flags uses.
u32 ChooseScreenGrid(u32 flags, bool externalScreen, bool landscape);

class CScreenQuads {
public:
    // Render thread: the four grids and their input layout.
    bool Create(CRenderDevice* device, f32 lo, f32 hi);
    void Release();
    bool IsCreated() const { return m_bCreated; }
    // cameras: the constant buffers of the two default cameras. With
    // SCREENQUAD_BIND_INSTANCES the instances' bindings are bound too.
    void Draw(CRenderContext& context, CShaderInstance* vertex, CShaderInstance* pixel, u32 flags,
              IBuffer* const cameras[2], CRenderDevice* device, bool externalScreen, bool landscape);

private:
    Pointer<CVertexBuffer> m_apGrids[4];
    Pointer<CInputLayout> m_pLayout;
    bool m_bCreated = false;
};
