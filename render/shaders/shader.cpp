/*
 * Turns a shader file into GL objects. Load parses the header, the constant and input records and
 * the source text, sorts the records into lists per kind, and for stages 0 and 1 compiles the
 * source. A compiled stage waits in a process-wide list of live shaders until a shader with the
 * same pair key brings the other stage; that second load links the program for both. Linking then
 * replaces the locations from the file with those GL reports and drops entries the program does
 * not use. The lists point into m_aConstants, so they hold only as long as that vector is not
 * changed.
 */
#include "render/shaders/shader.h"

#include "core/log/log.h"
#include "render/gl/gl_api.h"
#include "render/resources/render_states.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

ENGINE_REGISTER_TYPE(CShader, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

namespace {
std::atomic<u32> g_linked{0};
// The one live shader list the partner search walks, in creation order.
CMutex& ListLock() {
    // Local statics are built on first use, so the lock and the list exist whichever static
    // initialiser asks for them first.
    static CMutex lock;
    return lock;
}
std::vector<CShader*>& LiveShaders() {
    static std::vector<CShader*> list;
    return list;
}
void Enter(CShader* s) {
    CScopedLock guard(ListLock());
    auto& l = LiveShaders();
    // A shader that is loaded again is already listed; without this test it would appear twice in
    // the partner search.
    if (std::find(l.begin(), l.end(), s) == l.end())
        l.push_back(s);
}
void Leave(CShader* s) {
    CScopedLock guard(ListLock());
    auto& l = LiveShaders();
    l.erase(std::remove(l.begin(), l.end(), s), l.end());
}

// Built byte by byte, so the record fields need no alignment and read the same on any host: bytes
// 34 12 (hex) give 0x1234.
u16 Read16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 Read32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// A NUL-terminated name inside a field of the given width; false when the
// field holds no terminator.
bool ReadName(const u8* p, u32 width, const char** out) {
    if (!std::memchr(p, 0, width))
        return false;
    *out = reinterpret_cast<const char*>(p);
    return true;
}
}  // namespace

// Counts successful links since start; deleting a program does not lower it.
u32 CShader::LinkedProgramCount() { return g_linked.load(); }

CShader::~CShader() {
    // Leaves the list first, so that no partner search finds this shader while its GL objects are
    // being deleted.
    Leave(this);
    CShader::ReleaseGpuObjects();
}

u32 CShader::ReleaseGpuObjects() {
    const SGLApi& g = gl();
    if (m_uVertexShader && m_bOwnsVertexShader)
        g.DeleteShader(m_uVertexShader);
    if (m_uPixelShader && m_bOwnsPixelShader)
        g.DeleteShader(m_uPixelShader);
    if (m_uProgram && m_bOwnsProgram)
        g.DeleteProgram(m_uProgram);
    // Clearing names and flags makes a second call do nothing, which matters because the
    // destructor calls this again after an explicit release.
    m_uVertexShader = m_uPixelShader = m_uProgram = 0;
    m_bOwnsVertexShader = m_bOwnsPixelShader = m_bOwnsProgram = 0;
    return 0;
}

// Returns false so that a caller can end with "return Fail(...)". The message goes to m_error and
// the log, cut at 1023 characters.
bool CShader::Fail(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_error = text;
    Log::Print(1, "Render", "Shader: %s\n", text);
    return false;
}

bool CShader::ReadReflection(const u8* data, size_t size, const char** source, u32* sourceLength) {
    using namespace ShaderFile;
    m_aConstants.clear();
    // The size test also keeps size - kHeaderSize below from wrapping around.
    if (!data || size < kHeaderSize)
        return Fail("file of %zu bytes is shorter than its %u-byte header", size, kHeaderSize);
    const u32 n1 = Read16(data + 2), n2 = Read16(data + 4), n3 = Read16(data + 6);
    const u32 length = Read32(data + 8);
    // The counts come from the file: make room only for records its bytes
    // can hold. The variable count may under- or over-state the records.
    const size_t left = size - kHeaderSize;
    const size_t constantBytes = size_t(n1) * kConstantRecordSize;
    const size_t tableBytes = constantBytes + size_t(n3) * kInputRecordSize;
    if (constantBytes > left)
        return Fail("%u constant records need %zu bytes, the file has %zu left", n1, constantBytes, left);
    // Passing this check also guarantees that left - tableBytes in the reserve call cannot wrap.
    if (tableBytes > left)
        return Fail("%u input records after %u constant records need %zu bytes, the file has %zu left", n3, n1,
                    tableBytes, left);
    // The stated variable count is capped by what the remaining bytes could hold: a count of 60000
    // with room for 10 records reserves 10. It is only a hint, as the loops below go by the count
    // in each constant record.
    m_aConstants.reserve(size_t(n1) + n3 + std::min<size_t>(n2, (left - tableBytes) / kVariableRecordSize));
    size_t pos = kHeaderSize;
    // Relies on pos never exceeding size: pos advances by a record's size only after this check
    // has passed for that size, so size - pos does not wrap.
    auto need = [&](size_t n, const char* what) {
        if (size - pos < n)
            return Fail("%s at byte %zu needs %zu bytes, the file has %zu left", what, pos, n, size - pos);
        return true;
    };
    for (u32 c = 0; c < n1; ++c) {
        if (!need(kConstantRecordSize, "constant record"))
            return false;
        const u8* r = data + pos;
        const char* name = nullptr;
        if (!ReadName(r + 1, 97, &name))
            return Fail("constant record at byte %zu has an unterminated name", pos);
        pos += kConstantRecordSize;
        SShaderConstant e;
        e.m_uNameHash = HashName(name).Value();
        e.m_iLocation = i32(Read16(r + 100));
        e.m_eKind = u8(Read16(r + 102) & 0xFF);
        e.m_szName = name;
        // Kept as an index and not a reference, because the push_back calls for the variables may
        // move the vector's storage.
        const size_t bufferIndex = m_aConstants.size();
        m_aConstants.push_back(e);
        const u32 vars = Read16(r + 98);
        // The referenced variables of a buffer form a chain through m_uLink, starting at the
        // buffer. With the buffer at index 4 and variables at 5, 6 and 7, of which 6 is
        // unreferenced, the buffer links to 5 and 5 links to 7. If none is referenced the buffer's
        // link is 0xFFFF.
        size_t previous = SIZE_MAX;
        u16 first = 0xFFFF;
        for (u32 v = 0; v < vars; ++v) {
            if (!need(kVariableRecordSize, "variable record"))
                return false;
            const u8* q = data + pos;
            const char* vname = nullptr;
            if (!ReadName(q + 1, 97, &vname))
                return Fail("variable record at byte %zu has an unterminated name", pos);
            pos += kVariableRecordSize;
            SShaderConstant ve;
            ve.m_uNameHash = HashName(vname).Value();
            ve.m_eKind = SHADER_CONSTANT_VARIABLE;
            ve.m_uOffset = Read16(q + 98);
            ve.m_iLocation = i32(Read16(q + 100));
            ve.m_uCount = Read16(q + 102);
            ve.m_uRows = q[104];
            ve.m_uSubType = q[105];
            ve.m_uParentHash = e.m_uNameHash;
            ve.m_szName = vname;
            const size_t index = m_aConstants.size();
            // Links are 16 bits wide and 0xFFFF means no variable, so 65534 is the highest index a
            // variable may take.
            if (index >= 0xFFFF)
                return Fail("more than 65534 table entries");
            m_aConstants.push_back(ve);
            if (ve.m_iLocation != kUnreferenced) {
                if (previous != SIZE_MAX)
                    m_aConstants[previous].m_uLink = u16(index);
                else
                    first = u16(index);
                previous = index;
            }
        }
        if (m_aConstants[bufferIndex].m_eKind == SHADER_CONSTANT_BUFFER)
            m_aConstants[bufferIndex].m_uLink = first;
    }
    for (u32 i = 0; i < n3; ++i) {
        if (!need(kInputRecordSize, "input record"))
            return false;
        const u8* r = data + pos;
        const char* name = nullptr;
        const char* semantic = nullptr;
        if (!ReadName(r + 1, 96, &name) || !ReadName(r + 97, 25, &semantic))
            return Fail("input record at byte %zu has an unterminated name", pos);
        pos += kInputRecordSize;
        SShaderConstant e;
        e.m_uNameHash = HashName(name).Value();
        e.m_iLocation = i32(Read16(r + 124));
        e.m_eKind = SHADER_CONSTANT_VERTEX_INPUT;
        e.m_uOffset = Read16(r + 122);
        e.m_uParentHash = 11;
        e.m_szName = name;
        // For a vertex input m_uCount holds the slot of its semantic, not an element count.
        e.m_uCount = Semantic::SlotOf(semantic);
        m_aConstants.push_back(e);
    }
    // Compared by subtraction, so a huge length from the file cannot overflow a sum. The length is
    // handed on because nothing requires the text to end in a NUL.
    if (size - pos < length)
        return Fail("source of %u bytes does not fit the %zu bytes left after the tables", length, size - pos);
    *source = reinterpret_cast<const char*>(data + pos);
    *sourceLength = length;
    return true;
}

// Stores pointers into m_aConstants, so it has to run again after entries are added or erased, as
// Resolve does. Variables go into no list here.
void CShader::BuildConstantLists() {
    m_aConstantBuffers.clear();
    m_aResources.clear();
    m_aUnorderedAccess.clear();
    m_aSamplers.clear();
    m_aVertexInputs.clear();
    for (SShaderConstant& c : m_aConstants) {
        switch (c.m_eKind) {
        case SHADER_CONSTANT_BUFFER: m_aConstantBuffers.push_back(&c); break;
        case SHADER_CONSTANT_RESOURCE: m_aResources.push_back(&c); break;
        case SHADER_CONSTANT_UNORDERED: m_aUnorderedAccess.push_back(&c); break;
        case SHADER_CONSTANT_SAMPLER: m_aSamplers.push_back(&c); break;
        case SHADER_CONSTANT_VERTEX_INPUT: m_aVertexInputs.push_back(&c); break;
        default: break;
        }
    }
}

bool CShader::Load(i32 stage, const u8* data, size_t size) {
    const char* source = nullptr;
    u32 length = 0;
    m_error.clear();
    const bool read = ReadReflection(data, size, &source, &length);
    // Set before the failure return, so the stage is known even when the file did not parse. Any
    // value but 0 and 1 becomes -1.
    m_eStage = (stage == 0 || stage == 1) ? stage : -1;
    if (!read)
        return false;
    BuildConstantLists();
    // Without a stage only the tables are wanted: nothing is compiled and the shader does not join
    // the live list.
    if (m_eStage < 0)
        return true;
    // The text must outlive the block the caller frees.
    return CompileAndLink(source, length);
}

// True does not mean that a program exists: the first stage of a pair returns true once compiled,
// and the program is made when the other stage loads. GL calls are made here, so a context must be
// current on the calling thread.
bool CShader::CompileAndLink(const char* source, u32 length) {
    const SGLApi& g = gl();
    Enter(this);
    // Partner: the first live shader of the same key whose other stage is
    // compiled and waiting.
    Pointer<CShader> partner;
    {
        CScopedLock guard(ListLock());
        for (CShader* s : LiveShaders()) {
            if (s == this || s->m_uPairKey != m_uPairKey)
                continue;
            const u32 own = m_eStage == 0 ? s->m_uVertexShader : s->m_uPixelShader;
            const u32 other = m_eStage == 0 ? s->m_uPixelShader : s->m_uVertexShader;
            // A vertex load needs a shader with a pixel object and no vertex object, and the
            // reverse for a pixel load. Linked shaders have both names at 0 and so are not picked
            // again.
            if (own == 0 && other != 0 && s->GetRefCount() > 0) {
                // The reference keeps the partner alive after the lock is released, through the
                // compile and link below.
                partner = s;
                break;
            }
        }
    }
    const GLenum type = m_eStage == 1 ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER;
    const GLuint object = g.CreateShader(type);
    const GLchar* text = source;
    const GLint len = GLint(length);
    g.ShaderSource(object, 1, &text, &len);
    g.CompileShader(object);
    GLint ok = 0;
    g.GetShaderiv(object, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        GLsizei n = 0;
        g.GetShaderInfoLog(object, sizeof(log) - 1, &n, log);
        g.DeleteShader(object);
        return Fail("%s stage failed to compile: %s", m_eStage == 1 ? "pixel" : "vertex", log);
    }
    if (m_eStage == 1) {
        m_uPixelShader = object;
        m_bOwnsPixelShader = 1;
    } else {
        m_uVertexShader = object;
        m_bOwnsVertexShader = 1;
    }
    if (!partner)
        return true;

    CShader* pixel = m_eStage == 1 ? this : partner.Get();
    CShader* vertex = m_eStage == 1 ? partner.Get() : this;
    const GLuint program = g.CreateProgram();
    g.AttachShader(program, vertex->m_uVertexShader);
    g.AttachShader(program, pixel->m_uPixelShader);
    g.LinkProgram(program);
    g.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        GLsizei n = 0;
        g.GetProgramInfoLog(program, sizeof(log) - 1, &n, log);
        g.DeleteProgram(program);
        // Both stages stay compiled and unpaired: a corrected stage loaded
        // again can still pair with the other.
        return Fail("program failed to link: %s", log);
    }
    g_linked.fetch_add(1);
    // GL only marks an attached shader for deletion and frees it when the program goes, so the
    // program keeps working. The names are then cleared on both sides, or they would be deleted
    // again later.
    g.DeleteShader(vertex->m_uVertexShader);
    g.DeleteShader(pixel->m_uPixelShader);
    m_uProgram = program;
    m_bOwnsProgram = 1;
    m_uVertexShader = m_uPixelShader = 0;
    m_bOwnsVertexShader = m_bOwnsPixelShader = 0;
    partner->m_uVertexShader = partner->m_uPixelShader = 0;
    partner->m_bOwnsVertexShader = partner->m_bOwnsPixelShader = 0;
    partner->m_uProgram = program;
    // Both shaders hold the program's name but only the one that linked it deletes it.
    partner->m_bOwnsProgram = 0;
    // Shared by both calls, so a uniform used by both stages is uploaded once. If both have a
    // variable at location 4, the pixel shader, resolved first, lists it and the vertex shader
    // skips it.
    std::vector<i32> taken;
    pixel->Resolve(program, taken);
    vertex->Resolve(program, taken);
    return true;
}

