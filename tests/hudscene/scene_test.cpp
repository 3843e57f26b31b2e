// The HUD scene: its layers, the viewport and cameras of each render slot by
// player count, the cameras' arrival from the start pose, the light rows of
// a slot's parameter block, reused particle layers and the pause events.
#include "game/payload/player_payloads.h"
#include "tests/hudscene/hudscene_fixture.h"

#include <thread>

namespace {

// Tests drive the scene by hand: they set which roles hold the two render slots, call the scene's
// Update with a chosen frame time, then read cameras, viewports and slot times back. Times are
// exact sums of the values passed in, so no test depends on a real clock.
class HUDSceneCameras : public HUDSceneTest {
protected:
    CHUDScene& Scene() { return *hud->GetScene(); }
    // Writes the slot table in place, so no highway has to be activated. The value is the role in
    // that slot and -1 means none. Nothing is laid out here: viewports, cameras and slot times
    // follow at the next Update.
    void HoldSlots(i32 a, i32 b) {
        auto& slots = const_cast<CHUDRenderSlots&>(hud->GetRenderSlots());
        slots.m_aiSlots[0] = a;
        slots.m_aiSlots[1] = b;
    }
    // The camera's position as its view matrix's fourth row says.
    static void Position(CCamera* c, f32 out[3]) {
        // The negated row equals the position only for a view without rotation. For a camera at z
        // = -100 the row holds +100, which comes back as -100.
        const SCameraParams& p = c->Params(1);
        for (u32 i = 0; i < 3; ++i) out[i] = -p.view.m[3][i];
    }
};

}  // namespace

TEST_F(HUDSceneCameras, TheLayersAreMadeInTheRenderer) {
    CHUDScene& s = Scene();
    ASSERT_NE(s.GetSceneLayer(), nullptr);
    EXPECT_EQ(s.GetSceneLayer()->GetViewCount(), 2u) << "one view per render slot";
    // The masks are one bit per slot, 1 for slot 0 and 2 for slot 1, so the two views never share
    // a bit.
    EXPECT_EQ(s.GetSceneLayer()->GetView(0).uViewMask, 1u);
    EXPECT_EQ(s.GetSceneLayer()->GetView(1).uViewMask, 2u);
    EXPECT_EQ(s.GetSceneLayer()->GetView(0).pFog.Get(), s.GetFog()) << "the scene's fog block replaced the view's";
    EXPECT_EQ(s.GetSceneLayer()->GetView(1).pFog.Get(), s.GetFog());
    EXPECT_NE(Layers().FindLayer(HUDSceneNames::kDarkening), nullptr);
    EXPECT_NE(Layers().FindLayer(HUDSceneNames::kRender), nullptr);
    EXPECT_EQ(s.GetLayer(), s.GetDarkeningLayer()) << "the fade draws in the darkening layer";
    for (u32 i = 0; i < 3; ++i) EXPECT_NE(s.GetParticleLayer(i), nullptr) << HUDSceneNames::kParticles[i];
    // Camera C waits at (0, 0, -100).
    f32 p[3];
    Position(s.GetCameraC(0), p);
    EXPECT_FLOAT_EQ(p[2], -100.0f);
}

TEST_F(HUDSceneCameras, ParticleLayersOfAnEarlierSessionAreReused) {
    CRenderLayer* before[3];
    for (u32 i = 0; i < 3; ++i) before[i] = hud->GetScene()->GetParticleLayer(i);
    // Counted while the first session is still up, so an equal count after the second one starts
    // shows that its layers took no new entries.
    const u32 layers = Layers().GetLayerCount();
    // Keep the first session's layers alive, as the renderer's table would.
    Pointer<CRenderLayer> held[3] = {before[0], before[1], before[2]};
    delete hud;
    hud = CHUDSystem::Create();
    hud->Initialise();
    // Comparing addresses proves reuse only because held keeps the old layers alive. Had they been
    // freed, a new layer could land on the same address and pass.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(hud->GetScene()->GetParticleLayer(i), before[i]) << HUDSceneNames::kParticles[i];
    EXPECT_EQ(Layers().GetLayerCount(), layers) << "no second set of particle layers";
    hud->GetScene()->SetCameraEntry(&camera);
}

