// The recorder of a run's differences at the chip's ends: address 0 is an address like
// any other, not "none", and the last byte of the chip is found as the first is.
#include "app/Differences.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace zelno;

TEST(Differences, OnlyTheAddressTheRunStoppedAtStaysDifferent)
{
    struct Case {
        const char *name;
        std::optional<uint32_t> stoppedAt;
        std::vector<bool> agreedLater;   // for the entries at 0, 0x40000 and 0xFFFFF
    };
    const Case cases[] = {
        {"stopped at the chip's first byte", 0u, {false, true, true}},
        {"stopped in between", 0x40000u, {true, false, true}},
        {"stopped at the chip's last byte", 0xFFFFFu, {true, true, false}},
        {"every read agreed in the end", std::nullopt, {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Differences d;
        d.begin(Differences::Run::Verify, 0, 0x100000);
        d.note(0, 0x12, 0x34);
        d.note(0, 0x12, 0x35);   // read again there: one entry, the last value
        d.note(0x40000, 0x56, 0x78);
        d.note(0xFFFFF, 0xFF, 0x00);
        d.end(c.stoppedAt);
        ASSERT_EQ(d.list().size(), 3u);
        EXPECT_EQ(d.list()[0].actual, 0x35);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(d.list()[i].agreedLater, c.agreedLater[i]) << "entry " << i;
    }
}

TEST(Differences, CompareFindsTheChipsFirstAndLastByte)
{
    std::vector<uint8_t> expected(0x100000, 0xA5), actual = expected;
    actual.front() = 0x00;
    actual.back() = 0x01;
    Differences d;
    d.compare(0, expected, actual);
    ASSERT_EQ(d.list().size(), 2u);
    ASSERT_NE(d.at(0), nullptr);
    EXPECT_EQ(d.at(0)->actual, 0x00);
    ASSERT_NE(d.at(0xFFFFF), nullptr);
    EXPECT_EQ(d.at(0xFFFFF)->expected, 0xA5);
    EXPECT_EQ(d.at(0xFFFFF)->actual, 0x01);
    EXPECT_FALSE(d.at(0xFFFFF)->agreedLater);
    EXPECT_EQ(d.at(1), nullptr);
    EXPECT_EQ(d.at(0xFFFFE), nullptr);
    EXPECT_EQ(d.at(0x100000), nullptr);
}
