// Guitar modifiers: owned levels from the shop database, the announcement,
// the cloud-tuned values and the published record.
#include "game/payload/player_payloads.h"
#include "game/rules/guitar_modifiers.h"
#include "play_fixture.h"
#include "shop_fixture.h"
#include "tests/storage/log_capture.h"
#include "tests/support/decimal_comma_locale.h"

#include <memory>
#include <type_traits>

namespace {

// Adds a shop database to the play fixture, with helpers that fill it, announce an inventory
// change and load tuned value tables. A test fills the shop with Own, opens it, posts the update
// and drains the shop before it looks at the levels.
class GuitarModifiers : public PlayComponents {
protected:
    void TearDown() override {
        // The hooks are set through static functions and belong to no component, so without this a
        // test's lambdas would still be in place for the next test.
        GuitarModifierHooks::SetChangeFactory(nullptr);
        GuitarModifierHooks::SetCurrentUserQuery(nullptr);
        PlayComponents::TearDown();
    }
    // Rows of (item id, kind, quantity or -1 for no inventory row).
    void Own(std::initializer_list<std::tuple<int, int, int>> rows) {
        // Each row becomes one shop item: {1, 15, 1} inserts item 1 of kind 15 named 'm1'. A
        // quantity of 0 still writes an inventory row, while -1 writes none, so the two ways of
        // not owning an item can be told apart. The tests call this before shop.Open().
        std::string sql;
        for (const auto& [item, kind, quantity] : rows) {
            sql += "INSERT INTO GuitarModifier VALUES(" + std::to_string(item) + ",'p','s',10," +
                   std::to_string(kind) + ",'m" + std::to_string(item) + "','',0);";
            if (quantity >= 0) shop.OwnAtOpen(u32(item), u32(quantity));
        }
        RunSql(shop.shop(), sql);
    }
    static void InventoryUpdated() { Post("EVENT_QBTV_INVENTORY_UPDATED"); }
    // Loads tables of different lengths: five base scores, three multipliers, two streak counts
    // and three power values. A level is a zero-based index into its table, so level 2 gives a
    // base score of 2 and level 0 the first entry.
    static void Tune(CGameponentGuitarModifiers& g) {
        XmlDocument doc;
        std::string text =
            "<GuitarModifiers><BaseScore><Modifier Value='1.0'/><Modifier Value='1.5'/><Modifier Value='2'/>"
            "<Modifier Value='2.5'/><Modifier Value='3'/></BaseScore>"
            "<MaxMultiplier><Modifier Value='4'/><Modifier Value='5'/><Modifier Value='6'/></MaxMultiplier>"
            "<StreakCounter><Modifier Value='10'/><Modifier Value='8'/></StreakCounter>"
            "<VantaPower><Modifier Value='1'/><Modifier Value='-2'/><Modifier Value='3'/></VantaPower>"
            "</GuitarModifiers>";
        // The parser works inside the buffer it is given and its nodes point into it, so the text
        // must be writable and must live until Read has returned.
        doc.parse<0>(text.data());
        g.GetCloudValues().Read(doc.first_node());
    }
    CShopWorld shop;
};

TEST_F(GuitarModifiers, WithoutAnInventoryUpdateTheDefaultsArePublished) {
    CGameponentGuitarModifiers g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    ASSERT_EQ(g.PublishOutputData(), 0u);
    const CGameponentGuitarModifiersData& d = g.GetOutput();
    EXPECT_STREQ(d.GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_MODIFIERS");
    ASSERT_EQ(d.levelCount, 1u);
    for (u32 l : d.levels[0].levels) EXPECT_EQ(l, 0u);
    ASSERT_EQ(d.valueCount, 1u);
    EXPECT_FLOAT_EQ(d.values[0].baseScoreFactor, 1.0f);
    EXPECT_EQ(d.values[0].maxMultiplier, 4u);
    EXPECT_EQ(d.values[0].streakPerMultiplierLevel, 10u);
    EXPECT_EQ(d.values[0].vantaPower, 1);
    EXPECT_EQ(g.GetCloudValues().maxLevelOverride, 3u);
    // Level 5 is valid although owned items raise a level to 4 at most; 6 is the first level
    // refused.
    EXPECT_TRUE(CGameponentGuitarModifiers::IsValidLevel(5));
    EXPECT_FALSE(CGameponentGuitarModifiers::IsValidLevel(6));
}

TEST_F(GuitarModifiers, OwnedItemsRaiseTheirKindsLevelToFourAtMost) {
    // The kinds do not follow the order of the level slots: 15 counts into slot 0, 14 into slot 1,
    // 16 into slot 2 and 17 into slot 3. These rows therefore give 2, 1, 4 (six items, held at
    // four) and 0, and kind 99 counts nowhere.
    Own({{1, 15, 1}, {2, 15, 1},                                      // two base-score items
         {3, 16, 1}, {4, 16, 1}, {5, 16, 1}, {6, 16, 1}, {7, 16, 1}, {8, 16, 1},  // six multipliers
         {9, 17, 2}, {10, 17, 0}, {11, 17, -1},                       // not owned exactly once
         {12, 14, 1}, {13, 99, 1}});                                   // one vanta section, another kind
    ASSERT_TRUE(shop.Open());
    CGameponentGuitarModifiers g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    // The tests that read the current levels or values call this first; both getters return
    // pointers, which are used without a null check.
    g.OnGameModeStarted();
    Tune(g);
    // The logs must exist before the update is posted, as they can only record what is posted
    // while they live.
    CPayloadLog<CEventDataGuitarModifierChanged> changed(CGameponentGuitarModifiers::kChanged);
    CPayloadLog<CEventDataPlayer> option(CGameponentGuitarModifiers::kMultiplayerOptionChanged);
    InventoryUpdated();
    EXPECT_TRUE(g.IsQueryRunning());
    // An update during a running query is dropped, not queued: after the drain there is one
    // announcement, not two.
    InventoryUpdated();  // while the query runs: no second one
    // The answer arrives only through the drain. The component then stores the owned levels and
    // posts the change, and its own handling of that post sets the current levels and values.
    ASSERT_TRUE(shop.Drain());
    EXPECT_FALSE(g.IsQueryRunning());
    EXPECT_FALSE(g.GetPendingQuery());
    ASSERT_EQ(changed.seen.size(), 1u);
    EXPECT_EQ(changed.seen[0].m_iPlayerIndex, 0);
    const u32 expected[4] = {2, 1, 4, 0};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(g.GetOwnedLevels().levels[k], expected[k]) << k;
        EXPECT_EQ(changed.seen[0].m_auModifiers[k], expected[k]) << k;
        EXPECT_EQ(g.GetCurrentLevels()->levels[k], expected[k]) << k;
    }
    EXPECT_EQ(option.count, 0u) << "no multiplayer user";
    // The announcement became values through the tuned tables.
    EXPECT_FLOAT_EQ(g.GetCurrentValues()->baseScoreFactor, 2.0f);
    // Level 1 picks the second power value, -2, and level 0 of the streak counter picks its first,
    // 10.
    EXPECT_EQ(g.GetCurrentValues()->vantaPower, -2);
    EXPECT_EQ(g.GetCurrentValues()->maxMultiplier, 6u) << "level 4 past a three-value table: its last";
    EXPECT_EQ(g.GetCurrentValues()->streakPerMultiplierLevel, 10u);
}

// Fault mended: levels without a table entry read past the five values.
TEST_F(GuitarModifiers, AnnouncedLevelsAreStoredUpToFiveAndLookedUpWithinTheTables) {
    CGameponentGuitarModifiers g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    g.OnGameModeStarted();
    Tune(g);
    CEventDataGuitarModifierChanged a;
    a.m_iPlayerIndex = 0;
    a.m_auModifiers[0] = 3;
    a.m_auModifiers[1] = 2;
    a.m_auModifiers[2] = 1;
    a.m_auModifiers[3] = 1;
    Post(CGameponentGuitarModifiers::kChanged, a);
    // Level 3 is the fourth entry of the base-score table, 2.5.
    EXPECT_FLOAT_EQ(g.GetCurrentValues()->baseScoreFactor, 2.5f);
    const u32 ignoredBefore = g.GetIgnoredCount();
    // The table's last index is 4. Level 4 finds it and gives 3.0; level 5 is valid and stored,
    // but has no entry and also gives 3.0. Level 7 is not valid, so 5 is what stays stored after
    // it. Level 0 goes back to the first entry, 1.0. The cases share one component, so their order
    // matters.
    const struct {
        u32 level;
        u32 stored;
        f32 baseScore;
    } cases[] = {{4, 4, 3.0f}, {5, 5, 3.0f}, {7, 5, 3.0f}, {0, 0, 1.0f}};
    for (const auto& c : cases) {
        a.m_auModifiers[0] = c.level;
        Post(CGameponentGuitarModifiers::kChanged, a);
        EXPECT_EQ(g.GetCurrentLevels()->levels[0], c.stored) << c.level;
        EXPECT_FLOAT_EQ(g.GetCurrentValues()->baseScoreFactor, c.baseScore) << c.level;
    }
    EXPECT_EQ(g.GetIgnoredCount(), ignoredBefore + 2);
    // The published record never carries a level above 5.
    ASSERT_EQ(g.PublishOutputData(), 0u);
    // The last case above posted level 0, and the published record shows that latest state.
    EXPECT_EQ(g.GetOutput().levels[0].levels[0], 0u);

    // Another player's levels have no record.
    a.m_iPlayerIndex = 1;
    // Slot 1 holds 2 from the first post, so a 4 from player 1 that reached player 0's record
    // would be noticed.
    a.m_auModifiers[1] = 4;
    Post(CGameponentGuitarModifiers::kChanged, a);
    EXPECT_EQ(g.GetCurrentLevels()->levels[1], 2u);
}

TEST_F(GuitarModifiers, TheMultiplayerSessionHearsTheLevelsOfAKnownUser) {
    Own({{1, 17, 1}});
    ASSERT_TRUE(shop.Open());
    // Player 0 plays guitar under user id 5. The query below returns the same id, and that match
    // is what lets the multiplayer post go out.
    players->AddPlayer(0, 1u << kRoleGuitar, 5);
    GuitarModifierHooks::SetCurrentUserQuery([] { return i64(5); });
    // The factory lambda captures nothing, so it passes what it was given to the test through
    // statics. They are read only after the log has counted a post, which shows the factory has
    // filled them.
    static u64 s_user;
    static SGuitarModifierLevels s_levels;
    GuitarModifierHooks::SetChangeFactory([](u64 user, const SGuitarModifierLevels& levels) -> IObject* {
        s_user = user;
        s_levels = levels;
        // The log below listens for CEventDataPlayer payloads, so the factory returns one of those
        // to be counted.
        return new CEventDataPlayer();
    });
    CGameponentGuitarModifiers g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    CPayloadLog<CEventDataPlayer> option(CGameponentGuitarModifiers::kMultiplayerOptionChanged);
    // OnGameModeStarted has not been called here: the session is told of the owned levels without
    // it.
    InventoryUpdated();
    ASSERT_TRUE(shop.Drain());
    EXPECT_EQ(option.count, 1u);
    EXPECT_EQ(s_user, 5u);
    EXPECT_EQ(s_levels.levels[3], 1u);
    // A user no player has: no post.
    GuitarModifierHooks::SetCurrentUserQuery([] { return i64(8); });
    // The inventory is read again, but user 8 matches no player, so the count stays at 1.
    InventoryUpdated();
    ASSERT_TRUE(shop.Drain());
    EXPECT_EQ(option.count, 1u);
}

// A read of the shop that fails is no news: the player does not lose the
// levels owned to it, and nobody, the multiplayer session included, hears
// of levels at zero.
TEST_F(GuitarModifiers, AFailedReadOfTheOwnedItemsKeepsTheLevelsAndAnnouncesNothing) {
    Own({{1, 15, 1}, {2, 16, 1}});
    ASSERT_TRUE(shop.Open());
    players->AddPlayer(0, 1u << kRoleGuitar, 5);
    // With a matching user and a factory in place, a good read does post to the session. Only then
    // does an unchanged count after the failed read mean anything.
    GuitarModifierHooks::SetCurrentUserQuery([] { return i64(5); });
    GuitarModifierHooks::SetChangeFactory(
        [](u64, const SGuitarModifierLevels&) -> IObject* { return new CEventDataPlayer(); });
    CGameponentGuitarModifiers g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    g.OnGameModeStarted();
    CPayloadLog<CEventDataGuitarModifierChanged> changed(CGameponentGuitarModifiers::kChanged);
    CPayloadLog<CEventDataPlayer> option(CGameponentGuitarModifiers::kMultiplayerOptionChanged);
    InventoryUpdated();
    ASSERT_TRUE(shop.Drain());
    ASSERT_EQ(changed.seen.size(), 1u);
    ASSERT_EQ(option.count, 1u);
    // Item 1 is of kind 15 and fills slot 0; item 2 is of kind 16 and fills slot 2.
    const u32 owned[4] = {1, 0, 1, 0};
    // The table goes from under the query: the next read fails.
    shop.WriteShop("ALTER TABLE GuitarModifier RENAME TO Gone;");
    InventoryUpdated();
    ASSERT_TRUE(shop.Drain());
    // A failed query must be let go of like a finished one. If it still counted as running, later
    // updates would be dropped and the levels could never be read again.
    EXPECT_FALSE(g.IsQueryRunning());
    EXPECT_FALSE(g.GetPendingQuery());
    EXPECT_EQ(changed.seen.size(), 1u) << "a failed read was announced";
    EXPECT_EQ(option.count, 1u) << "a failed read reached the multiplayer session";
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(g.GetOwnedLevels().levels[k], owned[k]) << k;
        EXPECT_EQ(g.GetCurrentLevels()->levels[k], owned[k]) << k;
    }
    // Once the shop reads again, so do the levels.
    shop.WriteShop("ALTER TABLE Gone RENAME TO GuitarModifier;");
    InventoryUpdated();
    ASSERT_TRUE(shop.Drain());
    // The levels are the same as before the failure, yet they are announced again: a successful
    // read posts its result even when nothing changed.
    ASSERT_EQ(changed.seen.size(), 2u);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(changed.seen[1].m_auModifiers[k], owned[k]) << k;
}

