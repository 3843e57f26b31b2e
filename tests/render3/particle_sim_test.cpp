/*
 * Drives particle systems through time and checks spawn counts, emitter states, system names,
 * update scheduling and sharing between two threads. Systems come from property text loaded into a
 * manager, which then creates instances. Many tests step an instance directly with its own Update.
 * The others go through the manager: Submit supplies the time step, Flip hands the game side's
 * instance list to the update side, and Update runs the list it was last given. Nothing is drawn,
 * so the manager's Update gets a null pointer.
 */
#include "core/resource/resource_registry.h"
#include "render/particle/particle_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Prop(const char* name, const std::string& value) {
    return std::string("<Property Name=\"") + name + "\">" + value + "</Property>";
}

std::string SystemText(const std::string& props) {
    return "<ParticleSystem><Class Type=\"CParticleEmitterTemplate\">" + props + "</Class></ParticleSystem>";
}

// Owns the manager and a handle to each instance made, so the raw pointers that Make returns stay
// valid while m_instances still holds them. The registry is updated after the instances go and
// again after the manager goes, because releases are deferred.
class ParticleSim : public ::testing::Test {
protected:
    void SetUp() override { m_manager = CParticleManager::Create(); }
    void TearDown() override {
        m_instances.clear();
        ResourceRegistry::Instance().Update();
        m_manager.Reset();
        ResourceRegistry::Instance().Update();
    }

    // A name already loaded does not add a second system, so tests that compare different
    // properties pass a separate name for each.
    CParticleSystemInstance* Make(const std::string& props, const char* name = "fx/test") {
        const std::string text = SystemText(props);
        EXPECT_TRUE(m_manager->LoadSystemFromMemory(name, text.data(), u32(text.size())));
        Pointer<CParticleSystemInstance> i = m_manager->CreateInstance(name, {0, 0, 0, 1}, 0);
        EXPECT_TRUE(i);
        m_instances.push_back(i);
        return i.Get();
    }

    Pointer<CParticleManager> m_manager;
    std::vector<Pointer<CParticleSystemInstance>> m_instances;
};

// High enough that the counting tests reach neither limit, so a change in live particles is the
// number spawned.
const std::string kLongLived = Prop("Max Age", "1000") + Prop("Max Particles", "100000");

TEST_F(ParticleSim, FractionalSpawnRateCarriesOver) {
    CParticleSystemInstance* i = Make(kLongLived + Prop("Spawn Rate", "2.5"));
    i->Restart();
    std::vector<u32> spawned;
    u32 before = 0;
    for (int k = 0; k < 6; ++k) {
        i->Update(1.0f);
        spawned.push_back(i->GetTotalLive() - before);
        before = i->GetTotalLive();
    }
    // The running total is 3, 5, 8, 10, 13, 15, so six seconds at 2.5 give exactly 15; the half
    // that was rounded up is taken back in the next update.
    EXPECT_EQ(spawned, (std::vector<u32>{3, 2, 3, 2, 3, 2}));
}

TEST_F(ParticleSim, BurstEmitsInOneUpdateThenWaitsAndStops) {
    CParticleSystemInstance* i = Make(kLongLived + Prop("Emitter Burst Type", "Burst") +
                                      Prop("Emitter Burst_1 Num Particles to Burst", "10") +
                                      Prop("Burst delay (time between bursts)", "1"));
    i->Restart();
    i->Update(0.5f);
    EXPECT_EQ(i->GetTotalLive(), 10u);
    CParticleEmitter* e = i->GetEntry(0)->pEmitter;
    // After the four half-second updates the states are burst, waiting, waiting and stopping. The
    // delay of 1 s is used up two updates after waiting begins, and the burst is not repeated.
    EXPECT_EQ(e->GetState(), u32(EMITTER_BURST));
    i->Update(0.5f);
    EXPECT_EQ(e->GetState(), u32(EMITTER_WAITING));
    i->Update(0.5f);
    EXPECT_EQ(e->GetState(), u32(EMITTER_WAITING));
    i->Update(0.5f);
    EXPECT_EQ(e->GetState(), u32(EMITTER_STOPPING));
    EXPECT_EQ(i->GetTotalLive(), 10u);
    EXPECT_FALSE(i->IsEmitting());
    EXPECT_TRUE(i->IsActive());
}

