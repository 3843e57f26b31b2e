/*
 * Fetches the agreement XML through the filtered download queue, parses it in memory and answers
 * lookups by language and region. StartFetch marks the request pending and enqueues it; the
 * completion then replaces text and tree and leaves the state at kParsed or kFailed. Lookups walk
 * the tree under m_tLock and return pointers into the kept text, which the next completion or the
 * destructor frees. ApplyTo calls lookups that lock again on the same thread, so m_tLock has to be
 * recursive.
 */
#include "ui/frontend/eula_document.h"

#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/xml/xml_memory_parse.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_feature_objects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A null element or a missing attribute counts as no match, so callers need not test for either.
// The comparison is exact, including upper and lower case.
bool AttributeIs(const XmlElement* element, const char* name, const char* value) {
    const rapidxml::xml_attribute<char>* a = element ? element->first_attribute(name) : nullptr;
    return a && std::strcmp(a->value(), value) == 0;
}

// An unsigned decimal number and nothing else.
bool ReadUnsigned(const char* text, u32& out) {
    if (!text || *text < '0' || *text > '9') return false;
    u64 v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + u64(*p - '0');
        // Testing after each digit keeps the u64 from wrapping, since v is at most 0xFFFFFFFF
        // before the next step. "4294967295" is accepted; "4294967296" returns false and leaves
        // out untouched.
        if (v > 0xFFFFFFFFull) return false;
    }
    out = u32(v);
    return true;
}

const char* SkuOfRegion(i32 region) {
    switch (region) {
        case CEulaDocument::kRegionNorthAmerica: return "na";
        case CEulaDocument::kRegionEurope: return "eu";
        default: return "ww";
    }
}

}  // namespace

CEulaDocument::CEulaDocument() {
    m_tRequest.tCompletion = DownloadCompletion(this, &CEulaDocument::OnRequestComplete);
}

CEulaDocument::~CEulaDocument() {
    CScopedLock hold(m_tLock);
    // Either mark is enough to cancel: the queue was given the address of a member and the
    // completion is bound to this object, so neither may be used once it is gone.
    if (m_uState == kRequested || m_tRequest.uState.load() == DOWNLOAD_LIVE) {
        if (FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find()) queue->Cancel(&m_tRequest);
    }
    Free();
}

void CEulaDocument::Free() {
    // The tree goes before the text because its attributes point into that buffer.
    m_pDocument.reset();
    m_pText.reset();
    m_uTextLength = 0;
}

// Both marks are set before the request is enqueued, so a completion that arrives at once
// overwrites kRequested and not the other way round. The path comes out as "001_eula.xml".
void CEulaDocument::PrepareRequest() {
    CScopedLock hold(m_tLock);
    char name[260];
    std::snprintf(name, sizeof name, kNameFormat, kDocumentName);
    m_tRequest.tPath = name;
    m_tRequest.uState = DOWNLOAD_LIVE;
    m_uState = kRequested;
}

bool CEulaDocument::StartFetch() {
    PrepareRequest();
    FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find();
    if (!queue || !queue->Enqueue(&m_tRequest)) {
        SetState(kFailed);
        return false;
    }
    CEventDataSpinnerShow spinner;
    spinner.m_szText.Assign("STR_CONNECTING");
    EventManager::Instance().Post(CEventName("EVENT_SPINNER_SHOW_REQUESTED"), SEventArg::Payload(&spinner));
    return true;
}

void CEulaDocument::OnRequestComplete(u32 result, const SDownloadData& data, const u8*) {
    OnDownloadComplete(result, data);
}

