// Text arrays read from XML keep their own copies: the document they came
// from is freed (and its buffer scrubbed) once loading ends.
#include "game/types/players_unit.h"
#include "game/types/rules_unit.h"
#include "reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Matches on the name's hash and on the collection kind, and the kind check is what makes the
// static_cast valid. A missing name, or one of another kind, gives null, so callers assert before
// use.
const CCollectionField* ArrayNamed(const CTypeInfo& type, const char* name) {
    for (const CFieldDescriptor* d : type.Fields())
        if (d->NameHash() == HashName(name) && d->GetKind() == kFieldCollection)
            return static_cast<const CCollectionField*>(d);
    return nullptr;
}

// Reads through the field descriptor rather than the member, so one helper serves any record type.
// The array's elements must be texts, because GetElement is handed the address of a char pointer.
std::vector<std::string> Texts(const CCollectionField* field, const IObject* object) {
    std::vector<std::string> out;
    for (u32 i = 0; i < field->GetCount(object); ++i) {
        const char* text = nullptr;
        EXPECT_TRUE(field->GetElement(object, i, &text)) << i;
        // A null element becomes "<null>", which keeps it distinct from an empty text: the case
        // with "" must read back as "".
        out.push_back(text ? text : "<null>");
    }
    return out;
}

std::string Values(const std::vector<std::string>& texts) {
    std::string xml;
    // Nothing is escaped, so the texts must not hold markup characters such as < or &.
    for (const std::string& t : texts) xml += "<Value>" + t + "</Value>";
    return xml;
}

TEST(ReadTexts, TextArraysOutliveTheDocument) {
    struct Case {
        const char* type;
        const CTypeInfo* record;
        const char* field;
        std::vector<std::string> texts;
    } cases[] = {
        {"CScreenMovie", &CScreenMovie::s_TypeInfo, "BindFunctions", {"OnShow", "OnHide", "Set 100%"}},
        {"CScreenMovie", &CScreenMovie::s_TypeInfo, "BindFunctions", {"a", "", "b", "d"}},
        {"CTransitionCommand_Event", &CTransitionCommand_Event::s_TypeInfo, "VantaPowerEventArray",
         {"EVENT_A", "EVENT_B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.field);
        const CCollectionField* field = ArrayNamed(*c.record, c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetElementKind(), u32(kFieldText));
        CMessages errors;
        // By the time this constructor returns, the document is gone and its buffer is filled with
        // X. Texts below therefore sees the right characters only if the array copied them.
        CReadObjects read(OneObject(c.type, "<Property Name=\"" + std::string(c.field) + "\">" + Values(c.texts) +
                                                "</Property>"),
                          errors.Fn());
        ASSERT_EQ(read.result, 1);
        ASSERT_EQ(read.list.Count(), 1u);
        EXPECT_EQ(Texts(field, read.list[0]), c.texts);
        EXPECT_TRUE(errors.messages.empty());
    }
}

TEST(ReadTexts, ScreenMoviesNestedInResultsKeepTheirBindFunctions) {
    // Read top-level, as the game reads data: the results own the screen
    // movies they hold, and free them with themselves.
    const std::string text =
        OneObject("CQBTVResults",
                  "<Property Name=\"ScaleformMovie\">Results</Property>"
                  "<Property Name=\"ScreenMovies\"><Value><Class Type=\"CScreenMovie\">"
                  "<Property Name=\"ID\">Summary</Property>"
                  "<Property Name=\"BindFunctions\"><Value>ExtShowSummary</Value><Value>ExtHideSummary</Value>"
                  "</Property></Class></Value></Property>");
    // The parser works in place on a writable, zero-terminated buffer, hence the copy and the
    // added zero.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    struct CTopLevel {
        ObjectList list;
        // Frees the results on an early return from a failed ASSERT too. Only the list's objects
        // are deleted here, since the nested movie goes with its owner.
        ~CTopLevel() {
            for (IObject* o : list) delete o;
        }
    } read;
    {
        CMessages errors;
        // The document lives only in this block, so its nodes are freed before the buffer is
        // overwritten.
        auto doc = std::make_unique<XmlDocument>();
        doc->parse<0>(buffer.data());
        ASSERT_EQ(PropertySerialiser::ReadObject(read.list, doc->first_node(), PropertySerialiser::kModeTopLevel,
                                                 errors.Fn()),
                  1);
        EXPECT_TRUE(errors.messages.empty());
    }
    // The buffer stays allocated while it is scrubbed, so a text still pointing into it would show
    // X's and fail the comparisons below.
    std::fill(buffer.begin(), buffer.end(), 'X');
    ASSERT_EQ(read.list.Count(), 1u) << "the nested movie is the results', not the list's";
    auto* results = dynamic_cast<CQBTVResults*>(read.list[0]);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->m_uScreenMovieCount, 1u);
    const CScreenMovie* movie = results->m_apScreenMovies[0];
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->m_szID.c_str(), "Summary");
    ASSERT_EQ(movie->m_bindFunctions.Count(), 2u);
    EXPECT_STREQ(movie->m_bindFunctions[0].c_str(), "ExtShowSummary");
    EXPECT_STREQ(movie->m_bindFunctions[1].c_str(), "ExtHideSummary");
    // A fifth name has no slot and fails as a collection element.
    CMessages full;
    CReadObjects five(OneObject("CScreenMovie", "<Property Name=\"BindFunctions\">" +
                                                    Values({"a", "b", "c", "d", "e"}) + "</Property>"),
                      full.Fn());
    ASSERT_EQ(full.messages.size(), 1u);
    EXPECT_EQ(full.messages[0], "Failed to deserialise collection element 4 in collection property \"BindFunctions\"");
    // The failed element costs neither the object nor the names before it: elements 0 to 3 are
    // stored, so index 3 is still "d".
    auto* kept = five.As<CScreenMovie>(0);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->m_bindFunctions.Count(), 4u);
    EXPECT_STREQ(kept->m_bindFunctions[3].c_str(), "d");
}