TEST_F(GuitarModifiers, ShutdownAndDestructionWithAPendingQueryEndItUnheardAndAskNothingMore) {
    Own({{1, 15, 1}});
    ASSERT_TRUE(shop.Open());
    // The log stands outside both blocks, so it outlives the two components and would still catch
    // an announcement made by a query that ends after them.
    CPayloadLog<CEventDataGuitarModifierChanged> changed(CGameponentGuitarModifiers::kChanged);
    {
        auto g = std::make_unique<CGameponentGuitarModifiers>();
        ASSERT_EQ(g->Initialise(nullptr), 0u);
        InventoryUpdated();
        ASSERT_TRUE(g->GetPendingQuery());
        // This second reference keeps the request alive after the component is gone, so that its
        // cancelled state can still be read.
        Pointer<SqlRequest> held = g->GetPendingQuery();
        g.reset();
        EXPECT_TRUE(held->IsCancelled());
    }
    {
        CGameponentGuitarModifiers g;
        ASSERT_EQ(g.Initialise(nullptr), 0u);
        InventoryUpdated();
        Pointer<SqlRequest> held = g.GetPendingQuery();
        ASSERT_TRUE(held);
        // Shutdown both cancels the request and drops the component's pointer to it. The
        // destructor then runs at the end of the block on a component that is already stopped.
        g.Shutdown();
        EXPECT_FALSE(g.GetPendingQuery());
        EXPECT_TRUE(held->IsCancelled());
        // Nor does an update after the shutdown ask again.
        InventoryUpdated();
        EXPECT_FALSE(g.GetPendingQuery()) << "a stopped component queried the inventory";
    }
    // Whatever the shop still has queued is finished first; a count of zero proves nothing while
    // an answer could still arrive.
    ASSERT_TRUE(shop.Drain());
    EXPECT_EQ(changed.count, 0u);
}

