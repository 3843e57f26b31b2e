/*
 * Builds small particle documents as strings, parses them and checks which values end up in the
 * emitter templates, settings and paths. File, Emitter and Prop nest to make the text, Parse turns
 * it into a system, and the tests read the results by index in document order. The later tests
 * skip the parser and work on descriptors found through Field, or on templates and paths they
 * construct themselves. Each test makes its own objects and shares only the static type
 * information, which it just reads, so the tests can run in any order.
 */
#include "render/particle/particle_manager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string File(const std::string& classes) { return "<ParticleSystem>" + classes + "</ParticleSystem>"; }

std::string Emitter(const std::string& props) {
    return "<Class Type=\"CParticleEmitterTemplate\">" + props + "</Class>";
}

// Name and value go in unescaped, so a quote in the name, or an angle bracket or ampersand in the
// value, would change the markup itself.
std::string Prop(const char* name, const std::string& value) {
    return std::string("<Property Name=\"") + name + "\">" + value + "</Property>";
}

std::unique_ptr<CParticleSystem> Parse(const std::string& text) {
    return CParticleSystem::Parse(text.data(), u32(text.size()), "test");
}

// Finds an emitter property by its exact name and returns null if there is none.
const CFieldDescriptor* Field(const char* name) {
    for (const CFieldDescriptor* d : CParticleEmitterTemplate::s_TypeInfo.Fields())
        if (std::string(d->Name()) == name) return d;
    return nullptr;
}

TEST(ParticleDesc, MaxParticlesIsClampedToItsRange) {
    // Both ends are inclusive: 0 is raised to 1, 250000 is lowered to 100000, and 77 passes
    // unchanged.
    const struct {
        const char* text;
        u32 expected;
    } cases[] = {{"0", 1}, {"1", 1}, {"100000", 100000}, {"250000", 100000}, {"77", 77}};
    for (const auto& c : cases) {
        auto s = Parse(File(Emitter(Prop("Max Particles", c.text))));
        ASSERT_TRUE(s);
        ASSERT_EQ(s->GetTemplateCount(), 1u);
        EXPECT_EQ(s->GetTemplate(0)->m_uMaxParticles, c.expected) << c.text;
    }
}

TEST(ParticleDesc, SortPriorityAbove15BecomesFifteen) {
    // "-1" ends at the upper limit and not at 0, as it would after wrapping to the unsigned value
    // 4294967295. 4000000000 is too big for a signed 32-bit number but is still capped like 16.
    for (const char* text : {"16", "15", "-1", "4000000000"}) {
        auto s = Parse(File(Emitter(Prop("Sort Priority (0-15)", text))));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetTemplate(0)->m_uSortPriority, 15u) << text;
    }
}

TEST(ParticleDesc, VectorsFillMissingComponentsAndForceW) {
    // The w of a vector depends on the property, not on the text: Position turns a written 0 into
    // 1, rotation turns 4 into 0, and movement turns 7 into 1. Commas separate components as well
    // as spaces do. Colour gives two numbers, so z becomes 0 and w becomes 1.
    auto s = Parse(File(Emitter(Prop("Position", "1 2 3 0") + Prop("Dynamic Rotation Amount", "1 2 3 4") +
                                Prop("Colour", "0.5 0.5") + Prop("Dynamic Movement Amount", "4,5,6,7"))));
    ASSERT_TRUE(s);
    const CParticleEmitterTemplate& t = *s->GetTemplate(0);
    EXPECT_EQ(t.m_vPosition.x, 1.0f);
    EXPECT_EQ(t.m_vPosition.z, 3.0f);
    EXPECT_EQ(t.m_vPosition.w, 1.0f);
    EXPECT_EQ(t.m_vDynamicRotation.z, 3.0f);
    EXPECT_EQ(t.m_vDynamicRotation.w, 0.0f);
    EXPECT_EQ(t.m_vDynamicMovement.w, 1.0f);
    EXPECT_EQ(t.m_vColour.x, 0.5f);
    EXPECT_EQ(t.m_vColour.y, 0.5f);
    EXPECT_EQ(t.m_vColour.z, 0.0f);
    EXPECT_EQ(t.m_vColour.w, 1.0f);
}

