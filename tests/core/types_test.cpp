/*
 * Pins FourCC's byte order: in SYSP the first S (0x53) sits lowest and P (0x50) highest.
 */
#include "core/base/types.h"

#include <gtest/gtest.h>

TEST(Types, FourCCPutsFirstCharacterInLowestByte) {
    EXPECT_EQ(FourCC("SYSP"), 0x50535953u);
    EXPECT_EQ(FourCC("HEAP") & 0xFF, u32('H'));
}
