// Gems on screen: real pixels on Mesa show each gem in its lane at the depth
// the window gives it, mirrored for a left-handed grip, a material swap by
// appearance, nothing with the notes hidden; appearance words; open notes
// at the centre; the personal-best markers.
#include "app/hud_gems.h"
#include "game/session/game_to_hud.h"
#include "render/asset/model_asset.h"
#include "tests/hudgems/hudgems_fixture.h"

#include <cstdlib>

namespace {

// The number of matching pixels and their mean position. With a count of 0 the position stays at
// 0, 0 and means nothing, so check the count first.
struct SSpot {
    u32 count = 0;
    f32 x = 0.0f, y = 0.0f;
};

class GemDrawTest : public GemHighwayTest {
protected:
    // The size is checked because Find() indexes the pixels as a fixed 256 by 256 image; any other
    // size would make it read the wrong places.
    bool Capture(std::vector<u8>& rgba) {
        SubmitBackground();
        hud->Render();
        u32 w = 0, h = 0;
        return CaptureFrame("hudgems", w, h, rgba) && w == 256 && h == 256;
    }
    // Where the pixels near (r, g, b) lie.
    static SSpot Find(const std::vector<u8>& rgba, u8 r, u8 g, u8 b) {
        SSpot s;
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 256; ++x) {
                // Four bytes a pixel, row after row: x = 2, y = 1 starts at byte (256 + 2) * 4 =
                // 1032.
                const u8* p = &rgba[(size_t(y) * 256 + x) * 4];
                // Each channel may be off by up to 3, so 252 still counts as 255. The gem colours
                // used here differ by a whole channel and cannot be confused.
                if (std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3) {
                    ++s.count;
                    s.x += f32(x), s.y += f32(y);
                }
            }
        // The sums become means only when something matched, which avoids dividing by zero.
        if (s.count) s.x /= f32(s.count), s.y /= f32(s.count);
        return s;
    }
    // The frame with only gem `only` of the chart shown.
    SSpot Alone(u32 only) {
        gems.highlighter.hidden.clear();
        for (u32 i = 0; i < gems.chart.size(); ++i)
            if (i != only) gems.highlighter.hidden.insert(i);
        View().ResetGems();
        At(10.0f);
        std::vector<u8> rgba;
        EXPECT_TRUE(Capture(rgba));
        return Find(rgba, 255, 255, 0);
    }
};

}  // namespace

// The trailing numbers are chart indices, which Alone() takes. Entries 0 to 2 share a time and
// differ in lane; entries 2 to 4 share lane 1 and differ in time.
TEST_F(GemDrawTest, AFrameShowsEachGemInItsLaneAtItsDepth) {
    gems.AddLane(0, 10.3f);  // 0
    gems.AddLane(2, 10.3f);  // 1
    gems.AddLane(1, 10.3f);  // 2
    gems.AddLane(1, 10.8f);  // 3
    gems.AddLane(1, 11.3f);  // 4
    Start();
    // A failed ASSERT inside Start() returns only from Start(), so the test has to look for the
    // failure itself before using the view.
    if (HasFatalFailure()) return;
    const SSpot lane0 = Alone(0), lane2 = Alone(1), near = Alone(2), mid = Alone(3), far = Alone(4);
    for (const SSpot& s : {lane0, lane2, near, mid, far}) ASSERT_GT(s.count, 0u) << "every gem draws";
    EXPECT_LT(lane0.x + 10.0f, near.x) << "lane 0 left of lane 1";
    EXPECT_LT(near.x + 10.0f, lane2.x) << "lane 2 right of lane 1";
    EXPECT_NEAR(lane0.y, lane2.y, 1.0f) << "gems of one time at one depth";
    // Rows are counted downwards, so the nearer gem has the larger y.
    EXPECT_GT(near.y, mid.y + 5.0f) << "a later gem lies further up the highway";
    EXPECT_GT(mid.y, far.y + 5.0f);
    EXPECT_GT(near.count, far.count) << "and further away";

    // A left-handed grip mirrors the lanes.
    gems.leftHanded = true;
    // Alone() resets the gems, so lane 0 is placed anew with the left-handed grip and should land
    // on the x measured for lane 2.
    const SSpot mirrored = Alone(0);
    EXPECT_NEAR(mirrored.x, lane2.x, 1.5f) << "lane 0 drawn where lane 2 was";
    gems.leftHanded = false;

    // Everything in the window at once, and nothing with the notes hidden.
    gems.highlighter.hidden.clear();
    View().ResetGems();
    At(10.0f);
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    const f32 each = f32(lane0.count + lane2.count + near.count + mid.count + far.count);
    // Compared with the sum of the single counts, with a tenth allowed for pixels that differ when
    // all five are drawn together.
    EXPECT_NEAR(f32(Find(rgba, 255, 255, 0).count), each, each * 0.1f) << "the five gems together";
    GameConfig::Get()->HideGuitarNotes = 1;
    ASSERT_TRUE(Capture(rgba));
    EXPECT_EQ(Find(rgba, 255, 255, 0).count, 0u);
    // Hiding the notes stops the drawing but not the window: all five gems are still held.
    EXPECT_EQ(View().GetGemCount(), 5u) << "the window still runs";
    GameConfig::Get()->HideGuitarNotes = 0;
}