TEST_F(ParticleSim, LoopsRepeatTheirBursts) {
    const struct {
        const char* loops;
        u32 expected;
    } cases[] = {{"3", 30}, {"0", 100}};  // 0 never stops: ten bursts in the time given
    // A burst and its delay take two updates of 1 s, so twenty updates hold ten bursts of 10,
    // while three loops end at 30.
    for (const auto& c : cases) {
        CParticleSystemInstance* i =
            Make(kLongLived + Prop("Emitter Burst Type", "Loop") + Prop("Emitter Burst_1 Num Particles to Burst", "10") +
                     Prop("Emitter Burst_2 Num Burst loops", c.loops) + Prop("Burst delay (time between bursts)", "1"),
                 c.loops);
        i->Restart();
        for (int k = 0; k < 20; ++k) i->Update(1.0f);
        EXPECT_EQ(i->GetTotalLive(), c.expected) << c.loops;
    }
}

TEST_F(ParticleSim, EmitterLifetimes) {
    CParticleSystemInstance* forever = Make(kLongLived + Prop("Emitter lifetime (0 for infinite)", "0"), "a");
    CParticleSystemInstance* never = Make(kLongLived + Prop("Emitter lifetime (0 for infinite)", "-1"), "b");
    forever->Restart();
    never->Restart();
    for (int k = 0; k < 50; ++k) {
        forever->Update(1.0f);
        never->Update(1.0f);
    }
    EXPECT_EQ(forever->GetEntry(0)->pEmitter->GetState(), u32(EMITTER_ACTIVE));
    EXPECT_EQ(never->GetEntry(0)->pEmitter->GetState(), u32(EMITTER_STOPPING));
}

TEST_F(ParticleSim, ParticlesDieAtMaxAgeAndLoweredCapacityKeepsTheFirst) {
    CParticleSystemInstance* i = Make(Prop("Max Age", "2.5") + Prop("Spawn Rate", "10") + Prop("Max Particles", "50"));
    i->Restart();
    std::vector<u32> live;
    // The age limit is tested before the step is added, so a particle can pass 2.5 and stay
    // counted until the following update. The fifth update adds ten and removes ten, which is why
    // the count holds at 40.
    for (int k = 0; k < 5; ++k) {
        i->Update(1.0f);
        live.push_back(i->GetTotalLive());
    }
    // The first ten reach age 3 in the fourth update and go in the fifth.
    EXPECT_EQ(live, (std::vector<u32>{10, 20, 30, 40, 40}));
    CParticleEmitterTemplate* t = i->GetSystem()->GetTemplate(0);
    // The limit is set on the template and reaches the emitter at its next update. A zero step
    // cuts 40 live particles to 5 without ageing them.
    t->SetMaxParticles(5);
    i->Update(0.0f);
    EXPECT_EQ(i->GetEntry(0)->pEmitter->GetCapacity(), 5u);
    EXPECT_EQ(i->GetTotalLive(), 5u);
}

TEST_F(ParticleSim, AnimationFramesWrap) {
    CParticleSystemInstance* i = Make(kLongLived + Prop("Emitter Burst Type", "Burst") +
                                      Prop("Emitter Burst_1 Num Particles to Burst", "1") +
                                      Prop("Animation Length", "4") + Prop("Frame Rate", "8"));
    i->Restart();
    i->Update(0.0f);  // the burst, age 0
    std::vector<f32> frames;
    for (int k = 0; k < 6; ++k) {
        // 0.125 s at 8 frames per second is exactly one frame, a value floats hold without error,
        // so the frames can be compared with ==. Frame 4 wraps to 0.
        i->Update(0.125f);
        frames.push_back(i->GetEntry(0)->pEmitter->RenderRecords()[0].fFrame);
    }
    EXPECT_EQ(frames, (std::vector<f32>{0, 1, 2, 3, 0, 1}));
}

