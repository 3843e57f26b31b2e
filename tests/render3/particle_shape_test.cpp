/*
 * Checks the parts that particles are made from, without a GL device: spawn shapes, size ranges,
 * the quad index pattern and the vertices written for a live particle. The shape and size tests
 * sample straight from the object with a seeded generator, so each run repeats the same values.
 * The vertex tests go the longer way, from property text through a manager and an instance to the
 * emitter's renderer, which writes four vertices per particle into a buffer the test supplies.
 */
#include "render/particle/particle_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Draws a sample took: the offset at which a fresh generator of the same
// seed continues where the used one stands.
u32 DrawsTaken(const IParticleShape& shape, u32 seed, SParticleVec4& out) {
    MersenneTwister used(seed);
    shape.Sample(out, used);
    // If sampling took two values, this is the third output, and the fresh generator yields it at
    // k = 2.
    const u32 next = used.Next();
    MersenneTwister fresh(seed);
    for (u32 k = 0; k < 1000; ++k)
        if (fresh.Next() == next) return k;
    return ~0u;
}

TEST(ParticleShapes, SphereOfEqualRadiiDrawsNoRadius) {
    std::unique_ptr<IParticleShape> s(ParticleShapes::Build(SHAPE_SPHERE, {2, 2, 0, 1}));
    for (u32 seed = 1; seed < 50; ++seed) {
        SParticleVec4 p;
        const u32 draws = DrawsTaken(*s, seed, p);
        // The values are drawn in threes, with nothing extra for the radius because both radii are
        // 2. DrawsTaken also fills p for the distance check.
        EXPECT_EQ(draws % 3, 0u);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.0f, 1e-4f);
    }
    std::unique_ptr<IParticleShape> shell(ParticleShapes::Build(SHAPE_SPHERE, {3, 1, 0, 1}));
    for (u32 seed = 1; seed < 50; ++seed) {
        SParticleVec4 p;
        // With radii 3 and 1 one more value is drawn for the distance, so the count leaves
        // remainder 1, such as 4 or 7.
        EXPECT_EQ(DrawsTaken(*shell, seed, p) % 3, 1u);
        const f32 r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        EXPECT_GE(r, 1.0f - 1e-4f);
        EXPECT_LE(r, 3.0f + 1e-4f);
    }
}

TEST(ParticleShapes, LineAndBoxStayInTheirBounds) {
    // The line's 4 is a full length along y, giving -2 to 2. The box's 2, 4 and 6 are full edge
    // lengths, with half of each on either side of the origin.
    std::unique_ptr<IParticleShape> line(ParticleShapes::Build(SHAPE_LINE, {4, 0, 0, 1}));
    std::unique_ptr<IParticleShape> box(ParticleShapes::Build(SHAPE_BOX, {2, 4, 6, 0}));
    EXPECT_EQ(line->Kind(), u32(SHAPE_KIND_LINE));
    EXPECT_EQ(box->Kind(), u32(SHAPE_KIND_BOX));
    MersenneTwister g(7);
    for (int k = 0; k < 500; ++k) {
        SParticleVec4 p;
        line->Sample(p, g);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_GE(p.y, -2.0f);
        EXPECT_LE(p.y, 2.0f);
        box->Sample(p, g);
        EXPECT_TRUE(p.x >= -1 && p.x <= 1 && p.y >= -2 && p.y <= 2 && p.z >= -3 && p.z <= 3);
        EXPECT_EQ(p.w, 0.0f);
        EXPECT_TRUE(box->Contains(p));
    }
}

TEST(ParticleShapes, DiscCylinderAndConeSampleInsideThemselves) {
    const u32 types[] = {SHAPE_DISC, SHAPE_CYLINDER, SHAPE_CONE};
    MersenneTwister g(11);
    for (u32 type : types) {
        std::unique_ptr<IParticleShape> s(ParticleShapes::Build(type, {4, 1, 2, 1}));
        ASSERT_TRUE(s);
        for (int k = 0; k < 200; ++k) {
            SParticleVec4 p;
            s->Sample(p, g);
            // Sample is checked against the shape's own Contains, so this shows that the two agree
            // with each other.
            EXPECT_TRUE(s->Contains(p)) << type << ": " << p.x << " " << p.y << " " << p.z;
        }
        std::unique_ptr<IParticleShape> copy(s->Clone());
        EXPECT_EQ(copy->Kind(), s->Kind());
    }
    EXPECT_EQ(ParticleShapes::Build(7, {1, 1, 1, 1}), nullptr);
}