TEST_F(GuitarModifiers, ValueListsTakeFiveSiblingsFromTheFirstModifier) {
    XmlDocument doc;
    std::string text =
        "<R><A><Other Value='9'/><Modifier Value='1'/><Modifier Value='2'/><X Value='3'/><Modifier/>"
        "<Modifier Value='5'/><Modifier Value='6'/><Modifier Value='7'/></A><B><Other Value='1'/></B>"
        "<GuitarModifierMaxLevelOverride>4</GuitarModifierMaxLevelOverride></R>";
    doc.parse<0>(text.data());
    const XmlElement* root = doc.first_node();
    SModifierValueList<i32> list;
    // The count is set beforehand to show that a read replaces the list and does not add to it.
    list.count = 3;
    GuitarModifierLists::ReadInts(root, "A", list);
    ASSERT_EQ(list.count, 5u);
    // Reading starts at the first Modifier, so the leading Other with 9 is passed over. From there
    // each sibling counts whatever its name: X gives 3, and the Modifier without a Value gives 0
    // but keeps its place. The values 6 and 7 come after the fifth sibling and are left out.
    const i32 expected[5] = {1, 2, 3, 0, 5};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(list.values[i], expected[i]) << i;
    // An Other alone gives no starting point, so the five values read before are replaced by an
    // empty list.
    GuitarModifierLists::ReadInts(root, "B", list);
    EXPECT_EQ(list.count, 0u) << "no Modifier child";
    SModifierValueList<f32> floats;
    floats.count = 2;
    GuitarModifierLists::ReadFloats(root, "Missing", floats);
    EXPECT_EQ(floats.count, 0u);
    // The values can be made without a configuration; they are then filled by calling Read
    // directly. The override is taken from the element's text, not from a Value attribute.
    CGuitarModifierCloudValues values(nullptr);
    values.Read(root);
    EXPECT_EQ(values.maxLevelOverride, 4u);
}