TEST_F(ParticleSim, InstancesStartDisabledUntilRestarted) {
    CParticleSystemInstance* i = Make(kLongLived + Prop("Spawn Rate", "5"));
    EXPECT_FALSE(i->IsActive());
    EXPECT_FALSE(i->IsDue());
    i->SetEnabled(1);  // only flags the emitters
    EXPECT_FALSE(i->IsDue());
    i->Restart();
    EXPECT_TRUE(i->IsDue());
    i->Update(1.0f);
    EXPECT_GT(i->GetTotalLive(), 0u);
    EXPECT_TRUE(i->IsEmitting());
    const u32 live = i->GetTotalLive();
    i->SetEnabled(0);  // live particles finish their lives
    i->Update(1.0f);
    EXPECT_EQ(i->GetTotalLive(), live);
    // The count is read after another update, and emission is already disabled, so nothing refills
    // it.
    i->ClearParticles();
    i->Update(1.0f);
    EXPECT_EQ(i->GetTotalLive(), 0u);
}

TEST_F(ParticleSim, ARemovedInstanceLeavesTheListDisabledWithItsParticlesCleared) {
    CParticleSystemInstance* i = Make(kLongLived + Prop("Spawn Rate", "5"));
    // A second instance keeps the list from becoming empty, so the checks can tell removing the
    // right entry from clearing the list.
    Make(kLongLived);
    i->SetEnabled(1);
    i->Restart();
    i->Update(1.0f);
    ASSERT_GT(i->GetTotalLive(), 0u);
    ASSERT_EQ(m_manager->GetGameInstanceCount(), 2u);
    // Removal takes the instance off the list, but the fixture's handle still owns it, so the
    // calls on i below remain valid.
    m_manager->RemoveInstance(i);
    EXPECT_EQ(i->GetEnabled(), 0u);
    EXPECT_EQ(m_manager->GetGameInstanceCount(), 1u);
    EXPECT_NE(m_manager->GetGameInstance(0), i);
    i->Update(1.0f);
    EXPECT_EQ(i->GetTotalLive(), 0u);
    EXPECT_FALSE(i->IsEmitting());
    m_manager->RemoveInstance(i);  // no longer listed: nothing else goes
    EXPECT_EQ(m_manager->GetGameInstanceCount(), 1u);
}

TEST_F(ParticleSim, FrozenInstancesKeepTheirParticles) {
    CParticleSystemInstance* i = Make(Prop("Max Age", "1.5") + Prop("Spawn Rate", "4"));
    i->Restart();
    i->Update(1.0f);
    const u32 live = i->GetTotalLive();
    i->SetFrozen(true);
    // SetFrozen and SetPosition are both followed by FlipTransform, ahead of the updates that rely
    // on them. Five seconds would outlast the maximum age of 1.5, so an unchanged count means that
    // the particles stopped ageing.
    i->FlipTransform();
    for (int k = 0; k < 5; ++k) i->Update(1.0f);
    EXPECT_EQ(i->GetTotalLive(), live);
}

TEST_F(ParticleSim, SpawnsAtTheInstancePosition) {
    // With both speeds zero the particle stays where it spawned, and the emitter's own offset is
    // added to the instance position: 10 + 1 = 11 in x.
    CParticleSystemInstance* i = Make(kLongLived + Prop("Random Velocity Shape Min Speed", "0") +
                                      Prop("Random Velocity Shape Max Speed", "0") + Prop("Position", "1 0 0"));
    i->SetPosition({10, 20, 30, 1});
    i->FlipTransform();
    i->Restart();
    i->Update(1.0f);
    ASSERT_GT(i->GetTotalLive(), 0u);
    const SParticleRenderRecord& r = i->GetEntry(0)->pEmitter->RenderRecords()[0];
    EXPECT_FLOAT_EQ(r.fPosX, 11.0f);
    EXPECT_FLOAT_EQ(r.fPosY, 20.0f);
    EXPECT_FLOAT_EQ(r.fPosZ, 30.0f);
}

// ---------------------------------------------------------------------------

