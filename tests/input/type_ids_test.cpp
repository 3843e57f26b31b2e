/*
 * Pins the numeric type ids and the class tree by which peripherals are recognised, and shows that
 * look-ups compare only part of an id. The first two tests need no running input system; the last
 * one does.
 */
#include "input/control_map.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "input/ios/touchscreen_ios.h"
#include "input/type_ids.h"
#include "input_fixture.h"

#include <gtest/gtest.h>

// An id holds the category in its upper 16 bits and the name's CRC-16 in the lower. 0x00015A33 is
// category 1 with 0x5A33, and 0x0002156E is category 2 with 0x156E.
TEST(InputTypeIds, AreCategoryAndCrc16OfTheName) {
    struct {
        u32 id;
        u32 expected;
    } cases[] = {
        {InputType::kGuitar, 0x00015A33u},
        {InputType::kKeyboard, 0x0001E8A3u},
        {InputType::kTouchscreenIOS, 0x00015405u},
        {InputType::kDPADMenuControlMap, 0x0002156Eu},
        {InputType::MakeId(3, "ControlMasherAddOn"), InputType::kControlMasherAddOn},
        {InputType::MakeId(1, ""), 0x0001FFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, c.expected) << std::hex << c.expected;
}

TEST(InputTypeIds, ClassTreeAnswersKindTests) {
    const CTypeInfo& guitar = CPTM_Guitar_iOS_Guitar::s_TypeInfo;
    EXPECT_TRUE(guitar.IsKindOf(CGuitarTemplate::s_TypeInfo.NameHash()));
    EXPECT_TRUE(guitar.IsKindOf(CHWPeripheral::s_TypeInfo.NameHash()));
    EXPECT_TRUE(guitar.IsKindOf(CFeatureSet::s_TypeInfo.NameHash()));
    // Hardware and map peripherals are separate branches, so neither counts as a kind of the
    // other.
    EXPECT_FALSE(guitar.IsKindOf(CMapPeripheral::s_TypeInfo.NameHash()));
    EXPECT_TRUE(CPTM_Keyboard_iOS_Keyboard::s_TypeInfo.IsKindOf(HashName("CKeyboardTemplate")));
    EXPECT_TRUE(CPTM_Touchscreen_iOS_Touchscreen::s_TypeInfo.IsKindOf(HashName("CTouchscreenIOSTemplate")));
    EXPECT_TRUE(CControlMasher_AddOn::s_TypeInfo.IsKindOf(HashName("CAddOnPeripheral")));
    EXPECT_TRUE(CMapPeripheral::s_TypeInfo.IsKindOf(HashName("CPeripheral")));
    EXPECT_FALSE(CMapPeripheral::s_TypeInfo.IsKindOf(HashName("CHWPeripheral")));
    EXPECT_STREQ(CX360PadTemplate::s_TypeInfo.Name(), "CX360PadTemplate");
    // Known for kind tests only: never created by name.
    EXPECT_EQ(TypeRegistry::Find(HashName("CGuitarTemplate")), nullptr);
    EXPECT_EQ(TypeRegistry::Create("CPTM_Guitar_iOS_Guitar"), nullptr);
}

using InputTypeLookup = InputFixture;

TEST_F(InputTypeLookup, CollidingNamesMatchInEveryPeripheralLookup) {
    // "Pad8KO" and "Guitar" share their CRC-16; look-ups compare 16 bits.
    const u32 collider = InputType::MakeId(7, "Pad8KO");
    // The test proves nothing unless the lower halves really are equal. The categories differ, 7
    // against 1, and are ignored.
    ASSERT_EQ(collider & 0xFFFF, InputType::kGuitar & 0xFFFF);
    Frame();
    GuitarStatus::SetConnected(1, 0);
    Frame();
    EXPECT_EQ(m_pManager->FindPeripheral(&collider, 0), Guitar(0));
    // Guitar 1 was never connected, which QueryPort does not mind; the count of connected ones
    // below is therefore 1.
    EXPECT_EQ(m_pManager->QueryPort(&collider, 1), Guitar(1));
    EXPECT_EQ(m_pManager->CountConnected(&collider), 1u);
}