// A delivered base-score list holding a value that is not finite is not
// used at all (dropping the one value would move every later level onto the
// wrong value): the score factor stays the default 1 at every level instead
// of a NaN or an infinity that multiplies each note's points.
TEST_F(GuitarModifiers, ABaseScoreListWithAValueThatIsNotFiniteIsNotUsed) {
    // 1e39 is an ordinary number as a double, but it is above the largest f32, about 3.4e38, and
    // would become an infinity in the list.
    for (const char* bad : {"nan", "inf", "-Infinity", "1e39"}) {
        SCOPED_TRACE(bad);
        // A fresh capture on every pass means that each bad value has to produce its own message.
        CLogCapture log;
        CGameponentGuitarModifiers g;
        ASSERT_EQ(g.Initialise(nullptr), 0u);
        g.OnGameModeStarted();
        XmlDocument doc;
        std::string text = std::string("<GuitarModifiers><BaseScore><Modifier Value='1.0'/><Modifier Value='") + bad +
                           "'/><Modifier Value='2'/></BaseScore></GuitarModifiers>";
        doc.parse<0>(text.data());
        g.GetCloudValues().Read(doc.first_node());
        EXPECT_EQ(g.GetCloudValues().baseScore.count, 0u);
        EXPECT_TRUE(log.Contains("BaseScore")) << "the refusal names the list";
        CEventDataGuitarModifierChanged a;
        a.m_iPlayerIndex = 0;
        // The bad value sits at level 1 and a good 2 at level 2. Were only the bad one dropped,
        // level 1 would give 2; with the whole list refused, both levels give 1.
        for (u32 level : {1u, 2u}) {
            a.m_auModifiers[0] = level;
            Post(CGameponentGuitarModifiers::kChanged, a);
            EXPECT_FLOAT_EQ(g.GetCurrentValues()->baseScoreFactor, 1.0f) << level;
        }
    }
}

