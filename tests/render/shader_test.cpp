/*
 * Loads vertex and pixel shader files, mostly built in memory, and checks the GL objects and
 * tables that come out. Stage 0 and stage 1 files loaded under one pair key are linked when the
 * second arrives, and their tables are then reduced to what the program uses. Files loaded as
 * stage 2 are only read, which lets the table tests do without valid source. Malformed files have
 * to fail with a message and leave no compiled shader.
 */
#include "gl_fixture.h"
#include "shader_file.h"

#include "render/resources/render_states.h"
#include "bench/alloc_counter.h"
#include "render/shaders/shader.h"

#include <thread>

namespace {

// u_Unused is declared but not read, so the linker drops it. u_Shared is declared in both stages,
// to test that one program uniform is uploaded through a single stage.
const char* kVertex =
    "#version 100\n"
    "attribute vec3 a_Position;\n"
    "attribute vec2 a_TexCoord;\n"
    "uniform mat4 u_World;\n"
    "uniform mat4 u_Shared;\n"
    "uniform vec4 u_Unused;\n"
    "varying mediump vec2 v_Uv;\n"
    "void main() { v_Uv = a_TexCoord; gl_Position = u_Shared * u_World * vec4(a_Position, 1.0); }\n";
// u_Shared is marked highp because the default here is mediump, while the vertex stage's is highp;
// a uniform in both stages must have the same precision to link.
const char* kPixel =
    "#version 100\n"
    "precision mediump float;\n"
    "uniform sampler2D SAMPLER_diffuseMap;\n"
    "uniform highp mat4 u_Shared;\n"
    "varying mediump vec2 v_Uv;\n"
    "void main() { gl_FragColor = texture2D(SAMPLER_diffuseMap, v_Uv) * u_Shared[0]; }\n";

// Describes more than the source holds: the buffer "Gone" with its variable and the input
// a_Missing have no counterpart in kVertex. In total there are 2 constants, 4 variables and 3
// inputs. The offsets 0, 64 and 128 follow from two 64-byte matrices.
std::vector<u8> VertexFile() {
    CShaderFileBuilder b;
    b.Constant("Object", 3, 0, 2);
    b.Variable("u_World", 0, 0, 1, 4);
    b.Variable("u_Shared", 64, 0, 1, 4);
    b.Variable("u_Unused", 128, 0, 1, 1);
    b.Constant("Gone", 1, 1, 2);
    b.Variable("u_NotThere", 0, 0, 1, 1);
    b.Input("a_Position", "POSITION", 0, 0);
    b.Input("a_TexCoord", "TEXCOORD", 1, 1);
    b.Input("a_Missing", "WHATEVER", 0, 2);
    return b.Finish(kVertex);
}

// The texture and its sampler are two records, but GLSL has a single uniform, SAMPLER_diffuseMap,
// so both must resolve to the same location. The shared matrix keeps offset 64, its place in the
// vertex stage's "Object" buffer.
std::vector<u8> PixelFile() {
    CShaderFileBuilder b;
    b.Constant("diffuseMap", 0, 0, 0);
    b.Constant("SAMPLER_diffuseMap", 0, 0, 1);
    b.Constant("Object", 1, 0, 2);
    b.Variable("u_Shared", 64, 0, 1, 4);
    return b.Finish(kPixel);
}

// Looks up by name hash and returns the first match, or null. The pointer leads into the shader's
// own table, so it must not be used after that shader is gone.
const SShaderConstant* Find(const CShader& s, const char* name) {
    const u32 h = HashName(name).Value();
    for (const SShaderConstant& c : s.m_aConstants)
        if (c.m_uNameHash == h)
            return &c;
    return nullptr;
}

class ShaderTest : public GLFixture {
protected:
    // The pair key is set before Load, because Load is where a shader meets its partner. Tests
    // that must not pair with another shader pass a key of their own.
    Pointer<CShader> Make(i32 stage, const std::vector<u8>& file, const char* key = "Shaders/Test") {
        Pointer<CShader> s = RenderResource::Create<CShader>();
        s->m_uPairKey = HashName(key).Value();
        m_results.push_back(s->Load(stage, file.data(), file.size()));
        return s;
    }
    // One result per Make call, in call order: index 0 is the first shader loaded, back() the
    // latest.
    std::vector<bool> m_results;
};

TEST_F(ShaderTest, EitherOrderLinksOneProgramSharedByBoth) {
    // Pass 0 loads the vertex stage first, pass 1 the pixel stage. The checks on tables name the
    // stage, those on ownership go by load order.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        // The counter is shared by all shaders, so the test looks at its growth. One pair must add
        // exactly one program.
        const u32 before = CShader::LinkedProgramCount();
        Pointer<CShader> first = order == 0 ? Make(0, VertexFile()) : Make(1, PixelFile());
        EXPECT_EQ(first->m_uProgram, 0u);
        Pointer<CShader> second = order == 0 ? Make(1, PixelFile()) : Make(0, VertexFile());
        CShader* vertex = order == 0 ? first.Get() : second.Get();
        CShader* pixel = order == 0 ? second.Get() : first.Get();
        EXPECT_EQ(CShader::LinkedProgramCount(), before + 1) << second->GetError();
        ASSERT_NE(vertex->m_uProgram, 0u);
        EXPECT_EQ(vertex->m_uProgram, pixel->m_uProgram);
        // The stage that completes the pair owns the program; the other just refers to it.
        EXPECT_EQ(second->m_bOwnsProgram, 1);
        EXPECT_EQ(first->m_bOwnsProgram, 0);
        // Once linked, neither stage keeps its separate shader object.
        EXPECT_EQ(vertex->m_uVertexShader, 0u);
        EXPECT_EQ(pixel->m_uPixelShader, 0u);

        // Resolved tables: unused entries dropped, the shared matrix listed once,
        // through the pixel stage.
        EXPECT_EQ(Find(*vertex, "Gone"), nullptr);
        EXPECT_EQ(Find(*vertex, "a_Missing"), nullptr);
        // "Object" is left, while "Gone" went because none of its variables is in the program. In
        // the same way two of the three inputs remain.
        ASSERT_EQ(vertex->m_aConstantBuffers.size(), 1u);
        ASSERT_EQ(vertex->m_aVertexInputs.size(), 2u);
        const SShaderConstant* uv = Find(*vertex, "a_TexCoord");
        ASSERT_NE(uv, nullptr);
        EXPECT_EQ(uv->m_uCount, 2u);  // TEXCOORD slot
        EXPECT_EQ(uv->m_uOffset, 1u);
        EXPECT_EQ(uv->m_iLocation, glGetAttribLocation(vertex->m_uProgram, "a_TexCoord"));
        ASSERT_EQ(pixel->m_aResources.size(), 1u);
        ASSERT_EQ(pixel->m_aSamplers.size(), 1u);
        const i32 sampler = glGetUniformLocation(pixel->m_uProgram, "SAMPLER_diffuseMap");
        EXPECT_EQ(pixel->m_aResources[0]->m_iLocation, sampler);
        EXPECT_EQ(pixel->m_aSamplers[0]->m_iLocation, sampler);
        const i32 shared = glGetUniformLocation(pixel->m_uProgram, "u_Shared");
        // Compares by location, as both stages see the shared matrix at the same place in the one
        // program.
        auto listed = [&](const CShader& s) {
            for (const SShaderConstant* v : s.m_aUploadVariables)
                if (v->m_iLocation == shared)
                    return true;
            return false;
        };
        EXPECT_TRUE(listed(*pixel));
        EXPECT_FALSE(listed(*vertex));
        ASSERT_EQ(vertex->m_aUploadVariables.size(), 1u);  // u_World; u_Unused was optimised away
        EXPECT_EQ(vertex->m_aUploadVariables[0]->m_uNameHash, HashName("u_World").Value());
        EXPECT_EQ(vertex->m_aUploadVariables[0]->m_uLink, 0u);
    }
}

