#pragma once
// Our sound-bank format, version 1, all little-endian:
//   header  "SBNK", u32 version, u32 bank id, then six u32 counts:
//           media, sounds, switch containers, events, dialogue events, parameters
//   media   u32 id, u32 rate, u16 channels, u16 0, u32 frames, frames*channels i16
//   sound   u32 id, u32 source kind, u32 source id, f32 gain dB, u32 flags,
//           u32 bindings {u32 param, u32 points {f32 x, f32 dB}},
//           u32 state gains {u32 group, u32 state, f32 dB}
//   switch  u32 id, u32 group, u32 default state, u32 entries {u32 state, u32 sound}
//   event   u32 id, u32 actions {u32 kind, u32 target, u32 extra}
//   dialog  u32 id, u32 argument count (1..4), u32 paths {args x u32, u32 target}
//   param   u32 id, f32 default, f32 min, f32 max
// The reader checks every count against the bytes left and every reference
// against the bank's own tables; a bank that fails is refused whole.
#include "core/base/types.h"

#include <string>
#include <vector>

namespace Snd {

constexpr u32 kBankMagic = 0x4B4E4253u;  // "SBNK"
constexpr u32 kBankVersion = 1;
constexpr u32 kMaxDialogueArgs = 4;

enum ESourceKind : u32 {
    SOURCE_MEDIA = 0,     // samples inside the bank
    SOURCE_STREAM = 1,    // file id, opened through the hook ("<id>.wem")
    SOURCE_EXTERNAL = 2,  // a file named when the event is posted
    SOURCE_INPUT = 3,     // the audio-input callbacks
};
constexpr u32 kSoundLoop = 0x1;

enum EActionKind : u32 { ACTION_PLAY = 0, ACTION_STOP = 1, ACTION_SET_STATE = 2 };

struct SBankMedia {
    u32 uId = 0, uRate = 0, uChannels = 0;
    std::vector<i16> samples;  // interleaved
};
struct SCurvePoint {
    f32 fX = 0, fDb = 0;
};
struct SParamBinding {
    u32 uParam = 0;
    std::vector<SCurvePoint> points;  // x ascending
};
struct SStateGain {
    u32 uGroup = 0, uState = 0;
    f32 fDb = 0;
};
struct SBankSound {
    u32 uId = 0, uKind = SOURCE_MEDIA, uSource = 0;
    f32 fGainDb = 0;
    u32 uFlags = 0;
    std::vector<SParamBinding> bindings;
    std::vector<SStateGain> stateGains;
};
struct SSwitchEntry {
    u32 uState = 0, uSound = 0;
};
struct SBankSwitch {
    u32 uId = 0, uGroup = 0, uDefault = 0;
    std::vector<SSwitchEntry> entries;
};
struct SBankAction {
    u32 uKind = ACTION_PLAY, uTarget = 0, uExtra = 0;
};
struct SBankEvent {
    u32 uId = 0;
    std::vector<SBankAction> actions;
};
struct SDialoguePath {
    u32 auArgs[kMaxDialogueArgs] = {};  // 0 matches any value
    u32 uTarget = 0;
};
struct SBankDialogue {
    u32 uId = 0, uArgCount = 0;
    std::vector<SDialoguePath> paths;
};
struct SBankParam {
    u32 uId = 0;
    f32 fDefault = 0, fMin = 0, fMax = 0;
};

struct SBankData {
    u32 uBankId = 0;
    std::vector<SBankMedia> media;
    std::vector<SBankSound> sounds;
    std::vector<SBankSwitch> switches;
    std::vector<SBankEvent> events;
    std::vector<SBankDialogue> dialogues;
    std::vector<SBankParam> params;
};

// false with a reason in error; out is then unspecified.
bool ReadBank(const u8* data, size_t size, SBankData& out, std::string& error);
std::vector<u8> WriteBank(const SBankData& bank);
// The readable source form (see data/audio/*.sbk); false with "line N: ...".
bool CompileBankSource(const std::string& text, SBankData& out, std::string& error);

}  // namespace Snd
