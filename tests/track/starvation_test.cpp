// A channel track whose audio runs dry: the audio stops and the connection
// error is raised, unless the dialog option is off or the track is a
// concert song.
#include "game/payload/ui_payloads.h"
#include "tests/support/gate_filesystem.h"
#include "platform/sound/sound_engine.h"
#include "storage/fs/file_request.h"
#include "tests/audio/audio_fixture.h"
#include "tests/track/track_fixture.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>

using namespace track_test;

namespace {

// A programme item whose only media is a song read through the gate.
class CGatedSongLoader final : public CTrackAssetLoader {
public:
    // Marks the whole record table unused first, so the music record is the one whose status tells
    // how the load went. The two empty names leave the song as the single stem.
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        r.records[kAssetMusic].path.Assign("/gate/song.wav");
        if (!PlayTrackAudioStems(*r.audio, "/gate/song.wav", "", "", 0.0f)) {
            r.records[kAssetMusic].status = kAssetFailed;
            return false;
        }
        r.records[kAssetMusic].status = kAssetLoaded;
        // The declared range of 100 s is far longer than the 4 s of sound in the file, so the
        // track's end is not near when the audio runs dry.
        out.timing.trackStart = 0.0f;
        out.timing.trackEnd = 100.0f;
        return true;
    }
    void ResetFlags() override {}
    void Cancel() override {}
};
std::unique_ptr<CTrackAssetLoader> MakeGated(i32, i32, void*) { return std::make_unique<CGatedSongLoader>(); }

struct COnlineErrorLog {
    // The delegate holds this object's address, so the destructor has to take the subscription
    // back before the log goes out of scope.
    COnlineErrorLog() { EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &COnlineErrorLog::On), 0); }
    ~COnlineErrorLog() { EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &COnlineErrorLog::On)); }
    void On(u32, u32 kind, u32, uptr value) {
        // Counted before the payload is looked at, so a post without a usable payload still breaks
        // the cases that expect none.
        ++count;
        if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(CEventDataOnlineError::s_TypeInfo.NameHash())) return;
        const auto* e = static_cast<const CEventDataOnlineError*>(o);
        // Copied out during the call, so the checks after the frame do not depend on the payload
        // still existing.
        values = {e->m_iSource, e->m_iCode, e->m_iValueC, e->m_iValueD};
        option = e->m_szOptionKey.c_str();
        description = e->m_szDescriptionKey.c_str();
    }
    u32 count = 0;
    std::vector<i32> values;
    std::string option, description;
};

class TrackStarvation : public TrackFixture {};

TEST_F(TrackStarvation, StarvedChannelAudioStopsAndRaisesTheConnectionError) {
    WriteSineWav(File("gate/song.wav"), 48000, 2, 4.0, 440.0, 0.25f);
    // Short stream waits, so a held read starves the music at once.
    CGameAudio::Destroy();
    // The fixture has already started the audio with waits of 5000 ms. The settings are replaced
    // while no instance exists, and the next Get() starts with them.
    SAudioSettings settings;
    settings.engine.uStreamWaitMs = 20;
    CGameAudio::SetSettings(settings);
    CGameAudio::Get()->Initialise();
    ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
    struct {
        i32 mode;
        bool dialog;
        bool raised;
    } cases[] = {{kTrackModeUnscheduled, true, true}, {kTrackModeUnscheduled, false, false},
                 {kTrackModeConcert, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dialog " << c.dialog);
        CTrackManager::Destroy();
        // The gate lets 256 KiB through and holds later reads until Release(), which makes the
        // moment of starvation repeatable.
        Pointer<IFilesystem> gate(new CGateFilesystem(m_dir.Path().string() + "/gate", 256 * 1024));
        u32 mountId = 0;
        ASSERT_EQ(m_fsm->Mount("/gate", gate.Get(), 50, &mountId), 0u);
        TrackLayout::SetStarvationDialog(c.dialog);
        CTrackManager* ring = Ring(c.mode, &MakeGated);
        // A new log for each case starts its count at zero.
        COnlineErrorLog log;
        ASSERT_EQ(ring->QueueTrack("item", 0, 2, -1, nullptr, false), 0);
        CTrack* t = ring->GetCurrentTrack();
        ASSERT_TRUE(RunUntil(t, kLoadReady));
        ring->BeginSong();
        Frame();
        CTrackAudio& a = t->GetTrackAudio();
        ASSERT_TRUE(a.IsActive());
        // 256 KiB hold about 0.68 s of the song.
        for (int blocks = 0; blocks < 100 && !a.IsStarving(); ++blocks) Snd::Step(1024);
        // The 0.68 s are 32768 frames at 48 kHz, or 32 steps of 1024 if the mix runs at the file's
        // rate, so the limit of 100 steps leaves ample room.
        ASSERT_TRUE(a.IsStarving());
        // The held reads complete (stopping waits for them); the status
        // stays starved until the next render.
        static_cast<CGateFilesystem*>(gate.Get())->Release();
        Frame();
        // The frame updates the ring, which notices the starved audio, and then dispatches the
        // queued events, so one frame is enough for the error to arrive.
        EXPECT_EQ(log.count, c.raised ? 1u : 0u);
        EXPECT_EQ(a.IsStarted(), !c.raised);  // stopped when raised
        if (c.raised) {
            EXPECT_EQ(log.values, (std::vector<i32>{2, 0, 3, 2}));
            EXPECT_EQ(log.option, "STR_DIALOGOPTION_CONNECTION_ERROR");
            EXPECT_EQ(log.description, "STR_DIALOGDESCRIPTION_AUDIO_STARVATION");
        }
        ring->EndSong(true, -1);
        // The ring goes before the mount, because its track still reads from the gate.
        CTrackManager::Destroy();
        m_fsm->Unmount(mountId);
    }
    // The option is static and outlives the ring, so it is switched on again for the tests that
    // follow.
    TrackLayout::SetStarvationDialog(true);
}

}  // namespace