TEST_F(HUDSceneCameras, ViewportsAndCamerasByPlayerCount) {
    // Entry 1 of both arrays is the two-player one. With two players the field of view is 60 - 10
    // = 50 and the vertical offset 0.25; with one player they stay at 60 and 0.
    camera.fieldOfViewAdjustment[1] = 10.0f;
    camera.viewportYOffset[1] = 0.25f;
    struct SCase {
        i32 slots[2];
        u32 players;
        f32 viewport[2][4];
        f32 fov;
    };
    const SCase cases[] = {
        {{0, -1}, 1, {{0, 0, 1, 1}, {0, 0, 0, 0}}, 60.0f},
        {{0, 1}, 2, {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}}, 50.0f},
    };
    for (const SCase& c : cases) {
        HoldSlots(c.slots[0], c.slots[1]);
        Scene().Update(0.016f);
        // Slot 0's context camera is the reference here, so the loop shows only that the cameras
        // agree with each other. The value itself is checked after the loop, as half the
        // one-player aspect.
        const f32 aspect = Scene().GetContextCamera(0)->Params(1).fAspect;
        for (u32 s = 0; s < c.players; ++s) {
            const CSceneView& v = Scene().GetSceneLayer()->GetView(s);
            EXPECT_TRUE(v.bViewport);
            EXPECT_FLOAT_EQ(v.viewport.x, c.viewport[s][0]) << c.players << " players, slot " << s;
            // The view's w is the width, so it is compared with the third number of the table's
            // row, not the fourth.
            EXPECT_FLOAT_EQ(v.viewport.w, c.viewport[s][2]);
            for (CCamera* cam : {Scene().GetContextCamera(s), Scene().GetCameraA(s), Scene().GetCameraB(s)}) {
                EXPECT_FLOAT_EQ(cam->Params(1).fFieldOfView, c.fov) << c.players << " players";
                EXPECT_FLOAT_EQ(cam->Params(1).fAspect, aspect) << "each slot's aspect is the same share";
                // The vertical offset lands in the translation row of the matrix applied after the
                // projection, so it shifts the picture without moving the camera.
                EXPECT_FLOAT_EQ(cam->Params(1).postProjection.m[3][1], c.players == 2 ? 0.25f : 0.0f);
            }
            EXPECT_FLOAT_EQ(Scene().GetCameraB(s)->Params(1).fFar, 280.0f);
            // Camera C keeps the one-player form.
            EXPECT_FLOAT_EQ(Scene().GetCameraC(s)->Params(1).fFieldOfView, 60.0f);
        }
    }
    // The slot's own aspect: the view's aspect over the player count.
    HoldSlots(0, -1);
    // A frame time of 0 lays out the cameras for the slots now held and adds nothing to the slot
    // times.
    Scene().Update(0.0f);
    const f32 one = Scene().GetCameraA(0)->Params(1).fAspect;
    HoldSlots(0, 1);
    Scene().Update(0.0f);
    EXPECT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fAspect, one / 2.0f);
}

TEST_F(HUDSceneCameras, ASlotsCamerasArriveFromTheStartPose) {
    camera.startPosition[2] = -11.0f;
    camera.position[2] = -1.0f;
    struct SCase {
        f32 arrival, elapsed, z;
    };
    // The path runs from z = -11 to z = -1. Half of a 1 s arrival gives the midpoint, -6; at 1 s
    // and at 2 s the camera is at -1, so it does not overshoot. An arrival time of 0 puts it at
    // the end pose at once.
    const SCase cases[] = {{0.0f, 0.016f, -1.0f}, {1.0f, 0.5f, -6.0f}, {1.0f, 1.0f, -1.0f}, {1.0f, 2.0f, -1.0f}};
    for (const SCase& c : cases) {
        camera.arrivalTime = c.arrival;
        // Without the slot going off, time would add up across cases: the second would see 0.016 +
        // 0.5 s instead of 0.5 s and miss -6.
        HoldSlots(-1, -1);
        Scene().Update(0.1f);  // the slot goes off: its time restarts
        EXPECT_FLOAT_EQ(Scene().GetSlotTime(0), 0.0f);
        HoldSlots(0, -1);
        Scene().Update(c.elapsed);
        f32 p[3];
        Position(Scene().GetCameraA(0), p);
        EXPECT_NEAR(p[2], c.z, 1e-4f) << "arrival " << c.arrival << " after " << c.elapsed;
        Position(Scene().GetContextCamera(0), p);
        EXPECT_NEAR(p[2], c.z, 1e-4f);
    }
    // A rotation's update with time 0 recomputes without advancing.
    const f32 t = Scene().GetSlotTime(0);
    Scene().Update(0.0f);
    EXPECT_FLOAT_EQ(Scene().GetSlotTime(0), t);
}

