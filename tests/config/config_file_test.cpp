/*
 * Feeds small XML documents to a sample configuration class and checks what its registered fields
 * hold afterwards. The parsing rules are tested on text held in memory; paths, missing or broken
 * files and log lines go through Load on a temporary folder. The sample's fields start at seven,
 * so a field the loader left alone can be told from one it set to zero or to empty text. A load
 * stores the values, then calls OnLoaded, whose answer becomes the result of the load.
 */
#include "game/config/config_file.h"
#include "tests/config/config_fixture.h"
#include "tests/support/decimal_comma_locale.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// One field of every type code.
class CSampleConfig : public CConfigFile {
public:
    // The key table holds the addresses of these members, so loading writes straight into the
    // object. The number of registrations here is the key count expected in
    // KeyTableLookupsStopAtTheFirstEmptyEntry.
    CSampleConfig() {
        RegisterInt("Count", &count);
        RegisterUInt("Mask", &mask);
        RegisterFloat("Ratio", &ratio);
        RegisterText("Name", &name);
        RegisterString("Filter", &filter);
        RegisterBool("Enabled", &enabled);
        // Type code 9 matches no known type. The field is an i32 because such a key is stored as
        // an integer.
        RegisterKey("Odd", 9, &odd);
    }
    // Counts its calls and returns a result the test can choose, so a load can be made to fail
    // after its values have been stored.
    bool OnLoaded(const XmlElement* root) override {
        ++loadedCalls;
        lastRoot = root;
        return loadedResult;
    }
    i32 count = 7;
    u32 mask = 7;
    f32 ratio = 7;
    char name[kTextSize] = "seven";
    CFixedString<32> filter{"seven"};
    i32 enabled = 7;
    i32 odd = 7;
    int loadedCalls = 0;
    const XmlElement* lastRoot = nullptr;
    bool loadedResult = true;
};

// Loads without the file system, so the plain tests need no fixture.
bool LoadText(CConfigFile& c, const std::string& text) { return c.LoadFromMemory(text.data(), text.size(), "test"); }

struct SIntCase {
    const char* text;
    i32 expected;
};

TEST(ConfigFile, IntegerAndBooleanTextsReadAsAtoi) {
    // Reading skips leading white space, takes a sign and digits, and stops at the first other
    // character. Booleans are read the same way, so "true" gives 0 and "-12" stays -12 instead of
    // becoming 1. Values too large are clamped: 99999999999 gives 2147483647. The lowest int is
    // written as a subtraction because 2147483648 does not fit in an int literal.
    const SIntCase cases[] = {
        {"1", 1},       {"01", 1},          {" 1", 1},        {"1abc", 1},   {"true", 0},
        {"-12", -12},   {"+5", 5},          {"", 0},          {"abc", 0},    {"\t\n 42x", 42},
        {"1280.9", 1280}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const SIntCase& c : cases) {
        CSampleConfig cfg;
        const std::string body = std::string("<Count>") + c.text + "</Count><Enabled>" + c.text + "</Enabled>";
        ASSERT_TRUE(LoadText(cfg, ConfigDoc(body))) << c.text;
        EXPECT_EQ(cfg.count, c.expected) << "int from \"" << c.text << "\"";
        EXPECT_EQ(cfg.enabled, c.expected) << "bool from \"" << c.text << "\"";
    }
}

TEST(ConfigFile, UnsignedKeepsTheSignedBitsAndFloatsReadAsAtof) {
    struct SCase {
        const char* text;
        u32 mask;
        f32 ratio;
    };
    // The same text goes to both fields. For the unsigned one it is read as a signed integer whose
    // bits are kept, so "-1" gives 4294967295. " 2.25e1z" stops at the full stop as an integer,
    // giving 2, but reads as 22.5 as a float, where only the z ends it.
    const SCase cases[] = {
        {"-1", 4294967295u, -1.0f}, {"3", 3u, 3.0f}, {"0.5", 0u, 0.5f}, {" 2.25e1z", 2u, 22.5f}, {"x", 0u, 0.0f},
    };
    for (const SCase& c : cases) {
        CSampleConfig cfg;
        ASSERT_TRUE(LoadText(cfg, ConfigDoc(std::string("<Mask>") + c.text + "</Mask><Ratio>" + c.text + "</Ratio>")));
        EXPECT_EQ(cfg.mask, c.mask) << c.text;
        EXPECT_FLOAT_EQ(cfg.ratio, c.ratio) << c.text;
    }
}

