#include "TestFlasher.h"

#include <gtest/gtest.h>

using namespace zelno;

TEST(Text, HexAndRounding)
{
    EXPECT_EQ(hexN(0x40000, 6), QStringLiteral("040000"));
    EXPECT_EQ(hexN(0x1234567, 6), QStringLiteral("234567"));
    EXPECT_EQ(hexN(-1, 4), QStringLiteral("FFFF"));
    EXPECT_EQ(hexAll(-1), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(parseHexPrefix(QStringLiteral("1fZ9")), 0x1Fu);
    EXPECT_EQ(parseHexPrefix(QStringLiteral("x12")), 0u);
    bool over = false;
    parseHexPrefix(QStringLiteral("100000000"), &over);
    EXPECT_TRUE(over);
    EXPECT_EQ(roundHalfEven(2621.5), 2622.0);
    EXPECT_EQ(roundHalfEven(2620.5), 2620.0);
    EXPECT_EQ(roundHalfEven(11.375, 2), 11.38);
    EXPECT_EQ(roundHalfEven(0.125, 2), 0.12);
}
