#include "game/rules/channel_gameponents.h"
#include "game/session/player_services.h"

#include "game/config/config_document.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/services/game_feature_objects.h"

#include <cstring>

using namespace ConfigXml;

namespace {

void ReadUnsigned(u32& out, const XmlElement* parent, const char* name) {
    if (const XmlElement* e = Child(parent, name)) {
        u32 v = 0;
        if (XmlValue::GetUInt(e, v)) out = v;
    }
}

void ReadSigned(i32& out, const XmlElement* parent, const char* name) {
    if (const XmlElement* e = Child(parent, name)) {
        i32 v = 0;
        if (XmlValue::GetInt(e, v)) out = v;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

bool CCloudConfigSectionListener::Add(const char* key) {
    if (m_pConfig) return true;
    m_szKey.Assign(key ? key : "");
    CloudConfig* config = CCloudConfigFeature::FindCloudConfig();
    if (!config || !config->AddListener(this, m_szKey.c_str())) return false;
    m_pConfig = config;
    m_bRemoved = false;
    return true;
}

void CCloudConfigSectionListener::Remove() {
    if (m_bRemoved || !m_pConfig) return;
    const CFixedString<128> key(m_szKey);
    m_pConfig->RemoveListener(this, key.c_str());
    m_pConfig = nullptr;
    m_bRemoved = true;
}

// ---------------------------------------------------------------------------

CGameponentRadio::CGameponentRadio(const SRadioRecord& record) {
    m_record.m_szName.Assign(record.m_szName.c_str(), record.m_szName.Length());
    m_record.m_uValue = record.m_uValue;
    m_record.m_bFlag = record.m_bFlag;
}

// ---------------------------------------------------------------------------

CGameponentAssetTimeline::CGameponentAssetTimeline()
    : m_listener(this, [](void* owner, const XmlElement* e) {
          static_cast<CGameponentAssetTimeline*>(owner)->ApplyCloudSection(e);
      }) {}

CGameponentAssetTimeline::CGameponentAssetTimeline(const SSettings& settings) : CGameponentAssetTimeline() {
    m_uFirst = settings.m_uValue;
    m_bSecondFlag = settings.m_bFlag;
}

CGameponentAssetTimeline::~CGameponentAssetTimeline() {
    ReleaseScheduledAssets();
    m_listener.Remove();
}

void CGameponentAssetTimeline::OnActivate() { m_listener.Add(kCloudKey); }

void CGameponentAssetTimeline::OnDeactivate() { m_listener.Remove(); }

void CGameponentAssetTimeline::ApplyCloudSection(const XmlElement* element) {
    if (!element) return;
    ReadUnsigned(LoadTimeToleranceMilliseconds, element, "LoadTimeToleranceMilliseconds");
    ReadUnsigned(LoadTimeLocalFallbackMilliseconds, element, "LoadTimeLocalFallbackMilliseconds");
    ReadSigned(ScheduledAssetOverlapToleranceMilliseconds, element, "ScheduledAssetOverlapToleranceMilliseconds");
}

void CGameponentAssetTimeline::ReleaseScheduledAssets() {
    for (CScheduledContentRecord& r : m_assets.m_aSlots) {
        r.m_Load.Cancel();
        r.m_eTimelineState = 0;
    }
}

// ---------------------------------------------------------------------------

CGameponentQBTVCustomisationLoader::CGameponentQBTVCustomisationLoader() : m_pAvatar(new CGameponentZeruzevuraData()) {}

CGameponentQBTVCustomisationLoader::~CGameponentQBTVCustomisationLoader() {
    delete m_pAvatar;
    m_pAvatar = nullptr;
}

CGameponentRivalsFramework::CGameponentRivalsFramework()
    : m_pAvatar(new CGameponentZeruzevuraData()),
      m_listener(this, [](void* owner, const XmlElement* e) {
          static_cast<CGameponentRivalsFramework*>(owner)->ApplyCloudSection(e);
      }) {}

CGameponentRivalsFramework::~CGameponentRivalsFramework() {
    m_listener.Remove();
    delete m_pAvatar;
    m_pAvatar = nullptr;
}

void CGameponentRivalsFramework::OnActivate() { m_listener.Add(kCloudKey); }

void CGameponentRivalsFramework::OnDeactivate() { m_listener.Remove(); }

void CGameponentRivalsFramework::ApplyCloudSection(const XmlElement* element) {
    if (element) ReadUnsigned(PairingSetupTime, element, "PairingSetupTime");
}

// ---------------------------------------------------------------------------

namespace {
i32 PrimaryUserIndex() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? -1 : i32(user);
}
}  // namespace

CGameponentQuickplayLeaderboard::CGameponentQuickplayLeaderboard() : m_adapter(PrimaryUserIndex(), 0) {}

u32 CGameponentQBTVProLeaderboards::Initialise(IAllocPool* heap) {
    m_uSet = 1;
    return CGameModeGameponentBase::Initialise(heap);
}