TEST(ParticleDesc, ARejectedValueStopsTheRestOfItsElement) {
    // "Inv Dst Colour" is valid as a colour factor but not as an alpha factor, so the first
    // element stops at its third property. What came before it, the source blend and the spawn
    // rate, stays applied.
    auto s = Parse(File(Emitter(Prop("Source Blend", "Inv Dst Colour") + Prop("Spawn Rate", "5") +
                                Prop("Source Alpha Blend", "Inv Dst Colour") + Prop("Max Age", "9")) +
                        Emitter(Prop("Max Age", "3"))));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetTemplateCount(), 2u);
    EXPECT_EQ(s->GetTemplate(0)->m_eSourceBlend, 775u);
    EXPECT_EQ(s->GetTemplate(0)->m_fSpawnRate, 5.0f);
    EXPECT_EQ(s->GetTemplate(0)->m_eSourceAlphaBlend, 0u);
    EXPECT_EQ(s->GetTemplate(0)->m_fMaxAge, 1.0f);  // never applied
    EXPECT_EQ(s->GetTemplate(1)->m_fMaxAge, 3.0f);  // the next element reads normally
}

TEST(ParticleDesc, TextWithoutValueIsNullAndLongTextIsCut) {
    const std::string longName(300, 'a');
    auto s = Parse(File(Emitter("<Property Name=\"Texture\"></Property>" +
                                Prop("Texture Colour Lifetime", longName))));
    ASSERT_TRUE(s);
    // A property without text stores the six characters "(null)", so a check for an empty string
    // would not detect a missing texture.
    EXPECT_STREQ(s->GetTemplate(0)->m_szTexture.c_str(), "(null)");
    EXPECT_EQ(s->GetTemplate(0)->m_szTextureColourLifetime.Length(), 255u);
}

TEST(ParticleDesc, PathConstraintsAreBoundWhereverTheyStand) {
    const std::string path = "<Class Type=\"CParticlePathConstraint\">" +
                             Prop("Spline Point 4 (w indicates distance to next point)", "0 99 0 1") + "</Class>";
    // The emitters stand before the paths they refer to, so binding has to wait until the paths
    // are read. The ID is a zero-based index: 1 gives the second path, 0 the first, and -2 leaves
    // the pointer null.
    auto s = Parse(File(Emitter(Prop("Path Constraint ID", "1")) + Emitter(Prop("Path Constraint ID", "0")) +
                        Emitter(Prop("Path Constraint ID", "-2")) + path + path));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetPathCount(), 2u);
    EXPECT_EQ(s->GetTemplate(0)->m_pPath, s->GetPath(1));
    EXPECT_EQ(s->GetTemplate(1)->m_pPath, s->GetPath(0));
    EXPECT_EQ(s->GetTemplate(2)->m_pPath, nullptr);
    SParticleVec4 end;
    // The fourth point was written with w 1, so evaluating at 1 lands on it and gives its y of 99.
    s->GetPath(0)->Evaluate(1.0f, end);
    EXPECT_EQ(end.y, 99.0f);
}

