#include "multiplayer/server_override.h"

#include "game/config/game_config.h"
#include "game/services/game_feature_objects.h"
#include "online/corvent_processor.h"
#include "online/remote_time_provider.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstring>
#include <memory>
#include <string>

const RegistryTypeInfo ServerOverride::kKey{"ServerOverrideRef_featureTypeInfo"};

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}
}  // namespace

void FindMemberNoCase(Json::Value& out, const Json::Value& object, const char* name) {
    out = Json::Value();
    if (!object.isObject() || !name) return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (EqualNoCase(it.name(), name)) {
            out = *it;
            return;
        }
    }
}

ServerOverride::~ServerOverride() {
    if (m_bDownloadInFlight && m_pQueue) m_pQueue->Cancel(&m_tRequest);
    m_bDownloadInFlight = false;
    m_bOffsetReceived = false;
    m_tServerTimeOffset = CTimeValue();
}

ServerOverride* ServerOverride::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<ServerOverride*>(r->GetFeature(kKey)) : nullptr;
}

void ServerOverride::Update(f32) {
    const CorventProcessor* processor = CorventProcessor::Find();
    const bool online = processor && processor->IsOnline();
    const CGameConfig* config = GameConfig::Get();
    const bool personal = config && config->UsePersonalSchedule;
    if (!online || personal || m_bDownloadInFlight || m_bOffsetReceived || m_uAttemptsLeft == 0) return;
    FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find();
    // Without the queue nothing can be asked; no attempt is spent.
    if (!queue) return;
    m_bDownloadInFlight = true;
    --m_uAttemptsLeft;
    m_tRequest.tPath.Assign(kFileName);
    m_tRequest.uTag = 0;
    m_tRequest.uCategory = 0;
    std::memset(m_tRequest.aValidator, 0, sizeof m_tRequest.aValidator);
    m_tRequest.tCompletion = DownloadCompletion(this, &ServerOverride::OnDownload);
    m_pQueue = queue;
    // A request the queue refuses is never completed: the feature stays
    // downloading for the run.
    queue->Enqueue(&m_tRequest);
}

void ServerOverride::OnDownload(u32 result, const SDownloadData& data, const u8*) {
    // The queue puts a zero byte behind the file's bytes.
    const char* text = data.pData ? reinterpret_cast<const char*>(data.pData) : "";
    OnDownloadComplete(result, text);
}

void ServerOverride::OnDownloadComplete(u32 status, const char* text) {
    m_bDownloadInFlight = false;
    if (status != 0) {
        m_bOffsetReceived = false;
        return;
    }
    const std::string body = text ? text : "";
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // The reader throws on text nested deeper than its limit: a downloaded
    // file must not end the program, so it counts as unreadable.
    try {
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors) || root.isNull()) return;
    } catch (const Json::Exception&) {
        return;
    }
    Json::Value member;
    FindMemberNoCase(member, root, kOffsetMember);
    // isInt: a number without a fraction inside the signed 32-bit range; a
    // wider integer counts as no offset.
    if (member.isNull() || !member.isInt()) {
        m_bOffsetReceived = false;
        return;
    }
    m_tServerTimeOffset = CTimeValue::FromMs(i64(member.asInt()));
    m_bOffsetReceived = true;
    const CGameConfig* config = GameConfig::Get();
    const i32 days = config ? config->TimeOffsetDays : 0;
    const f32 product = f32(days) * 86400000.0f;
    const CTimeValue dayOffset = CTimeValue::FromMs(i64(product));
    if (RemoteTimeProvider* provider = RemoteTimeProvider::Find())
        provider->SetTimeOffset(CTimeValue::Add(m_tServerTimeOffset, dayOffset));
}