TEST(ParticleShapes, SizeRanges) {
    MersenneTwister g(3);
    SParticleVec4 p;
    // With x, y and z at zero, the 10 in w supplies the size for all three axes, and the result's
    // own w is 1.
    CSizeRange defaults({0, 0, 0, 10}, {0, 0, 0, 10}, SIZE_LOCK_NONE);
    defaults.Sample(p, g);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 10.0f);
    EXPECT_EQ(p.z, 10.0f);
    EXPECT_EQ(p.w, 1.0f);
    // A full lock copies one sample from the x range, 1 to 2, to each axis; the ranges for y and z
    // have no effect.
    CSizeRange locked({1, 5, 9, 0}, {2, 6, 10, 0}, SIZE_LOCK_XYZ);
    for (int k = 0; k < 100; ++k) {
        locked.Sample(p, g);
        EXPECT_EQ(p.x, p.y);
        EXPECT_EQ(p.x, p.z);
        EXPECT_GE(p.x, 1.0f);
        EXPECT_LE(p.x, 2.0f);
    }
    CSizeRange outside({1, 5, 9, 0}, {2, 6, 10, 0}, 6);
    outside.Sample(p, g);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 1.0f);
    EXPECT_EQ(p.z, 1.0f);
}

// ---------------------------------------------------------------------------

TEST(ParticleIndices, SixteenBitsUntilTheIndicesNoLongerFit) {
    // Six indices per particle: 10922 make 65532, which still fits in 16 bits, and 10923 make
    // 65538, which does not. The limit is on the index count, as the vertex numbers, below 44000,
    // would fit either way.
    EXPECT_EQ(ParticleIndices::IndexSize(10922), 2u);
    EXPECT_EQ(ParticleIndices::IndexSize(10923), 4u);
    u32 big[12];
    // The second argument is the index size in bytes and must match the array's element type. The
    // second quad repeats the first with 4 added to each index.
    ParticleIndices::Build(2, 4, big);
    const u32 expected[12] = {2, 1, 0, 3, 1, 2, 6, 5, 4, 7, 5, 6};
    for (u32 k = 0; k < 12; ++k) EXPECT_EQ(big[k], expected[k]);
    u16 small[6];
    ParticleIndices::Build(1, 2, small);
    EXPECT_EQ(small[0], 2u);
    EXPECT_EQ(small[3], 3u);
}

// Holds one manager and one instance for the vertex tests. The registry is updated after each
// handle is dropped, because releases are deferred.
class ParticleVertices : public ::testing::Test {
protected:
    void TearDown() override {
        m_instance.Reset();
        ResourceRegistry::Instance().Update();
        m_manager.Reset();
        ResourceRegistry::Instance().Update();
    }
    // Returns a borrowed pointer; m_instance holds the reference, and a second call would replace
    // both handles. The checks use EXPECT because ASSERT macros need a void function.
    CParticleSystemInstance* Make(const std::string& props) {
        m_manager = CParticleManager::Create();
        const std::string text =
            "<P><Class Type=\"CParticleEmitterTemplate\">" + props + "</Class></P>";
        EXPECT_TRUE(m_manager->LoadSystemFromMemory("v", text.data(), u32(text.size())));
        m_instance = m_manager->CreateInstance("v", {0, 0, 0, 1}, 0);
        return m_instance.Get();
    }
    Pointer<CParticleManager> m_manager;
    Pointer<CParticleSystemInstance> m_instance;
};

std::string Prop(const char* name, const char* value) {
    return std::string("<Property Name=\"") + name + "\">" + value + "</Property>";
}

