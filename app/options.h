#pragma once
// The engine's command line.
#include "core/base/types.h"

#include <string>
#include <vector>

struct SProgramOptions {
    std::string bundle;
    std::string documents;
    u32 frames = 0;  // 0: run until the game stops by itself
    bool headless = false;  // no window even when there is a display
    std::string deviceModel;  // empty: ENGINE_DEVICE_MODEL, else the machine's
    std::string audioWav;     // non-empty: the sound goes to this WAV file instead of the device
    std::string microphoneWav;  // non-empty: the microphone hears this WAV file, looping
    std::vector<std::string> settings;  // game-configuration overrides, "KEY=VALUE"
    bool untilResults = false;  // a concert's results end the run, one line per song on stdout
    std::string songFrame;      // non-empty: the PNG saved halfway through the first song
    std::string inputScript;    // non-empty: keys and guitar states played into the first song
};

// Fills out from argv; false with a one-line message in error otherwise.
// Only reads the arguments.
bool ParseProgramOptions(int argc, char** argv, SProgramOptions& out, std::string& error);

// The bundle directory must exist; the documents directory is created when
// missing. False with a one-line message in error otherwise.
bool PrepareDirectories(SProgramOptions& options, std::string& error);