TEST_F(ParticleSim, NamesNormaliseToOneSystem) {
    const std::string text = SystemText("");
    // Backslashes become slashes and the extension goes, so four spellings reach one system.
    for (const char* n : {"fx\\Fire.xml", "fx/Fire.xml", "fx/Fire.part", "fx/Fire"})
        EXPECT_TRUE(m_manager->LoadSystemFromMemory(n, text.data(), u32(text.size())));
    EXPECT_EQ(m_manager->GetSystemCount(), 1u);
    ParticleName out;
    // The text from the dot up to a question mark is dropped and the rest is kept. Without a
    // question mark the cut runs to the end, even past a slash, so "a.b/c" becomes "a".
    CParticleManager::MakeSystemName("fx\\Fire.xml?x", out);
    EXPECT_STREQ(out.c_str(), "fx/Fire?x");
    CParticleManager::MakeSystemName("a.b/c", out);
    EXPECT_STREQ(out.c_str(), "a");
    CParticleManager::MakeSystemName("plain", out);
    EXPECT_STREQ(out.c_str(), "plain");
}

TEST_F(ParticleSim, LongNamesLoadOnce) {
    const std::string text = SystemText("");
    const std::string name = std::string(200, 'n') + ".xml";
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(m_manager->LoadSystemFromMemory(name.c_str(), text.data(), u32(text.size())));
    EXPECT_EQ(m_manager->GetSystemCount(), 1u);
    CParticleSystem* s = m_manager->FindSystem(name.c_str());
    ASSERT_TRUE(s);
    // The stored name is cut to 127 characters, so it cannot identify a system by itself: the two
    // long names here share that prefix yet must stay apart.
    EXPECT_EQ(std::string(s->GetName()).size(), 127u);
    // A different name sharing the first 127 characters is its own system.
    const std::string other = std::string(200, 'n') + "x.xml";
    EXPECT_TRUE(m_manager->LoadSystemFromMemory(other.c_str(), text.data(), u32(text.size())));
    EXPECT_EQ(m_manager->GetSystemCount(), 2u);
}

TEST_F(ParticleSim, UnloadedSystemsMakeNoInstance) {
    EXPECT_FALSE(m_manager->CreateInstance("missing", {0, 0, 0, 1}, 0));
    const char bad[] = "<unclosed";
    EXPECT_FALSE(m_manager->LoadSystemFromMemory("bad", bad, sizeof(bad) - 1));
    EXPECT_EQ(m_manager->GetSystemCount(), 0u);
}

TEST_F(ParticleSim, InstanceCountsFollowTheClassList) {
    CParticleSystemInstance* a = Make("");
    (void)a;
    Make("");
    // The registry counts instances across the whole class, so the checks compare with the count
    // read here and not with a fixed number.
    ResourceRegistry::SClassCounts counts;
    ASSERT_TRUE(ResourceRegistry::Instance().GetClassCounts(HashName("CParticleSystemInstance"), counts));
    const u32 live = counts.live;
    // This drops the last handle, and the registry's Update carries out the release. The manager's
    // list loses the entry too, so being listed does not keep an instance alive.
    m_instances.pop_back();
    ResourceRegistry::Instance().Update();
    ASSERT_TRUE(ResourceRegistry::Instance().GetClassCounts(HashName("CParticleSystemInstance"), counts));
    EXPECT_EQ(counts.live, live - 1);
    EXPECT_GE(counts.peak, live);
    EXPECT_EQ(m_manager->GetGameInstanceCount(), 1u);
}

TEST_F(ParticleSim, SchedulerCoversEveryInstanceWithoutOverrunningItsArrays) {
    // The first 200 entries get a group, 100 in group 2 and 100 in group 3, and the other 50 get
    // none, yet all 250 are updated.
    for (int k = 0; k < 250; ++k) Make(Prop("Max Particles", "4") + Prop("Spawn Rate", "1"));
    for (auto& i : m_instances) i->Restart();
    // Half a second at rate 1 is half a particle, which rounds up, so one update is enough to give
    // each instance a live one.
    m_manager->Submit(0.5f);
    m_manager->Flip();
    m_manager->Update(nullptr);
    EXPECT_EQ(m_manager->GetUpdatedCount(), 250u);
    // Equal costs: the first half in group 2, the rest in group 3.
    EXPECT_EQ(m_manager->GetGroup(0), 2u);
    EXPECT_EQ(m_manager->GetGroup(99), 2u);
    EXPECT_EQ(m_manager->GetGroup(100), 3u);
    EXPECT_EQ(m_manager->GetGroup(199), 3u);
    EXPECT_EQ(m_manager->GetGroup(200), CParticleManager::kNoGroup);
    for (auto& i : m_instances) EXPECT_GT(i->GetTotalLive(), 0u);
}

