/*
 * Tests four shared pieces on their own: event data copied through Receive and Clone, the two id
 * flag tables, the fixed 260-character string and the cloud configuration's section listener. The
 * first three groups build local objects and compare exact results. The listener test works on the
 * one shared configuration object instead, so it measures listener counts against a starting value
 * and replaces the document at its end.
 */
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/channel_gameponents.h"
#include "storage/cloud/cloud_config.h"
#include "game/payload/payload_cast.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/session/id_flag_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The data copies its one reference from its own class only.
TEST(ZeruzevuraData, CopiesItsReferenceFromItsOwnClassOnly) {
    CGameponentZeruzevuraData source;
    source.m_uValue = 0x1234;
    CGameponentPlayerSessionModelData other;
    // Differs from both 0x1234 and the preset 7, so a value taken from the wrong class would show.
    other.m_auValues[0] = 99;
    const struct {
        const char* what;
        u32 kind;
        uptr payload;
        u32 expected;
    } cases[] = {
        {"its own class", kEventArgPayload, uptr(static_cast<IObject*>(&source)), 0x1234},
        {"another data class", kEventArgPayload, uptr(static_cast<IObject*>(&other)), 7},
        {"no payload", kEventArgPayload, 0, 7},
        {"not a payload", kEventArgInteger, uptr(static_cast<IObject*>(&source)), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new target holding 7 for each case: a refused event must leave the 7 in place.
        CGameponentZeruzevuraData d;
        d.m_uValue = 7;
        d.Receive(0, c.kind, 0, c.payload);
        EXPECT_EQ(d.m_uValue, c.expected);
    }
    std::unique_ptr<CGameponent_Data> clone(source.Clone());
    EXPECT_EQ(static_cast<CGameponentZeruzevuraData*>(clone.get())->m_uValue, 0x1234u);
}

TEST(IdFlagTables, SettersWriteTheirBitsAndUnknownIdsTheFallback) {
    SIdFlags16Table t;
    EXPECT_EQ(t.fallback.flags, 0x27u);
    ASSERT_TRUE(t.Add(7, 0));
    const struct {
        const char* name;
        void (SIdFlags16Table::*set)(u32, u32);
        u32 value;
        // Values wider than their field lose the upper bits: 6 in two bits is 2, so 0 becomes
        // 0x002 and 0x27 becomes 0x26; 13 in three bits is 5, which shifted up by five is 0xA0,
        // and the fallback keeps its low five bits to give 0xA7.
        u16 known, unknown;  // entry 7 from 0, the fallback from 0x27
    } cases[] = {
        {"two-bit", &SIdFlags16Table::SetTwoBitValue, 6, 0x002, 0x026},
        {"bit 2", &SIdFlags16Table::SetBit2, 0, 0x000, 0x023},
        {"bit 3", &SIdFlags16Table::SetBit3, 1, 0x008, 0x027},  // unknown ids ignored
        {"bit 4", &SIdFlags16Table::SetBit4, 3, 0x010, 0x037},
        {"three-bit", &SIdFlags16Table::SetThreeBitValue, 13, 0x0A0, 0x0A7},
        {"bit 8", &SIdFlags16Table::SetBit8, 1, 0x100, 0x127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SIdFlags16Table u;
        u.Add(7, 0);
        (u.*c.set)(7, c.value);
        (u.*c.set)(99, c.value);
        EXPECT_EQ(u.Get(7), c.known);
        EXPECT_EQ(u.fallback.flags, c.unknown);
    }
    // The reset keeps the upper seven bits of the fallback.
    t.fallback.flags = 0xFE00 | 0x1FF;
    // Starts from 0xFFFF: the low nine bits go back to 0x027 and 0xFE00 stays.
    t.Reset();
    EXPECT_EQ(t.fallback.flags, 0xFE27u);
}

TEST(IdFlagTables, TheEightBitTableAndBothCapacities) {
    SIdFlags8Table t;
    EXPECT_EQ(t.fallback.flags, 0x4du);
    // Id 3 has no entry yet, so both setters change the fallback: 0x4d with its low three bits set
    // to 2 is 0x4a, and bit 4 makes it 0x5a.
    t.SetThreeBitValue(3, 2);
    t.SetBit4(3, 1);
    EXPECT_EQ(t.fallback.flags, 0x5au);
    ASSERT_TRUE(t.Add(3, 0));
    t.SetBit6(3, 1);
    t.SetBit5(3, 1);
    EXPECT_EQ(t.Get(3), 0x60u);
    EXPECT_FALSE(t.Add(3, 1)) << "one entry per id";
    for (u32 id = 10; id < 30; ++id) t.Add(id, 0);
    EXPECT_EQ(t.count, SIdFlags8Table::kCapacity);
    SIdFlags16Table w;
    for (u32 id = 0; id < 100; ++id) w.Add(id, 1);
    EXPECT_EQ(w.count, SIdFlags16Table::kCapacity);
    // The ids went in from 0 upwards and a full table takes no more, so 60 was turned away.
    EXPECT_EQ(w.Find(60), nullptr);
}

// The 260-character string's edits stay inside it.
TEST(FixedStringEdits, InsertAndAssignRefuseWhatDoesNotFit) {
    CFixedString<260> s("abc");
    EXPECT_TRUE(s.Insert("XY", 1));
    EXPECT_STREQ(s.c_str(), "aXYbc");
    const std::string big(300, 'z');
    EXPECT_FALSE(s.Insert(big.c_str(), 0));
    EXPECT_STREQ(s.c_str(), "aXYbc");
    // Unlike Insert, Assign shortens: of 300 characters it keeps 259, leaving one place for the
    // terminator, and still returns true.
    EXPECT_TRUE(s.Assign(big.c_str()));
    EXPECT_EQ(s.Length(), 259u);
    EXPECT_TRUE(s.Assign("hello", 3));
    EXPECT_STREQ(s.c_str(), "hel");
    EXPECT_EQ(s.Length(), 3u);
}

// The cloud-configuration listener member of the asset timeline and the
// rivals rounds: going with its owner, it leaves the cloud configuration
// (under its key), so a later document reaches nothing freed; a listener
// already detached is not removed a second time.
TEST(CloudListenerMember, LeavesTheCloudConfigurationUnlessDetached) {
    ServiceRegistry registry;
    ASSERT_TRUE(CloudConfigFeatures::Register(registry));
    // Static, because the handler has no captures through which it could reach an ordinary local
    // counter.
    static u32 heard = 0;
    heard = 0;
    // Counts the deliveries that carry the section.
    const auto handler = [](void*, const XmlElement* e) { heard += e ? 1 : 0; };
    const char kDoc[] = "<Config><RivalsFramework><Rounds>2</Rounds></RivalsFramework></Config>";
    CloudConfig& config = CloudConfig::Main();
    const u32 before = config.GetListenerCount();
    for (bool detached : {false, true}) {
        SCOPED_TRACE(detached);
        {
            CCloudConfigSectionListener other(nullptr, handler);
            ASSERT_TRUE(other.Add("RivalsFramework"));
            {
                auto member = std::make_unique<CCloudConfigSectionListener>(nullptr, handler);
                ASSERT_TRUE(member->Add("RivalsFramework"));
                EXPECT_EQ(member->GetKey(), "RivalsFramework");
                EXPECT_EQ(config.GetListenerCount(), before + 2);
                heard = 0;  // a document already held reached both at once
                ASSERT_TRUE(config.LoadText(kDoc, sizeof kDoc - 1, "test"));
                EXPECT_EQ(heard, 2u);
                if (detached) {
                    member->Remove();
                    EXPECT_TRUE(member->IsRemoved());
                    EXPECT_EQ(config.GetListenerCount(), before + 1);
                }
                // Destroying an attached member removes its registration; for a detached one the
                // count is already before + 1 and must not drop further.
                member.reset();
            }
            EXPECT_EQ(config.GetListenerCount(), before + 1) << "the other listener stays";
            ASSERT_TRUE(config.LoadText(kDoc, sizeof kDoc - 1, "test"));
            EXPECT_EQ(heard, 3u) << "only the other one hears the next document";
        }
        EXPECT_EQ(config.GetListenerCount(), before);
    }
    // The configuration outlives this test, so the section is replaced by an empty document.
    config.LoadText("<Config/>", 9, "test");
    registry.Shutdown();
}

}  // namespace
