#include "app/application_thread.h"
#include "app/engine_maps.h"
#include "app/input_script_driver.h"
#include "app/options.h"
#include "audio/game_audio.h"
#include "core/device/device.h"
#include "game/config/config_overrides.h"
#include "game/game.h"
#include "game/stage/stage_game_mode.h"
#include "shell/app_callbacks.h"
#include "shell/application_main.h"
#include "platform/session_bus.h"
#include "platform/sound/sound_engine.h"
#include "render/pass/frame_pass.h"
#include "core/string/paths.h"
#include "storage/localisation.h"

#include <csignal>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstring>

namespace {
void InitialiseEngine() { Engine::LoadSystemMaps(TheGameLoop().GetApplication()); }
void StartGameLoop() {
    // A loop that never runs would end the program as if the game had.
    if (!TheGameLoop().Start())
        TheGameLoop().GetApplication().FailStartup(
            "thread \"Game Loop\"",
            (std::string("could not be created: ") + std::strerror(TheGameLoop().GetStartError())).c_str());
}
u32 IsGameLoopFinished() { return TheGameLoop().IsFinished() ? 1u : 0u; }
// Alerts must show something: the key stands in for a missing text.
const char* TranslateText(const char* key) { return Localisation::TextOrKey(key); }
}  // namespace

int Main(int argc, char** argv) {
    RenewFinishedGameLoop();
    Platform::UseOnlyARunningSessionBus();
    SProgramOptions options;
    std::string error;
    if (!ParseProgramOptions(argc, argv, options, error) || !PrepareDirectories(options, error)) {
        std::fprintf(stderr, "engine: %s\n", error.c_str());
        return 2;
    }
    Platform::SetBundlePath(options.bundle.c_str());
    Platform::SetDocumentsPath(options.documents.c_str());
    CGame::SetFrameLimit(options.frames);
    SConcertRunOptions concert;
    concert.endAtResults = options.untilResults;
    concert.songFramePath = options.songFrame;
    CGameModeViredArozaz::SetRunOptions(concert);
    ConfigOverrides::Clear();
    for (const std::string& setting : options.settings) ConfigOverrides::Add(setting, error);
    if (!options.deviceModel.empty()) Device::SetModelString(options.deviceModel.c_str());
    if (!options.audioWav.empty()) CGameAudio::SetOutputWav(options.audioWav.c_str());
    if (!options.microphoneWav.empty()) CGameAudio::SetMicrophoneWav(options.microphoneWav.c_str());
    if (!options.inputScript.empty()) {
        std::vector<InputScript::SEntry> entries;
        if (!InputScript::Load(options.inputScript.c_str(), entries, error)) {
            std::fprintf(stderr, "engine: %s: %s\n", options.inputScript.c_str(), error.c_str());
            return 2;
        }
        AppInputScript::Start(std::move(entries));
    }

    // The program runs on the data it ships: missing or damaged engine data
    // ends start-up with a message naming the file.
    TheGameLoop().GetApplication().SetDataRequired(true);
    // The shell's thread goes on ticking (and allocating) after the Game
    // Loop's shutdown, until it sees the loop finished.
    TheGameLoop().GetApplication().SetHeapManagerKept(true);

    Platform::SetInitialiseCallback(&InitialiseEngine);
    Platform::SetStartCallback(&StartGameLoop);
    Platform::SetFinishedCallback(&IsGameLoopFinished);
    Platform::SetTranslateCallback(&TranslateText);
    // Maps, configurations and the engine's first steps run while the GL
    // driver starts.
    Platform::SetOverlappedLaunch(true);

    // A write to a closed socket must return an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const int status = Platform::RunApplicationMain(options.headless);
    TheGameLoop().Stop();
    AppInputScript::Stop();
    if (status == 0 && TheGameLoop().GetApplication().HasStartupFailed()) return 1;
    if (status == 0 && CGameModeViredArozaz::HasRunFailed()) {
        std::fprintf(stderr, "engine: the concert has no results: a track of the set list did not load\n");
        return 1;
    }
    // The per-song lines are the run's answer: lost on a full device, the run
    // did not give it.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "engine: the standard output could not be written; what was printed to it is lost\n");
        if (status == 0) return 1;
    }
    // The sound engine has named the file already; a cut-short WAV is not a
    // finished run.
    if (status == 0 && Snd::HasWavFailed()) return 1;
    // So has the frame capture: a song frame that was not saved is lost too.
    if (status == 0 && CFramePass::HasRequestedCaptureFailed()) return 1;
    // A run that ended before the frame was taken did not give it either.
    if (status == 0 && !options.songFrame.empty() && !CFramePass::HasRequestedCaptureBeenSaved()) {
        std::fprintf(stderr, "engine: no song frame was saved to %s: the run ended before halfway through the first song\n",
                     options.songFrame.c_str());
        return 1;
    }
    return status;
}
