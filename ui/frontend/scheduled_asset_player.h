#pragma once
// The least of the front end's scheduled-asset player: while started it
// follows the scheduled-asset events, keeps the content that started last
// as its current content (its key name and, when given, its custom XML
// data), and shows or hides it. The movies that draw the content are not
// here yet: update and render only keep time. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"

#include <string>

class CScheduledAssetPlayer {
public:
    static constexpr const char* kEvents[] = {
        "EVENT_SCHEDULED_ASSET_LOADED",           "EVENT_SCHEDULED_ASSET_START",
        "EVENT_SCHEDULED_ASSET_STOP",             "EVENT_SCHEDULED_ASSET_UNLOADED",
        "EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON", "EVENT_UI_DYNAMICCONTENT_UNREGISTER_BUTTON"};

    CScheduledAssetPlayer() = default;
    ~CScheduledAssetPlayer();
    CScheduledAssetPlayer(const CScheduledAssetPlayer&) = delete;
    CScheduledAssetPlayer& operator=(const CScheduledAssetPlayer&) = delete;

    void Start();
    // Unsubscribes and drops all content.
    void Stop();
    void DropCurrentContent();
    void Update(f32 deltaSeconds);
    void Render();
    void Show(bool show) { m_bShown = show; }

    bool IsStarted() const { return m_bStarted; }
    bool IsShown() const { return m_bShown; }
    bool HasCurrentContent() const { return m_bHasContent; }
    // Empty without current content.
    const char* GetCurrentContentName() const { return m_szName.c_str(); }
    const std::string& GetCurrentContentCustomData() const { return m_sCustomData; }
    // The custom XML data's element of that name under its root, read as a
    // switch; false without content, data or such an element.
    bool GetCustomFlag(const char* name) const;
    // The content that plays from now on, with its custom XML data.
    void SetCurrentContent(const char* name, const char* customXml);
    f32 GetPlayTime() const { return m_fPlayTime; }

private:
    void OnStart(u32 context, u32 kind, u32 reserved, uptr value);
    void OnStop(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOther(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);

    bool m_bStarted = false;
    bool m_bShown = true;
    bool m_bHasContent = false;
    CFixedString<32> m_szName;
    std::string m_sCustomData;
    f32 m_fPlayTime = 0.0f;
};

// A programme-information record of the front end (the data binders add
// and read them); the controller only destroys them.
class CFrontEndProgrammeRecord {
public:
    virtual ~CFrontEndProgrammeRecord() = default;
};