// The render thread may be drawing with a program while a loading thread
// drops the last reference to its shaders: the program goes only when the
// render thread's lane runs, on the thread that owns the GL objects.
TEST_F(ShaderTest, ALinkedPairLetGoOnAnotherThreadIsDestroyedOnTheRenderLane) {
    ResourceRegistry& registry = ResourceRegistry::Instance();
    // Clears out what earlier tests released, so that a pending release seen later can only come
    // from this pair.
    registry.UpdateLane(1);
    ASSERT_FALSE(registry.HasPendingReleases());
    Pointer<CShader> vertex = Make(0, VertexFile(), "Shaders/Handed");
    Pointer<CShader> pixel = Make(1, PixelFile(), "Shaders/Handed");
    const u32 program = pixel->m_uProgram;
    ASSERT_NE(program, 0u) << pixel->GetError();
    // The references are moved in, not copied, so the two Resets on the loading thread drop the
    // last ones. The lambda is mutable because Reset changes its captures.
    std::thread loader([v = std::move(vertex), p = std::move(pixel)]() mutable {
        v.Reset();
        p.Reset();
    });
    // After the join the references are certainly gone, and the program must still exist because
    // lane 1 has not run since.
    loader.join();
    EXPECT_TRUE(registry.HasPendingReleases()) << "destroyed on the loading thread";
    EXPECT_EQ(glIsProgram(program), GL_TRUE);
    registry.UpdateLane(1);
    EXPECT_FALSE(registry.HasPendingReleases());
    EXPECT_EQ(glIsProgram(program), GL_FALSE) << "the program outlived its shaders";
}