// A screen movie that counts its live copies, so a lost one shows.
class CCountedScreenMovie : public CScreenMovie {
    ENGINE_TYPE(CCountedScreenMovie)
public:
    CCountedScreenMovie() { ++s_live; }
    ~CCountedScreenMovie() override { --s_live; }
    static void Declare(FieldList&) {}
    // Shared by all instances. The test compares it with absolute numbers, so no counted movie may
    // be alive when it starts.
    static inline int s_live = 0;
};
// Registering the class lets the XML below create it by name, with CScreenMovie as its parent.
ENGINE_REGISTER_TYPE(CCountedScreenMovie, &CScreenMovie::s_TypeInfo, 0, &MakeInstance<CCountedScreenMovie>,
                     &CCountedScreenMovie::Declare);

TEST(ReadTexts, ScreenMoviesReadAgainFreeTheMoviesTheyReplace) {
    const std::string movies = "<Property Name=\"ScreenMovies\"><Value><Class Type=\"CCountedScreenMovie\"/></Value>"
                               "<Value><Class Type=\"CCountedScreenMovie\"/></Value></Property>";
    // The same property appears twice in one object, so four movies are made: the second pair must
    // replace the first, leaving a count of 2, not 4.
    std::string text = OneObject("CQBTVResults", movies + movies);
    text.push_back(0);
    ObjectList list;
    {
        XmlDocument doc;
        doc.parse<0>(text.data());
        ASSERT_EQ(PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeTopLevel, SerialErrorFn()), 1);
    }
    ASSERT_EQ(list.Count(), 1u);
    auto* results = dynamic_cast<CQBTVResults*>(list[0]);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->m_uScreenMovieCount, 2u);
    EXPECT_EQ(CCountedScreenMovie::s_live, 2) << "the first read's movies were replaced, and must go";
    // Deleting the results must also free the two movies they still hold, taking the live count
    // from 2 to 0.
    delete list[0];
    EXPECT_EQ(CCountedScreenMovie::s_live, 0);
}

}  // namespace
