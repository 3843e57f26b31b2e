// The agreement document: its lookups over documents given as bytes, and a
// real fetch through the filtered download queue from a local server.
#include "storage/download/download_queue.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/temp_dir.h"
#include "ui/frontend/eula_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// FindLanguage takes 5 to the entries with id "en" and 7 to those with "fr". The tests pass 16 as
// a language the document below has no entry for.
constexpr u32 kEnglish = 5;
constexpr u32 kFrench = 7;

// The entries are ordered to catch shortcuts. Another key with version 9 comes before the
// agreement, a second English entry follows the first, and an extra for another platform precedes
// the iOS one of the same sku.
const char* const kDocument =
    "<Eula>"
    "<Translation key=\"STR_OTHER\" version=\"9\"><Language id=\"en\" Value=\"STR_NOT_THIS\"/></Translation>"
    "<Translation key=\"STR_EULA\" version=\"7\">"
    "<Language id=\"en\" Value=\"STR_EULA_EN\"/><Language id=\"fr\" Value=\"STR_EULA_FR\"/>"
    "<Language id=\"en\" Value=\"STR_EULA_EN_LATER\"/></Translation>"
    "<Translation key=\"STR_EULA_EXTRAS\">"
    "<Language id=\"en\" sku=\"eu\" platform=\"Other\" Value=\"STR_WRONG_PLATFORM\"/>"
    "<Language id=\"en\" sku=\"eu\" platform=\"iOS\" Value=\"STR_EXTRA_EU\"/>"
    "<Language id=\"en\" sku=\"na\" platform=\"iOS\" Value=\"STR_EXTRA_NA\"/>"
    "<Language id=\"en\" sku=\"ww\" platform=\"iOS\" Value=\"STR_EXTRA_WW\"/>"
    "<Language id=\"fr\" sku=\"na\" platform=\"Other\" Value=\"STR_WRONG_PLATFORM_FR\"/>"
    "</Translation></Eula>";

// Hands over bytes that are borrowed for the call. Callers pass a literal, so the string is a
// temporary that is gone when Give returns, while the document is queried afterwards;
// OnDownloadComplete must have taken what it needs by then.
void Give(CEulaDocument& document, const std::string& text, u32 error = 0) {
    SDownloadData data;
    data.pData = reinterpret_cast<const u8*>(text.c_str());
    data.uSize = text.size();
    document.OnDownloadComplete(error, data);
}

// Turns a missing value into the text "null", so a failed lookup compares and prints like any
// other string.
std::string ValueOr(const XmlElement* e) {
    const char* v = CEulaDocument::ValueOf(e);
    return v ? v : "null";
}

// A holder that remembers what it was given.
struct SHolder final : IEulaTextHolder {
    // A null key is stored as "null", which a test can tell from "before", the sign that the
    // setter was not called.
    void SetEulaTextKey(const char* key) override { text = key ? key : "null"; }
    void SetEulaExtraTextKey(const char* key) override { extra = key ? key : "null"; }
    void SetEulaVersion(u32 v) override { version = v; }
    const char* GetEulaTextKey() const override { return text.c_str(); }
    const char* GetEulaExtraTextKey() const override { return extra.c_str(); }
    u32 GetEulaVersion() const override { return version; }
    std::string text = "before", extra = "before";
    // 99 is no version used in these documents, so finding it later means SetEulaVersion was not
    // called.
    u32 version = 99;
};

}  // namespace

TEST(EulaDocument, TheVersionIsTheAgreementsOwnAndZeroWithoutAReadableOne) {
    struct SCase {
        const char* document;
        u32 version;
    } cases[] = {
        {kDocument, 7},
        {"<Eula><Translation key=\"STR_EULA\"><Language id=\"en\" Value=\"A\"/></Translation></Eula>", 0},
        {"<Eula><Translation key=\"STR_EULA\" version=\"7b\"/><Translation key=\"STR_EULA\" version=\"4\"/></Eula>", 4},
        {"<Eula><Translation key=\"STR_EULA\" version=\"-3\"/></Eula>", 0},
        {"<Eula><Translation key=\"STR_EULA\" version=\"4294967296\"/></Eula>", 0},
        {"<Eula/>", 0},
    };
    // A version that is not a plain number is passed over and the search goes on: "7b" is skipped
    // and the next entry gives 4. Without a usable one the result is 0, as for -3 and for
    // 4294967296, one more than a u32 can hold. The document still counts as parsed in these
    // cases.
    for (const SCase& c : cases) {
        CEulaDocument document;
        Give(document, c.document);
        EXPECT_EQ(document.GetState(), u32(CEulaDocument::kParsed)) << c.document;
        EXPECT_EQ(document.GetVersion(), c.version) << c.document;
    }
}

