// A stream that plays out is let go by the mixer, which mixes on the sound
// device's own thread: its decoder, cache and file are closed and freed on
// the engine's I/O thread, not on the mixing one.
#include "tests/audio/audio_fixture.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// A WAV served from memory; it notes the thread that closes it.
class CClosingHook : public Snd::IIOHook {
public:
    explicit CClosingHook(std::vector<u8> bytes) : m_bytes(std::move(bytes)) {}
    // Setting sync reports the open as finished on return. The size is that of the bytes in
    // memory, whatever name is asked for.
    Snd::Result Open(const char*, Snd::OpenMode, Snd::SFileDesc& d, bool& sync) override {
        d.iFileSize = i64(m_bytes.size());
        sync = true;
        return Snd::RESULT_SUCCESS;
    }
    // The bank names its stream by number (77), not by path. Either kind of open leads to the same
    // WAV.
    Snd::Result Open(u32, Snd::OpenMode m, Snd::SFileDesc& d, bool& s) override { return Open("", m, d, s); }
    Snd::Result Poll(Snd::SFileDesc&, u32) override { return Snd::RESULT_SUCCESS; }
    // The copy is complete before the call returns, so the transfer is marked DONE here and Update
    // has nothing left to do.
    Snd::Result Read(Snd::SFileDesc&, Snd::SIOTransfer& t) override {
        std::memcpy(t.pBuffer, m_bytes.data() + t.uOffset, t.uSize);
        t.uTransferred = t.uSize;
        t.eState = Snd::SIOTransfer::DONE;
        return Snd::RESULT_SUCCESS;
    }
    void Update(Snd::SFileDesc&, Snd::SIOTransfer&, u32) override {}
    Snd::Result Close(Snd::SFileDesc&) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closer = std::this_thread::get_id();
        // The count is raised after the thread id is stored, so whoever sees a close counted finds
        // the id of its thread in Closer.
        m_closes.fetch_add(1);
        return Snd::RESULT_SUCCESS;
    }
    u32 Closes() const { return m_closes.load(); }
    std::thread::id Closer() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_closer;
    }

private:
    std::vector<u8> m_bytes;
    // Guards m_closer, which is written on the thread that closes the file and read by the test.
    std::mutex m_lock;
    std::thread::id m_closer;
    std::atomic<u32> m_closes{0};
};

class MixerRelease : public AudioFixture {
protected:
    void TearDown() override {
        Snd::Term();
        AudioFixture::TearDown();
    }
};

TEST_F(MixerRelease, AStreamThatPlaysOutIsClosedOffTheMixingThread) {
    // A quarter of a second at 48000 Hz is 12000 frames, about twelve of the 1024-frame blocks
    // mixed below.
    WriteSineWav(File("short.wav"), 48000, 2, 0.25, 440.0, 0.5f);
    std::ifstream f(File("short.wav"), std::ios::binary);
    CClosingHook hook{std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>{})};
    Snd::SInitSettings s;
    s.uStreamWaitMs = 2000;
    ASSERT_EQ(Snd::Init(s, &hook), Snd::RESULT_SUCCESS);
    const std::vector<u8> bank = CompileBank("bank Short\nsound Song stream=77\nevent Play_Song play=Song\n");
    Snd::UniqueId bankId = 0;
    ASSERT_EQ(Snd::LoadBankMemory(bank.data(), bank.size(), "short", bankId), Snd::RESULT_SUCCESS);
    ASSERT_EQ(Snd::RegisterGameObj(1), Snd::RESULT_SUCCESS);
    const Snd::PlayingId id = Snd::PostEvent(Snd::HashName("Play_Song"), 1);
    ASSERT_NE(id, 0u);

    // Both are plain variables: the mixer thread writes them and the test reads them only after
    // join, which orders the accesses.
    std::thread::id mixerId;
    bool ended = false;
    // RenderFrames mixes on the thread that calls it, so this thread plays the part of the sound
    // device's.
    std::thread mixer([&] {
        mixerId = std::this_thread::get_id();
        std::vector<f32> out(2048);
        // The limit of 200 blocks leaves ample room for the short file and keeps a sound that
        // never ends from hanging the test.
        for (int i = 0; i < 200 && !ended; ++i) {
            Snd::RenderFrames(out.data(), 1024);
            Snd::SPlayingStatus st;
            Snd::GetPlayingStatus(id, st);
            ended = !st.bActive && st.bEnded;
        }
    });
    // Mixing is over from here on, so the close has to come about without another block being
    // rendered.
    mixer.join();
    ASSERT_TRUE(ended);
    // The close happens on another thread some time after the sound ends, so it is polled for, at
    // most 500 times 10 ms, or about five seconds.
    for (int i = 0; i < 500 && hook.Closes() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(hook.Closes(), 1u);
    EXPECT_NE(hook.Closer(), mixerId);
}

}  // namespace
