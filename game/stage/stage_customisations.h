#pragma once
// A concert set list's customisations: "Setlists/<name>/customisations.xml"
// in the set list's metadata archive may name the HUD guitar (the highway
// view) its guitar players get. Read once the stage's set-list archive has
// loaded; the request goes to the HUD as one custom-guitar event per guitar
// position 0 and 1.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"

#include <rapidxml/rapidxml.hpp>

class CGenericFileContainer;

class CStageCustomisations {
public:
    using XmlNode = rapidxml::xml_node<char>;
    // A handler takes an element and answers the element the walk goes on
    // from; null ends that element's chain.
    using ElementHandler = Delegate<XmlNode*(XmlNode* node, void* context)>;
    static constexpr u32 kMaxHandlers = 2;
    static constexpr const char* kArchiveLoaded = "EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED";
    static constexpr const char* kCustomGuitar = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";

    CStageCustomisations();
    virtual ~CStageCustomisations();
    CStageCustomisations(const CStageCustomisations&) = delete;
    CStageCustomisations& operator=(const CStageCustomisations&) = delete;

    // Called by the stage mode every loading frame; nothing to do.
    void UpdateLoading() {}

    // The archive-loaded event: find, read and apply the set list's file.
    void OnViredArozazArchiveLoaded(u32 context, u32 kind, u32 reserved, uptr payload);
    // Reads a document's bytes and walks it; false when it has no element.
    bool ReadDocument(const char* bytes, u32 size);
    // One custom-guitar request per guitar position 0 and 1 while a HUD id is set.
    void Apply();

    // Empties the element table first.
    void SetDefaultHandler(const char* name, const ElementHandler& handler);
    // False when the table is full.
    bool AddElementHandler(const char* element, const ElementHandler& handler);
    u32 GetHandlerCount() const { return m_uHandlerCount; }

    const char* GetHUDId() const { return m_szHUDId.c_str(); }
    bool HasFile() const { return bool(m_pFile); }

private:
    struct SHandler {
        CFixedString<64> name;
        ElementHandler handler;
    };
    void Walk(XmlNode* node);
    XmlNode* OnDefaultElement(XmlNode* node, void*) { return node; }
    XmlNode* OnHighwayElement(XmlNode* node, void*);

    CFixedString<128> m_szHUDId;
    SHandler m_aHandlers[kMaxHandlers];
    u32 m_uHandlerCount = 0;
    SHandler m_default;
    u8 m_bDefaultPresent = 0;
    Pointer<CGenericFileContainer> m_pFile;
    bool m_bSubscribed = false;
};
