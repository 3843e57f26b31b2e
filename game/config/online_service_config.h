#pragma once
// Which environment of the online service to talk to and where it lives:
// per environment the title id, the authentication and lobby addresses and
// ports and the authentication version; per build type the environment it
// uses. Read from "Configs/ConfigCorvent.xml" in OnLoaded; the same reader
// serves the downloaded copy of the file.
#include "game/config/config_file.h"

#include <map>

class CGameConfig;

struct SOnlineEnvironment {
    u32 id = 0;
    u32 reserved = 0;
    u32 titleId = 0;
    CFixedString<128> authUri[3];  // development, certification, live
    u32 authPort = 0;
    u32 lobbyPort = 0;
    u32 authVersion = 0;
    CFixedString<128> lobbyUri[3];
};

using OnlineBuildMap = std::map<u32, u32>;                       // build-type hash -> environment id
using OnlineEnvironmentMap = std::map<u32, SOnlineEnvironment>;  // environment id -> record

namespace OnlineService {
constexpr u32 kEnvironmentCount = 7;
// Id -> name ("Physical" text followed by "Virtual" text); 6 "MAX" is the
// environment of a build no target names.
extern const char* const kEnvironmentNames[kEnvironmentCount];
constexpr u32 kNoEnvironment = 6;
constexpr const char* kProgramVersion = "3.0.0";

// djb2 over the bytes taken as signed characters.
u32 BuildTypeHash(const char* text);
// Id of Physical + Virtual (cut to 15 characters), exact; -1 when none.
i32 FindEnvironmentId(const char* physical, const char* isVirtual);

// True when root holds a "Platform" element named "iOS" (then read).
bool ReadOnlineServiceConfig(OnlineEnvironmentMap& environments, OnlineBuildMap& builds, const XmlElement* root);
void ReadBuildTypes(OnlineBuildMap& builds, const XmlElement* element);
bool ApplyBuildTarget(u32& environmentId, const XmlElement* element);
void ApplyVersionTargets(u32& environmentId, const XmlElement* build);
}  // namespace OnlineService

class COnlineServiceConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/ConfigCorvent.xml";
    COnlineServiceConfig();
    ~COnlineServiceConfig() override;

    bool OnLoaded(const XmlElement* root) override;

    bool IsLoaded() const { return m_bLoaded; }
    // The environment id of a build type (6 when it is not listed).
    u32 GetBuildEnvironment(const char* buildType) const;
    // The id in force: the game configuration's "CorventEnvironment" when
    // its "OverrideCorventEnvironment" is set, else the build's.
    u32 ChooseEnvironment(const char* buildType, const CGameConfig* gameConfig) const;
    const SOnlineEnvironment* FindEnvironment(u32 id) const;
    const OnlineBuildMap& Builds() const { return m_builds; }
    const OnlineEnvironmentMap& Environments() const { return m_environments; }

private:
    bool m_bLoaded = false;
    OnlineBuildMap m_builds;
    OnlineEnvironmentMap m_environments;
};

using OnlineServiceConfig = TConfigSingleton<COnlineServiceConfig>;
