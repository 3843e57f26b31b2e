/*
 * Reads which online environments exist and which one each build type uses, then answers lookups
 * by build type or id. Builds are read in layers, first from the root and then from the iOS
 * platform element, and within a build from its own target down through matching version elements;
 * a later valid target replaces an earlier one. Environments work the other way round, as the
 * first record of an id is kept. Build types are stored by hash only, so a lookup has to use the
 * same hash function.
 */
#include "game/config/online_service_config.h"

#include "game/config/game_config.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace ConfigXml;

namespace OnlineService {

// The position is the environment id. Names are the joined Physical and Virtual texts, so "TEST"
// and "PROD" make "TESTPROD", id 3.
const char* const kEnvironmentNames[kEnvironmentCount] = {"DEVDEV",       "TESTDEV", "TESTCERT", "TESTPROD",
                                                          "TESTAUTOPICK", "LTSDEV",  "MAX"};

u32 BuildTypeHash(const char* text) {
    // "A" gives 5381 * 33 + 65 = 177638. Null hashes like an empty string, to 5381. Bytes from 128
    // up count as negative: 0xE9 adds -23, wrapping modulo 2^32.
    u32 h = 5381;
    for (const char* p = text ? text : ""; *p; ++p) h = h * 33u + u32(i32(static_cast<signed char>(*p)));
    return h;
}

i32 FindEnvironmentId(const char* physical, const char* isVirtual) {
    // The longest known name has 12 characters, so a text cut at 15 cannot turn into a match by
    // being cut.
    CFixedString<16> name(physical ? physical : "");
    name.Append(isVirtual ? isVirtual : "");
    for (u32 i = 0; i < kEnvironmentCount; ++i)
        if (std::strcmp(name.c_str(), kEnvironmentNames[i]) == 0) return i32(i);
    return -1;
}

// Leaves environmentId alone unless the target names a known environment; this lets callers apply
// several levels in turn and keep the last valid one.
bool ApplyBuildTarget(u32& environmentId, const XmlElement* element) {
    const XmlElement* target = Child(element, "Target");
    if (!target) return false;
    const i32 id = FindEnvironmentId(Text(Attribute(target, "Physical")), Text(Attribute(target, "Virtual")));
    if (id < 0) return false;
    environmentId = u32(id);
    return true;
}

namespace {

// "3.0.0" split at the dots.
struct SVersion {
    CFixedString<16> parts[3];
    SVersion() {
        const char* s = kProgramVersion;
        for (u32 i = 0; i < 3 && s; ++i) {
            const char* dot = std::strchr(s, '.');
            // The last part has no dot and runs to the end of the string; s then becomes null and
            // ends the loop. A version with fewer dots leaves the remaining parts empty.
            parts[i].Assign(s, dot ? u32(dot - s) : u32(std::strlen(s)));
            s = dot ? dot + 1 : nullptr;
        }
    }
};

// The first child of that name whose "Value" starts with the component.
const XmlElement* MatchingChild(const XmlElement* parent, const char* name, const CString& component) {
    // An empty component must stop here, since comparing zero characters would match the first
    // child of that name.
    if (!parent || component.IsEmpty()) return nullptr;
    for (const XmlElement* c = parent->first_node(); c; c = c->next_sibling()) {
        if (c->type() != rapidxml::node_element || !NameIs(c, name)) continue;
        const char* value = Text(Attribute(c, "Value"));
        if (std::strncmp(value, component.c_str(), component.Length()) == 0) return c;
    }
    return nullptr;
}

}  // namespace

void ApplyVersionTargets(u32& environmentId, const XmlElement* build) {
    // Split once, on the first call, and shared by later calls.
    static const SVersion version;
    const XmlElement* major = MatchingChild(build, "MajorVersion", version.parts[0]);
    if (!major) return;
    // The result is ignored on purpose of the layering: a major version without a valid target
    // still lets its minor versions be searched, while a missing version element ends the descent.
    ApplyBuildTarget(environmentId, major);
    // Sub-versions: each level refines the one above it.
    const XmlElement* minor = MatchingChild(major, "MinorVersion", version.parts[1]);
    if (!minor) return;
    ApplyBuildTarget(environmentId, minor);
    if (const XmlElement* hotfix = MatchingChild(minor, "HotFixVersion", version.parts[2]))
        ApplyBuildTarget(environmentId, hotfix);
}

void ReadBuildTypes(OnlineBuildMap& builds, const XmlElement* element) {
    const XmlElement* list = Child(element, "Builds");
    const XmlElement* first = Child(list, "Build");
    for (const XmlElement* b = first; b; b = b->next_sibling()) {
        if (b->type() != rapidxml::node_element) continue;
        const XmlBase* type = Attribute(b, "Type");
        if (!type) continue;
        const u32 h = BuildTypeHash(Text(type));
        // A new type starts at kNoEnvironment, while one already listed keeps its value. So when
        // the platform's list follows the root's, it changes only the types for which it has a
        // valid target.
        auto it = builds.try_emplace(h, kNoEnvironment).first;
        ApplyBuildTarget(it->second, b);
        ApplyVersionTargets(it->second, b);
    }
}

namespace {

// Fills the part of env that belongs to one service. False means the whole environment is to be
// dropped, which also happens for a service that is neither "auth" nor "lobby"; env may be partly
// written by then.
bool ReadService(SOnlineEnvironment& env, const XmlElement* service) {
    const XmlBase* name = Attribute(service, "Name");
    const XmlBase* port = Attribute(service, "Port");
    if (!name || !port) return false;
    const u32 portValue = XmlNumber::StrToUL32(port->value(), port->value_size(), 10);
    const bool auth = strcasecmp(Text(name), "auth") == 0;
    const bool lobby = !auth && strcasecmp(Text(name), "lobby") == 0;
    if (!auth && !lobby) return false;
    const XmlBase* uri = Attribute(service, "URI");
    if (!uri) return false;
    CFixedString<128>* uris = auth ? env.authUri : env.lobbyUri;
    // The common address goes into all three entries first, and the overrides below replace single
    // ones. With only "CertURIOverride" given, entries 0 and 2 keep the common address.
    for (u32 i = 0; i < 3; ++i) CopyText(uris[i], uri);
    if (auth) {
        env.authPort = portValue;
        // The version is optional and read as hexadecimal, unlike the decimal port: "10" becomes
        // 16.
        if (const XmlBase* v = Attribute(service, "Version"))
            env.authVersion = XmlNumber::StrToUL32(v->value(), v->value_size(), 16);
    } else {
        env.lobbyPort = portValue;
    }
    const char* const overrides[3] = {"DevURIOverride", "CertURIOverride", "LiveURIOverride"};
    for (u32 i = 0; i < 3; ++i)
        if (const XmlBase* o = Attribute(service, overrides[i])) CopyText(uris[i], o);
    return true;
}

}  // namespace

bool ReadOnlineServiceConfig(OnlineEnvironmentMap& environments, OnlineBuildMap& builds, const XmlElement* root) {
    const XmlElement* platform = nullptr;
    for (const XmlElement* p = root ? root->first_node() : nullptr; p && !platform; p = p->next_sibling())
        if (p->type() == rapidxml::node_element && NameIs(p, "Platform") &&
            std::strcmp(Text(Attribute(p, "Name")), "iOS") == 0)
            platform = p;
    // Returns before either map is touched, so a file without the platform changes nothing.
    if (!platform) return false;
    // The root's builds must come first, so that the platform's can override them.
    ReadBuildTypes(builds, root);
    ReadBuildTypes(builds, platform);
    for (const XmlElement* e = platform->first_node(); e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element || !NameIs(e, "Environment")) continue;
        SOnlineEnvironment env;
        const i32 id = FindEnvironmentId(Text(Attribute(e, "Physical")), Text(Attribute(e, "Virtual")));
        if (id < 0) continue;
        env.id = u32(id);
        const XmlElement* title = Child(e, "TitleID");
        // Environments with an unknown name or no title id are skipped, and reading goes on with
        // the next one.
        if (!title) continue;
        env.titleId = XmlNumber::StrToUL32(Text(title), std::strlen(Text(title)), 16);
        bool ok = true;
        // Stops at the first service that fails. An environment with no services passes and is
        // stored with empty addresses and zero ports.
        for (const XmlElement* s = e->first_node(); s && ok; s = s->next_sibling())
            if (s->type() == rapidxml::node_element && NameIs(s, "Service")) ok = ReadService(env, s);
        if (ok) environments.try_emplace(env.id, env);  // the first record of an id stays
    }
    return true;
}

}  // namespace OnlineService