TEST_F(GemDrawTest, AHammerOnSwapsItsMaterialByTheConfiguredMapping) {
    SGemMaterialSwap swap{false, 1, 2, 2, 2, HashName("Gem").Value(), HashName("GemHopo").Value()};
    Settings().gemMaterialSwaps.PushBack(swap);
    gems.AddLane(1, 10.5f);
    gems.AddLane(1, 11.0f);
    // Set on the chart entry before Build() and Start(), so the second gem is a hammer-on from the
    // first time it is shown.
    gems.chart[1].m_uFlags |= GemTypes::kHammerOnBit;
    gems.Build();
    Start();
    if (HasFatalFailure()) return;
    At(10.0f);
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    // Yellow is the gem's own material and magenta the swapped-to one. Both must be in the same
    // frame, which shows that the swap touches one gem's model and not the other's.
    const SSpot plain = Find(rgba, 255, 255, 0), swapped = Find(rgba, 255, 0, 255);
    EXPECT_GT(plain.count, 0u) << "the plain gem in its own material";
    EXPECT_GT(swapped.count, 0u) << "the hammer-on in the swapped-to material";
    EXPECT_GT(plain.y, swapped.y) << "the hammer-on is the later gem";
    EXPECT_EQ(View().Gem(1).appearance, u32(CCustomGuitarHighwayView::kHammerOn));
    // The mappings sit in the settings and not in the view, so they are emptied here to keep them
    // from other tests.
    Settings().gemMaterialSwaps.Release();
}

// A grip change on a gem already shown: its own materials come back and
// only the mappings of the new handedness are applied.
TEST_F(GemDrawTest, AGripChangeRestoresTheGemsMaterialsAndAppliesTheNewHandsMappings) {
    const u32 gem = HashName("Gem").Value(), hopo = HashName("GemHopo").Value();
    // A mapping applies when the appearance word changes.
    Settings().gemMaterialSwaps.PushBack(SGemMaterialSwap{false, 2, 2, 2, 1, gem, hopo});  // right hand, streak
    Settings().gemMaterialSwaps.PushBack(SGemMaterialSwap{true, 2, 2, 2, 0, gem, hopo});   // left hand, no streak
    gems.AddLane(1, 10.5f);
    Start();
    if (HasFatalFailure()) return;
    // Shows the gem before any step, so every step changes a gem that is already in the window.
    At(10.0f);
    using V = CCustomGuitarHighwayView;
    // The first mapping needs the right hand and a streak, the second the left hand and none.
    // Going left-handed while on a streak therefore matches neither, and the gem must return to
    // its own material rather than keep the old swap.
    const struct {
        const char* name;
        bool left;
        u32 streak;
        bool swapped;
        u32 appearance;
    } steps[] = {
        {"right-handed on a streak", false, 1, true, V::kStreak},
        {"left-handed on a streak: the right hand's swap undone", true, 1, false, V::kLeftHanded | V::kStreak},
        {"left-handed, the streak gone", true, 0, true, V::kLeftHanded},
        {"right-handed: the left hand's swap undone", false, 0, false, 0},
        {"right-handed on a streak again", false, 1, true, V::kStreak},
    };
    // There is no ResetGems() in this loop on purpose of the check: a gem set up afresh would have
    // its own materials anyway and would hide a swap that was not undone.
    for (const auto& step : steps) {
        gems.leftHanded = step.left;
        gems.highlighter.streak = step.streak;
        At(10.0f);
        std::vector<u8> rgba;
        ASSERT_TRUE(Capture(rgba)) << step.name;
        ASSERT_EQ(View().GetGemCount(), 1u);
        EXPECT_EQ(View().Gem(0).appearance, step.appearance) << step.name;
        // Both colours are checked, so a gem that is drawn half swapped, or not at all, fails.
        EXPECT_EQ(Find(rgba, 255, 0, 255).count > 0, step.swapped) << step.name;
        EXPECT_EQ(Find(rgba, 255, 255, 0).count > 0, !step.swapped) << step.name;
    }
    Settings().gemMaterialSwaps.Release();
}

