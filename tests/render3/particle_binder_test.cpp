// The particle classes' enumerations as the files name them, read-only
// binders, and the double-buffered list the manager keeps its instances in.
#include "render/particle/particle_manager.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The camera property comes before the layer, and a rejected value stops the rest of its element,
// so a camera name that is not accepted would also leave the layer at its default.
std::string Settings(const char* camera, const char* layer) {
    return std::string("<P><Class Type=\"CParticleSystemSettings\">") +
           "<Property Name=\"Particle System Camera Type\">" + camera + "</Property>" +
           "<Property Name=\"Particle System Render Layer\">" + layer + "</Property></Class></P>";
}

// The two colour factors come before the two alpha ones. A name that only the alpha properties
// reject therefore still reaches both colour fields, and the blend test depends on that order.
std::string Blends(const char* src, const char* dst, const char* srcAlpha, const char* dstAlpha) {
    return std::string("<P><Class Type=\"CParticleEmitterTemplate\">") + "<Property Name=\"Source Blend\">" + src +
           "</Property><Property Name=\"Destination Blend\">" + dst +
           "</Property><Property Name=\"Source Alpha Blend\">" + srcAlpha +
           "</Property><Property Name=\"Destination Alpha Blend\">" + dstAlpha + "</Property></Class></P>";
}

// The result is null when the text is refused, so a caller has to test it before reaching for
// settings or templates.
std::unique_ptr<CParticleSystem> Parse(const std::string& text) {
    return CParticleSystem::Parse(text.data(), u32(text.size()), "binders");
}

}  // namespace

TEST(ParticleEnumerations, SettingsNamesGiveTheirEnumeratedValues) {
    const struct {
        const char* camera;
        const char* layer;
        EParticleSystemCameraType cameraValue;
        EParticleSystemRenderLayer layerValue;
    } cases[] = {
        {"Perspective", "Main", PARTICLE_CAMERA_PERSPECTIVE, PARTICLE_LAYER_MAIN},
        {"Perspective UI", "Post OSD", PARTICLE_CAMERA_PERSPECTIVE_UI, PARTICLE_LAYER_POST_OSD},
        {"Perspective", "Post UI Menu", PARTICLE_CAMERA_PERSPECTIVE, PARTICLE_LAYER_POST_UI_MENU},
    };
    for (const auto& c : cases) {
        auto s = Parse(Settings(c.camera, c.layer));
        // An ASSERT leaves the test at once, which keeps the lines below from dereferencing null
        // settings. The streamed names tell which row failed.
        ASSERT_TRUE(s && s->GetSettings()) << c.camera << " " << c.layer;
        EXPECT_EQ(s->GetSettings()->m_eCameraType, u32(c.cameraValue)) << c.camera;
        EXPECT_EQ(s->GetSettings()->m_eRenderLayer, u32(c.layerValue)) << c.layer;
    }
    // The defaults equal the first row, Perspective and Main, so it is the other two rows that
    // show a parsed name really being stored.
    CParticleSystemSettings fresh;
    EXPECT_EQ(fresh.m_eCameraType, u32(PARTICLE_CAMERA_PERSPECTIVE));
    EXPECT_EQ(fresh.m_eRenderLayer, u32(PARTICLE_LAYER_MAIN));
}