TEST(ParticleDesc, SettingsOnlyAndTheLastSettingsWin) {
    auto a = Parse(File("<Class Type=\"CParticleSystemSettings\">" +
                        Prop("Particle System Render Layer", "Post OSD") + "</Class>"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetTemplateCount(), 0u);
    ASSERT_TRUE(a->GetSettings());
    EXPECT_EQ(a->GetSettings()->m_eRenderLayer, 1u);
    // A later settings element replaces the earlier one whole and is not merged with it. The
    // second names only the camera, so the layer returns to its default 0 and does not keep the 1
    // from "Post OSD".
    auto b = Parse(File("<Class Type=\"CParticleSystemSettings\">" + Prop("Particle System Render Layer", "Post OSD") +
                        "</Class><Other/><Class Type=\"CParticleSystemSettings\">" +
                        Prop("Particle System Camera Type", "Perspective UI") + "</Class>"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSettings()->m_eRenderLayer, 0u);
    EXPECT_EQ(b->GetSettings()->m_eCameraType, 1u);
}

TEST(ParticleDesc, ElementsBeforeTheFirstClassAndUnknownTypesAreSkipped) {
    // Reading starts at the first Class element. From there the Type attribute decides and the
    // element name does not, so Extra counts while Thing, standing earlier, does not. An unknown
    // or absent Type adds nothing and does not end the reading.
    auto s = Parse(File("<Thing Type=\"CParticleEmitterTemplate\"/>" + Emitter("") +
                        "<Class Type=\"Nope\"/><Class/><Extra Type=\"CParticleEmitterTemplate\"/>"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetTemplateCount(), 2u);  // the first Class and the sibling after it
}

TEST(ParticleDesc, BrokenFilesAreRefused) {
    for (const char* text : {"", "not xml", "<a><b></a>", "   "}) EXPECT_FALSE(Parse(text)) << text;
    // A well-formed document without classes is not an error: it gives a system with no templates,
    // where broken text gives null.
    auto empty = Parse("<Root/>");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetTemplateCount(), 0u);
}

TEST(ParticleDesc, BindersReportTheirValueTypes) {
    const struct {
        const char* name;
        u32 kind;
    } cases[] = {{"Texture", 7},        {"Spawn Rate", 6}, {"Max Particles", 3}, {"Path Constraint ID", 2},
                 {"Wireframe mode", 1}, {"Colour", 9},     {"Source Blend", 11}};
    for (const auto& c : cases) {
        const CFieldDescriptor* d = Field(c.name);
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(d->GetKind(), c.kind) << c.name;
    }
    // Adding or removing a property on either class means changing these totals too.
    EXPECT_EQ(CParticleEmitterTemplate::s_TypeInfo.Fields().Count(), 64u);
    EXPECT_EQ(CParticlePathConstraint::s_TypeInfo.Fields().Count(), 12u);
}

TEST(ParticleDesc, EnumerationBinders) {
    // The static_cast checks nothing, so the name given to Field must belong to an enumeration
    // property.
    const auto* burst = static_cast<const CParticleEnumField*>(Field("Emitter Burst Type"));
    std::string seen;
    // A lambda passed as a plain callback cannot capture, so the string travels through the user
    // pointer.
    burst->EnumerateValues(
        [](void* user, const char* name, u32 value) {
            *static_cast<std::string*>(user) += std::string(name) + "=" + std::to_string(value) + ";";
        },
        &seen);
    // Values come in table order, not numeric order, which is why 0 is last.
    EXPECT_EQ(seen, "Burst=1;Loop=2;Continuous=0;");
    EXPECT_EQ(burst->GetValueCount(), 3u);

    CParticleEmitterTemplate t;
    const auto* shape = static_cast<const CParticleEnumField*>(Field("Source Shape Type"));
    // Names match by exact case, so "point" is refused where "Point" is accepted.
    EXPECT_FALSE(shape->SetFromText(&t, "point"));
    EXPECT_TRUE(shape->SetFromText(&t, "Point"));
    EXPECT_TRUE(shape->SetFromText(&t, "Sphere"));
    EXPECT_EQ(t.m_eSourceShapeType, 6u);

    const auto* blend = static_cast<const CParticleEnumField*>(Field("Source Blend"));
    EXPECT_FALSE(blend->SetValue(&t, 776));
    EXPECT_EQ(t.m_eSourceBlend, 770u);
    // Writing the member directly bypasses the binder's check and plants a value that has no name.
    // GetValueName still returns true but sets the name to null, so a caller has to test the
    // pointer too. Starting from "x" proves that the call overwrote it.
    t.m_eSourceBlend = 776;
    const char* name = "x";
    EXPECT_TRUE(blend->GetValueName(&t, name));
    EXPECT_EQ(name, nullptr);
}

TEST(ParticleDesc, SettingTheSameShapeTypeKeepsTheShape) {
    CParticleEmitterTemplate t;
    // Comparing addresses shows that setting the current type again does not build a new shape, so
    // references to the shape stay valid. After the change to a box the old pointer is no longer
    // used.
    const IParticleShape* before = &t.SourceShape();
    t.SetSourceShapeType(SHAPE_POINT);
    EXPECT_EQ(&t.SourceShape(), before);
    t.SetSourceShapeType(SHAPE_BOX);
    EXPECT_EQ(t.SourceShape().Kind(), u32(SHAPE_KIND_BOX));
}

TEST(ParticleDesc, DefaultPathHasItsOddParameters) {
    CParticlePathConstraint p;
    // The bits are compared because a rounded decimal could hide a difference of one step in the
    // float.
    EXPECT_EQ(std::bit_cast<u32>(p.m_aPoints[1].w), 0x3EAAAA9Fu);
    EXPECT_EQ(std::bit_cast<u32>(p.m_aPoints[2].w), 0x3F2AAA9Fu);
    SParticleVec4 v;
    // A parameter below the start of the path yields the first point's y and does not extrapolate
    // backwards.
    p.Evaluate(-1.0f, v);
    EXPECT_EQ(v.y, 0.0f);
    p.Evaluate(p.m_aPoints[1].w, v);  // the start of the second segment
    EXPECT_FLOAT_EQ(v.y, 20.0f);
    p.m_aPoints[3].w = 0.5f;  // no segment reaches t = 0.9: the last point
    p.Evaluate(0.9f, v);
    EXPECT_EQ(v.y, 60.0f);
}

}  // namespace