void CEulaDocument::OnDownloadComplete(u32 error, const SDownloadData& data) {
    CScopedLock hold(m_tLock);
    // The previous document goes even when the new download fails, so pointers handed out earlier
    // end here in either case.
    Free();
    // The size limit leaves room for the terminator: with 0xFFFFFFFF bytes, length + 1 would wrap
    // to 0 in u32.
    if (error != 0 || data.uSize > 0xFFFFFFFEull || (data.uSize && !data.pData)) {
        m_uState = kFailed;
        return;
    }
    const u32 length = u32(data.uSize);
    m_pText.reset(new char[length + 1]);
    if (length) std::memcpy(m_pText.get(), data.pData, length);
    m_pText[length] = '\0';
    m_uTextLength = length;

    m_pDocument = std::make_unique<XmlDocument>();
    Xml::ApplyAllocationHooks(*m_pDocument);
    // Parsed in place: the attributes point into the kept text.
    if (ParseXmlFromMemory(*m_pDocument, m_pText.get(), 0) == 0 || !m_pDocument->first_node()) {
        // Bytes that are no document are a failed download: the menus fall
        // back to the configured version instead of storing version 0.
        Free();
        m_uState = kFailed;
        return;
    }
    m_uState = kParsed;
}

u32 CEulaDocument::GetState() const {
    CScopedLock hold(m_tLock);
    return m_uState;
}

void CEulaDocument::SetState(u32 state) {
    CScopedLock hold(m_tLock);
    m_uState = state;
}

// Takes no lock itself; callers hold m_tLock already.
const XmlElement* CEulaDocument::Root() const { return m_pDocument ? m_pDocument->first_node() : nullptr; }

u32 CEulaDocument::GetVersion() const {
    CScopedLock hold(m_tLock);
    const XmlElement* root = Root();
    if (!root) return 0;
    for (const XmlElement* t = root->first_node("Translation"); t; t = t->next_sibling("Translation")) {
        if (!AttributeIs(t, "key", "STR_EULA")) continue;
        const rapidxml::xml_attribute<char>* v = t->first_attribute("version");
        u32 version = 0;
        // A translation whose version is missing or not a plain number is passed over, and the
        // search goes on to the next "STR_EULA".
        if (v && ReadUnsigned(v->value(), version)) return version;
    }
    return 0;
}

const XmlElement* CEulaDocument::FindLanguage(u32 languageId) const {
    CScopedLock hold(m_tLock);
    const XmlElement* root = Root();
    if (!root) return nullptr;
    const char* code = Language::ToCode(languageId);
    for (const XmlElement* t = root->first_node("Translation"); t; t = t->next_sibling("Translation")) {
        if (!AttributeIs(t, "key", "STR_EULA")) continue;
        for (const XmlElement* l = t->first_node("Language"); l; l = l->next_sibling("Language"))
            if (AttributeIs(l, "id", code)) return l;
    }
    return nullptr;
}

const XmlElement* CEulaDocument::FindExtrasLanguage(u32 languageId, i32 region) const {
    CScopedLock hold(m_tLock);
    const XmlElement* root = Root();
    if (!root) return nullptr;
    const char* code = Language::ToCode(languageId);
    // Region 2 looks for "eu" and a region such as 5 for "ww". There is no second try with "ww"
    // when the regional text is not found.
    const char* sku = SkuOfRegion(region);
    for (const XmlElement* t = root->first_node("Translation"); t; t = t->next_sibling("Translation")) {
        if (!AttributeIs(t, "key", "STR_EULA_EXTRAS")) continue;
        for (const XmlElement* l = t->first_node("Language"); l; l = l->next_sibling("Language"))
            if (AttributeIs(l, "id", code) && AttributeIs(l, "sku", sku) && AttributeIs(l, "platform", "iOS"))
                return l;
    }
    return nullptr;
}

const char* CEulaDocument::ValueOf(const XmlElement* element) {
    const rapidxml::xml_attribute<char>* a = element ? element->first_attribute("Value") : nullptr;
    return a ? a->value() : nullptr;
}

bool CEulaDocument::ApplyTo(IEulaTextHolder& holder, u32 languageId, i32 region) const {
    CScopedLock hold(m_tLock);
    if (m_uState != kParsed) return false;
    holder.SetEulaTextKey(ValueOf(FindLanguage(languageId)));
    if (const XmlElement* extras = FindExtrasLanguage(languageId, region)) holder.SetEulaExtraTextKey(ValueOf(extras));
    holder.SetEulaVersion(GetVersion());
    return true;
}