TEST_F(GemDrawTest, AppearanceWordsFollowTheGemsState) {
    gems.AddLane(0, 10.5f);                        // 0
    gems.Add(CTestGems::kOpenType, 10.6f);         // 1 open
    gems.AddLane(2, 11.0f);                        // 2
    gems.haveCollect = true;
    // With the section on, the two gems whose value is 12.0 are expected to carry kCollect, and
    // gem 0 with 10.55 is not.
    gems.collect[0] = 10.55f, gems.collect[1] = 12.0f, gems.collect[2] = 12.0f;
    Start();
    if (HasFatalFailure()) return;
    using V = CCustomGuitarHighwayView;
    struct SCase {
        const char* name;
        bool section, left;
        u32 streak;
        std::set<u32> active;
        u32 expected[3];
    };
    // Each row names the words of gems 0, 1 and 2. In the second row the streak reaches all three
    // but active only 0 and 1; in the last the open note keeps 0, as it has no lane to mirror.
    const SCase cases[] = {
        {"plain", false, false, 0, {}, {0, 0, 0}},
        {"streak and active", false, false, 1, {0, 1}, {V::kStreak | V::kActive, V::kStreak | V::kActive, V::kStreak}},
        {"collectable in the section", true, false, 0, {}, {0, V::kCollect, V::kCollect}},
        {"left-handed (not the open note)", false, true, 0, {}, {V::kLeftHanded, 0, V::kLeftHanded}},
    };
    for (const SCase& c : cases) {
        gems.section = c.section;
        gems.leftHanded = c.left;
        gems.highlighter.streak = c.streak;
        gems.highlighter.active = c.active;
        // Reset after the state is set, so each row starts from fresh gems and owes nothing to the
        // row before.
        View().ResetGems();
        At(10.0f);
        hud->Render();
        ASSERT_EQ(View().GetGemCount(), 3u);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(View().Gem(i).appearance, c.expected[i]) << c.name << " gem " << i;
    }
}

// In play the section flag is the composition root's answer, read from the
// HUD system's own section-gems view, which keeps it from each guitarist's
// published game-to-HUD block.
TEST_F(GemDrawTest, TheCollectAppearanceFollowsTheSectionFlagOfThePublishedBlock) {
    gems.AddLane(0, 10.5f);  // before the window
    gems.AddLane(1, 11.0f);
    gems.haveCollect = true;
    gems.collect[0] = 10.55f, gems.collect[1] = 12.0f, gems.collect[2] = 12.0f;
    AppHUDGems::Install();
    // Taken after Install() and before Set(): gems then stands in as the HUD's source, while its
    // section answer still comes from the one installed by the application.
    gems.sectionFrom = &IHUDCustomGems::Get();
    IHUDCustomGems::Set(&gems);
    Start();
    if (HasFatalFailure()) return;
    auto data = std::make_unique<CGameponentGameToHUDData>();
    struct SCase {
        u8 flag;
        u32 expected[2];
    };
    // The flag goes on and off again, so the last row shows that kCollect is also taken away from
    // a gem already shown. The first gem stays at 0 throughout.
    const SCase cases[] = {{0, {0, 0}}, {1, {0, CCustomGuitarHighwayView::kCollect}}, {0, {0, 0}}};
    for (const SCase& c : cases) {
        data->GetPlayerData(0).sectionFlag = c.flag;
        // The event carries a bare pointer to the block, which data keeps alive for the whole
        // loop.
        EventManager::Instance().Post(CEventName(HUDViewEvents::kGameToHUD), SEventArg::Payload(data.get(), 5));
        At(10.0f);
        hud->Render();
        ASSERT_EQ(View().GetGemCount(), 2u);
        for (u32 i = 0; i < 2; ++i) EXPECT_EQ(View().Gem(i).appearance, c.expected[i]) << "flag " << int(c.flag) << " gem " << i;
    }
    // Cleared before Uninstall(), so that gems no longer points at the installed source when that
    // is taken down.
    gems.sectionFrom = nullptr;
    AppHUDGems::Uninstall();
}