// A stage without a partner loads successfully and keeps its own shader object. Its tables stay as
// read, with a_Missing still listed, and the upload list stays empty because there is no program
// to take locations from.
TEST_F(ShaderTest, LoneStageStaysCompiledAndUnresolved) {
    Pointer<CShader> v = Make(0, VertexFile(), "Shaders/Lone");
    EXPECT_TRUE(m_results.back());
    EXPECT_NE(v->m_uVertexShader, 0u);
    EXPECT_EQ(v->m_uProgram, 0u);
    EXPECT_NE(Find(*v, "a_Missing"), nullptr);
    EXPECT_TRUE(v->m_aUploadVariables.empty());
}

TEST_F(ShaderTest, OtherStagesAreReadButNotCompiled) {
    Pointer<CShader> s = Make(2, VertexFile());
    EXPECT_TRUE(m_results.back());
    EXPECT_EQ(s->m_eStage, -1);
    EXPECT_EQ(s->m_uVertexShader, 0u);
    // 2 constants, 4 variables and 3 inputs: all records are kept, as no program exists to drop
    // any.
    EXPECT_EQ(s->m_aConstants.size(), 9u);
}

TEST_F(ShaderTest, CompileFailureIsReportedWithTheInfoLog) {
    CShaderFileBuilder b;
    Pointer<CShader> s = Make(0, b.Finish("#version 100\nvoid main() { gl_Position = undefinedThing; }\n"));
    EXPECT_FALSE(m_results.back());
    EXPECT_EQ(s->m_uVertexShader, 0u);
    EXPECT_NE(s->GetError().find("failed to compile"), std::string::npos) << s->GetError();
    // The offending identifier can only come from the compiler's info log, so finding it shows
    // that the log was added to the message.
    EXPECT_NE(s->GetError().find("undefinedThing"), std::string::npos) << s->GetError();
}

// Each stage compiles on its own; the pixel stage reads a varying that the vertex stage does not
// write, so the fault appears at link time. It is reported by the shader loaded second, and
// neither stage is left with a program.
TEST_F(ShaderTest, LinkFailureIsReportedAndLeavesNoProgram) {
    CShaderFileBuilder vb, pb;
    Pointer<CShader> v = Make(0, vb.Finish("#version 100\nvoid main() { gl_Position = vec4(0.0); }\n"), "Shaders/Bad");
    Pointer<CShader> p = Make(1,
                              pb.Finish("#version 100\nprecision mediump float;\nvarying vec4 v_NeverWritten;\n"
                                        "void main() { gl_FragColor = v_NeverWritten; }\n"),
                              "Shaders/Bad");
    ASSERT_TRUE(m_results[0]);
    EXPECT_FALSE(m_results[1]);
    EXPECT_EQ(p->m_uProgram, 0u);
    EXPECT_EQ(v->m_uProgram, 0u);
    EXPECT_NE(p->GetError().find("failed to link"), std::string::npos) << p->GetError();
    // Longer than the fixed prefix, which means the linker's own text follows it.
    EXPECT_GT(p->GetError().size(), std::string("program failed to link: ").size());
}