// Config files write a full stop whatever the user's locale says.
TEST(ConfigFile, FloatsReadAFullStopUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    // The comma ends the number, so "1,5" gives 1. A reader that followed the locale would give
    // 1.5 there and would stop at the full stop in "0.5", giving 0.
    const struct { const char* text; f32 ratio; } cases[] = {{"0.5", 0.5f}, {" 2.25e1z", 22.5f}, {"1,5", 1.0f}};
    for (const auto& c : cases) {
        CSampleConfig cfg;
        ASSERT_TRUE(LoadText(cfg, ConfigDoc(std::string("<Ratio>") + c.text + "</Ratio>")));
        EXPECT_FLOAT_EQ(cfg.ratio, c.ratio) << c.text;
    }
}

TEST(ConfigFile, TextsAreCutToTheirFields) {
    CSampleConfig cfg;
    // Longer than either field. Text that does not fit is cut, not refused: the 32-character
    // filter keeps 31 characters and its terminator, and the name keeps 127.
    const std::string longText(200, 'a');
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<Name>" + longText + "</Name><Filter>" + longText + "</Filter>")));
    EXPECT_EQ(std::string(cfg.name), std::string(127, 'a'));
    EXPECT_EQ(std::string(cfg.filter.c_str()), std::string(31, 'a'));
    // An element without text stores the empty text.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<Name/><Count/>")));
    EXPECT_STREQ(cfg.name, "");
    // The empty element counts as a value: it reads as 0 and replaces what was held, unlike a key
    // absent from the document.
    EXPECT_EQ(cfg.count, 0);
}

// A field copied from its own text, or from a tail of it, keeps that text.
TEST(ConfigFile, ATextFieldTakesATailOfItself) {
    // Source and destination overlap here: with skip 3, "Primary" is read from three characters
    // further on in the same buffer it is written to. A copy that cleared the field before reading
    // would lose the text.
    struct Case {
        u32 skip;
        const char* kept;
    } cases[] = {{0, "HWLPrimary"}, {1, "WLPrimary"}, {3, "Primary"}};
    for (const Case& c : cases) {
        char field[16];
        CopyConfigText(field, "HWLPrimary");
        CopyConfigText(field, field + c.skip);
        EXPECT_STREQ(field, c.kept) << c.skip;
    }
}

TEST(ConfigFile, AnUnknownTypeCodeStoresAsAnInteger) {
    CSampleConfig cfg;
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<Odd>12abc</Odd>")));
    EXPECT_EQ(cfg.odd, 12);
}

TEST(ConfigFile, KeysMatchByExactNameAndTheLaterOccurrenceWins) {
    CSampleConfig cfg;
    // The names "count" and "COUNT" match no key and are ignored, as is the attribute on Mask.
    // Count is then set to 1 and afterwards to 2, so 2 remains.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<count>5</count><COUNT>6</COUNT><Unknown>9</Unknown>"
                                        "<Mask attr='3'>4</Mask><Count>1</Count><Count>2</Count>")));
    EXPECT_EQ(cfg.count, 2);
    EXPECT_EQ(cfg.mask, 4u);
    // Untouched keys keep what they held.
    EXPECT_FLOAT_EQ(cfg.ratio, 7.0f);
    EXPECT_STREQ(cfg.name, "seven");
}