TEST_F(ParticleSim, HalfRateInstancesRunEverySecondFrame) {
    const std::string text = SystemText(Prop("Max Particles", "4") + Prop("Spawn Rate", "1"));
    ASSERT_TRUE(m_manager->LoadSystemFromMemory("half", text.data(), u32(text.size())));
    std::vector<Pointer<CParticleSystemInstance>> half;
    // The last argument of 1 asks for half rate. Five frames update 0, 2, 2, 2 and 2 instances, 8
    // in all.
    for (int k = 0; k < 4; ++k) half.push_back(m_manager->CreateInstance("half", {0, 0, 0, 1}, 1));
    for (auto& i : half) i->Restart();
    u32 updates = 0;
    // The first frame has parity 1 and no bins yet; then two of the four
    // bins run in each frame.
    for (int frame = 0; frame < 5; ++frame) {
        m_manager->Submit(0.25f);
        m_manager->Flip();
        m_manager->Update(nullptr);
        updates += m_manager->GetUpdatedCount();
        for (auto& i : half) i->Restart();  // keep them due
    }
    EXPECT_EQ(updates, 8u);
    half.clear();
}

TEST_F(ParticleSim, SortPutsLargerBudgetsFirst) {
    for (const char* n : {"3", "10", "1", "7", "7", "2", "9", "4", "8", "5", "6"}) Make(Prop("Max Particles", n), n);
    m_manager->SortInstancesByBudget();
    u32 previous = ~0u;
    for (u32 k = 0; k < m_manager->GetGameInstanceCount(); ++k) {
        const u32 b = m_manager->GetGameInstance(k)->GetBudget();
        EXPECT_LE(b, previous);
        previous = b;
    }
}

TEST(ParticleSort, SortsEveryLengthAroundTheThreshold) {
    for (u32 n = 0; n < 40; ++n) {
        std::vector<u32> values(n);
        // 7919 leaves 2 when divided by 13, so the values run 0, 2, 4 up to 12, then 1, 3 and so
        // on, and repeat from the fourteenth element. Longer lists therefore contain duplicates.
        for (u32 k = 0; k < n; ++k) values[k] = (k * 7919u) % 13u;
        std::vector<void*> ptrs;
        for (u32& v : values) ptrs.push_back(&v);
        if (n)
            ParticleSort::Sort(
                ptrs.data(),
                [](const void* a, const void* b) -> i32 {
                    // Equal values give -1 in both directions, never 0, so the sort has to cope
                    // with a comparison that is not symmetric for duplicates.
                    return *static_cast<const u32*>(a) > *static_cast<const u32*>(b) ? 1 : -1;
                },
                0, n, 9);
        for (u32 k = 1; k < n; ++k) EXPECT_LE(*static_cast<u32*>(ptrs[k - 1]), *static_cast<u32*>(ptrs[k])) << n;
    }
}

}  // namespace

TEST_F(ParticleSim, ClearingTheInstancesEmptiesTheGameSideNowAndTheUpdateSideAtTheNextHandOff) {
    CParticleSystemInstance* a = Make(Prop("Spawn Rate", "5"));
    Make(Prop("Spawn Rate", "5"));
    for (auto& i : m_instances) i->Restart();
    m_manager->Submit(0.5f);
    m_manager->Flip();
    m_manager->Update(nullptr);
    ASSERT_EQ(m_manager->GetUpdatedCount(), 2u);
    m_manager->ClearInstances();
    EXPECT_EQ(m_manager->GetGameInstanceCount(), 0u);
    EXPECT_EQ(m_manager->GetGameInstance(0), nullptr);
    // No Flip has run since the clear, so this update still walks the two instances handed over
    // before. They are alive because the fixture holds them.
    m_manager->Update(nullptr);
    EXPECT_EQ(m_manager->GetUpdatedCount(), 2u) << "the render side keeps its list until the hand-off";
    m_manager->Flip();
    m_manager->Update(nullptr);
    EXPECT_EQ(m_manager->GetUpdatedCount(), 0u);
    // The owners still hold their instances; a new one is listed alone.
    EXPECT_NE(a->GetEmitterCount(), 0u);
    Make(Prop("Spawn Rate", "5"));
    EXPECT_EQ(m_manager->GetGameInstanceCount(), 1u);
    m_instances.clear();
    ResourceRegistry::Instance().Update();
    EXPECT_EQ(m_manager->GetGameInstanceCount(), 0u) << "a released instance that was cleared goes quietly";
}

