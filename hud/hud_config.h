#pragma once
// The HUD's configuration objects, the three archives every HUD shares,
// each guitar role's highway configuration ("ConfigHUD3X2") and the paths of
// highway entity files.
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "game/config/guitar_hud_type.h"
#include "hud/hud_common_archives.h"
#include "storage/asset/asset_manager.h"

class CHUDCommonConfig;
class CVantaPowerHUDConfig;
// The names the HUD's code knows its configurations by.
using CHUDConfig = CHUDCommonConfig;
using CHUDVantaPowersConfig = CVantaPowerHUDConfig;

namespace HUDConfigs {
// Creates the six configuration objects on first use and loads the four
// that read files; called again it loads the files again into the same
// objects.
void Load();
// Destroys them, each under its creation lock.
void Release();
}  // namespace HUDConfigs

// One guitar role's highway configuration, filled from the "ConfigHUD3X2"
// of the role's highway archive when its batch loads (on the loading
// thread), read by the views under the holder's lock.
class CHUDHighwayAssets {
public:
    static constexpr const char* kConfigName = "ConfigHUD3X2";

    CHUDHighwayAssets();
    virtual ~CHUDHighwayAssets();
    CHUDHighwayAssets(const CHUDHighwayAssets&) = delete;
    CHUDHighwayAssets& operator=(const CHUDHighwayAssets&) = delete;

    virtual void OnBatchLoaded(CAssetManager::CBatch& batch);
    // Clears holder `role` of a pair (roles 0 and 1 only).
    static void Clear(CHUDHighwayAssets* pair, i32 role);
    void Clear();
    void CopyConfig(SGuitarHUDType& out);
    // The role's entity request: dropped, then filed for path (empty: none).
    void RequestEntity(const char* path);
    bool HasConfigFile();
    const char* GetRequestedEntity();

    CMutex& Lock() { return m_lock; }

private:
    Pointer<CGenericFileContainer> m_file;
    SGuitarHUDType m_config;
    CAssetManager::SFileRequest m_request;
    CMutex m_lock;
};

// Highway names from payloads become parts of paths: a name is accepted
// when it is not empty, at most kMaxHighwayName characters, and holds no
// "..", no separator and no control character.
constexpr u32 kMaxHighwayName = 64;
bool IsSafeHighwayName(const char* name);

// The device suffix of entity paths: "IOSLow" below tier 3, else "IOS".
void FormatDeviceSuffix(CFixedString<16>& out, u32 tier);
// "QBTV/Highways/HW%06u/HW%06u_Art%s.ent"; nothing for the id -1.
void FormatHighwayEntityPath(CString& out, const i32& id);
void FormatHighwayEntityPath(CString& out, const i32& id, u32 tier);
// "QBTV/Highways/%s/%s_Art%s.ent" in channel mode (flag 1), else
// "QBLive/Highways/%s/%s_Art%s.ent"; nothing for no name or an unsafe one.
void FormatNamedHighwayEntityPath(CString& out, const char* name, u32 channelMode);
void FormatNamedHighwayEntityPath(CString& out, const char* name, u32 channelMode, u32 tier);