TEST_F(ParticleVertices, TextureFramesAndFadeReachTheVertices) {
    CParticleSystemInstance* i =
        Make(Prop("Emitter Burst Type", "Burst") + Prop("Emitter Burst_1 Num Particles to Burst", "1") +
             Prop("Max Age", "100") + Prop("Animation Length", "4") + Prop("Frame Rate", "8") +
             Prop("Texture Length(in frames)", "4") + Prop("Colour", "1 1 1 1") + Prop("Start Min Size", "2 3 0 0") +
             Prop("Start Max Size", "2 3 0 0") + Prop("End Min Size", "2 3 0 0") + Prop("End Max Size", "2 3 0 0") +
             Prop("End Alpha", "1"));
    i->Restart();
    i->Update(0.0f);
    // Each step of 0.125 s at 8 frames per second is one frame, and the first step shows frame 0,
    // so four steps reach frame 3. Of 4 frames, that one covers 3/4 to 4/4 of the texture width.
    for (int k = 0; k < 4; ++k) i->Update(0.125f);  // frame 3
    SParticleEmitterEntry* e = i->GetEntry(0);
    e->pRenderer->SetFade(0.5f);
    std::vector<SParticleVertex> vb(4 * i->GetRenderer()->GetTotalParticles());
    e->pRenderer->WriteVertices(vb.data());
    ASSERT_EQ(e->pRenderer->GetWrittenCount(), 1u);
    EXPECT_FLOAT_EQ(vb[0].afTex1[2], 0.75f);
    EXPECT_FLOAT_EQ(vb[1].afTex1[2], 1.0f);
    EXPECT_EQ(vb[0].afTex1[0], -2.0f);
    EXPECT_EQ(vb[3].afTex1[1], 3.0f);
    EXPECT_EQ(vb[0].aColour[3], 127u);  // 255 * 0.5, truncated
    EXPECT_EQ(vb[0].aColour[0], 255u);
    // With a fade of zero the particle is still alive, but no vertices are written for it.
    e->pRenderer->SetFade(0.0f);
    e->pRenderer->WriteVertices(vb.data());
    EXPECT_EQ(e->pRenderer->GetWrittenCount(), 0u);
}

TEST_F(ParticleVertices, RotatableParticlesTurnTheirCorners) {
    CParticleSystemInstance* i =
        Make(Prop("Emitter Burst Type", "Burst") + Prop("Emitter Burst_1 Num Particles to Burst", "1") +
             Prop("Max Age", "100") + Prop("Source Particle Type", "Non-Billboarded(rotateable particles)") +
             Prop("Rotation Initial", "0 0 1.5707963 0") + Prop("Start Min Size", "1 2 0 0") +
             Prop("Start Max Size", "1 2 0 0"));
    i->Restart();
    i->Update(0.0f);
    SParticleEmitterEntry* e = i->GetEntry(0);
    e->pRenderer->SetFade(1.0f);
    std::vector<SParticleVertex> vb(4 * i->GetRenderer()->GetTotalParticles());
    e->pRenderer->WriteVertices(vb.data());
    ASSERT_EQ(e->pRenderer->GetWrittenCount(), 1u);
    // Corner (+1, -2) turned a quarter about z (row vectors): (2, 1).
    EXPECT_NEAR(vb[1].afPosition[0], 2.0f, 1e-5f);
    EXPECT_NEAR(vb[1].afPosition[1], 1.0f, 1e-5f);
    EXPECT_NEAR(vb[1].afPosition[2], 0.0f, 1e-5f);
}

TEST_F(ParticleVertices, LargeEmittersUseThirtyTwoBitIndices) {
    // 10923 is the first count past 16 bits. No update has run, so the total is the capacity from
    // Max Particles.
    CParticleSystemInstance* i = Make(Prop("Max Particles", "10923"));
    EXPECT_EQ(i->GetRenderer()->GetIndexSize(), 4u);
    EXPECT_EQ(i->GetRenderer()->GetTotalParticles(), 10923u);
    EXPECT_EQ(CParticleRenderer::SortKey(8), (u64(8 * 32 | 0x200) << 32) | 0xFFFFE000u);
}

}  // namespace
