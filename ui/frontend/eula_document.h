#pragma once
// The licence agreement as the content server keeps it: one XML document
// with every translation of the text, its version and the extra texts per
// region and platform. The owning menu hands the download request to the
// filtered download queue; the completion (which may run on another thread
// than the menus' lookups) keeps and parses the bytes, and every member is
// read and written under the document's own lock. Elements handed out point
// into the document and stay valid while it lives.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/xml/xml_value.h"
#include "storage/download/download_queue.h"

#include <memory>

// What an agreement menu shows and stores, filled in by the menu that leads
// to it before the transition. The keys are not owned: they point into the
// leading menu's document (null text key: "STR_EULA"; null extra: none).
class IEulaTextHolder {
public:
    virtual ~IEulaTextHolder() = default;
    virtual void SetEulaTextKey(const char* key) = 0;
    virtual void SetEulaExtraTextKey(const char* key) = 0;
    virtual void SetEulaVersion(u32 version) = 0;
    virtual const char* GetEulaTextKey() const = 0;
    virtual const char* GetEulaExtraTextKey() const = 0;
    virtual u32 GetEulaVersion() const = 0;
};

class CEulaDocument {
public:
    enum EState : u32 {
        kIdle = 0,
        kRequested = 1,  // set by the owner when it enqueues the request
        kParsed = 2,
        kFailed = 3,
    };
    // The server's file: "%s_eula.xml" with this name.
    static constexpr const char* kNameFormat = "%s_eula.xml";
    static constexpr const char* kDocumentName = "001";
    // Regions that select an extras "sku"; any other is "ww".
    enum ERegion : i32 { kRegionEurope = 2, kRegionNorthAmerica = 3 };

    CEulaDocument();
    // A request still pending is taken out of the filtered download queue.
    ~CEulaDocument();
    CEulaDocument(const CEulaDocument&) = delete;
    CEulaDocument& operator=(const CEulaDocument&) = delete;

    // Formats the file name into the request and resets its state to
    // pending; the caller enqueues it.
    void PrepareRequest();
    CFileDownloadRequest& GetRequest() { return m_tRequest; }
    // Prepares the request and hands it to the filtered download queue,
    // showing the connecting spinner; false (state 3, no spinner) when
    // there is no queue or it refuses the request, since nothing would
    // ever complete it.
    bool StartFetch();

    // The request's completion: a non-zero error, or bytes that are no
    // well-formed XML, leave state 3 and no document; otherwise the bytes
    // are kept and parsed (state 2).
    void OnDownloadComplete(u32 error, const SDownloadData& data);
    // The queue's completion form.
    void OnRequestComplete(u32 result, const SDownloadData& data, const u8* validator);

    u32 GetState() const;
    void SetState(u32 state);
    // The "version" of the "STR_EULA" translation; 0 without one.
    u32 GetVersion() const;
    // The first "Language" of "STR_EULA" whose "id" is the language's code.
    const XmlElement* FindLanguage(u32 languageId) const;
    // The first "Language" of "STR_EULA_EXTRAS" with the language's code,
    // the region's "sku" and "platform" "iOS".
    const XmlElement* FindExtrasLanguage(u32 languageId, i32 region) const;

    // The "Value" attribute of an element, or null.
    static const char* ValueOf(const XmlElement* element);

    // A parsed document's texts into an agreement menu: the text key is the
    // language's "Value" (null without one), the extra key the regional
    // "Value" when there is one (else left as it was), and the version.
    // False, and nothing changed, before the document is parsed.
    bool ApplyTo(IEulaTextHolder& holder, u32 languageId, i32 region) const;

private:
    void Free();
    const XmlElement* Root() const;

    mutable CMutex m_tLock;
    CFileDownloadRequest m_tRequest;
    u32 m_uState = kIdle;
    std::unique_ptr<char[]> m_pText;
    u32 m_uTextLength = 0;
    std::unique_ptr<XmlDocument> m_pDocument;
};