// Role i sits in slot i, so either role may be left alone: the one that
// stays keeps its cameras, laid out for one player, and only the one that
// comes back replays its arrival.
TEST_F(HUDSceneCameras, OnlyTheSlotThatComesOnReplaysItsArrival) {
    camera.arrivalTime = 1.0f;
    camera.startPosition[2] = -11.0f;
    camera.position[2] = -1.0f;
    camera.fieldOfViewAdjustment[1] = 10.0f;
    HoldSlots(0, -1);
    Scene().Update(0.0f);
    // The one-player aspect, taken with slot 0 alone, is the measure for whichever role stays
    // behind later, slot 1 included.
    const f32 oneAspect = Scene().GetCameraA(0)->Params(1).fAspect;
    auto z = [this](CCamera* c) {
        f32 p[3];
        Position(c, p);
        return p[2];
    };
    // Role 1 leaves first, then role 0. The second pass is the telling one: slot 1 is then held
    // alone, and a layout that took the player count from the slot's index would give it the right
    // half and a field of view of 50.
    for (u32 leaving : {1u, 0u}) {
        const u32 staying = 1 - leaving;
        // Both slots go off first so that each pass starts from time 0. The reset needs an Update
        // to see the empty slots, but no elapsed time.
        HoldSlots(-1, -1);
        Scene().Update(0.0f);
        HoldSlots(0, 1);
        Scene().Update(2.0f);  // both have arrived
        HoldSlots(leaving == 0 ? -1 : 0, leaving == 1 ? -1 : 1);
        Scene().Update(0.5f);
        EXPECT_FLOAT_EQ(Scene().GetSlotTime(leaving), 0.0f) << "role " << leaving << " left";
        // 2.0 s with both on plus 0.5 s alone: the other role's leaving does not restart this
        // slot's time.
        EXPECT_FLOAT_EQ(Scene().GetSlotTime(staying), 2.5f) << "role " << staying << " is still on";
        const CSceneView& alone = Scene().GetSceneLayer()->GetView(staying);
        EXPECT_FLOAT_EQ(alone.viewport.x, 0.0f) << "role " << staying << " alone has the whole width";
        EXPECT_FLOAT_EQ(alone.viewport.w, 1.0f);
        for (CCamera* c : {Scene().GetContextCamera(staying), Scene().GetCameraA(staying), Scene().GetCameraB(staying)}) {
            EXPECT_FLOAT_EQ(c->Params(1).fAspect, oneAspect) << "role " << staying << " alone";
            EXPECT_FLOAT_EQ(c->Params(1).fFieldOfView, 60.0f) << "role " << staying << " alone";
            EXPECT_NEAR(z(c), -1.0f, 1e-4f);
        }
        HoldSlots(0, 1);
        Scene().Update(0.5f);
        // The returning slot starts again at 0, so 0.5 s of a 1 s arrival puts it at -6, while the
        // slot that stayed is at 3.0 s, well past its arrival.
        EXPECT_NEAR(z(Scene().GetCameraA(leaving)), -6.0f, 1e-4f) << "role " << leaving << " comes back half way";
        EXPECT_NEAR(z(Scene().GetContextCamera(leaving)), -6.0f, 1e-4f);
        EXPECT_NEAR(z(Scene().GetCameraA(staying)), -1.0f, 1e-4f) << "role " << staying << " does not arrive again";
        EXPECT_NEAR(z(Scene().GetContextCamera(staying)), -1.0f, 1e-4f);
        for (u32 s = 0; s < 2; ++s) {
            EXPECT_FLOAT_EQ(Scene().GetSceneLayer()->GetView(s).viewport.x, 0.5f * f32(s)) << "slot " << s;
            EXPECT_FLOAT_EQ(Scene().GetSceneLayer()->GetView(s).viewport.w, 0.5f);
        }
    }
}