// A delivered whole number the list's field cannot hold is not cut to
// another one (a maximum multiplier of 4294967296 read as 0, -1 as
// 4294967295, a power of 3000000000 as a negative one): the list is not used.
TEST(GuitarModifierLists, AWholeNumberTheFieldCannotHoldLeavesTheListUnused) {
    // The accepted rows hold two values each, hence the expected count of 2. 4294967295 is the
    // largest u32 and 4294967296 is one too many. The twenty nines exceed even 64 bits, so a
    // number that overflows while it is being read must be refused too. One bad value spoils the
    // list whether it comes first or last.
    const struct {
        const char* values;
        bool used;
    } cases[] = {
        {"<Modifier Value='4'/><Modifier Value='0'/>", true},
        {"<Modifier Value='4294967295'/><Modifier Value='2147483647'/>", true},
        {"<Modifier Value='4'/><Modifier Value='4294967296'/>", false},
        {"<Modifier Value='-1'/><Modifier Value='4'/>", false},
        {"<Modifier Value='99999999999999999999'/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        XmlDocument doc;
        std::string text = std::string("<R><A>") + c.values + "</A></R>";
        doc.parse<0>(text.data());
        CLogCapture log;
        SModifierValueList<u32> list;
        GuitarModifierLists::ReadUInts(doc.first_node(), "A", list);
        EXPECT_EQ(list.count, c.used ? 2u : 0u);
        EXPECT_EQ(log.Contains("A value"), !c.used) << "a refusal names the list";
    }
    // The signed limits are checked from both sides: -2147483649 is one below the smallest i32,
    // and 3000000000 would fit a u32 but not an i32.
    const struct {
        const char* values;
        bool used;
    } signedCases[] = {
        {"<Modifier Value='-2147483648'/><Modifier Value='2147483647'/>", true},
        {"<Modifier Value='1'/><Modifier Value='3000000000'/>", false},
        {"<Modifier Value='-2147483649'/><Modifier Value='1'/>", false},
    };
    for (const auto& c : signedCases) {
        SCOPED_TRACE(c.values);
        XmlDocument doc;
        std::string text = std::string("<R><A>") + c.values + "</A></R>";
        doc.parse<0>(text.data());
        SModifierValueList<i32> list;
        GuitarModifierLists::ReadInts(doc.first_node(), "A", list);
        // The values are read only when the count is right, since entries outside the count say
        // nothing about the read.
        ASSERT_EQ(list.count, c.used ? 2u : 0u);
        if (c.used) {
            EXPECT_EQ(list.values[0], INT32_MIN);
            EXPECT_EQ(list.values[1], INT32_MAX);
        }
    }
    XmlDocument doc;
    std::string text = "<R><A><Modifier Value='4294967295'/><Modifier Value='7'/></A></R>";
    doc.parse<0>(text.data());
    SModifierValueList<u32> list;
    GuitarModifierLists::ReadUInts(doc.first_node(), "A", list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.values[0], 4294967295u);
    EXPECT_EQ(list.values[1], 7u);
}

// The cloud values write a full stop whatever the user's locale says.
TEST(GuitarModifierLists, FloatsReadAFullStopUnderADecimalCommaLocale) {
    // The locale has to be in place before the list is read. C conversion functions that follow it
    // stop at the full stop and would read 1.5 as 1 and 0.25 as 0.
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    XmlDocument doc;
    std::string text = "<R><A><Modifier Value='1.5'/><Modifier Value='0.25'/><Modifier Value='2'/></A></R>";
    doc.parse<0>(text.data());
    SModifierValueList<f32> floats;
    GuitarModifierLists::ReadFloats(doc.first_node(), "A", floats);
    ASSERT_EQ(floats.count, 3u);
    // These three numbers are exact in binary, so they can be compared for equality without a
    // tolerance.
    EXPECT_EQ(floats.values[0], 1.5f);
    EXPECT_EQ(floats.values[1], 0.25f);
    EXPECT_EQ(floats.values[2], 2.0f);
}

TEST_F(GuitarModifiers, ItsDataCopiesOnlyItsOwnClassAndNoLevelAboveFive) {
    CGameponentGuitarModifiersData from;
    from.levelCount = 1;
    from.levels[0].levels[0] = 5;
    // 6 is one above the highest valid level. The copy leaves that slot at 0 instead of lowering
    // it to 5, and still takes the level beside it and the values.
    from.levels[0].levels[1] = 6;
    from.valueCount = 1;
    from.values[0].maxMultiplier = 8;
    CGameponentGuitarModifiersData to;
    EXPECT_EQ(to.levelCount, 0u);
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&from)));
    EXPECT_EQ(to.levels[0].levels[0], 5u);
    EXPECT_EQ(to.levels[0].levels[1], 0u);
    EXPECT_EQ(to.values[0].maxMultiplier, 8u);
    CGameponent_ExampleData other;
    // The 3 differs from the 8 copied before, so it shows that a payload of another class leaves
    // the record as it stands.
    to.values[0].maxMultiplier = 3;
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&other)));
    EXPECT_EQ(to.values[0].maxMultiplier, 3u);
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentGuitarModifiersData"));
    EXPECT_NE(dynamic_cast<CGameponentGuitarModifiersData*>(made.get()), nullptr);
}

}  // namespace