// Every blend name stores the GL constant the blend state is given.
TEST(ParticleEnumerations, BlendNamesStoreTheGLFactors) {
    const struct {
        const char* name;
        u32 gl;
        bool alpha;  // also an alpha factor
    } cases[] = {
        {"Zero", GL_ZERO, true},
        {"One", GL_ONE, true},
        {"Src", GL_SRC_COLOR, false},
        {"Inv Src", GL_ONE_MINUS_SRC_COLOR, false},
        {"Src Alpha", GL_SRC_ALPHA, true},
        {"Inv Src Alpha", GL_ONE_MINUS_SRC_ALPHA, true},
        {"Dst Alpha", GL_DST_ALPHA, true},
        {"Inv Dst Alpha", GL_ONE_MINUS_DST_ALPHA, true},
        {"Dst", GL_DST_COLOR, false},
        {"Inv Dst Colour", GL_ONE_MINUS_DST_COLOR, false},
    };
    for (const auto& c : cases) {
        // The colour factors first; the alpha ones after, where a name the
        // alpha table lacks stops the element and leaves the defaults.
        auto s = Parse(Blends(c.name, c.name, c.name, c.name));
        ASSERT_TRUE(s && s->GetTemplateCount() == 1) << c.name;
        const CParticleEmitterTemplate& t = *s->GetTemplate(0);
        EXPECT_EQ(t.m_eSourceBlend, c.gl) << c.name;
        EXPECT_EQ(t.m_eDestinationBlend, c.gl) << c.name;
        // Take "Src": the alpha properties reject it, so source alpha keeps its default ZERO. The
        // element stops there, and destination alpha keeps ONE because it is not reached. "Zero"
        // is accepted in all four places, so there destination alpha does change from ONE to ZERO.
        EXPECT_EQ(t.m_eSourceAlphaBlend, c.alpha ? c.gl : u32(PARTICLE_ALPHA_BLEND_ZERO)) << c.name;
        EXPECT_EQ(t.m_eDestinationAlphaBlend, c.alpha ? c.gl : u32(PARTICLE_ALPHA_BLEND_ONE)) << c.name;
    }
    // Without any parsing, the colour defaults add the source, scaled by its alpha, to what is
    // already in the target.
    CParticleEmitterTemplate fresh;
    EXPECT_EQ(fresh.m_eSourceBlend, u32(GL_SRC_ALPHA));
    EXPECT_EQ(fresh.m_eDestinationBlend, u32(GL_ONE));
    EXPECT_EQ(fresh.m_eSourceAlphaBlend, u32(GL_ZERO));
    EXPECT_EQ(fresh.m_eDestinationAlphaBlend, u32(GL_ONE));
}

namespace {
// A class whose properties are declared read-only.
class CFrozenProps final : public IObject {
public:
    // The test hands the object straight to the binders and does not ask it for type information,
    // so null will do.
    const CTypeInfo* GetTypeInfo() const override { return nullptr; }
    f32 value = 1.0f;
    u32 layer = PARTICLE_LAYER_MAIN;
};
}  // namespace

TEST(ParticleBinders, ReadOnlyBindersIgnoreEverySet) {
    FieldList fields;
    ParticleFields::Declare<CFrozenProps, f32>(fields, "Spawn Rate", &CFrozenProps::value, nullptr, CFieldBinder::kReadOnly);
    ParticleFields::DeclareEnum<CFrozenProps>(fields, "Layer", &CFrozenProps::layer, ParticleEnums::kRenderLayer, nullptr,
                                CFieldBinder::kReadOnly);
    // This binds the same member as "Spawn Rate" but without the flag, which shows that being
    // read-only belongs to the binder and not to the member behind it.
    ParticleFields::Declare(fields, "Writable", &CFrozenProps::value);
    ASSERT_EQ(fields.Count(), 3u);
    // Descriptors sit in the list in the order they were declared, and the count check above makes
    // these three indexes valid.
    auto* value = dynamic_cast<CValueField*>(fields[0]);
    auto* layer = dynamic_cast<CParticleEnumField*>(fields[1]);
    auto* writable = dynamic_cast<CValueField*>(fields[2]);
    ASSERT_TRUE(value && layer && writable);
    EXPECT_TRUE(dynamic_cast<CFieldBinder*>(value)->IsReadOnly());
    EXPECT_TRUE(layer->IsReadOnly());
    EXPECT_FALSE(dynamic_cast<CFieldBinder*>(writable)->IsReadOnly());

    CFrozenProps o;
    const f32 five = 5.0f;
    // Five differs from the initial 1.0, so a write that got through would show in the member.
    value->SetValue(&o, &five);
    EXPECT_EQ(o.value, 1.0f);
    EXPECT_FALSE(layer->SetValue(&o, PARTICLE_LAYER_POST_OSD));
    // "Post OSD" is a name the settings test stores successfully, so the refusal here comes from
    // the read-only flag and not from an unknown name.
    EXPECT_FALSE(layer->SetFromText(&o, "Post OSD"));
    EXPECT_EQ(o.layer, u32(PARTICLE_LAYER_MAIN));
    // Reading is unaffected.
    f32 read = 0;
    value->GetValue(&o, &read);
    EXPECT_EQ(read, 1.0f);
    const char* name = nullptr;
    EXPECT_TRUE(layer->GetValueName(&o, name));
    EXPECT_STREQ(name, "Main");
    writable->SetValue(&o, &five);
    EXPECT_EQ(o.value, 5.0f);
    // The descriptors are freed last because value, layer and writable point to these same
    // objects.
    for (u32 i = 0; i < fields.Count(); ++i) delete fields[i];
}

