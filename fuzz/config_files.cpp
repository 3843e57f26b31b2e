// Configuration files read by path through the file system: the game-type
// requirements, the set lists, the HUD cameras, the vanta power HUDs and the
// vocal HUD types. Any bytes stand for every one of their files (the lists
// and the files of the entry named "A"), so that one document can name an
// entry and hold its details.
#include "game/config/game_type_requirements.h"
#include "game/config/hud_camera_config.h"
#include "game/config/setlists.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/config/vocal_hud_config.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <filesystem>
#include <sys/stat.h>

namespace {
// Under the folder the native file system reads; it folds names to lower case.
const char* const kFiles[] = {
    "game/gametyperequirements.xml",
    "audio/audiotracks/setlists.xml",
    "configs/hud/guitar/confighudcameras.xml",
    "configs/hud/guitar/hudcameras/confighudcamera_a.xml",
    "configs/hud/guitar/confighudvantapowers.xml",
    "configs/hud/guitar/hudvantapowers/confighudvantapower_a.xml",
    "configs/hud/guitar/hudvantapowers/confighudvantapower_a_ios.xml",
    "configs/hud/vocal/confighudtypes.xml",
    "configs/hud/vocal/hudtypes/confighuda.xml",
};

std::string Folder() {
    // In memory where there is such a folder: a disk flushes every file
    // truncated and written again at its close.
    struct stat st;
    const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode);
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/fuzz_config_files_XXXXXX", shm ? "/dev/shm" : "/tmp");
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    const std::string root(dir);
    static std::string removed;
    removed = root;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(removed, ec);
    });
    for (const char* sub : {"/game", "/audio", "/audio/audiotracks", "/configs", "/configs/hud", "/configs/hud/guitar",
                            "/configs/hud/guitar/hudcameras", "/configs/hud/guitar/hudvantapowers",
                            "/configs/hud/vocal", "/configs/hud/vocal/hudtypes"})
        mkdir((root + sub).c_str(), 0700);
    return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = Folder();
    static FileSystemManager* fsm = [] {
        auto* m = new FileSystemManager(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath = root.c_str();
        if (CNativeFilesystem::Create(m, "/", desc, 99, nullptr) != 0) std::abort();
        return m;
    }();
    (void)fsm;
    for (const char* name : kFiles) {
        std::FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }

    CGameTypeRequirements requirements;
    requirements.LoadGameTypeRequirements();
    CSetlistTable setlists;
    setlists.LoadSetlists();
    // The big tables live in static storage, made and destroyed per input,
    // so that each input does not map and unmap them again.
    static std::optional<CHUDCameraConfig> cameras;
    cameras.emplace();
    cameras->LoadHUDCameras();
    cameras.reset();
    static std::optional<CVantaPowerHUDConfig> powers;
    powers.emplace();
    powers->LoadVantaPowerHUDs();
    if (powers->GetCount() > CVantaPowerHUDConfig::kMaxPowers) std::abort();
    for (u32 i = 0; i < powers->GetCount(); ++i) powers->LoadVantaPowerHUDFile(powers->Get(i));
    powers.reset();
    static std::optional<CVocalHUDTypesConfig> vocal;
    vocal.emplace();
    vocal->Load(CVocalHUDTypesConfig::kPath);
    if (vocal->GetCount() > CVocalHUDTypesConfig::kMaxTypes) std::abort();
    vocal.reset();
    return 0;
}
