#pragma once
// Which environment record of the online service configuration applies.
// Three look-ups, each built once for the whole run:
// - the override: the environment the game configuration's
//   "CorVentEnvironment" names while its "OverrideCorventEnvironment" is set;
//   ready with no record otherwise;
// - the default: the environment the build name maps to in the loaded
//   configuration, environment 6 when the build is not listed;
// - the configuration's: the same from tables of its own, read once from
//   the game's downloaded configuration document, without the fallback.
#include "game/config/online_service_config.h"
#include "core/xml/xml_memory_parse.h"

#include <memory>

class IOnlineEnvironmentSource {
public:
    virtual ~IOnlineEnvironmentSource() = default;
    virtual bool IsReady() = 0;
    // The record, or null.
    virtual const SOnlineEnvironment* GetEnvironment() = 0;
};

class COverrideEnvironmentSource final : public IOnlineEnvironmentSource {
public:
    bool IsReady() override;
    const SOnlineEnvironment* GetEnvironment() override;
};

class CDefaultEnvironmentSource final : public IOnlineEnvironmentSource {
public:
    bool IsReady() override;
    const SOnlineEnvironment* GetEnvironment() override;
};

// Where the game keeps its downloaded online configuration: a state (4 ready,
// 5 failed with the last good document kept) and the document.
class IOnlineConfigDocumentHolder {
public:
    virtual ~IOnlineConfigDocumentHolder() = default;
    virtual u32 GetState() const = 0;
    virtual std::shared_ptr<const XmlDocument> GetDocument() const = 0;
};

class COnlineEnvironmentConfig final : public IOnlineEnvironmentSource {
public:
    static constexpr u32 kStateReady = 4;
    static constexpr u32 kStateFailed = 5;

    bool IsReady() override;
    const SOnlineEnvironment* GetEnvironment() override;

    // Installed by the game with its holder (null removes it).
    void SetHolder(const IOnlineConfigDocumentHolder* holder) { m_pHolder = holder; }
    bool HasTables() const { return m_bLoaded; }
    // How often a document was read into the tables.
    u32 GetReadCount() const { return m_uReads; }
    // Forgets the tables: the next look-up reads the document again.
    void Reset();

private:
    const IOnlineConfigDocumentHolder* m_pHolder = nullptr;
    bool m_bLoaded = false;
    u32 m_uReads = 0;
    OnlineBuildMap m_builds;
    OnlineEnvironmentMap m_environments;
};

namespace OnlineEnvironments {
// The build name environments are chosen by: the game has no development
// build switch, so it is the disc build's ("Dev" would be the other).
constexpr const char* kBuildName = "Disc";

COverrideEnvironmentSource& Override();
CDefaultEnvironmentSource& Default();
COnlineEnvironmentConfig& Config();
}  // namespace OnlineEnvironments