TEST(ConfigFile, OverridesApplyByPlatformAndRegion) {
    struct SCase {
        const char* attributes;
        i32 expected;
    };
    // The rows rely on the running platform being IOS and the region UK. The element's own text
    // gives 1 and an applied override gives 2. Attribute values ignore letter case but attribute
    // names do not, so "Platform" leaves an override with no condition, and such an override does
    // not apply.
    const SCase cases[] = {
        {"", 1},                                // neither attribute: never
        {"platform='IOS'", 2},                  // this platform
        {"platform='ios'", 2},                  // letter case ignored
        {"platform='PC'", 1},                   // another platform
        {"platform='ORBIS'", 1},
        {"region='uk'", 2},                     // this region
        {"region='US'", 1},
        {"platform='IOS' region='UK'", 2},      // both must hold
        {"platform='IOS' region='US'", 1},
        {"platform='PC' region='UK'", 1},
        {"Platform='IOS'", 1},                  // attribute names are exact
        {"platform='IOS' colour='red'", 2},     // other attributes ignored
    };
    for (const SCase& c : cases) {
        CSampleConfig cfg;
        const std::string doc = ConfigDoc(std::string("<Count>1<override ") + c.attributes + ">2</override></Count>");
        ASSERT_TRUE(LoadText(cfg, doc));
        EXPECT_EQ(cfg.count, c.expected) << c.attributes;
    }
}

TEST(ConfigFile, TheLastApplicableOverrideWins) {
    CSampleConfig cfg;
    // Count starts at 1, becomes 2 through the platform and then 3 through the region. The PC
    // override does not apply, and the element spelled "Override" is not taken for one, so 3
    // stands. An override under an unknown key has no effect.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<Count>1<override platform='IOS'>2</override><override region='UK'>3</override>"
                                        "<override platform='PC'>4</override><Override platform='IOS'>5</Override>"
                                        "</Count><Unknown>1<override platform='IOS'>2</override></Unknown>")));
    EXPECT_EQ(cfg.count, 3);
}

TEST(ConfigFile, DocumentShapes) {
    struct SCase {
        const char* text;
        bool loads;
        i32 count;
        EConfigStatus status;
    };
    // A count of 7 in a failing row means that nothing was stored. The root must be named exactly
    // "config"; other top-level elements before it are passed over, and a second root is ignored,
    // so that row gives 3 and not 4. Text after the root does no harm, but an unclosed root or an
    // unquoted attribute refuses the whole document.
    const SCase cases[] = {
        {"<config><Count>3</Count></config>", true, 3, CONFIG_OK},
        {"\xEF\xBB\xBF<config><Count>3</Count></config>", true, 3, CONFIG_OK},
        {"<?xml version='1.0'?><!-- c --><config><Count>3</Count></config>", true, 3, CONFIG_OK},
        {"<Config><Count>3</Count></Config>", false, 7, CONFIG_NO_ROOT},
        {"<other/><config><Count>3</Count></config><config><Count>4</Count></config>", true, 3, CONFIG_OK},
        {"<config><Count>3</Count></config> trailing words", true, 3, CONFIG_OK},
        {"<config><Count>3</Count>", false, 7, CONFIG_MALFORMED},
        {"<config><Count a=3>3</Count></config>", false, 7, CONFIG_MALFORMED},
        // The parser does not match closing names; such files have always read.
        {"<config><Count>3</Cnt></config>", true, 3, CONFIG_OK},
        {"", false, 7, CONFIG_NO_ROOT},
    };
    for (const SCase& c : cases) {
        CSampleConfig cfg;
        EXPECT_EQ(LoadText(cfg, c.text), c.loads) << c.text;
        EXPECT_EQ(cfg.count, c.count) << c.text;
        EXPECT_EQ(cfg.GetLastStatus(), c.status) << c.text;
        // OnLoaded runs once for a document that loads and not at all for one that is refused.
        EXPECT_EQ(cfg.loadedCalls, c.loads ? 1 : 0) << c.text;
    }
}