// The multiplayer option record of the levels and its change test.
#include "telemetry/records/guitar_modifier_change.h"

namespace {

TEST(GuitarModifierChange, DiffersOnTheUserOrAnyOfItsFourValues) {
    CEventDataGuitarModifierChange a, b;
    EXPECT_EQ(a.m_uBaseScore + a.m_uVantaSection + a.m_uMaxMultiplier + a.m_uStreakPerMultiplierLevel, 4u);
    EXPECT_FALSE(a.Differs(&b));
    const struct {
        u32 field;
        bool userDiffers;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}};
    for (const auto& c : cases) {
        CEventDataGuitarModifierChange other;
        u32* values[4] = {&other.m_uBaseScore, &other.m_uVantaSection, &other.m_uMaxMultiplier,
                          &other.m_uStreakPerMultiplierLevel};
        if (c.userDiffers)
            other.m_uOnlinePlayerID = 77;
        else
            *values[c.field] = 9;
        EXPECT_TRUE(a.Differs(&other)) << c.field;
        // The test is made in both directions, so the result may not depend on which record is
        // asked.
        EXPECT_TRUE(other.Differs(&a)) << c.field;
    }
    // Another class never differs, whatever it holds.
    CEventDataSortValueDetails stranger;
    // The id differs from that of the record it is compared with, so a comparison that looked at
    // the id before the class would answer true.
    stranger.m_uOnlinePlayerID = 5;
    EXPECT_FALSE(a.Differs(&stranger));
    EXPECT_FALSE(a.Differs(nullptr));
}

