// The journal of calls across a movie's boundary, driven from the test side
// as a movie would: Ext functions on a callback class, ExternalInterface
// and members.
#include "tests/flash/kit_fixture.h"

using namespace FlashKit;
using flashtest::KitFixture;

namespace {

class TextJournal : public Journal {
public:
    std::vector<std::string> lines;
    void Record(const JournalEntry& e) override {
        char text[512];
        lines.push_back(FormatJournalEntry(e, text, sizeof(text)));
    }
};

// "ExtTranslate": one String argument in, a String out in every case.
class TranslateHandler : public FunctionHandler {
public:
    void Call(const CallParams& p) override {
        if (p.uArgCount == 1 && p.pArgs[0].GetType() == VT_String &&
            std::strcmp(p.pArgs[0].GetString(), "STR_OK") == 0)
            p.pResult->SetString("Okay");
        else
            p.pResult->SetString("");
    }
};

class NullExternal : public ExternalInterface {
public:
    void Callback(Movie*, const char*, const Value*, u32) override {}
};

}  // namespace

TEST_F(KitFixture, JournalRecordsCallsIntoAndOutOfTheMovie) {
    auto* ext = new NullExternal();
    m_loader->SetExternalInterface(ext);
    ext->Release();
    Movie* m = Load(
        "defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});\n"
        "root.clip = root.addChild(new Sprite());\n"
        "root.clip.add = function (a, b) { return Int(a + b); };\n");
    ASSERT_TRUE(m);
    auto* journal = new TextJournal();
    m->SetJournal(journal);
    journal->Release();

    // The program installs the callback set's function.
    Value cls, fn;
    Value name("tdg.common.callbacks.CommonCallbacks");
    ASSERT_TRUE(m->Invoke("flash.utils.getDefinitionByName", &cls, &name, 1));
    auto* h = new TranslateHandler();
    m->CreateFunction(&fn, h);
    h->Release();
    ASSERT_TRUE(cls.SetMember("ExtTranslate", fn));

    // The test side, as a movie would: the Ext function, ExternalInterface,
    // and a member.
    Value key("STR_OK"), r;
    ASSERT_TRUE(m->Invoke("tdg.common.callbacks.CommonCallbacks.ExtTranslate", &r, &key, 1));
    EXPECT_STREQ(r.GetString(), "Okay");
    Value two[] = {Value("STR_OK"), Value("extra")};
    ASSERT_TRUE(m->Invoke("tdg.common.callbacks.CommonCallbacks.ExtTranslate", &r, two, 2));
    EXPECT_STREQ(r.GetString(), "") << "two arguments answer the empty string";
    Value ec[] = {Value("UC_OptionClicked"), Value::Int(3)};
    ASSERT_TRUE(m->Invoke("ExternalInterface.call", nullptr, ec, 2));
    Value clip;
    ASSERT_TRUE(m->GetVariable(&clip, "clip"));
    Value ab[] = {Value::Int(2), Value::UInt(5)};
    ASSERT_TRUE(clip.Invoke("add", &r, ab, 2));
    EXPECT_FALSE(m->Invoke("_root.nothere"));

    const std::vector<std::string> want = {
        "in call flash.utils.getDefinitionByName(String \"tdg.common.callbacks.CommonCallbacks\") -> Object",
        "in set member ExtTranslate = Object",
        "out call function ExtTranslate(String \"STR_OK\") -> String \"Okay\"",
        "in call tdg.common.callbacks.CommonCallbacks.ExtTranslate(String \"STR_OK\") -> String \"Okay\"",
        "out call function ExtTranslate(String \"STR_OK\", String \"extra\") -> String \"\"",
        "in call tdg.common.callbacks.CommonCallbacks.ExtTranslate(String \"STR_OK\", String \"extra\") -> String \"\"",
        "out call ExternalInterface UC_OptionClicked(Int 3)",
        "in call ExternalInterface.call(String \"UC_OptionClicked\", Int 3)",
        "in get clip -> DisplayObject",
        "in call member add(Int 2, UInt 5) -> Int 7",
    };
    EXPECT_EQ(journal->lines, want);
    m->SetJournal(nullptr);
}

// A read whose name is the text of the value it reads into names that text
// in the journal: the value is replaced only once the read is noted.
TEST_F(KitFixture, AReadNamedByTheValueItReplacesIsJournalledByThatName) {
    Movie* m = Load(
        "root.first = 'second';\n"
        "root.second = 'third';\n"
        "root.obj = { second: 'fourth' };\n");
    ASSERT_TRUE(m);
    auto* journal = new TextJournal();
    m->SetJournal(journal);
    journal->Release();

    Value v;
    ASSERT_TRUE(m->GetVariable(&v, "first"));
    ASSERT_TRUE(v.IsManaged());
    ASSERT_TRUE(m->GetVariable(&v, v.GetString()));
    EXPECT_STREQ(v.GetString(), "third");
    ASSERT_FALSE(journal->lines.empty());
    EXPECT_EQ(journal->lines.back(), "in get second -> String \"third\"");

    Value obj, key;
    ASSERT_TRUE(m->GetVariable(&obj, "obj"));
    ASSERT_TRUE(m->GetVariable(&key, "first"));
    ASSERT_TRUE(obj.GetMember(key.GetString(), &key));
    EXPECT_STREQ(key.GetString(), "fourth");
    EXPECT_EQ(journal->lines.back(), "in get member second -> String \"fourth\"");
}
