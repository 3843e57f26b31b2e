#pragma once
// The singing analyser's 27 tunables, shared by every analyser. They are
// the declared properties of the registered class CSingingAnalyser, so
// anything that sets properties by name (the object reader) changes them;
// the percent ones read as stored x 100 and write as given x 0.01.
#include "core/base/types.h"

#include <string>

struct SSingingParams {
    f32 maxHarmonicRichnessFrequencyRange;
    f32 harmonicRichnessUnpitchedThreshold;
    f32 harmonicRichnessHighestRmsLevel;
    f32 zeroCrossingUnpitchedThreshold;
    f32 pitchConfidenceThreshold;
    f32 rapDetectedReleaseTime;
    f32 rapDetectedMinDb;
    f32 rapMinFrequencyChange;
    f32 rapMinLoudnessChange;
    u32 rapMinHarmonics;
    f32 harmonicRichnessFreqStart;
    f32 harmonicRichnessFreqEnd;
    f32 harmonicRichnessIdealLevel;
    f32 harmonicRichnessIdealRange;
    f32 minFrequencyDetection;
    f32 maxFrequencyDetection;
    f32 maxFrequencyMargin;
    f32 noiseFloorRms;
    f32 maxZeroCrossingsPerSecond;
    f32 peakLevelThreshold;
    f32 toleranceThreshold;
    u32 stableTrendSize;
    f32 allowedFrequencyDelta;
    f32 yinThreshold;
    f32 doublingsFrequencyTolerance;
    f32 halvingsFrequencyTolerance;
    f32 silenceRatioThreshold;

    static SSingingParams Defaults();
};

namespace SingingParams {
// The shared values (plain words: set on one thread, read on others).
SSingingParams& Get();
// Every value back to its default.
void Reset();

// A parameter file: an object file of class "CSingingAnalyser" whose
// "Property" elements name the parameters, e.g.
//   <Params><Class Type="CSingingAnalyser">
//     <Property Name="Max Frequency Margin">80</Property></Class></Params>
// Unknown names and bad values are reported in error and skipped; returns
// the number of classes read, -1 when the text is not XML.
i32 LoadText(const char* text, size_t size, std::string* error = nullptr);
bool LoadFile(const char* path, std::string* error = nullptr);
}  // namespace SingingParams