// The HUD triggers its effects from the game thread (a good touch, a held
// note) while the render thread's update runs the same instance: neither
// side's step may tear the other's (the ThreadSanitizer pass runs this).
TEST_F(ParticleSim, EffectsTriggeredOnTheGameThreadWhileTheRenderThreadUpdatesThem) {
    CParticleSystemInstance* i = Make(kLongLived + Prop("Spawn Rate", "50"));
    // One hand-off before the thread starts gives the render thread its list. No Flip follows in
    // the loop, so the two threads meet in the instance's own state and not in a changing list.
    m_manager->Submit(1.0f / 60.0f);
    m_manager->Flip();
    std::atomic<bool> done{false};
    // The render thread yields between its updates as a frame would: a
    // tight loop can keep the instance's lock from the game thread for
    // minutes under the ThreadSanitizer.
    std::thread render([&] {
        while (!done.load()) {
            m_manager->Update(nullptr);
            std::this_thread::yield();
        }
    });
    for (u32 k = 0; k < 2000; ++k) {
        switch (k % 4) {
            case 0: i->SetEnabled(1); break;
            case 1: i->Restart(); break;
            case 2: i->Reset(); break;
            default: i->SetEnabled(0); break;
        }
        (void)i->IsActive();
        (void)i->IsEmitting();
    }
    done = true;
    // The thread has to be joined before it goes out of scope, as destroying a joinable
    // std::thread ends the program. The checks that follow then run with no other thread updating
    // the instance.
    render.join();
    // Whatever the interleaving, the last word holds: enabled, it emits again.
    i->SetEnabled(1);
    i->Update(1.0f);
    EXPECT_TRUE(i->IsEmitting());
    EXPECT_GT(i->GetTotalLive(), 0u);
    i->SetEnabled(0);
    for (u32 k = 0; k < 3; ++k) i->Update(1.0f);
    EXPECT_FALSE(i->IsEmitting());
}

// An effect's last reference goes on the game thread (a view unloads, a
// song resets) while the render thread's update walks the instances it was
// handed: the walk must not see its list change under it, and the instance
// stays alive for the deferred release (the ThreadSanitizer pass runs this).
TEST_F(ParticleSim, InstancesReleasedOnTheGameThreadWhileTheRenderThreadUpdatesThem) {
    ResourceRegistry& registry = ResourceRegistry::Instance();
    registry.SetBudgetMode(true);
    // This second handle keeps the first instance alive. The six made next are held by m_instances
    // alone, so each pop_back below drops a last reference, and the loop stops at the entry for
    // this one.
    Pointer<CParticleSystemInstance> kept(Make(kLongLived + Prop("Spawn Rate", "10"), "fx/kept"));
    kept->SetEnabled(1);
    kept->Restart();
    for (u32 k = 0; k < 6; ++k) {
        CParticleSystemInstance* gone = Make(kLongLived + Prop("Spawn Rate", "10"), "fx/gone");
        gone->SetEnabled(1);
        gone->Restart();
    }
    m_manager->Submit(1.0f / 60.0f);
    m_manager->Flip();
    std::atomic<bool> done{false};
    std::thread render([&] {
        while (!done.load()) {
            m_manager->Update(nullptr);
            std::this_thread::yield();
        }
    });
    // One at a time, with room between them for the render thread's walks.
    while (m_instances.size() > 1) {
        m_instances.pop_back();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
    render.join();
    // The next hand-off leaves the render side with the one still held.
    m_manager->Flip();
    m_manager->Update(nullptr);
    EXPECT_EQ(m_manager->GetUpdatedCount(), 1u);
    EXPECT_EQ(m_manager->GetGameInstanceCount(), 1u);
    EXPECT_EQ(m_manager->GetGameInstance(0), kept.Get());
    EXPECT_GT(kept->GetTotalLive(), 0u);
    registry.SetBudgetMode(false);
    kept.Reset();
}