// A slot's block is 40 floats: four x, four y and four z values for the lights, twelve floats of
// 1e-5, then four colours of four floats from index 24. GetSlotLightColours reads the same colours
// without the offset.
TEST_F(HUDSceneCameras, TheLightRowsOfASlot) {
    Settings().HighwayOffsetX = 1.0f;
    Settings().HighwayOffsetY = 2.0f;
    Settings().HighwayOffsetZ = 3.0f;
    SGuitarHUDType lights;
    lights.touchLightOffsetsX = HudTypes::SVec4{{0.5f, 0.5f, 0.5f, 0.5f}};
    lights.touchLightOffsetsY = HudTypes::SVec4{{0.25f, 0.25f, 0.25f, 0.25f}};
    lights.touchLightOffsetsZ = HudTypes::SVec4{{-1.0f, -1.0f, -1.0f, -1.0f}};
    for (u32 u = 0; u < 4; ++u) lights.lightColour[u] = HudTypes::SVec4{{f32(u), 0.5f, 0.25f, 1.0f}};
    Scene().SetRoleRecord(0, &lights);
    HoldSlots(0, -1);
    struct SCase {
        bool touch;
        f32 rows[3];
    };
    // Without touch play the rows are the highway offsets alone. With it the record's touch
    // offsets are added: 1 + 0.5 = 1.5, 2 + 0.25 = 2.25, 3 - 1 = 2.
    const SCase cases[] = {{false, {1, 2, 3}}, {true, {1.5f, 2.25f, 2.0f}}};
    for (const SCase& c : cases) {
        link.touch = c.touch;
        Scene().SetupSlot(0);
        f32 block[40];
        std::memcpy(block, Scene().GetSlotLights(0), sizeof block);
        for (u32 axis = 0; axis < 3; ++axis)
            for (u32 k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(block[axis * 4 + k], c.rows[axis]) << "touch " << c.touch;
        for (u32 i = 12; i < 24; ++i) EXPECT_FLOAT_EQ(block[i], 1e-5f);
        for (u32 u = 0; u < 4; ++u) {
            EXPECT_FLOAT_EQ(block[24 + u * 4], f32(u)) << "light colour " << u;
            EXPECT_FLOAT_EQ(Scene().GetSlotLightColours(0)[u * 4 + 1], 0.5f);
        }
    }
    // A slot without a guitar role, or beyond the list, is left alone.
    f32 before[40];
    std::memcpy(before, Scene().GetSlotLights(1), sizeof before);
    // Slot 1 holds -1 and 7 is past the two slots. Both calls must return without writing, which
    // the byte comparison of slot 1's block checks.
    Scene().SetupSlot(1);
    Scene().SetupSlot(7);
    EXPECT_EQ(std::memcmp(before, Scene().GetSlotLights(1), sizeof before), 0);
    // The scene keeps the pointer, not a copy, and the record is a local, so it is withdrawn
    // before the test returns.
    Scene().SetRoleRecord(0, nullptr);
}

// The song's start sets up the lights of every held slot, also slot 1 held
// alone while slot 0 has no role.
TEST_F(HUDSceneCameras, TheSongsStartSetsUpTheLightsOfEachHeldSlot) {
    // The HUD must be active to hear the song's start, since an inactive one does not listen to
    // events.
    hud->Activate();
    link.chartState = IHUDGameLink::kChartUsable;
    SGuitarHUDType lights[2];
    // Set once, before the colours are filled in: the scene reads the records through these
    // pointers when the event comes, so each case's new colours are seen.
    for (u32 r = 0; r < 2; ++r) Scene().SetRoleRecord(r, &lights[r]);
    struct SCase {
        i32 slots[2];
    };
    const SCase cases[] = {{{0, -1}}, {{-1, 1}}, {{0, 1}}};
    for (u32 k = 0; k < 3; ++k) {
        const SCase& c = cases[k];
        // Each case's own colours: a slot left alone keeps an earlier one.
        auto red = [k](u32 role) { return f32(10 * (k + 1) + role); };
        for (u32 r = 0; r < 2; ++r)
            for (u32 u = 0; u < 4; ++u) lights[r].lightColour[u] = HudTypes::SVec4{{red(r), f32(u), 0.25f, 1.0f}};
        HoldSlots(c.slots[0], c.slots[1]);
        // The results are read straight after Post, so the scene's handler has to run inside this
        // call.
        EventManager::Instance().Post(CEventName(HUDSceneNames::kSongBegin), EventArgNone);
        for (u32 s = 0; s < 2; ++s) {
            const f32 got = Scene().GetSlotLightColours(s)[0];
            if (c.slots[s] == -1)
                EXPECT_NE(got, red(s)) << "case " << k << ": slot " << s << " has no role";
            else
                EXPECT_FLOAT_EQ(got, red(u32(c.slots[s]))) << "case " << k << ": slot " << s;
        }
    }
    for (u32 r = 0; r < 2; ++r) Scene().SetRoleRecord(r, nullptr);
}

// A slot given to a role sets up that slot's lights alone, from the role the
// payload names, and only while the chart is usable.
TEST_F(HUDSceneCameras, ASlotAssignmentSetsUpTheLightsOfThatSlotOnly) {
    hud->Activate();
    SGuitarHUDType lights[2];
    for (u32 r = 0; r < 2; ++r) {
        for (u32 u = 0; u < 4; ++u) lights[r].lightColour[u] = HudTypes::SVec4{{f32(10 + r), f32(u), 0.25f, 1.0f}};
        Scene().SetRoleRecord(r, &lights[r]);
    }
    HoldSlots(0, 1);
    // The payload maps each role to the slot of the same number, and m_iGuitarIndex names the one
    // role being assigned. Both slots are held throughout, so a handler that set up every held
    // slot would be caught.
    auto assign = [](i32 role) {
        CEventDataGuitarRoleRenderSlotMap map;
        map.m_auRenderSlots[0] = 0;
        map.m_auRenderSlots[1] = 1;
        map.m_uCount = 2;
        map.m_iGuitarIndex = role;
        EventManager::Instance().Post(CEventName(HUDSystemEvents::kSlotAssigned), SEventArg::Payload(&map, 5));
    };
    // Read before any assignment, so that the checks for an untouched slot compare with what was
    // really there. The records hold 10 for role 0 and 11 for role 1.
    const f32 before[2] = {Scene().GetSlotLightColours(0)[0], Scene().GetSlotLightColours(1)[0]};
    link.chartState = IHUDGameLink::kChartNone;
    assign(1);
    EXPECT_EQ(Scene().GetSlotLightColours(1)[0], before[1]) << "no usable chart: nothing is set up";
    link.chartState = IHUDGameLink::kChartUsable;
    assign(1);
    EXPECT_FLOAT_EQ(Scene().GetSlotLightColours(1)[0], 11.0f) << "role 1's slot";
    EXPECT_EQ(Scene().GetSlotLightColours(0)[0], before[0]) << "the other slot is left";
    assign(-1);
    EXPECT_EQ(Scene().GetSlotLightColours(0)[0], before[0]) << "a payload naming no role sets up nothing";
    assign(0);
    EXPECT_FLOAT_EQ(Scene().GetSlotLightColours(0)[0], 10.0f);
    for (u32 r = 0; r < 2; ++r) Scene().SetRoleRecord(r, nullptr);
    HoldSlots(-1, -1);
    hud->Deactivate();
}

TEST_F(HUDSceneCameras, GameplayPausesStopTheSceneOnlyWhileGameplayIsActive) {
    hud->Activate();
    HoldSlots(0, -1);
    link.gameplay = false;
    EventManager::Instance().Post(CEventName(HUDSystemEvents::kGameplayPaused), EventArgNone);
    EXPECT_FALSE(Scene().IsPaused()) << "outside gameplay a pause changes nothing";
    link.gameplay = true;
    EventManager::Instance().Post(CEventName(HUDSystemEvents::kGameplayPaused), EventArgNone);
    // Fatal on failure, because the check that time stands still means nothing if the scene is not
    // paused.
    ASSERT_TRUE(Scene().IsPaused());
    const f32 t = Scene().GetSlotTime(0);
    hud->Update(0.5f);
    EXPECT_FLOAT_EQ(Scene().GetSlotTime(0), t) << "a paused scene's slot times stand still";
    EventManager::Instance().Post(CEventName(HUDSystemEvents::kGameplayUnpaused), EventArgNone);
    EXPECT_FALSE(Scene().IsPaused());
    hud->Update(0.5f);
    EXPECT_GT(Scene().GetSlotTime(0), t);
    // Gameplay is still active, so this pause takes effect and the reset has something to clear.
    EventManager::Instance().Post(CEventName(HUDSystemEvents::kGameplayPaused), EventArgNone);
    hud->ResetViewsAndComponents();
    EXPECT_FALSE(Scene().IsPaused()) << "the HUD's reset clears the pause";
}

// The shell turns the screen on its own thread, while the game thread may
// be laying the scene out for its frame: the rotation's layout runs when the
// game thread pumps the events.
TEST_F(HUDSceneCameras, ARotationFromTheShellsThreadLaysTheCamerasOutOnTheGameThread) {
    hud->Activate();
    HoldSlots(0, -1);
    Scene().Update(0.25f);
    ASSERT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fFieldOfView, 60.0f);
    camera.fieldOfView = 45.0f;
    std::thread shell([] { EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone); });
    // Joining before the check means the post has finished, so an unchanged field of view shows
    // that the layout was deferred and not merely late.
    shell.join();
    EXPECT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fFieldOfView, 60.0f) << "nothing laid out on the shell's thread";
    EventManager::Instance().Dispatch();
    EXPECT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fFieldOfView, 45.0f);
    HoldSlots(-1, -1);
    hud->Deactivate();
}