void CShader::Resolve(u32 program, std::vector<i32>& taken) {
    const SGLApi& g = gl();
    size_t i = 0;
    while (i < m_aConstants.size()) {
        SShaderConstant& e = m_aConstants[i];
        i32 location = 0;
        bool keep = true;
        switch (e.m_eKind) {
        case SHADER_CONSTANT_RESOURCE: {
            // A resource "Diffuse" is looked up as "SAMPLER_Diffuse". Names from the file have at
            // most 96 characters, so prefix and terminator fit in 128.
            char name[128];
            std::snprintf(name, sizeof(name), "SAMPLER_%s", e.m_szName.c_str());
            location = g.GetUniformLocation(program, name);
            keep = location >= 0;
            break;
        }
        case SHADER_CONSTANT_SAMPLER:
            location = g.GetUniformLocation(program, e.m_szName.c_str());
            keep = location >= 0;
            break;
        case SHADER_CONSTANT_VERTEX_INPUT:
            location = g.GetAttribLocation(program, e.m_szName.c_str());
            keep = location >= 0;
            break;
        // A buffer has no location of its own: it stays if at least one variable naming it as
        // parent is an active uniform. The locations found are stored in the variables at once,
        // for the upload list below.
        case SHADER_CONSTANT_BUFFER: {
            bool any = false;
            for (SShaderConstant& v : m_aConstants)
                if (v.m_eKind == SHADER_CONSTANT_VARIABLE && v.m_uParentHash == e.m_uNameHash) {
                    const i32 l = g.GetUniformLocation(program, v.m_szName.c_str());
                    if (l >= 0) {
                        v.m_iLocation = l;
                        any = true;
                    }
                }
            keep = any;
            break;
        }
        default:
            break;
        }
        if (!keep) {
            // The next entry slides into position i, so i is not advanced.
            m_aConstants.erase(m_aConstants.begin() + i);
            continue;
        }
        // For other kinds location is still 0, and storing it would wipe the value a variable or
        // buffer already has.
        if (e.m_eKind == SHADER_CONSTANT_RESOURCE || e.m_eKind == SHADER_CONSTANT_SAMPLER ||
            e.m_eKind == SHADER_CONSTANT_VERTEX_INPUT)
            e.m_iLocation = location;
        ++i;
    }
    // Must follow the erasing, which moved entries, and precede the loop below, which searches
    // m_aConstantBuffers. Nothing is erased after it, so the variable pointers stored below match
    // the final table.
    BuildConstantLists();
    m_aUploadVariables.clear();
    for (SShaderConstant& v : m_aConstants) {
        if (v.m_eKind != SHADER_CONSTANT_VARIABLE || v.m_iLocation == ShaderFile::kUnreferenced ||
            v.m_iLocation == 0xFFFF)
            continue;
        for (size_t b = 0; b < m_aConstantBuffers.size(); ++b)
            if (m_aConstantBuffers[b]->m_uNameHash == v.m_uParentHash) {
                // From here on the link is the buffer's position in m_aConstantBuffers, no longer
                // the next variable. It is set before the test for taken locations, so a variable
                // left to the other stage has it too.
                v.m_uLink = u16(b);
                break;
            }
        if (std::find(taken.begin(), taken.end(), v.m_iLocation) != taken.end())
            continue;
        taken.push_back(v.m_iLocation);
        m_aUploadVariables.push_back(&v);
    }
}
