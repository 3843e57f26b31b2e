#pragma once
// The score statistics' sessions and items in the telemetry layer: their
// sessions become session events for the user, and each registered item is
// mirrored by a directory provider in its session's group, so that the
// dispatchers read it and save storage keeps it with the session.
#include "core/string/string.h"
#include "game/rules/score/score_telemetry.h"

#include <mutex>
#include <set>

class CScoreTelemetryBridge final : public IScoreTelemetry {
public:
    CScoreTelemetryBridge() = default;
    ~CScoreTelemetryBridge() override;
    CScoreTelemetryBridge(const CScoreTelemetryBridge&) = delete;
    CScoreTelemetryBridge& operator=(const CScoreTelemetryBridge&) = delete;

    void PostSessionData(u32 user, const char* session, const char* subSession, u32 end) override;
    void OpenSession(u32 user, const char* session) override;
    void CloseSession(u32 user, const char* session) override;
    void ItemRegistered(u32, const char*, const char*, bool) override {}
    IScoreTelemetryMirror* MirrorItem(u32 user, const char* session, const char* name, u32 kind) override;
    IScoreTelemetryMirror* MirrorEnumItem(u32 user, const char* session, const char* name,
                                          ValueNameFn valueName) override;
    void ReleaseMirror(IScoreTelemetryMirror* mirror) override;
    void* CreateSessionContext(u32 user, const char* session, const char* subSession) override;
    const char* GetSessionContextId(void* context) override;
    void ReleaseSessionContext(void* context) override;
    // The route the directory keeps for the item in its session's group.
    bool FindReaderIds(u32 user, const char* session, const char* name, u32* ids, u32 capacity,
                       u32& count) override;

    // The group a user's session keeps its items in.
    static CFixedString<85> GroupOf(u32 user, const char* session);
    u32 GetMirrorCount() const;

private:
    mutable std::mutex m_lock;
    std::set<IScoreTelemetryMirror*> m_mirrors;
};