TEST_F(ShaderTest, FilesWhoseCountsOrLengthsDoNotFitAreRejected) {
    const std::string src = "void main() {}";
    struct SCase {
        const char* what;
        std::vector<u8> file;
        const char* message;
    };
    CShaderFileBuilder one;
    // Announces two variables with one record present. The reader then finds just the 14 bytes of
    // source where a 106-byte variable record should be.
    one.Constant("Buf", 2, 0, 2);
    one.Variable("a", 0, 0, 1, 1);  // a second variable is announced but missing
    CShaderFileBuilder inputs;
    inputs.Input("a", "POSITION", 0, 0);
    std::vector<u8> unterminated = CShaderFileBuilder().Finish("");
    {
        CShaderFileBuilder b;
        b.Constant(std::string(120, 'x'), 0, 0, 0);
        unterminated = b.Finish(src);
        // Index 109: 12 header bytes, the record's leading byte, then the last of the 97 name
        // bytes. With no zero in the field the name has no end.
        unterminated[12 + 1 + 96] = 'x';  // the name field's last byte
    }
    const SCase cases[] = {
        {"short header", std::vector<u8>(5, 0), "header"},
        {"constant count", CShaderFileBuilder().Finish(src, 3), "constant record"},
        {"variable records", one.Finish(src), "variable record"},
        {"input count", inputs.Finish(src, -1, -1, 4), "input record"},
        {"source length", CShaderFileBuilder().Finish(src, -1, -1, -1, 0x7FFFFFFF), "source of"},
        {"unterminated name", unterminated, "unterminated"},
    };
    // Each message fragment names the part that did not fit, so a file refused for a different
    // reason also fails the test.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Pointer<CShader> s = RenderResource::Create<CShader>();
        EXPECT_FALSE(s->Load(0, c.file.data(), c.file.size()));
        EXPECT_NE(s->GetError().find(c.message), std::string::npos) << s->GetError();
        EXPECT_EQ(s->m_uVertexShader, 0u);
    }
}