TEST_F(GemDrawTest, OpenNotesLieAtTheCentreAndGoOnceASecondPast) {
    gems.Add(CTestGems::kOpenType, 10.5f);
    Start();
    if (HasFatalFailure()) return;
    At(10.0f);
    hud->Render();
    ASSERT_EQ(View().GetGemCount(), 1u);
    CModelRootNode* root = View().Gem(0).renderable->Root();
    f32 centre[4];
    View().GetCentrePosition(centre, 10.5f, 0);
    // Elements 12 and 14 of the placement are its x and z translation; both must match the centre
    // of the highway at the note's own time.
    EXPECT_FLOAT_EQ(root->m_afPlacement[12], centre[0]);
    EXPECT_FLOAT_EQ(root->m_afPlacement[14], centre[2]);
    const u32 drawn = View().GetSubmittedModels();
    EXPECT_EQ(drawn, 1u);
    // Its end more than 1 s before the game time: not drawn.
    gems.gameTime = 11.6f;
    hud->Render();
    EXPECT_EQ(View().GetSubmittedModels(), 0u);
}

TEST_F(GemDrawTest, PersonalBestMarkersSitBesideTheHighwayWithTheirOwnFade) {
    record.personalBestMarkerLeftModel.Assign(kCatcher);
    record.personalBestMarkerRightModel.Assign(kCatcher);
    Settings().PersonalBestMarkerXOffset = 0.1f;
    Settings().PersonalBestMarkerYOffset = 0.02f;
    Settings().PersonalBestMarkerZOffset = 0.0f;
    Settings().GemFadeDownZStart = 0.0f;
    Settings().GemFadeDownZRange = 4.0f;
    // In numbers: 1.25 s ahead of 10.0, out of 2.5 s, times a length of 4 gives depth 2.0, the z
    // expected below. The gem at 14.0 lies beyond the window's end at 12.5.
    gems.AddLane(0, 11.25f);  // half way up the window (4 long over 2.5 s)
    gems.AddLane(1, 14.0f);
    Start();
    if (HasFatalFailure()) return;
    ASSERT_NE(View().GetMarkerModel(0), nullptr);
    ASSERT_NE(View().GetMarkerModel(1), nullptr);
    gems.highlighter.hidden = {0};  // the markers need no instance
    gems.personalBest = 0;
    // A scale that would show if it were applied to the markers: their expected 0.5 would then
    // come out as 0.25.
    View().Fade().m_fScale = 0.5f;
    struct SCase {
        bool left;
    };
    for (const SCase c : {SCase{false}, SCase{true}}) {
        gems.leftHanded = c.left;
        At(10.0f);
        hud->Render();
        // This gives 0.45 + 0.1 = 0.55, so the markers stand at x = -0.55 and 0.55. The same signs
        // are expected for both grips, unlike the lanes.
        const f32 d = 0.5f * 0.3f * 3.0f + 0.1f;
        for (u32 side = 0; side < 2; ++side) {
            CModelRootNode* root = View().GetMarkerModel(side)->Root();
            EXPECT_NEAR(root->m_afPlacement[12], side ? d : -d, 1e-5f) << "side " << side << ", not mirrored";
            EXPECT_NEAR(root->m_afPlacement[13], 0.02f, 1e-5f);
            EXPECT_NEAR(root->m_afPlacement[14], 2.0f, 1e-4f);
            EXPECT_NEAR(root->m_afFrameVector[0], 0.5f, 1e-4f) << "depth 2 over the range 4; no view alpha";
        }
        // The gem itself is hidden and the other lies outside the window, so the two models
        // submitted are the two markers.
        EXPECT_EQ(View().GetSubmittedModels(), 2u);
    }
    // A record naming a gem outside the window, or no gem: no markers.
    gems.personalBest = 1;
    hud->Render();
    EXPECT_EQ(View().GetSubmittedModels(), 0u);
    gems.personalBest = 7;
    hud->Render();
    EXPECT_EQ(View().GetSubmittedModels(), 0u);
}

