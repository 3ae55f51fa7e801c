// The input file of a write or verify without --bank: decoded once against the whole
// chip before the board, the bank's bytes taken from that decode once the board names
// the bank; only a bank that refuses the file has it decoded again, to name the line.
#include "cli/Command.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <vector>

using namespace zelno;
using namespace zelno::cli;

namespace {

std::vector<uint8_t> counting(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + 1);
    return v;
}

QByteArray raw(const std::vector<uint8_t> &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

struct Input {
    QTemporaryDir dir;
    Options o;
    Environment env;
    std::optional<RunContext> c;

    Input(const char *name, const QByteArray &contents)
    {
        o.command = Command::Write;
        o.file = dir.filePath(QLatin1String(name));
        QFile f(o.file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size());
        f.close();
        c.emplace(o, env);
        c->readImageFile();
    }
};

TEST(ImageOnce, EveryBanksBytesComeFromTheFirstDecode)
{
    const std::vector<uint8_t> bytes = counting(0x30);
    struct Case {
        const char *name;
        QByteArray contents;
        std::optional<uint32_t> at;   // chip address of the first byte; none: the bank's start (raw)
    };
    const Case cases[] = {
        {"in.bin", raw(bytes), std::nullopt},
        {"in.hex", buffer::encodeImage(bytes, 0x40010, buffer::ImageFormat::Hex), 0x40010},
        {"in.s28", buffer::encodeImage(bytes, 0x40010, buffer::ImageFormat::Srec), 0x40010},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Input in(k.name, k.contents);
        // Contents that would not decode: the banks' bytes cannot come from a new decode.
        in.c->contents = QByteArray("not an image");
        for (const char *name : {"1M", "512K-1", "256K-2"}) {
            SCOPED_TRACE(name);
            const banks::Bank bank = *banks::bankNamed(QLatin1String(name));
            std::vector<uint8_t> want(size_t(bank.length), 0xFF);
            const uint32_t offset = k.at ? *k.at - uint32_t(bank.start) : 0;
            std::copy(bytes.begin(), bytes.end(), want.begin() + offset);
            EXPECT_TRUE(in.c->imageFor(bank) == want);
        }
    }
}

// The refusal, as it was when every bank was decoded on its own.
TEST(ImageOnce, ABankThatRefusesTheFileSaysWhy)
{
    struct Case {
        const char *name;
        QByteArray contents;
        const char *bank;
        const char *error;
    };
    const Case cases[] = {
        {"long.bin", raw(counting(0x40001)), "256K-3",
         "the file is longer than the bank 0x80000..0xBFFFF (bank 256K-3 from the board's switches; nothing was "
         "written)"},
        {"edge.hex", buffer::encodeImage(counting(0x20), 0x3FFF0, buffer::ImageFormat::Hex), "256K-1",
         "line 4: address 0x40000 lies outside the bank 0x00000..0x3FFFF (bank 256K-1 from the board's switches; "
         "nothing was written)"},
        {"high.srec", buffer::encodeImage(counting(0x10), 0xC0000, buffer::ImageFormat::Srec), "256K-3",
         "line 2: address 0xC0000 lies outside the bank 0x80000..0xBFFFF (bank 256K-3 from the board's switches; "
         "nothing was written)"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Input in(k.name, k.contents);
        try {
            (void)in.c->imageFor(*banks::bankNamed(QLatin1String(k.bank)));
            ADD_FAILURE() << "not refused";
        } catch (const CliError &e) {
            EXPECT_EQ(e.exit, Exit::Usage);
            EXPECT_EQ(e.message.toStdString(), (in.o.file + QStringLiteral(": ") + QLatin1String(k.error)).toStdString());
        }
    }
}

} // namespace