TEST(GuitarModifierChange, TheFactoryCopiesTheLevelsAndTheRecordReleasesItsHolder) {
    SGuitarModifierLevels levels;
    // Four different levels show which slot feeds which field: slot 1 becomes the vanta section,
    // 3, and slot 3 the streak value, 1.
    levels.levels[0] = 2;
    levels.levels[1] = 3;
    levels.levels[2] = 4;
    levels.levels[3] = 1;
    std::unique_ptr<IObject> made(GuitarModifierChange::Make(42, levels));
    auto* c = dynamic_cast<CEventDataGuitarModifierChange*>(made.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_uOnlinePlayerID, 42u);
    EXPECT_EQ(c->m_uVantaSection, 3u);
    EXPECT_EQ(c->m_uStreakPerMultiplierLevel, 1u);
    // Its destructor sets a flag owned by the test, which makes the moment of release visible from
    // outside.
    struct SHeld : CRefCounted {
        explicit SHeld(bool* gone) : m_pGone(gone) {}
        ~SHeld() override { *m_pGone = true; }
        bool* m_pGone;
    };
    bool gone = false;
    // After this statement the record holds the only reference, so destroying the record must
    // destroy the held object as well.
    c->m_holder = Pointer<CRefCounted>(new SHeld(&gone));
    made.reset();
    EXPECT_TRUE(gone);
    std::unique_ptr<IObject> byName(TypeRegistry::Create("CEventDataGuitarModifierChange"));
    EXPECT_NE(dynamic_cast<CEventDataGuitarModifierChange*>(byName.get()), nullptr);
}

}  // namespace

// The cloud values register themselves: a copy would not be registered, and
// one assigned over a registered one (from values without a configuration)
// left its destruction without removing it, so the next document was handed
// to freed values.
static_assert(!std::is_copy_constructible_v<CGuitarModifierCloudValues>);
static_assert(!std::is_copy_assignable_v<CGuitarModifierCloudValues>);

TEST(GuitarModifierCloudValues, ListenWhileTheyLive) {
    // The configuration is declared outside the block because the values take themselves off its
    // listener list when they are destroyed, and it must still exist then.
    CloudConfig config("Test");
    const char doc[] =
        "<CloudConfig><GuitarModifiers><GuitarModifierMaxLevelOverride>4</GuitarModifierMaxLevelOverride>"
        "</GuitarModifiers></CloudConfig>";
    {
        CGuitarModifierCloudValues values(&config);
        EXPECT_EQ(config.GetListenerCount(), 1u);
        // The size of the array includes the closing zero, which is not part of the document,
        // hence the minus one. Loading hands the section to the registered values, whose override
        // becomes 4.
        ASSERT_TRUE(config.LoadText(doc, sizeof doc - 1, "test"));
        EXPECT_EQ(values.maxLevelOverride, 4u);
    }
    EXPECT_EQ(config.GetListenerCount(), 0u);
    // A second load with no listener left still succeeds and reaches no destroyed values.
    EXPECT_TRUE(config.LoadText(doc, sizeof doc - 1, "again"));
}