TEST_F(GemDrawTest, OnlyGemsInTheLayersCameraViewAreSubmitted) {
    gems.AddLane(0, 10.5f);
    gems.AddLane(2, 11.0f);
    Start();
    if (HasFatalFailure()) return;
    At(10.0f);
    hud->Render();
    ASSERT_EQ(View().GetGemCount(), 2u);
    EXPECT_EQ(View().GetSubmittedModels(), 2u);
    CCamera* camera = View().GetLayerCamera();
    ASSERT_NE(camera, nullptr) << "the camera of the view's layer";
    CMSBModelInstance* model = View().Gem(0).renderable.Get();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(IsInCameraView(model, camera));
    // The two nulls are treated differently: without a camera every model passes, while a missing
    // model is never in view.
    EXPECT_TRUE(IsInCameraView(model, nullptr)) << "nothing to test against";
    EXPECT_FALSE(IsInCameraView(nullptr, camera));
    // Placed far to the side, or behind the camera: out of view.
    CModelRootNode* root = model->Root();
    ASSERT_NE(root, nullptr);
    for (const f32 at : {1000.0f, -1000.0f}) {
        // Unit axes with the translation in the last row: x is far to either side while z stays 2,
        // so only the sideways distance can put the model out of view.
        const f32 aside[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at, 0, 2, 1};
        root->SetPlacement(aside);
        // Run after SetPlacement() and before the test, with no time passing, so that the model
        // takes up its new placement.
        model->Update(0.0f);
        EXPECT_FALSE(IsInCameraView(model, camera)) << at;
    }
    const f32 behind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1};
    root->SetPlacement(behind);
    model->Update(0.0f);
    EXPECT_FALSE(IsInCameraView(model, camera));

    // A highway moved out of the camera's view keeps its gems but submits
    // none of them.
    Settings().HighwayOffsetX = 1000.0f;
    // Activated again after the offset is changed, so the view is brought up with the new one
    // before the gems are placed.
    View().Activate();
    At(10.0f);
    hud->Render();
    EXPECT_EQ(View().GetGemCount(), 2u);
    EXPECT_EQ(View().GetSubmittedModels(), 0u);
    Settings().HighwayOffsetX = 0.0f;
}

TEST_F(GemDrawTest, PooledGemModelsHaveEveryMeshPartMarked) {
    record.personalBestMarkerLeftModel.Assign(kCatcher);
    gems.AddLane(0, 10.5f);
    Start();
    if (HasFatalFailure()) return;
    At(10.0f);
    hud->Render();
    ASSERT_EQ(View().GetGemCount(), 1u);
    // Counts every mesh instance under the model and how many of them carry the flag; adding the
    // bool adds 0 or 1.
    auto parts = [](CMSBModelInstance* m, u32& marked, u32& all) {
        marked = all = 0;
        m->ForEachNodeOfKind(MsbFormat::NODE_MESH, [&](CSceneNode* n) {
            auto* mesh = static_cast<CMeshNode*>(n);
            for (u32 i = 0; i < mesh->m_uInstanceCount; ++i) {
                ++all;
                marked += mesh->m_ppInstances[i]->m_bPlacedEachFrame;
            }
        });
    };
    u32 marked = 0, all = 0;
    parts(View().Gem(0).renderable.Get(), marked, all);
    // Without this, a model with no mesh parts would pass the next check as 0 == 0.
    EXPECT_GT(all, 0u);
    EXPECT_EQ(marked, all) << "a pooled gem model is placed anew every frame";
    ASSERT_NE(View().GetMarkerModel(0), nullptr);
    parts(View().GetMarkerModel(0), marked, all);
    EXPECT_GT(all, 0u);
    EXPECT_EQ(marked, 0u) << "a marker is not a pooled gem";
    // Only mesh nodes are marked.
    MarkGemModelNode(nullptr);
    MarkGemModelNode(View().GetMarkerModel(0)->Root());
    parts(View().GetMarkerModel(0), marked, all);
    EXPECT_EQ(marked, 0u);
}