// A damaged file's counts must not make the reader reserve room for records
// its bytes could never hold: it is refused (or read) with room for what is
// there.
TEST_F(ShaderTest, LargeCountsInASmallFileReserveOnlyWhatTheFileHolds) {
    const std::string src = "void main() {}";
    CShaderFileBuilder one;
    one.Constant("Buf", 1, 0, 2);
    one.Variable("a", 0, 0, 1, 1);
    struct SCase {
        const char* what;
        std::vector<u8> file;
        bool accepted;
        const char* message;
    };
    // 65535 constant records of 104 bytes would need over 6.8 million bytes, in files far smaller
    // than that. One of these files is still readable, as the constant's own variable count
    // decides how many records follow.
    const SCase cases[] = {
        {"every count", CShaderFileBuilder().Finish(src, 0xFFFF, 0xFFFF, 0xFFFF), false, "constant record"},
        {"constant count", CShaderFileBuilder().Finish(src, 0xFFFF), false, "constant record"},
        {"input count", CShaderFileBuilder().Finish(src, -1, -1, 0xFFFF), false, "input record"},
        // The variable count is only a hint: an over-count still reads.
        {"variable count", one.Finish(src, -1, 0xFFFF), true, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Pointer<CShader> s = RenderResource::Create<CShader>();
        const char* source = nullptr;
        u32 length = 0;
        // Counts allocations around ReadReflection alone. Pop comes before the checks, whose
        // messages allocate memory too.
        CCountingEntry counter;
        ASSERT_TRUE(counter.Push());
        const bool read = s->ReadReflection(c.file.data(), c.file.size(), &source, &length);
        counter.Pop();
        EXPECT_EQ(read, c.accepted) << s->GetError();
        EXPECT_NE(s->GetError().find(c.message), std::string::npos) << s->GetError();
        // Looks at the largest single allocation, which is where a table reserved by the header's
        // count would show.
        EXPECT_LT(counter.OwnerLargest(), 4096u) << "for a file of " << c.file.size() << " bytes";
        if (read) {
            EXPECT_EQ(s->m_aConstants.size(), 2u);
            // Built from pointer and length, since the source is described by both and need not
            // end in a zero.
            EXPECT_EQ(std::string(source, length), src);
        }
    }
}

// Entries are stored in file order: Buf is 0, its variables a, b and c are 1 to 3, the long name
// is 4 and the inputs are 5 and 6. Links are indices into this table, with 0xFFFF for none, so b's
// link of 3 is c.
TEST_F(ShaderTest, TableRecordsKeepTheirFields) {
    CShaderFileBuilder b;
    b.Constant("Buf", 3, 7, 2);
    b.Variable("a", 0, 999, 1, 1);
    b.Variable("b", 16, 3, 2, 4);
    b.Variable("c", 48, 4, 1, 1);
    b.Constant(std::string(96, 'n'), 0, 0, 0);
    b.Input("e", "", 0, 0);
    b.Input("unknown", "NOPE", 0, 1);
    // The header under-counts the variables: the table grows as needed.
    const std::vector<u8> file = b.Finish("", -1, 1);
    Pointer<CShader> s = RenderResource::Create<CShader>();
    ASSERT_TRUE(s->Load(2, file.data(), file.size()));
    ASSERT_EQ(s->m_aConstants.size(), 7u);
    const SShaderConstant& buf = s->m_aConstants[0];
    EXPECT_EQ(buf.m_iLocation, 7);
    EXPECT_EQ(buf.m_uLink, 2u);  // first referenced variable: "b"
    EXPECT_EQ(s->m_aConstants[2].m_uLink, 3u);
    EXPECT_EQ(s->m_aConstants[2].m_uRows, 4u);
    EXPECT_EQ(s->m_aConstants[2].m_uCount, 2u);
    EXPECT_EQ(s->m_aConstants[2].m_uParentHash, buf.m_uNameHash);
    EXPECT_EQ(s->m_aConstants[1].m_uLink, 0xFFFFu);
    // The stored name is cut to 95 characters, but the hash is taken over all 96, so a lookup by
    // the full name still finds the entry.
    EXPECT_EQ(s->m_aConstants[4].m_szName.Length(), 95u);
    EXPECT_EQ(s->m_aConstants[4].m_uNameHash, HashName(std::string(96, 'n').c_str()).Value());
    EXPECT_EQ(s->m_aConstants[5].m_uCount, 6u);  // empty semantic
    EXPECT_EQ(s->m_aConstants[6].m_uCount, 1u);  // unknown semantic
}

TEST_F(ShaderTest, BundledSpriteShadersPair) {
    for (const char* name : {"sprite_untextured", "sprite_textured"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string("shaders/") + name;
        const std::vector<u8> vsl = ReadBundleFile((base + ".vsl").c_str());
        const std::vector<u8> psl = ReadBundleFile((base + ".psl").c_str());
        ASSERT_FALSE(vsl.empty());
        // The shader's name is the pair key, which keeps the untextured and textured pairs apart.
        Pointer<CShader> v = Make(0, vsl, name);
        Pointer<CShader> p = Make(1, psl, name);
        ASSERT_NE(p->m_uProgram, 0u) << p->GetError();
        EXPECT_GE(v->m_aVertexInputs.size(), 2u);
        EXPECT_EQ(v->m_aUploadVariables.size(), 1u);
    }
}

TEST_F(ShaderTest, InputLayoutFollowsTheProgramsInputs) {
    Pointer<CShader> v = Make(0, VertexFile(), "Shaders/Layout");
    Pointer<CShader> p = Make(1, PixelFile(), "Shaders/Layout");
    ASSERT_NE(v->m_uProgram, 0u);
    Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
    // The entries take 12, 4 and 8 bytes and the last one adds none, giving 24. The colour entry
    // is not kept as an element but still takes its 4 bytes, so the texture coordinate starts at
    // 16 and not at 12.
    const SVertexDeclEntry decl[] = {{2, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {1, 2, 1, 0, {}}, {11, 0, 0, 0, {}}};
    layout->Initialise(v.Get(), decl);
    EXPECT_EQ(layout->GetVertexSize(0), 24u);
    ASSERT_EQ(layout->GetElementCount(), 2u);  // COLOR is not an input of the program
    EXPECT_EQ(layout->GetElement(0).uOffset, 0u);
    EXPECT_EQ(layout->GetElement(1).uOffset, 16u);
    // The location comes from the linked program, so the layout must be initialised after both
    // stages are loaded.
    EXPECT_EQ(layout->GetElement(1).iLocation, glGetAttribLocation(v->m_uProgram, "a_TexCoord"));
}

}  // namespace
