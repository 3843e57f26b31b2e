#pragma once
// One shader stage loaded from a shader file: a reflection table followed by
// the stage's GLSL ES source. A vertex and a pixel stage of the same path
// pair up when the second of them is compiled: they link into one program,
// and both tables are resolved against it.
#include "core/string/string.h"
#include "render/resources/render_resource.h"

#include <string>
#include <vector>

enum EShaderConstantKind : u8 {
    SHADER_CONSTANT_RESOURCE = 0,
    SHADER_CONSTANT_SAMPLER = 1,
    SHADER_CONSTANT_BUFFER = 2,
    SHADER_CONSTANT_UNORDERED = 3,
    SHADER_CONSTANT_VARIABLE = 4,
    SHADER_CONSTANT_VERTEX_INPUT = 5,
    SHADER_CONSTANT_NONE = 6,
};

struct SShaderConstant {
    u32 m_uNameHash = 0xFFFFFFFFu;
    i32 m_iLocation = -1;
    u8 m_eKind = SHADER_CONSTANT_NONE;
    u8 m_uSubType = 0;
    u8 m_uRows = 1;
    u32 m_uOffset = 0;
    u32 m_uCount = 1;
    u32 m_uParentHash = 0;
    u16 m_uLink = 0xFFFF;
    u16 m_uLink2 = 0xFFFF;
    u16 m_uLink3 = 0xFFFF;
    CFixedString<96> m_szName;
};

// Byte sizes of the shader file's records.
namespace ShaderFile {
constexpr u32 kHeaderSize = 12;
constexpr u32 kConstantRecordSize = 104;
constexpr u32 kVariableRecordSize = 106;
constexpr u32 kInputRecordSize = 128;
constexpr u16 kUnreferenced = 999;
}  // namespace ShaderFile

class CShader : public IRenderResource {
    ENGINE_TYPE(CShader)
public:
    ~CShader() override;
    // It owns GL objects: a loading thread that drops the last reference
    // must not delete a program while the render thread draws.
    i32 GetOwnerThread() const override { return kRenderThread; }
    u32 ReleaseGpuObjects() override;

    // A loaded shader asset (prefixed name first, then the name), or null.
    static Pointer<CShader> Find(const char* name);

    // Reads the table and, for stage 0 (vertex) or 1 (pixel), compiles the
    // source and links with a waiting partner. False with GetError set when
    // the file does not fit its counts or lengths, or when compiling or
    // linking failed (the GL info log is in the message).
    bool Load(i32 stage, const u8* data, size_t size);
    // Parses the header and the tables; on success *source and *sourceLength
    // give the source text inside data.
    bool ReadReflection(const u8* data, size_t size, const char** source, u32* sourceLength);
    bool CompileAndLink(const char* source, u32 length);
    void BuildConstantLists();

    const std::string& GetError() const { return m_error; }

    u32 m_uVertexShader = 0;
    u32 m_uPixelShader = 0;
    u32 m_uProgram = 0;
    u8 m_bOwnsVertexShader = 0;
    u8 m_bOwnsPixelShader = 0;
    u8 m_bOwnsProgram = 0;
    i32 m_eStage = -1;
    std::vector<SShaderConstant> m_aConstants;
    std::vector<SShaderConstant*> m_aUploadVariables;
    std::vector<SShaderConstant*> m_aConstantBuffers;
    std::vector<SShaderConstant*> m_aResources;
    std::vector<SShaderConstant*> m_aUnorderedAccess;
    std::vector<SShaderConstant*> m_aSamplers;
    std::vector<SShaderConstant*> m_aVertexInputs;
    u32 m_uPairKey = 0;

    // Programs linked since start.
    static u32 LinkedProgramCount();

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Resolve(u32 program, std::vector<i32>& takenLocations);

    std::string m_error;
};