// Through the asset manager (no finder): the pool's models are new
// instances of the loaded gem model; each shows the switch child of its
// kind with only its "Normal" node, not the child's own red bar.
TEST_F(GemDrawTest, PooledModelsFromTheAssetShowTheirKindsSwitchChildWithOnlyTheNormalNode) {
    static constexpr const char* kSwitchGem = "models/hud_debug_switch_gem.msb";
    // Created before the models are loaded, as it is the handler for their kind of asset.
    Pointer<CMSBModelAssetHandler> handler = ResourceRegistry::Instance().Create<CMSBModelAssetHandler>(nullptr);
    for (const char* m : {kHighway, kMarker, kCatcher, kSwitchGem}) LoadAsset(m);
    // With no finder set, the view has to get its models from the asset manager, which is the path
    // under test.
    CHUDGuitarHighwayView::SetModelFinder(nullptr);
    record.gemModelsTemplate.Assign(kSwitchGem);
    Settings().gemNodeIds[SHUDCommonSettings::Switch] = HashName("Switch").Value();
    Settings().gemNodeIds[SHUDCommonSettings::Down] = HashName("Down").Value();
    Settings().gemNodeIds[SHUDCommonSettings::Up] = HashName("Up").Value();
    // The note type settles both lane and kind: 62 is a down gem in lane 1, 59 an up gem in lane
    // 0. One time for both puts them at the same depth, so their y can be compared below.
    gems.Add(62, 10.3f);     // a down gem in lane 1
    gems.AddLane(0, 10.3f);  // type 59: an up gem
    Start();
    if (HasFatalFailure()) return;
    At(10.0f);
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    ASSERT_EQ(View().GetGemCount(), 2u);
    Pointer<CAsset> asset;
    ASSERT_TRUE(CAssetManager::Get()->FindAsset(kSwitchGem, false, &asset));
    const Pointer<CMSBModel> model = CMSBModelAssetHandler::GetModel(asset.Get());
    const char* kinds[2] = {"Down", "Up"};
    for (u32 i = 0; i < 2; ++i) {
        CMSBModelInstance* m = View().Gem(i).renderable.Get();
        ASSERT_NE(m, nullptr) << i;
        // The instances share the asset's model object; the active child of the switch, checked
        // next, belongs to each instance.
        EXPECT_EQ(m->m_pModel.Get(), model.Get()) << "an instance of the loaded asset";
        auto* sw = static_cast<CSwitchNode*>(m->FindNode("Switch"));
        ASSERT_TRUE(sw && sw->m_pActive) << i;
        EXPECT_STREQ(sw->m_pActive->m_pRecord->szName, kinds[i]);
    }
    // Green is the down gem, cyan the up gem, and red the bar that must not appear. The colours
    // confirm on screen what the switch nodes report.
    const SSpot down = Find(rgba, 0, 255, 0), up = Find(rgba, 0, 255, 255), bar = Find(rgba, 255, 0, 0);
    EXPECT_GT(down.count, 0u) << "the down gem's square";
    EXPECT_GT(up.count, 0u) << "the up gem's square";
    EXPECT_LT(up.x + 10.0f, down.x) << "the up gem in lane 0, left of lane 1";
    EXPECT_NEAR(up.y, down.y, 1.0f);
    EXPECT_EQ(bar.count, 0u) << "a hidden switch child's own mesh is not shown with its Normal node";
    // The HUD goes first, while the handler behind its models still exists. The pointer is cleared
    // so that a later delete of it does nothing, and glFinish() waits for the GL work before the
    // handler is let go.
    delete hud;
    hud = nullptr;
    glFinish();
    handler.Reset();
}
