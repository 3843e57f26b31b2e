/*
 * Checks two loaders against small XML texts: the role requirements per game type, and the table
 * of setlists. A test writes a text to the path the loader reads, runs the load and compares the
 * records, whose positions follow from the names or from the order of elements in the text. Two
 * small object classes are registered as well, so that the setlist file can hold entries that are
 * not setlists. A static count of live instances then shows whether the load freed what it made
 * and did not keep.
 */
#include "game/config/game_type_requirements.h"
#include "game/config/setlists.h"
#include "tests/config/config_fixture.h"

#include <string>

namespace {

class GameTypeRequirementFiles : public ConfigFiles {
protected:
    // Wraps the body in the root element behind a UTF-8 byte order mark, so a load through this
    // helper also shows that the mark is skipped. The last hex escape ends at '<'; a hex digit
    // right after it would be drawn into the escape.
    void File(const std::string& body) {
        Write(CGameTypeRequirements::kPath, "\xEF\xBB\xBF<GameRequirement>" + body + "</GameRequirement>");
    }
    CGameTypeRequirements m_req;
};

TEST(GameTypeRequirements, NamesAreFoundWithoutRegardToCase) {
    struct SCase {
        const char* name;
        i32 gameType;
        i32 role;
    };
    // Each name goes to both lookups, so a game type must give -1 as a role and a role -1 as a
    // game type. "Drums" and the empty name are neither and give -1 twice.
    const SCase cases[] = {
        {"VIREDAROZAZ", 0, -1}, {"qbtv", 1, -1}, {"DivudErovoz", 2, -1}, {"guitar", -1, 1},
        {"TOUCHDRUM", -1, 5},   {"Generic", -1, 0}, {"Drums", -1, -1}, {"", -1, -1},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CGameTypeRequirements::GetGameTypeIndex(c.name), c.gameType) << c.name;
        EXPECT_EQ(CGameTypeRequirements::GetPlayerRoleIndex(c.name), c.role) << c.name;
    }
}

TEST_F(GameTypeRequirementFiles, SlotsFillByPosition) {
    File("<QBTV><PlayerSetupInfo required='1'><PlayerRole optional='1'>Vocals</PlayerRole>"
         "<PlayerRole>guitar</PlayerRole><PlayerRole>Drums</PlayerRole></PlayerSetupInfo></QBTV>"
         "<viredarozaz><Spacer/><PlayerSetupInfo required='2'><PlayerRole>TouchGuitar</PlayerRole>"
         "</PlayerSetupInfo></viredarozaz>"
         "<Unknown><PlayerSetupInfo required='9'/></Unknown>"
         "<DIVUDEROVOZ><PlayerSetupInfo/><PlayerSetupInfo/><PlayerSetupInfo/>"
         "<PlayerSetupInfo required='4'><PlayerRole>Guitar</PlayerRole></PlayerSetupInfo></DIVUDEROVOZ>");
    // The second game type starts with a record set before the load.
    m_req.Get(0).slots[0].requiredRoles = 0xFF;
    // Record 0 belongs to viredarozaz, which comes second in the text: the record is chosen by
    // name, not by the order in the file.
    m_req.Get(0).slots[0].required = 5;
    EXPECT_EQ(m_req.LoadGameTypeRequirements(), 1u);

    const SPlayerSlotRequirement& q = m_req.Get(1).slots[0];
    // A role sets the bit of its index, in the optional or the required mask. Vocals is role 2 and
    // optional, guitar is role 1 and required, and "Drums" is no known role, so it adds no bit to
    // either mask.
    EXPECT_EQ(q.optionalRoles, 1u << 2);
    EXPECT_EQ(q.requiredRoles, 1u << 1);
    EXPECT_EQ(q.required, 1u);
    EXPECT_EQ(q.present, 1u);
    EXPECT_EQ(m_req.Get(1).slots[1].present, 0u);

    // A first child of another name clears slot 0's masks only.
    const SPlayerSlotRequirement& v0 = m_req.Get(0).slots[0];
    EXPECT_EQ(v0.requiredRoles, 0u);
    EXPECT_EQ(v0.optionalRoles, 0u);
    EXPECT_EQ(v0.required, 5u);
    EXPECT_EQ(v0.present, 0u);
    const SPlayerSlotRequirement& v1 = m_req.Get(0).slots[1];
    // The slot is the child's position among all children. Spacer takes position 0, so the
    // PlayerSetupInfo after it fills slot 1, with TouchGuitar as bit 4.
    EXPECT_EQ(v1.requiredRoles, 1u << 4);
    EXPECT_EQ(v1.required, 2u);
    EXPECT_EQ(v1.present, 1u);

    // A fourth PlayerSetupInfo is ignored.
    for (const SPlayerSlotRequirement& s : m_req.Get(2).slots) {
        // The three empty elements mark their slots present with nothing required. The fourth
        // carries required 4 and a Guitar role, so a spill into one of these slots would show
        // here.
        EXPECT_EQ(s.required, 0u);
        EXPECT_EQ(s.requiredRoles, 0u);
        EXPECT_EQ(s.present, 1u);
    }
}