TEST_F(HUDSceneCameras, ARotatingScreenLaysTheCamerasOutAtOnceWithoutAdvancingTheSlots) {
    hud->Activate();
    HoldSlots(0, -1);
    Scene().Update(0.25f);
    const f32 t = Scene().GetSlotTime(0);
    ASSERT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fFieldOfView, 60.0f);
    camera.fieldOfView = 45.0f;
    EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    EXPECT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fFieldOfView, 45.0f) << "the rotation lays the scene out now";
    EXPECT_FLOAT_EQ(Scene().GetContextCamera(0)->Params(1).fFieldOfView, 45.0f);
    EXPECT_FLOAT_EQ(Scene().GetSlotTime(0), t) << "with a frame time of 0";
    // The rotated screen's targets change shape: the cameras take the
    // targets' new shape, not the one the scene was made with.
    CTexture* main = Target("Main");
    const u32 w = main->GetWidth(), h = main->GetHeight();
    // Keeps h / 2 from becoming 0, which would leave the target without height and the aspect
    // below dividing by zero.
    ASSERT_GT(h, 1u);
    main->SetSize(w, h / 2);
    EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    // Uses the same integer halving as SetSize. A 256 by 256 target becomes 256 by 128, so the
    // aspect is 2.0 for one player and 1.0 for each of two.
    const f32 turned = f32(w) / f32(h / 2);
    EXPECT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fAspect, turned);
    EXPECT_FLOAT_EQ(Scene().GetContextCamera(0)->Params(1).fAspect, turned);
    EXPECT_FLOAT_EQ(Scene().GetCameraC(0)->Params(1).fAspect, turned);
    HoldSlots(0, 1);
    Scene().Update(0.0f);
    EXPECT_FLOAT_EQ(Scene().GetCameraB(1)->Params(1).fAspect, turned / 2.0f) << "two players share it";
    main->SetSize(w, h);
    // Slot 0 stays held while the HUD goes inactive. If the last rotation were still heard, its
    // cameras would change from 45 to 30.
    HoldSlots(0, -1);
    hud->Deactivate();
    camera.fieldOfView = 30.0f;
    EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    EXPECT_FLOAT_EQ(Scene().GetCameraA(0)->Params(1).fFieldOfView, 45.0f) << "an inactive HUD does not listen";
}