TEST(EulaDocument, TheFirstLanguageOfTheAgreementWinsAndOnlyIosExtrasOfTheRegionsSkuAreFound) {
    CEulaDocument document;
    Give(document, kDocument);
    ASSERT_EQ(document.GetState(), u32(CEulaDocument::kParsed));
    EXPECT_EQ(ValueOr(document.FindLanguage(kEnglish)), "STR_EULA_EN") << "the first of two";
    EXPECT_EQ(ValueOr(document.FindLanguage(kFrench)), "STR_EULA_FR");
    EXPECT_EQ(ValueOr(document.FindLanguage(16)), "null");
    // The region picks the sku: 2 looks for "eu", 3 for "na", and both 1 and 0 for "ww".
    struct SCase {
        u32 language;
        i32 region;
        const char* value;
    } cases[] = {
        {kEnglish, 2, "STR_EXTRA_EU"},  // past the other platform's entry
        {kEnglish, 3, "STR_EXTRA_NA"},
        {kEnglish, 1, "STR_EXTRA_WW"},
        {kEnglish, 0, "STR_EXTRA_WW"},
        {kFrench, 3, "null"},  // only another platform's
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ValueOr(document.FindExtrasLanguage(c.language, c.region)), c.value) << c.language << "/" << c.region;
}

TEST(EulaDocument, AFailedOrUnreadableDownloadLeavesStateThreeAndNoDocument) {
    struct SCase {
        const char* text;
        u32 error;
    } cases[] = {{kDocument, DOWNLOAD_NOT_FOUND}, {"not xml at all", 0}, {"<Eula><Translation", 0}, {"", 0}};
    // The first case carries a good document together with an error, so the error decides and the
    // bytes are not used. The others report success but their text does not parse.
    for (const SCase& c : cases) {
        CEulaDocument document;
        Give(document, c.text, c.error);
        EXPECT_EQ(document.GetState(), u32(CEulaDocument::kFailed)) << c.text;
        EXPECT_EQ(document.GetVersion(), 0u);
        EXPECT_EQ(document.FindLanguage(kEnglish), nullptr);
        SHolder holder;
        EXPECT_FALSE(document.ApplyTo(holder, kEnglish, 3));
        EXPECT_EQ(holder.version, 99u) << "nothing changed";
    }
}

TEST(EulaDocument, ApplyingFillsTheTextsAndKeepsTheExtraWhenTheRegionHasNone) {
    CEulaDocument document;
    Give(document, kDocument);
    SHolder english;
    ASSERT_TRUE(document.ApplyTo(english, kEnglish, 3));
    EXPECT_EQ(english.text, "STR_EULA_EN");
    EXPECT_EQ(english.extra, "STR_EXTRA_NA");
    EXPECT_EQ(english.version, 7u);
    SHolder french;
    ASSERT_TRUE(document.ApplyTo(french, kFrench, 3));
    // The one French extra is for another platform. Its setter is not called, so a caller that
    // reuses a holder keeps the earlier extra.
    EXPECT_EQ(french.extra, "before") << "no regional extra: left as it was";
    SHolder spanish;
    // ApplyTo succeeds even though the language has no text: it passes null for the key. True
    // therefore means that a document was there, not that a text was found.
    ASSERT_TRUE(document.ApplyTo(spanish, 16, 1));
    EXPECT_EQ(spanish.text, "null") << "no text for the language: the menu shows STR_EULA";
}

TEST(EulaDocument, TheRequestNamesTheServersFileAndItsCompletionParsesWhatTheQueueFetched) {
    TempDir dir;
    NginxServer server{dir.Path() / "nginx"};
    ASSERT_TRUE(server.Running());
    {
        std::ofstream out(server.Html() / "001_eula.xml", std::ios::binary);
        out << kDocument;
    }
    FilteredFileDownloadQueue queue;
    SDownloadSettings s;
    s.baseUrl = server.Base();
    s.timeoutMs = 1500;
    queue.Configure(s);

    CEulaDocument document;
    document.PrepareRequest();
    EXPECT_STREQ(document.GetRequest().tPath.c_str(), "001_eula.xml");
    EXPECT_EQ(document.GetState(), u32(CEulaDocument::kRequested));
    // The queue is given a pointer to the document's own request, so the document must stay where
    // it is while the download is live.
    ASSERT_TRUE(queue.Enqueue(&document.GetRequest()));
    // Stops as soon as nothing is live. The bound of 1000 passes with 5 ms sleeps allows at least
    // 5 seconds, well over the 1500 ms timeout, so a failed download ends the loop instead of
    // hanging the test.
    for (int i = 0; i < 1000 && queue.GetLiveCount() > 0; ++i) {
        queue.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more pass after the live count has reached zero, before the document's state is read.
    queue.Update();
    // The test does not call OnDownloadComplete itself, so the step from kRequested to kParsed
    // shows that the queue's completion reached the document.
    ASSERT_EQ(document.GetState(), u32(CEulaDocument::kParsed));
    EXPECT_EQ(document.GetVersion(), 7u);
    EXPECT_EQ(ValueOr(document.FindLanguage(kEnglish)), "STR_EULA_EN");
}