TEST_F(GameTypeRequirementFiles, MissingFileReportsZeroAndKeepsTheRecords) {
    // A marker value: a load that reset the records before looking for the file would wipe the 3.
    m_req.Get(1).slots[2].required = 3;
    EXPECT_EQ(m_req.LoadGameTypeRequirements(), 0u);
    EXPECT_EQ(m_req.Get(1).slots[2].required, 3u);
    // A malformed file was found: 1, and nothing of it applied.
    Write(CGameTypeRequirements::kPath, "<GameRequirement><QBTV><PlayerSetupInfo required=1/></QBTV></GameRequirement>");
    EXPECT_EQ(m_req.LoadGameTypeRequirements(), 1u);
    // The unquoted attribute value makes the text malformed. Slot 0 would be present had the
    // element been applied.
    EXPECT_EQ(m_req.Get(1).slots[0].present, 0u);
}

class SetlistFiles : public ConfigFiles {
protected:
    // Builds one setlist element with a Value per track. The strings go in unescaped, so they must
    // not hold XML markup characters.
    static std::string Setlist(const std::string& id, const std::vector<std::string>& tracks) {
        std::string s = "<Class Type='CLiveSetlist'><Property Name='ID'>" + id + "</Property><Property Name='Tracks'>";
        for (const std::string& t : tracks) s += "<Value>" + t + "</Value>";
        return s + "</Property></Class>";
    }
    CSetlistTable m_table;
};

TEST_F(SetlistFiles, ReadsSetListsAndFindsThemByName) {
    // Longer than a track name can hold: of the 70 characters the first 63 are kept.
    const std::string longName(70, 'x');
    Write(CSetlistTable::kPath, "\xEF\xBB\xBF<Setlists>" + Setlist("Rock Set", {"warmup", "QBL0042", longName}) +
                                    "<Class Type='CLiveSetlist'><Property Name='ID'>Other</Property></Class>" +
                                    Setlist("rock set", {"second"}) + "</Setlists>");
    m_table.LoadSetlists();
    ASSERT_EQ(m_table.Count(), 3u);
    // Entries 0 and 2 both match when case is ignored. Both stay in the table, and the lookup
    // returns the earlier one.
    const CLiveSetlist* rock = m_table.FindSetlist("ROCK SET");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock, m_table.Get(0));
    ASSERT_EQ(rock->GetTrackNames().Count(), 3u);
    EXPECT_STREQ(rock->GetTrackNames()[0].text, "warmup");
    EXPECT_STREQ(rock->GetTrackNames()[1].text, "QBL0042");
    EXPECT_EQ(std::string(rock->GetTrackNames()[2].text), longName.substr(0, 63));
    // The read tracks are emptied once the names are built.
    EXPECT_EQ(rock->m_aTracks.Count(), 0u);
    // A setlist without a Tracks property is still kept, with an empty list of names.
    EXPECT_EQ(m_table.FindSetlist("Other")->GetTrackNames().Count(), 0u);
    EXPECT_EQ(m_table.FindSetlist("missing"), nullptr);
}