COnlineServiceConfig::COnlineServiceConfig() = default;

COnlineServiceConfig::~COnlineServiceConfig() {
    m_builds.clear();
    m_environments.clear();
}

bool COnlineServiceConfig::OnLoaded(const XmlElement* root) {
    if (root) OnlineService::ReadOnlineServiceConfig(m_environments, m_builds, root);
    // Set even when there is no root or no matching platform, so IsLoaded tells that this hook has
    // run, not that environments were found.
    m_bLoaded = true;
    return true;
}

u32 COnlineServiceConfig::GetBuildEnvironment(const char* buildType) const {
    auto it = m_builds.find(OnlineService::BuildTypeHash(buildType));
    return it == m_builds.end() ? OnlineService::kNoEnvironment : it->second;
}

u32 COnlineServiceConfig::ChooseEnvironment(const char* buildType, const CGameConfig* gameConfig) const {
    // The override wins even over a listed build type. Its value is not compared with the stored
    // ids, so the caller must expect null from FindEnvironment.
    if (gameConfig && gameConfig->OverrideCorventEnvironment) return u32(gameConfig->CorventEnvironment);
    return GetBuildEnvironment(buildType);
}

// The pointer refers to the map's own record. Later insertions leave it valid, but it ends with
// the record or this object.
const SOnlineEnvironment* COnlineServiceConfig::FindEnvironment(u32 id) const {
    auto it = m_environments.find(id);
    return it == m_environments.end() ? nullptr : &it->second;
}
