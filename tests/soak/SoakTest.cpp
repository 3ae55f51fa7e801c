// Many rounds of the whole cycle (random image, erase, blank check, program, verify,
// read back) over every bank entry and both boot layouts. The chip's contents live in
// an image file that is reopened before every round, so a byte lost between runs or
// written outside its bank shows up in the next round's comparison.
#include "TestFlasher.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>
#include <vector>

using namespace zelno;
using namespace zelno::test;

namespace {

int soakRounds()
{
    const char *env = std::getenv("ZELNO_SOAK_ROUNDS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 420;   // 30 rounds of each bank entry on each layout
}

bool logEndsWith(const Rig &rig, qsizetype mark, const QString &text)
{
    return rig.logSince(mark).endsWith(text + CRLF + CRLF);
}

} // namespace

TEST(Soak, RoundsOverEveryBankAndBothLayoutsLoseNoByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.path() + QStringLiteral("/chip.bin");

    std::mt19937 rng(20261215);
    std::vector<uint8_t> chip(kFlashSize, 0xFF);   // what the chip must hold
    const int rounds = soakRounds();

    for (int round = 0; round < rounds; ++round) {
        const bool bottom = round % 2 == 1;
        const int entry = (round / 2) % 7;
        SCOPED_TRACE(testing::Message() << "round " << round << ", entry " << entry
                                        << (bottom ? ", bottom boot" : ", top boot"));
        zelnosim::Settings s;
        s.manufacturer = 0x01;
        s.device = bottom ? 0x5B : 0xDA;
        s.imageFile = image.toStdString();
        Rig rig(s);   // reopens the image file
        ASSERT_EQ(rig.board.memory(), chip) << "contents changed between rounds";
        rig.startUp();
        rig.selectBank(entry);
        ASSERT_EQ(rig.f->bankSel.bankIndex(), entry);

        const auto range = rig.f->bankRanges[size_t(entry)];
        const int32_t start = range[0];
        const int32_t length = range[1];
        std::vector<uint8_t> data(static_cast<size_t>(length));
        for (auto &b : data)
            b = uint8_t(rng());
        std::copy(data.begin(), data.end(), rig.f->flashBuf.begin() + start);
        rig.f->bufferView.setBankFilled(entry, true);

        qsizetype mark = rig.log().size();
        rig.f->erase_Click();
        ASSERT_TRUE(rig.logSince(mark).contains(QStringLiteral("Erasing Done within"))) << rig.logSince(mark).toStdString();
        mark = rig.log().size();
        rig.f->blankcheck_Click();
        ASSERT_TRUE(logEndsWith(rig, mark, QStringLiteral("Blankcheck OK, Zelno Board is empty")))
            << rig.logSince(mark).toStdString();
        mark = rig.log().size();
        rig.f->program_Click();
        ASSERT_TRUE(rig.logSince(mark).contains(QStringLiteral("programing finished without error")))
            << rig.logSince(mark).toStdString();
        mark = rig.log().size();
        rig.f->verify_Click();
        ASSERT_TRUE(logEndsWith(rig, mark, QStringLiteral("Verify OK, Zelno Board and Buffer contains the same data")))
            << rig.logSince(mark).toStdString();

        rig.f->clBuffer_Click();
        for (int32_t i = 0; i < length; ++i)
            ASSERT_EQ(rig.f->flashBuf[size_t(start + i)], 0xFF) << "clear left byte " << i;
        mark = rig.log().size();
        rig.f->read_Click();
        ASSERT_TRUE(rig.logSince(mark).contains(QStringLiteral("Read Done"))) << rig.logSince(mark).toStdString();
        ASSERT_TRUE(std::equal(data.begin(), data.end(), rig.f->flashBuf.begin() + start))
            << "read back differs";

        std::copy(data.begin(), data.end(), chip.begin() + start);
        ASSERT_EQ(rig.board.memory(), chip) << "a byte outside the bank changed";
    }

    // The last round's contents reached the file.
    zelnosim::board().reset(zelnosim::Settings());
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), kFlashSize);
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), reinterpret_cast<const uint8_t *>(bytes.constData())));
}