TEST(ConfigFile, OnLoadedGetsTheRootAfterTheValuesAndDecidesTheResult) {
    CSampleConfig cfg;
    cfg.loadedResult = false;
    // The load reports failure because OnLoaded returned false, yet Count has already been stored
    // and is not rolled back.
    EXPECT_FALSE(LoadText(cfg, ConfigDoc("<Count>3</Count>")));
    EXPECT_EQ(cfg.count, 3);
    EXPECT_EQ(cfg.loadedCalls, 1);
    // A null root is turned away before OnLoaded. As loadedResult is still false, it is the
    // unchanged call count below that shows this, not the false result.
    EXPECT_FALSE(cfg.Parse(nullptr));
    EXPECT_FALSE(cfg.LoadFromElement(nullptr));
    EXPECT_EQ(cfg.loadedCalls, 1);
}

TEST(ConfigFile, KeyTableLookupsStopAtTheFirstEmptyEntry) {
    CSampleConfig cfg;
    EXPECT_EQ(cfg.GetKeyCount(), 7u);
    const CConfigFile::SKey* k = cfg.FindKey("Ratio");
    ASSERT_NE(k, nullptr);
    // An entry keeps the hash of its name, and the spelling has to match exactly: "ratio" finds
    // nothing.
    EXPECT_EQ(k->nameHash, HashName("Ratio").Value());
    EXPECT_EQ(k->type, u32(CConfigFile::kKeyFloat));
    EXPECT_EQ(k->field, &cfg.ratio);
    EXPECT_EQ(cfg.FindKey("ratio"), nullptr);
    // A hash of 0 must not be answered with one of the table's unused entries.
    EXPECT_EQ(cfg.FindKey(0u), nullptr);
}

// Gives the tests that read files a suite of their own, on top of the fixture's temporary folder
// and log capture.
class ConfigFileLoad : public ConfigFiles {};

TEST_F(ConfigFileLoad, LoadsByPathAndRemembersThePath) {
    Write("Configs/Sample.xml", ConfigDoc("<Count>12</Count><Name>hello</Name>"));
    CSampleConfig cfg;
    EXPECT_TRUE(cfg.Load("Configs/Sample.xml"));
    EXPECT_EQ(cfg.count, 12);
    EXPECT_STREQ(cfg.name, "hello");
    EXPECT_STREQ(cfg.GetPath().c_str(), "Configs/Sample.xml");
    // A second document overwrites only what it names.
    Write("Configs/Second.xml", ConfigDoc("<Ratio>2.5</Ratio>"));
    EXPECT_TRUE(cfg.Load("Configs/Second.xml"));
    EXPECT_EQ(cfg.count, 12);
    EXPECT_FLOAT_EQ(cfg.ratio, 2.5f);
}

TEST_F(ConfigFileLoad, MissingFileChangesNothingAndLogsOneLineNamingIt) {
    CSampleConfig cfg;
    EXPECT_FALSE(cfg.Load("Configs/Absent.xml"));
    EXPECT_EQ(cfg.GetLastStatus(), CONFIG_MISSING);
    EXPECT_EQ(cfg.count, 7);
    // The path is kept even though the file was missing.
    EXPECT_STREQ(cfg.GetPath().c_str(), "Configs/Absent.xml");
    // The two counts belong together: one line names the path, and no other line was logged.
    EXPECT_EQ(LinesContaining("Configs/Absent.xml"), 1u);
    EXPECT_EQ(m_log.Lines().size(), 1u);
}

TEST_F(ConfigFileLoad, MalformedFileIsRefusedWholeWithItsNameAndReason) {
    // Well-formed keys before the fault must not be applied.
    Write("Configs/Broken.xml", "<config><Count>5</Count><Ratio>2</Ratio><Name a=1>x</Name></config>");
    CSampleConfig cfg;
    EXPECT_FALSE(cfg.Load("Configs/Broken.xml"));
    EXPECT_EQ(cfg.GetLastStatus(), CONFIG_MALFORMED);
    EXPECT_EQ(cfg.count, 7);
    EXPECT_FLOAT_EQ(cfg.ratio, 7.0f);
    ASSERT_EQ(m_log.Lines().size(), 1u);
    const std::string line = m_log.Lines()[0];
    EXPECT_NE(line.find("Configs/Broken.xml"), std::string::npos) << line;
    // The parser's reason is part of the same line, after or beside the file name, so a reader of
    // the log learns both.
    EXPECT_NE(line.find("expected"), std::string::npos) << line;
}

