#pragma once
// The solo sections' per-frame step: for each guitar player whether the song
// time lies in a solo section of the player's difficulty, the warning at a
// section's start, and the share of the section's chords hit so far.
#include "core/base/types.h"

class CMarkupPool;
class CSoloSections;

namespace SoloSectionRules {
// The markup kind that lists solo sections; each element is a gem-like
// record: id word, packed word (difficulty in bits 11-13), start, end.
constexpr i32 kSoloMarkupKind = 8;
constexpr u32 kMaxCovering = 10;
constexpr u32 kMaxChords = 1000;
constexpr f32 kWarningLead = 5.0f;

// Where the current track's chart element pool comes from; null (no track,
// no pool) makes a frame change nothing.
using PoolSource = const CMarkupPool* (*)();
void SetPoolSource(PoolSource source);

// Installs the step into the solo-section records.
void Install();
void Update(CSoloSections& record, f32 step);
}  // namespace SoloSectionRules
