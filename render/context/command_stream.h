#pragma once
// The recorded command stream. Records are fixed layouts of pointer-wide and
// 32-bit fields, each starting with an 8-byte header (code, item count) and
// padded to a multiple of 8 bytes. They hold plain pointers: the objects
// they name are kept alive by their owners until the stream was replayed.
#include "render/context/render_context.h"

enum ERenderCommand : u32 {
    ERENDERCMD_END = 0,
    ERENDERCMD_DRAW = 1,
    ERENDERCMD_DISPATCH = 2,
    ERENDERCMD_CALLBACK = 3,
    ERENDERCMD_BEGINIF = 4,
    ERENDERCMD_ENDIF = 5,
    ERENDERCMD_DATA = 8,
    ERENDERCMD_UPDATEBUFFER = 9,
    ERENDERCMD_RESOLVE = 10,
    ERENDERCMD_COPY = 11,
    ERENDERCMD_RESETSTATE = 13,
    ERENDERCMD_SETTARGETS = 14,
    ERENDERCMD_SETSCISSOR = 15,
    ERENDERCMD_SETSHADERS = 16,
    ERENDERCMD_SETRESOURCES = 17,
    ERENDERCMD_SETSTATE = 18,
    ERENDERCMD_SETUAVS = 19,
    ERENDERCMD_SETSAMPLERS = 20,
    ERENDERCMD_SETCONSTANTBUFFERS = 21,
    ERENDERCMD_BEGINEVENT = 22,
    ERENDERCMD_ENDEVENT = 23,
    ERENDERCMD_PUSHMARKER = 24,
    ERENDERCMD_POPMARKER = 25,
};

namespace Cmd {
constexpr u32 kAlign = 8;
constexpr u32 RoundUp(u32 n) { return (n + kAlign - 1) & ~(kAlign - 1); }

struct SHeader {
    u32 uCode;
    u32 uCount;  // items of the variable part (targets, list items, data bytes)
};
struct SEnd {
    SHeader h;
};
struct SDraw {
    SHeader h;  // count: vertex streams
    CInputLayout* pLayout;
    CIndexBuffer* pIndices;
    u32 uStartIndex;
    u32 uPrimitiveCount;
    u32 uBaseVertex;
    u32 uVertexCount;
    u32 uPrimitiveType;
    u32 uPad;
    CVertexBuffer* apVertices[1];
};
struct SCallback {
    SHeader h;
    ContextCallback callback;
};
struct SBeginIf {
    SHeader h;
    ConditionCallback callback;
    u32 uValue;
    u32 uPad;
};
struct SEndIf {
    SHeader h;
};
struct SData {
    SHeader h;  // count: data bytes that follow
};
struct SUpdateBuffer {
    SHeader h;
    IBuffer* pBuffer;
    u32 uMode;
    u32 uSubResource;
    u32 uByteCount;
    u32 uPad;
    u64 uDataOffset;  // from the chunk's start
};
struct SResolve {
    SHeader h;
    CTexture* pDst;
    CTexture* pSrc;
    u32 uDstSub;
    u32 uSrcSub;
};
struct SCopy {
    SHeader h;
    CTexture* pDst;
    CTexture* pSrc;
};
struct SResetState {
    SHeader h;
    u8 uFirst;
    u8 uForgetTargets;
    u8 aPad[6];
};
struct STargetEntry {
    CTexture* pTarget;
    f32 aColour[4];
    u32 uClearMode;
    u32 uFlags;
};
struct STargets {
    SHeader h;  // count: colour entries (at most 8)
    CTexture* pDepth;
    f32 fDepthClear;
    u32 uStencilClear;
    u32 uDepthClearMode;
    u32 uDepthFlags;
    SRect viewport;
    u32 bViewport;
    u32 uPad;
    STargetEntry aEntries[1];
};
struct SScissor {
    SHeader h;
    SRect rect;
    u32 bPresent;
    u32 uPad;
};
struct SShaders {
    SHeader h;
    CShader* apShaders[5];
};
struct SList {
    SHeader h;  // count: items
    u32 uStage;
    u32 uPad;
    void* apItems[1];
};
struct SState {
    SHeader h;
    CTotalState* pState;
};
struct SEvent {
    SHeader h;
    const char* pName;
    u32 uColour;
    u32 uPad;
};

constexpr u32 DrawSize(u32 streams) { return RoundUp(u32(offsetof(SDraw, apVertices)) + 8 * streams); }
constexpr u32 TargetsSize(u32 count) {
    return RoundUp(u32(offsetof(STargets, aEntries)) + u32(sizeof(STargetEntry)) * count);
}
constexpr u32 ListSize(u32 count) { return RoundUp(u32(offsetof(SList, apItems)) + 8 * count); }
constexpr u32 DataSize(u32 bytes) { return RoundUp(u32(sizeof(SData)) + bytes); }

// The size of the record at p; 0 for the end record.
u32 RecordSize(const SHeader* p);
}  // namespace Cmd