TEST_F(ConfigFileLoad, PathsThatAreEmptyOrTooLongAreRefused) {
    CSampleConfig cfg;
    ASSERT_TRUE(cfg.Load("") == false);
    EXPECT_STREQ(cfg.GetPath().c_str(), "");
    // The file really is written, so the refusal below is due to the length and not to a missing
    // file. A refused path is not remembered either, unlike one that is merely absent.
    const std::string longPath = "Configs/" + std::string(248, 'a');  // 256 characters
    Write(longPath, ConfigDoc("<Count>1</Count>"));
    EXPECT_FALSE(cfg.Load(longPath.c_str()));
    EXPECT_EQ(cfg.count, 7);
    EXPECT_STREQ(cfg.GetPath().c_str(), "");
    // 255 characters pass the test (the file system then finds nothing).
    const std::string okPath = "Configs/" + std::string(247, 'a');
    EXPECT_FALSE(cfg.Load(okPath.c_str()));
    EXPECT_STREQ(cfg.GetPath().c_str(), okPath.c_str());
}

// A number setting that reads as no finite float (NaN, an infinity, past
// the float's range) is refused and the field keeps what it held: a NaN
// tolerance or offset passes every clamp and judges nothing. The line names
// the setting and its text.
TEST_F(ConfigFileLoad, AFloatThatIsNotFiniteKeepsTheFieldsValueAndLogsTheSetting) {
    // Besides the named values, the numbers fail at different points: 1e400 is too large even for
    // a double, 1e39 fits a double but not a float, and -3.5e38 lies just beyond the lowest float,
    // about -3.4e38.
    const char* const refused[] = {"nan", "NaN", "-nan", "inf", "-Infinity", "1e400", "1e39", "-3.5e38"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        CSampleConfig cfg;
        // The log is shared by every pass of the loop, so the new line is counted against the size
        // before this load.
        const size_t before = m_log.Lines().size();
        ASSERT_TRUE(LoadText(cfg, ConfigDoc(std::string("<Ratio>") + text + "</Ratio><Count>3</Count>")));
        EXPECT_FLOAT_EQ(cfg.ratio, 7.0f);
        // Refusing one setting does not fail the document: the key after it is still stored and
        // the load succeeds.
        EXPECT_EQ(cfg.count, 3);
        ASSERT_EQ(m_log.Lines().size(), before + 1);
        const std::string line = m_log.Lines().back();
        EXPECT_NE(line.find("Ratio"), std::string::npos) << line;
        EXPECT_NE(line.find(text), std::string::npos) << line;
    }
    // An override that applies is refused the same way; one before it stands.
    CSampleConfig cfg;
    // The element's own 2.5 is stored first, and the infinite override then leaves it in place, so
    // the result is 2.5 and not the initial 7.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<Ratio>2.5<override platform=\"IOS\">inf</override></Ratio>")));
    EXPECT_FLOAT_EQ(cfg.ratio, 2.5f);
    // The largest float and numbers too small for one still read.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<Ratio>3.4e38</Ratio>")));
    EXPECT_FLOAT_EQ(cfg.ratio, 3.4e38f);
    // Too small for a float, so it becomes 0. That is a finite number and is stored, where a value
    // too large would be refused.
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<Ratio>1e-50</Ratio>")));
    EXPECT_EQ(cfg.ratio, 0.0f);
}

TEST(ConfigSingleton, CreatesOnceAndDestroys) {
    using Single = TConfigSingleton<CSampleConfig>;
    // Get does not create the object: it gives null before Create and again after Destroy. A
    // second Create returns the existing object, and a second Destroy does nothing.
    EXPECT_EQ(Single::Get(), nullptr);
    CSampleConfig* a = Single::Create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Single::Create(), a);
    EXPECT_EQ(Single::Get(), a);
    Single::Destroy();
    EXPECT_EQ(Single::Get(), nullptr);
    Single::Destroy();
}

}  // namespace
