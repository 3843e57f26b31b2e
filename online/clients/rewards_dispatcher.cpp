#include "online/clients/rewards_dispatcher.h"

#include "core/serial/property_serialiser.h"
#include "core/type/type_info.h"
#include "online/clients/reward_notifications.h"

#include <json/value.h>

const RegistryTypeInfo CRewardsDispatcher::kKey{"CRewardsDispatcherRef_serviceTypeInfo"};

std::atomic<u32> CRewardsDispatcher::s_uMajor{0};
std::atomic<u32> CRewardsDispatcher::s_uMinor{0};

CRewardsDispatcher* CRewardsDispatcher::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CRewardsDispatcher*>(r->GetService(kKey)) : nullptr;
}

void CRewardsDispatcher::SetMessageVersion(u32 major, u32 minor) {
    s_uMajor.store(major);
    s_uMinor.store(minor);
}

u32 CRewardsDispatcher::GetMessageVersionMajor() { return s_uMajor.load(); }
u32 CRewardsDispatcher::GetMessageVersionMinor() { return s_uMinor.load(); }

bool CRewardsDispatcher::BuildRewardEvent(const IObject* record, Json::Value& out) {
    if (!record || !record->GetTypeInfo() || !record->GetTypeInfo()->Name()) return false;
    Json::Value form;
    if (!PropertySerialiser::WriteJson(record, nullptr, form, false)) return false;
    // The writer wraps the properties in the class name; the event is the properties themselves.
    Json::Value event = form[record->GetTypeInfo()->Name()];
    if (!event.isObject()) return false;
    Json::Value meta(Json::objectValue);
    meta["versionMajor"] = Json::UInt(GetMessageVersionMajor());
    meta["versionMinor"] = Json::UInt(GetMessageVersionMinor());
    event["metaData"] = meta;
    out = event;
    return true;
}

bool CRewardsDispatcher::BuildRewardEventText(const IObject* record, CString& out) {
    Json::Value event;
    if (!BuildRewardEvent(record, event)) return false;
    CJsonTextWriter writer;
    writer.noFinalNewline = true;
    out.Assign("");
    writer.Write(out, event);
    return true;
}

void CRewardsDispatcher::Initialise(IAllocPool*) { m_bInitialised = true; }