class COtherObject : public IObject {
    ENGINE_TYPE(COtherObject)
public:
    COtherObject() { ++s_live; }
    ~COtherObject() override { --s_live; }
    i32 value = 0;
    static void Declare(FieldList& f) { Fields::Value(f, "Value", &COtherObject::value); }
    // Static, so the count carries over from one test to the next. The tests therefore check that
    // it is 0 before they load.
    static inline int s_live = 0;
};
ENGINE_REGISTER_TYPE(COtherObject, nullptr, 0, &MakeInstance<COtherObject>, &COtherObject::Declare);

TEST_F(SetlistFiles, ObjectsOfOtherClassesAreFreed) {
    Write(CSetlistTable::kPath, "<Setlists><Class Type='COtherObject'><Property Name='Value'>3</Property></Class>" +
                                    Setlist("Only", {"a"}) + "<Class Type='COtherObject'/></Setlists>");
    ASSERT_EQ(COtherObject::s_live, 0);
    m_table.LoadSetlists();
    EXPECT_EQ(m_table.Count(), 1u);
    EXPECT_EQ(COtherObject::s_live, 0);
    EXPECT_STREQ(m_table.Get(0)->m_szID.c_str(), "Only");
}

// Owns the object it refers to, as some data classes do.
class COwningObject : public IObject {
    ENGINE_TYPE(COwningObject)
public:
    // Deleting a null pointer does nothing, so an object whose Held was not filled is fine. If the
    // loader also freed the held object, its destructor would run twice and the count would end at
    // -1, so comparing with 0 catches a leak and a double free alike.
    ~COwningObject() override { delete held; }
    COtherObject* held = nullptr;
    static void Declare(FieldList& f) { Fields::Object(f, "Held", &COwningObject::held); }
};
ENGINE_REGISTER_TYPE(COwningObject, nullptr, 0, &MakeInstance<COwningObject>, &COwningObject::Declare);

TEST_F(SetlistFiles, AnObjectOwningWhatItRefersToIsNeitherKeptNorFreedTwice) {
    Write(CSetlistTable::kPath,
          "<Setlists><Class Type='COwningObject'><Property Name='Held'><Class Type='COtherObject'>"
          "<Property Name='Value'>1</Property></Class></Property></Class>" +
              Setlist("Only", {"a"}) + "<Class/>" + Setlist("Next", {"b"}) + "</Setlists>");
    ASSERT_EQ(COtherObject::s_live, 0);
    m_table.LoadSetlists();
    EXPECT_EQ(COtherObject::s_live, 0);
    // A class element without a type is passed over like one of another class.
    ASSERT_EQ(m_table.Count(), 2u);
    // Passed-over elements leave no gaps: the setlists at positions 1 and 3 of the text become
    // entries 0 and 1.
    EXPECT_STREQ(m_table.Get(0)->m_szID.c_str(), "Only");
    EXPECT_STREQ(m_table.Get(1)->m_szID.c_str(), "Next");
}

TEST_F(SetlistFiles, MissingOrMalformedFilesAddNothing) {
    m_table.LoadSetlists();
    EXPECT_EQ(m_table.Count(), 0u);
    EXPECT_EQ(m_table.FindSetlist("Rock Set"), nullptr);
    // The complete setlist ahead of the broken element is not added either: a file is taken whole
    // or not at all.
    Write(CSetlistTable::kPath, "<Setlists>" + Setlist("Rock Set", {"a"}) + "<Class Type=x/></Setlists>");
    m_table.LoadSetlists();
    EXPECT_EQ(m_table.Count(), 0u);
    // One line for the missing file, one for the refused one.
    EXPECT_EQ(LinesContaining(CSetlistTable::kPath), 2u);
    EXPECT_EQ(LinesContaining("refused"), 1u);
}

}  // namespace