TEST(DoubleBufferedList, TheHandOffGivesTheUpdateSideWhatTheGameSideBuilt) {
    CDoubleBufferedList<int> list;
    // The two sides must stand on different halves, or the game side would change the list the
    // update side is reading.
    EXPECT_NE(list.GetGameIndex(), list.GetUpdateIndex());
    EXPECT_FALSE(list.IsPending());
    list.Game() = {1, 2, 3};
    // Flip does nothing until the list is marked: it returns false, and the update half stays
    // empty although the game half holds three items.
    EXPECT_FALSE(list.Flip()) << "not marked: no hand-off";
    EXPECT_TRUE(list.Update().empty());

    list.MarkPending();
    EXPECT_TRUE(list.IsPending());
    // The index is taken before the flip, since afterwards GetGameIndex names the other half.
    const u8 game = list.GetGameIndex();
    EXPECT_TRUE(list.Flip());
    EXPECT_FALSE(list.IsPending());
    EXPECT_EQ(list.GetUpdateIndex(), game) << "the halves swapped";
    EXPECT_EQ(list.Update(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Game(), (std::vector<int>{1, 2, 3})) << "the game side goes on from a copy";

    // The game side changes while the update side keeps the last hand-off.
    list.Game().push_back(4);
    // The game half goes from {1, 2, 3} to {1, 2, 3, 4} and then to {2, 3, 4}.
    list.Game().erase(list.Game().begin());
    list.MarkPending();
    // Marking moves no data; the update side sees the old list until Flip runs.
    EXPECT_EQ(list.Update(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(list.Flip());
    EXPECT_EQ(list.Update(), (std::vector<int>{2, 3, 4}));
    // An empty list is handed over like any other. The half the game side moves to still held {2,
    // 3, 4}, so the copy has to overwrite it with nothing as well.
    list.Game().clear();
    list.MarkPending();
    list.Flip();
    EXPECT_TRUE(list.Update().empty());
    EXPECT_TRUE(list.Game().empty());
}

// "Size Locked Axes" has no value 0: neither a name nor a value stores it.
TEST(ParticleEnumerations, SizeLockedAxesCannotHoldZero) {
    // The property appears twice in one element. Values are applied in file order, so None
    // replaces what XZ stored.
    const std::string text =
        "<P><Class Type=\"CParticleEmitterTemplate\"><Property Name=\"Size Locked Axes\">XZ</Property>"
        "<Property Name=\"Size Locked Axes\">None</Property></Class></P>";
    auto s = Parse(text);
    ASSERT_TRUE(s && s->GetTemplateCount() == 1);
    EXPECT_EQ(s->GetTemplate(0)->m_eSizeLockedAxes, 1u) << "the later value, None, is 1";
    const CParticleEnumField* field = nullptr;
    // The cast gives null for a descriptor that is not an enumeration, so the check below covers a
    // missing name and a wrong kind alike.
    for (const CFieldDescriptor* d : CParticleEmitterTemplate::s_TypeInfo.Fields())
        if (std::string(d->Name()) == "Size Locked Axes") field = dynamic_cast<const CParticleEnumField*>(d);
    ASSERT_NE(field, nullptr);
    CParticleEmitterTemplate t;
    EXPECT_EQ(t.m_eSizeLockedAxes, 1u);
    EXPECT_FALSE(field->SetValue(&t, 0));
    EXPECT_TRUE(field->SetValue(&t, 5));
    EXPECT_EQ(t.m_eSizeLockedAxes, 5u);
    // A refused text leaves the stored value alone: the field keeps 5 and does not fall back to
    // its default of 1.
    EXPECT_FALSE(field->SetFromText(&t, "0"));
    EXPECT_EQ(t.m_eSizeLockedAxes, 5u);
}
