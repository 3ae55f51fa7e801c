/*
 * Checks the helpers that turn numbers into text and back, without a board or a window. The
 * printing side either pads and cuts to a fixed width or only pads, and the tests pin down which
 * form does what. The parsing side comes in two kinds: a lenient one that reads as far as the
 * digits go, and a strict one that refuses the entire text.
 */
#include "TestFlasher.h"

#include <gtest/gtest.h>

using namespace zelno;

TEST(Text, HexAndRounding)
{
    EXPECT_EQ(hexN(0x40000, 6), QStringLiteral("040000"));
    // Digits that do not fit are cut off at the front, so the low six of 1234567 remain.
    EXPECT_EQ(hexN(0x1234567, 6), QStringLiteral("234567"));
    EXPECT_EQ(hexN(-1, 4), QStringLiteral("FFFF"));
    EXPECT_EQ(hexAll(-1), QStringLiteral("FFFFFFFF"));
    // Parsing stops at the first character that is not a hex digit, so "1fZ9" gives 0x1F and "x12"
    // gives 0.
    EXPECT_EQ(parseHexPrefix(QStringLiteral("1fZ9")), 0x1Fu);
    EXPECT_EQ(parseHexPrefix(QStringLiteral("x12")), 0u);
    bool over = false;
    parseHexPrefix(QStringLiteral("100000000"), &over);
    // 100000000 is 2 to the power of 32, one more than 32 bits can hold. The flag is the way to
    // notice this.
    EXPECT_TRUE(over);
    // A tie goes to the even neighbour: 2621.5 goes up to 2622 and 2620.5 down to 2620. With two
    // decimals, 11.375 becomes 11.38 and 0.125 becomes 0.12. Both are exact in binary, so they are
    // real ties.
    EXPECT_EQ(roundHalfEven(2621.5), 2622.0);
    EXPECT_EQ(roundHalfEven(2620.5), 2620.0);
    EXPECT_EQ(roundHalfEven(11.375, 2), 11.38);
    EXPECT_EQ(roundHalfEven(0.125, 2), 0.12);
}

// Every front end prints its numbers through these: the widths are what scripts and
// the window's texts rely on.
TEST(Text, NumberForms)
{
    // hexRange() takes a start and a length but prints the last address included: 0x40000 +
    // 0x40000 - 1 is 0x7FFFF.
    const std::pair<QString, const char *> cases[] = {
        {hexAddress(0x40000), "0x40000"},
        {hexAddress(0x12), "0x00012"},
        {hexAddress(0x123456), "0x123456"},      // never cut
        {hexAddress6(0x50000), "0x050000"},
        {hexAddress6(0x1234567), "0x234567"},    // the window keeps the last 6
        {hexByte(0x0A), "0x0A"},
        {hexByte(0x1FF), "0xFF"},
        {hexByte2(0x5), "05"},
        {hexByte2(-1), "FF"},
        {hexId(0x15B), "0x015B"},
        {hexPort(0x378), "0x378"},
        {hexRange(0x40000, 0x40000), "0x40000..0x7FFFF"},
        {bankText("256K-1", 0, 0x40000), "256K-1 (0x00000..0x3FFFF)"},
        {plural(1, "sector", "sectors"), "1 sector"},
        {plural(0, "byte", "bytes"), "0 bytes"},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(got, QLatin1String(want));
}

TEST(Text, HexNumberIsOnlyDigits)
{
    struct Case { const char16_t *text; int maxDigits; std::optional<uint64_t> value; };
    // The limit counts the digits after an optional 0x, leading zeros included. Seventeen digits
    // are refused even with a limit of 17 and a value of 1. Blanks, signs and digits outside ASCII
    // make the result empty.
    const Case cases[] = {
        {u"1f", 5, 0x1F},
        {u"0x7FFFF", 5, 0x7FFFF},
        {u"0X00001", 5, 1},
        {u"FFFFF", 5, 0xFFFFF},
        {u"ffffffffffffffff", 16, 0xFFFFFFFFFFFFFFFFull},
        {u"100000", 5, std::nullopt},   // one digit too many
        {u"00000000000000001", 17, std::nullopt},
        {u"", 5, std::nullopt},
        {u"0x", 5, std::nullopt},
        {u"0x0x1", 5, std::nullopt},
        {u"zz", 5, std::nullopt},
        {u"4000G", 5, std::nullopt},
        {u" 12", 5, std::nullopt},
        {u"12\t", 5, std::nullopt},
        {u"+1", 5, std::nullopt},
        {u"-1", 5, std::nullopt},
        {u"\uFF11", 5, std::nullopt},   // a full-width digit one
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHexNumber(QString::fromUtf16(c.text), c.maxDigits), c.value)
            << QString::fromUtf16(c.text).toStdString();
}