// The vocal highway's width is the HUD render layer's: its first colour
// target, whatever size the game says its screen has.
TEST_F(HUDSceneCameras, TheVocalViewTakesItsWidthFromTheHUDRenderLayer) {
    // Reports a screen size that differs from the target's, so a view that asked the game for its
    // width would return 2048.
    struct CScreenLink final : public CTestGameLink {
        bool GetScreenSize(f32& w, f32& h) override {
            w = 2048.0f, h = 1536.0f;
            return true;
        }
    } screen;
    IHUDGameLink::Set(&screen);
    CTexture* target = Target("Main");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->GetWidth(), 2048u) << "a target of its own size shows which one was read";
    auto* vocal = hud->GetViewAs<CHUDVocalView>(HUD_VIEW_VOCAL);
    ASSERT_NE(vocal, nullptr);
    // The view has its size only while active; after Deactivate the width is kHUDLargestFloat, not
    // 0.
    vocal->Activate();
    EXPECT_EQ(vocal->GetRenderWidth(), f32(target->GetWidth()));
    EXPECT_EQ(vocal->GetLayerHeight(), f32(target->GetHeight()));
    vocal->Deactivate();
    EXPECT_EQ(vocal->GetRenderWidth(), kHUDLargestFloat) << "none while inactive";
    // The fixture's own link goes back in, as screen lives only in this test's body.
    IHUDGameLink::Set(&link);
}
