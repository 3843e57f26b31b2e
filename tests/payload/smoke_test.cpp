/*
 * Checks that the payload index holds at least one entry.
 */
#include "game/payload/payload_index.h"

#include <gtest/gtest.h>

TEST(PayloadBuild, IndexIsNotEmpty) { EXPECT_GT(PayloadIndex::Count(), 0u); }
