#pragma once
// Stand-ins for the gameponents of the concert set-up whose own code is not
// here yet (the play rules, the HUD bridge, the channel mode's video and
// radio pieces, the leaderboard). Each is the least the set-up needs: it
// knows the class it stands in for, keeps the values the set-up hands it,
// publishes one data object under its class's publish name every frame and
// counts what its linked inputs receive. None judges, scores or shows
// anything.
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"

#include <vector>

class CPlayer;
class CGamePlayers;

namespace StageDataEvents {
constexpr const char* kGuitarPlayerInput = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA";
constexpr const char* kAutoplayInput = "EVENT_GAMEPONENT_DATA_PUBLISH_AUTOPLAY_INPUT_DATA";
constexpr const char* kRuleset = "EVENT_GAMEPONENT_DATA_PUBLISH_RULESET";
constexpr const char* kGuitar = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR";
constexpr const char* kScoring = "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING";
constexpr const char* kMic = "EVENT_GAMEPONENT_DATA_PUBLISH_MIC";
constexpr const char* kCyberSing = "EVENT_GAMEPONENT_DATA_PUBLISH_CYBERSING";
constexpr const char* kSingingLogic = "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_LOGIC";
constexpr const char* kSingingScoring = "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_SCORING";
constexpr const char* kVantaPower = "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER";
constexpr const char* kRockMeter = "EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER";
constexpr const char* kMicrophoneInfo = "EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO";
constexpr const char* kAssetChannelData = "EVENT_GAMEPONENT_DATA_PUBLISH_ASSET_CHANNEL_DATA";
constexpr const char* kTrackPostMarkupLoaded = "EVENT_TRACK_POST_MARKUP_LOADED";
constexpr const char* kPlayerInputReceived = "EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED";
}  // namespace StageDataEvents

// What a stand-in publishes: who published it and in which of its frames.
class CStandInGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CStandInGameponentData)
public:
    // Copies the two values from a stand-in's data only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    u32 Reset() override { return 0; }

    const char* m_pszProducer = "";
    u32 m_uFrame = 0;
};

// A linked input of a stand-in: takes any data object and keeps how many it
// received; a stand-in's data also gives its producer's frame.
class CStandInInputData : public CGameponent_Data {
    ENGINE_TYPE(CStandInInputData)
public:
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    u32 Reset() override { return 0; }

    u32 m_uReceived = 0;
    u32 m_uProducerFrame = 0;
    // The producer's frame as its consumer's last update saw it.
    u32 m_uSeenAtUpdate = 0;
    const char* m_pszLastProducer = "";
};

class CStandInGameponent : public CGameponent_Base {
    ENGINE_TYPE(CStandInGameponent)
public:
    static constexpr u32 kMaxInputs = 10;
    static constexpr u32 kMaxValues = 4;

    CStandInGameponent() : CStandInGameponent("", nullptr) {}
    // standsFor: the class name; publishName: null publishes nothing.
    CStandInGameponent(const char* standsFor, const char* publishName);

    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }

    const char* GetStandsFor() const { return m_pszStandsFor; }
    // Links an input to the data published under the name: a new input
    // object each call (kMaxInputs at most; 1 when full), added to the group.
    u32 LinkInput(const char* publishName, CEventListenerGroup& group);
    u32 GetInputCount() const { return m_uInputs; }
    const CStandInInputData& GetInput(u32 i) const { return m_aInputs[i < kMaxInputs ? i : 0]; }
    const char* GetInputName(u32 i) const { return i < m_uInputs ? m_apszInputNames[i] : ""; }
    // The values the set-up constructed it with.
    void SetValues(std::initializer_list<i64> values);
    i64 GetValue(u32 i) const { return i < kMaxValues ? m_aiValues[i] : 0; }
    u32 GetValueCount() const { return m_uValues; }
    const CStandInGameponentData& GetOutput() const { return m_output; }
    u32 GetFrames() const { return m_uFrames; }

protected:
    const char* m_pszStandsFor;
    CStandInGameponentData m_output;
    CStandInInputData m_aInputs[kMaxInputs];
    const char* m_apszInputNames[kMaxInputs] = {};
    u32 m_uInputs = 0;
    i64 m_aiValues[kMaxValues] = {};
    u32 m_uValues = 0;
    u32 m_uFrames = 0;
};

// The guitar rules' stand-in: per guitar player index its note source and
// two per-player values (none yet: null and 0).
class CStandInGuitarGameponent final : public CStandInGameponent {
public:
    CStandInGuitarGameponent();
    const void* GetNoteSource(u32 index) const;
    i64 GetPlayerValue(u32 index, u32 which) const;
};

// Autoplay's stand-in with its per-player slots. While the game
// configuration asks for guitar autoplay it reports input for every wired
// slot each frame, as a playing guitarist would.
class CStandInAutoPlayGameponent final : public CStandInGameponent {
public:
    static constexpr u32 kPlayers = 2;
    struct SPlayerRef {
        CPlayer* player = nullptr;
    };
    struct SSlot {
        CPlayer* player = nullptr;
        f32 timeStep = 0.0f;
        const void* noteSource = nullptr;
        i64 values[2] = {};
        SPlayerRef* reference = nullptr;
    };

    CStandInAutoPlayGameponent();
    ~CStandInAutoPlayGameponent() override;
    u32 Update(f32 frameTime) override;

    u32 GetPlayerCount() const { return kPlayers; }
    // The slot takes the values; its player reference is made once.
    void Wire(u32 slot, CPlayer* player, f32 timeStep, const void* noteSource, i64 value0, i64 value1);
    const SSlot& GetSlot(u32 i) const { return m_aSlots[i < kPlayers ? i : 0]; }
    bool IsAutoplaying() const { return m_bAutoplay; }

private:
    SSlot m_aSlots[kPlayers];
    bool m_bAutoplay = false;
};

// A gameponent that listens to an event itself from construction on,
// outside any listener group (the audio control's markup-loaded listener).
class CStandInDirectListener final : public CStandInGameponent {
public:
    CStandInDirectListener(const char* standsFor, const char* eventName);
    ~CStandInDirectListener() override;
    u32 GetHeard() const { return m_uHeard; }

private:
    void OnEvent(u32, u32, u32, uptr) { ++m_uHeard; }
    const char* m_pszEvent;
    u32 m_uHeard = 0;
    bool m_bSubscribed = false;
};
