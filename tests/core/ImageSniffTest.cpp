// Telling HEX and S-record files by their contents.
#include "buffer/ImageSniff.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelno::buffer {
namespace {

TEST(ImageSniff, FirstRecordDecides)
{
    struct Case { QByteArray head; std::optional<ImageFormat> want; };
    const Case cases[] = {
        {":020000040004F6\r\n:0400000001020304F2\r\n", ImageFormat::Hex},
        {"\r\n\n  :00000001FF\n", ImageFormat::Hex},                     // blank lines first
        {":0400000001020304f2\n", ImageFormat::Hex},                      // lower-case digits
        {"S00600004844521B\r\nS1130000", ImageFormat::Srec},              // cut after the first line
        {"S2080400000102030AE3\n", ImageFormat::Srec},
        {":0400000001020304F3\n", std::nullopt},                          // checksum off by one
        {":0500000001020304F2\n", std::nullopt},                          // count does not match
        {":0400000601020304EC\n", std::nullopt},                          // no such record type
        {"S4080400000102030AE3\n", std::nullopt},                         // no S4 records
        {"S2080400000102030AE4\n", std::nullopt},
        {"hello\n:00000001FF\n", std::nullopt},                           // text before the first record
        {QByteArray(":00000001FF\n") + char(0) + "x", std::nullopt},      // not plain text
        {QByteArray("\x7F" "ELF", 4), std::nullopt},
        {QByteArray(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sniffImageFormat(c.head), c.want) << c.head.toStdString();
}

} // namespace
} // namespace zelno::buffer
